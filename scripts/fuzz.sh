#!/usr/bin/env bash
# Builds the libFuzzer targets of the message body (fuzz/, with clang) and runs each over a
# working copy of its seeds: briefly by default (CI), or for a given number of runs each:
#   bash scripts/fuzz.sh                         15 seconds each
#   bash scripts/fuzz.sh 10000000                ten million runs each
#   bash scripts/fuzz.sh 10000000 4 email_body   ten million runs of one target, split over four
#                                                workers sharing its corpus, a log per worker and
#                                                start in build-fuzz/logs/<target>, summed at the end
# Any crash, time-out (over 2 s) or out-of-memory fails the script; the input is kept in build-fuzz.
# With workers, a time-out is first run again alone (three tries): libFuzzer's limit is wall-clock
# time, so a worker starved on a loaded machine (or run under nice) can time out on an input that
# takes milliseconds. One that passes alone is counted as a stall and the worker goes on.
# The whole script is read before it runs (the braces): a long run is not upset by a checkout.
{
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-}
workers=${2:-1}
targets=${3:-email_body email_reply_text}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz
root=$PWD

# One worker: runs until its share is done, going on past time-outs that do not reproduce.
worker() {
  local target=$1 share=$2 logs=$3 w=$4
  shift 4
  local left=$share part=0 status done unit
  while ((left > 0)); do
    part=$((part + 1))
    local log=$logs/worker-$w.$part.log
    set +e
    "$root/build-fuzz/fuzz_$target" -runs="$left" "$@" >"$log" 2>&1
    status=$?
    set -e
    done=$(awk '/^stat::number_of_executed_units:/ { print $2 }' "$log")
    left=$((left - ${done:-0}))
    ((status == 0)) && break
    unit=$(sed -n 's/.*Test unit written to \(.*timeout-[0-9a-f]*\).*/\1/p' "$log" | head -n 1)
    if [[ -z $unit ]]; then
      echo "worker $w: failed (exit $status), see $log"
      return "$status"
    fi
    local try alone=1
    for try in 1 2 3; do
      if "$root/build-fuzz/fuzz_$target" -timeout=2 -rss_limit_mb=2048 "$unit" >"$unit.rerun.log" 2>&1; then
        alone=0
        break
      fi
    done
    if ((alone != 0)); then
      echo "worker $w: time-out reproduced alone: $unit"
      return 1
    fi
    echo "worker $w: stall $(date -u +%H:%M:%S): $(grep -o 'in [0-9]* ms' "$unit.rerun.log" | head -n 1) alone, $unit"
  done
  echo "worker $w: done"
}

if [[ -n $runs ]]; then limit=(-runs="$runs"); else limit=(-max_total_time=15); fi
for target in $targets; do
  corpus=$root/build-fuzz/corpus/$target
  mkdir -p "$corpus"
  # Bodies long enough to nest far past the cap; texts of a few thousand characters.
  [[ $target == email_body ]] && length=16384 || length=4096
  args=(-timeout=2 -rss_limit_mb=2048 -max_len=$length -print_final_stats=1
    -artifact_prefix="$root/build-fuzz/fuzz_$target-" "$corpus" "$root/fuzz/seeds/$target")
  start=$SECONDS
  if ((workers == 1)); then
    echo "fuzz_$target: ${limit[*]}"
    set +e
    build-fuzz/fuzz_$target "${limit[@]}" "${args[@]}" 2>&1 |
      grep -E '^(Done|stat::|==|SUMMARY|check failed|artifact|deepest)'
    status=${PIPESTATUS[0]}
    set -e
  else
    [[ -n $runs ]] || { echo "workers need a number of runs"; exit 2; }
    logs=$root/build-fuzz/logs/$target
    rm -rf "$logs" && mkdir -p "$logs"
    echo "fuzz_$target: $runs runs over $workers workers, from $(date -u +%H:%M:%S)"
    pids=()
    for ((w = 0; w < workers; ++w)); do
      share=$((runs / workers + (w < runs % workers ? 1 : 0)))
      worker "$target" "$share" "$logs" "$w" "${args[@]}" &
      pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    # The final stats come on a stop by SIGINT too, so a stopped run still sums.
    awk '/^stat::number_of_executed_units:/ { runs += $2 }
         /^stat::slowest_unit_time_sec:/ { if ($2 > slowest) slowest = $2 }
         /^stat::peak_rss_mb:/ { if ($2 > rss) rss = $2 }
         /^deepest tree:/ { if ($3 > deepest) deepest = $3 }
         END { printf "total runs %d, slowest unit %d s, peak RSS %d MB, deepest tree %d\n",
               runs, slowest, rss, deepest }' "$logs"/worker-*.log
    grep -l -E 'ERROR: libFuzzer: (deadly signal|out-of-memory)|ERROR: AddressSanitizer|check failed|runtime error' \
      "$logs"/worker-*.log && status=1
    echo "stalls (time-outs that passed alone): $(grep -h -c 'ERROR: libFuzzer: timeout' "$logs"/worker-*.log | paste -sd+ | bc)"
  fi
  echo "fuzz_$target: exit $status after $((SECONDS - start)) s"
  ((status == 0)) || exit "$status"
done
exit 0
}
