#!/usr/bin/env bash
# Times the first frame of delmorix against a bare Qt window of the same size, side by side:
#   bash bench/first_frame.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is a Release build with -DQP_BUILD_BENCH=ON (default build-bench); RUNS (default 9)
# starts of each, alternating, on one Xvfb display inside a D-Bus session with an unlocked keyring,
# as on a desktop. Prints both medians in milliseconds and their ratio.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-9}
for program in "$build/bin/delmorix" "$build/bench/bin/bare_window" "$build/bench/bin/first_frame_watch"; do
  [[ -x $program ]] || { echo "first_frame: $program is missing; build $build first" >&2; exit 1; }
done

session=$(mktemp -d)
display_pid=
cleanup() {
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null && wait "$display_pid" 2>/dev/null
  rm -rf "$session"
}
trap cleanup EXIT
mkdir -p "$session/data" "$session/runtime" "$session/config" "$session/cache"
chmod 700 "$session/runtime"

# -noreset: the display must not reset between one program's exit and the next one's start; -br:
# a black root, which the watcher tells the first frame from.
Xvfb -displayfd 3 -noreset -br -screen 0 1920x1080x24 -nolisten tcp 3>"$session/display" 2>/dev/null &
display_pid=$!
for _ in $(seq 100); do [[ -s $session/display ]] && break; sleep 0.05; done
[[ -s $session/display ]] || { echo "first_frame: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(tr -d '\n' <"$session/display")" QT_QPA_PLATFORM=xcb
export XDG_DATA_HOME="$session/data" XDG_RUNTIME_DIR="$session/runtime" XDG_CONFIG_HOME="$session/config"
export XDG_CACHE_HOME="$session/cache"
unset WAYLAND_DISPLAY
export QP_BUILD=$build QP_RUNS=$runs
exec dbus-run-session -- bash -c '
  set -euo pipefail
  echo -n bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  watch="$QP_BUILD/bench/bin/first_frame_watch"
  # Once each unmeasured, so both start from warm caches.
  "$watch" "$QP_BUILD/bin/delmorix" >/dev/null 2>&1
  "$watch" "$QP_BUILD/bench/bin/bare_window" >/dev/null 2>&1
  app=() bare=()
  for _ in $(seq "$QP_RUNS"); do
    app+=("$("$watch" "$QP_BUILD/bin/delmorix" 2>/dev/null)")
    bare+=("$("$watch" "$QP_BUILD/bench/bin/bare_window" 2>/dev/null)")
  done
  median() { printf "%s\n" "$@" | sort -g | awk "{ v[NR] = \$1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }"; }
  a=$(median "${app[@]}") b=$(median "${bare[@]}")
  echo "delmorix:    ${app[*]}"
  echo "bare window: ${bare[*]}"
  awk -v a="$a" -v b="$b" -v n="$QP_RUNS" "BEGIN { printf \"first frame, median of %d: delmorix %.1f ms, bare window %.1f ms, ratio %.2f\n\", n, a, b, a / b }"
' 2>&1 | grep -v "^dbus-daemon"
