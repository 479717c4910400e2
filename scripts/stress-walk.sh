#!/usr/bin/env bash
# The real program in demo read by a screen reader while it is driven through every page, a client's
# workspace, a detail sheet, the menu and a wide and a narrow window (scripts/stress_walk.py), on a
# display and accessibility bus of its own. Any crash, freeze or sanitizer report fails it. Too slow
# for CI (a round takes minutes in the sanitizer build); run it after changing how screens reach
# assistive tools:
#   bash scripts/stress-walk.sh [BUILD_DIR [ROUNDS]]
# QP_WALK_STEPS picks steps of a round (see STEPS in the script); QP_WALK_VERBOSE=1 prints each.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-test}
export QP_WALK_ROUNDS=${2:-${QP_WALK_ROUNDS:-2}}
cmake --build "$build_dir" --target delmorix
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
exec bash tests/walk/run_walk.sh "$build_dir/bin/delmorix" scripts/stress_walk.py
