#!/usr/bin/env bash
# Runs ctest in BUILD_DIR inside a fresh D-Bus session whose keyring is unlocked, with fresh data
# and runtime folders, so the secure store works headless and no prompt can wait for a person.
set -euo pipefail
build_dir=$1; shift
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/data" "$session/runtime" "$session/home" "$session/cache"
chmod 700 "$session/runtime"
export XDG_DATA_HOME="$session/data" XDG_RUNTIME_DIR="$session/runtime" XDG_CACHE_HOME="$session/cache"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- bash -c '
  echo -n ci | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$0" --no-tests=error --output-on-failure -j "$(nproc)" "$@"' "$build_dir" "$@"
