#!/usr/bin/env bash
# Runs every benchmark and prints one table per program, each figure beside its reference
# (a plain image copy for the paints, `sleep` for the idle host).
#   scripts/bench.sh            all, with the idle runs of 60 s each (about 4 minutes)
#   scripts/bench.sh --quick    the idle runs shortened to 10 s
# Also reachable as `./run bench`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" "$top/build"
bin="$top/build/bench"
if [ "${1:-}" = "--quick" ]; then export KB_BENCH_IDLE_SECONDS=10; fi
opts=(--benchmark_counters_tabular=true)
echo "== core: month view, mark lookup, Days.txt read, settings =="
"$bin/bench_core" "${opts[@]}" 2>/dev/null
for width in 240 480; do
  echo
  echo "== paint at $width wide (reference: plain copy of the item's image) =="
  KB_BENCH_WIDTH=$width "$bin/bench_paint" "${opts[@]}" 2>/dev/null
done
echo
echo "== whole process: idle CPU and memory (reference: sleep), start-up to first paint =="
"$bin/bench_host" "${opts[@]}" 2>/dev/null
