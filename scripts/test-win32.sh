#!/usr/bin/env bash
# Cross-builds the Win32 host with mingw-w64 and runs its tests under wine: on a virtual display
# larger than the main window at 144 DPI (without one no window can be created), in a wine prefix
# made for this run and removed after it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S host/win32 -B build-win32 -G Ninja --toolchain "$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DQP_WERROR="${QP_WERROR:-OFF}" >/dev/null
cmake --build build-win32
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
xvfb-run -a -s "-screen 0 2560x1600x24 -noreset" bash -c '
  wineboot -i >/dev/null 2>&1
  ctest --test-dir build-win32 --no-tests=error --output-on-failure -j 2 "$@"' bash "$@"
