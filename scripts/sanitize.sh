#!/usr/bin/env bash
# The sanitizer build: the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DKB_SANITIZE=ON) in build-asan, then every CTest test there.
#   scripts/sanitize.sh [extra ctest arguments]
# Leak checking is on; a leak, an invalid access or undefined behaviour fails the test that
# ran into it. The reliability tests run shorter there (fewer kills, a shorter soak).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # -O1 with line tables only: the sanitizers' reports keep their file and line, and the
  # build takes much less time than the main build's -O2 -g on a small machine.
  cmake -S "$top" -B "$build" -DKB_SANITIZE=ON -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="-O1 -g1" -DCMAKE_CXX_FLAGS="-O1 -g1" >&2
fi
cmake --build "$build" -j "$(nproc)" >&2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 1200 "$@"
