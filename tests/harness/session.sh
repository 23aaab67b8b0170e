#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own HOME and XDG folders,
# a private D-Bus session bus, an Xvfb display, an unlocked keyring and a
# notification server. Nothing of the user's own session is touched.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/morv-session.XXXXXX")
export MORV_SESSION_ROOT=$root
export HOME=$root/home
export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
export XDG_RUNTIME_DIR=$root/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
# The web engine's GPU process may still be writing its shader cache while the
# session folder is removed; keep no such cache.
export MESA_SHADER_CACHE_DISABLE=true

# The X server picks a free display number itself and writes it once it is
# ready, so that sessions started side by side never race for one. It ends with
# this script however that ends, and holds none of its output.
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp \
  3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  if [ -s "$root/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.05
done
if [ ! -s "$root/display" ]; then
  echo "session.sh: Xvfb did not start" >&2
  cat "$root/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root" 2>/dev/null || true
  exit 1
fi
export DISPLAY=":$(cat "$root/display")"

status=0
dbus-run-session -- "$here/session-inner.sh" "$@" || status=$?
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
if [ "${MORV_KEEP_SESSION:-0}" != 1 ]; then rm -rf "$root" 2>/dev/null || true; fi
exit "$status"
