#!/usr/bin/env bash
# Inside the private bus and display: starts the keyring and the notification
# server, runs the command, stops both.
set -euo pipefail

eval "$(printf 'morv-test' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
export GNOME_KEYRING_CONTROL
# Ends with this script however that ends.
setpriv --pdeathsig KILL -- dunst >"$MORV_SESSION_ROOT/dunst.log" 2>&1 &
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
# Only this session's keyring: other sessions may be running beside this one.
for pid in $(pgrep -u "$(id -u)" -f "gnome-keyring-daemon.*--components=secrets"); do
  if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "MORV_SESSION_ROOT=$MORV_SESSION_ROOT"; then
    kill "$pid" 2>/dev/null || true
  fi
done
exit "$status"
