#!/usr/bin/env bash
# Runs every benchmark and prints one table per program, each figure beside its reference
# (a plain image copy for the paints, `sleep` for the idle host, `xclock -digital -update 1`
# for the host in a real window under Xvfb), then the targets table (bench/summary.py):
# figure, reference, ratio, target, met.
#   scripts/bench.sh            all, with the idle runs of 60 s each (about 7 minutes)
#   scripts/bench.sh --quick    the idle runs shortened to 10 s
#   scripts/bench.sh --help     this text
# Also reachable as `./run bench`. The raw results stay in build/bench/results/*.json.
# The exit status is 0 when every target is met, 2 for an argument it does not know.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}
quick=false
if [ $# -gt 1 ]; then
  echo "bench: one argument at most" >&2
  usage >&2
  exit 2
fi
case ${1:-} in
  "") ;;
  --quick) quick=true ;;
  -h | --help)
    usage
    exit 0
    ;;
  *)
    echo "bench: unknown argument $1" >&2
    usage >&2
    exit 2
    ;;
esac
"$top/scripts/setup.sh" "$top/build"
bin="$top/build/bench"
if $quick; then export KB_BENCH_IDLE_SECONDS=10; fi
results="$bin/results"
mkdir -p "$results"
rm -f "$results"/*.json
run() {  # run NAME PROGRAM: console table on stdout, JSON into results/NAME.json
  local name=$1
  shift
  "$@" --benchmark_counters_tabular=true --benchmark_out="$results/$name.json" \
    --benchmark_out_format=json 2>/dev/null
}
echo "== core: month view, mark lookup, Days.txt read, settings =="
run core "$bin/bench_core"
echo
echo "== iCalendar import on hostile files (time per byte, peak memory) =="
run calendar "$bin/bench_calendar"
for width in 240 480; do
  echo
  echo "== paint at $width wide (reference: plain copy of the item's image) =="
  KB_BENCH_WIDTH=$width run "paint$width" "$bin/bench_paint"
done
echo
echo "== whole process: idle CPU and memory (reference: sleep), start-up to first paint,"
echo "   the real window under Xvfb beside xclock =="
run host "$bin/bench_host"
echo
echo "== targets =="
if command -v python3 >/dev/null 2>&1; then
  python3 "$top/bench/summary.py" "$results"
else
  echo "(python3 is missing: the targets table is not printed; see $results)"
fi
