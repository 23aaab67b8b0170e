#!/usr/bin/env bash
# Inside the private bus and display: starts the keyring and the notification
# server, runs the command, stops both.
set -euo pipefail

eval "$(printf 'morv-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
export GNOME_KEYRING_CONTROL
dunst >"$MORV_SESSION_ROOT/dunst.log" 2>&1 &
dunst_pid=$!
# The notification server owns its bus name once it is ready.
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.05
done

status=0
"$@" || status=$?
kill "$dunst_pid" 2>/dev/null || true
pkill -u "$(id -u)" -f "gnome-keyring-daemon.*--components=secrets" 2>/dev/null || true
exit "$status"
