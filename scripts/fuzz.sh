#!/usr/bin/env bash
# Fuzzing with libFuzzer in a clang build (build-fuzz).
#   scripts/fuzz.sh [SECONDS] [TARGET...]   runs each target (default: all) for SECONDS
#                                           (default 30) on its seed corpus and prints,
#                                           per target, the time, the inputs run and the
#                                           outcome; crashes are kept in
#                                           build-fuzz/tests/fuzz/found/<target>/.
#   scripts/fuzz.sh --ctest                 builds the targets and runs the short bounded
#                                           run of each through CTest (what ./test does).
# Targets: marked_days_utf8 marked_days_cp1251 settings color_text bmp reg_import script
# calendar.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
jobs=$(nproc)

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DKB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >&2
fi
cmake --build "$build" -j "$jobs" --target fuzz_all >&2
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

if [ "${1:-}" = "--ctest" ]; then
  shift
  cd "$build"
  exec ctest -L '^fuzz$' --output-on-failure -j "$jobs" "$@"
fi

seconds=30
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi
status=0
for t in "${targets[@]}"; do
  fuzzer="$build/tests/fuzz/fuzz_$t"
  if [ ! -x "$fuzzer" ]; then
    echo "$t: no such target" >&2
    status=1
    continue
  fi
  work="$build/tests/fuzz/long/$t"
  found="$build/tests/fuzz/found/$t"
  mkdir -p "$work" "$found"
  seeds=("$top/tests/fuzz/corpus/$t")
  [ -d "$top/tests/fuzz/crashes/$t" ] && seeds+=("$top/tests/fuzz/crashes/$t")
  extra=()
  [ "$t" = bmp ] && extra+=(-malloc_limit_mb=256)
  log="$work/log.txt"
  set +e
  "$fuzzer" -max_total_time="$seconds" -artifact_prefix="$found/" -print_final_stats=1 "${extra[@]}" \
    "$work" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 || true)
  if [ $rc -eq 0 ]; then
    echo "$t: ${runs:-?} inputs in ${seconds} s (${time:-no summary}), no finding"
  else
    echo "$t: FINDING after ${runs:-?} inputs (exit $rc); input kept in $found; log: $log"
    grep -m3 -E 'ERROR|SUMMARY|fuzz check failed' "$log" | sed 's/^/    /'
    status=1
  fi
done
exit $status
