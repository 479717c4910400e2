#!/usr/bin/env bash
# Runs a walk script against the real program on its own X display, inside its own D-Bus session
# (with its accessibility bus and an unlocked keyring) and with fresh data folders:
#   bash run_walk.sh PROGRAM SCRIPT
set -euo pipefail
program=$1 script=$2
session=$(mktemp -d)
display_pid=
cleanup() {
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null && wait "$display_pid" 2>/dev/null
  rm -rf "$session"
}
trap cleanup EXIT
mkdir -p "$session/data" "$session/runtime" "$session/config" "$session/cache" "$session/home"
chmod 700 "$session/runtime"

# -noreset: the display must survive its clients coming and going.
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$session/display" 2>/dev/null &
display_pid=$!
for _ in $(seq 200); do [[ -s $session/display ]] && break; sleep 0.05; done
[[ -s $session/display ]] || { echo "walk: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(tr -d '\n' <"$session/display")" QT_QPA_PLATFORM=xcb
export HOME="$session/home" XDG_DATA_HOME="$session/data" XDG_RUNTIME_DIR="$session/runtime"
export XDG_CONFIG_HOME="$session/config" XDG_CACHE_HOME="$session/cache"
# Qt reaches the accessibility bus without a screen reader having asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export QP_PROGRAM=$program QP_SCRIPT=$script
dbus-run-session -- bash -c '
  set -euo pipefail
  echo -n walk | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec /usr/bin/python3 "$QP_SCRIPT" "$QP_PROGRAM"
'
