#!/usr/bin/env bash
# Opens the general ledger CSV export in LibreOffice Calc headless. Calc is a large install, so it
# is not part of the regular set-up: this installs it when missing (as root) and runs the one test
# that needs it. BUILD_DIR defaults to build-test.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-test}
if ! command -v soffice >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends libreoffice-calc >/dev/null
fi
cmake --build "$build_dir" --target tst_general_ledger_csv
exec bash scripts/ctest-session.sh "$build_dir" -R '^tst_general_ledger_csv$'
