#!/usr/bin/env bash
# Installs what is needed, builds the program in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQP_BUILD_TESTS=OFF -DQP_WERROR=OFF >/dev/null
cmake --build build-release
exec build-release/bin/delmorix "$@"
