#!/usr/bin/env bash
# scripts/compare-idle.sh BASE_BUILD NEW_BUILD [ROUNDS] [SECONDS]
# KB_SECONDS=hidden scripts/compare-idle.sh ...
#
# Compares the idle window cost of two builds side by side: each round starts both builds'
# todayhost in its own window on one Xvfb, with the seconds shown (tools/seconds-shown.reg
# imported into both devices; with KB_SECONDS=hidden, the same file with Seconds set to
# 0), and reads the CPU of all their threads from schedstat over the same SECONDS (default
# 20) after 3 s of start-up. A full run's xclock figure moves by 10 to 20 %; two builds started together
# see the same machine, and a build against itself scatters by about 5 %.
# Each build gets a device of its own in a temporary folder.
set -euo pipefail
base=$(cd "$1" && pwd); new=$(cd "$2" && pwd); rounds=${3:-5}; seconds=${4:-20}
tmp=$(mktemp -d)
xvfb=""
trap 'kill $xvfb $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
reg="$(cd "$(dirname "$0")/.." && pwd)/tools/seconds-shown.reg"
case "${KB_SECONDS:-shown}" in
  shown) ;;
  hidden)
    sed 's/^"Seconds"=dword:.*/"Seconds"=dword:00000000/' "$reg" >"$tmp/seconds-hidden.reg"
    reg=$tmp/seconds-hidden.reg
    ;;
  *)
    echo "KB_SECONDS is shown or hidden" >&2
    exit 2
    ;;
esac
for b in base new; do
  dir=${!b}
  "$dir/host/todayhost" install --root "$tmp/$b" >/dev/null
  "$dir/host/todayhost" reg import "$reg" --root "$tmp/$b"
done
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
cpu() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }
for i in $(seq "$rounds"); do
  DISPLAY=$display "$base/host/todayhost" run --root "$tmp/base" >/dev/null 2>&1 & a=$!
  DISPLAY=$display "$new/host/todayhost" run --root "$tmp/new" >/dev/null 2>&1 & b=$!
  sleep 3
  a0=$(cpu $a); b0=$(cpu $b)
  sleep "$seconds"
  a1=$(cpu $a); b1=$(cpu $b)
  kill $a $b; wait $a $b 2>/dev/null || true
  awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) \
    'BEGIN {printf "base %.2f ms  new %.2f ms  new/base %.3f\n", a / 1e6, b / 1e6, b / a}'
done
