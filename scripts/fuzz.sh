#!/usr/bin/env bash
# Builds the libFuzzer targets of the message body (fuzz/, with clang) and runs each over a
# working copy of its seeds: briefly by default (CI), or for a given number of runs each:
#   bash scripts/fuzz.sh            15 seconds each
#   bash scripts/fuzz.sh 10000000   ten million runs each
# Any crash, time-out (over 2 s) or out-of-memory fails the script; the input is kept in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
if [[ -n $runs ]]; then limit=(-runs="$runs"); else limit=(-max_total_time=15); fi
for target in email_body email_reply_text; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  # Bodies long enough to nest far past the cap; texts of a few thousand characters.
  [[ $target == email_body ]] && length=16384 || length=4096
  echo "fuzz_$target: ${limit[*]}"
  start=$SECONDS
  set +e
  build-fuzz/fuzz_$target "${limit[@]}" -timeout=2 -rss_limit_mb=2048 -max_len=$length \
    -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz_$target- "$corpus" fuzz/seeds/$target \
    2>&1 | grep -E '^(Done|stat::|==|SUMMARY|check failed|artifact|deepest)'
  status=${PIPESTATUS[0]}
  set -e
  echo "fuzz_$target: exit $status after $((SECONDS - start)) s"
  ((status == 0)) || exit "$status"
done
