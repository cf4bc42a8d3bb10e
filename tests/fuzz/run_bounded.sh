#!/usr/bin/env bash
# A short bounded fuzz run for CTest:
#   run_bounded.sh FUZZER WORKDIR "EXTRA FLAGS" SEEDDIR...
# New inputs go to WORKDIR (the seed folders in the source tree are only read); a crash is
# written there as crash-* and makes the run fail.
set -euo pipefail
fuzzer=$1 work=$2 flags=$3
shift 3
mkdir -p "$work/corpus"
# shellcheck disable=SC2086
exec "$fuzzer" -max_total_time="${KB_FUZZ_SECONDS:-10}" -runs="${KB_FUZZ_RUNS:-200000}" \
  -artifact_prefix="$work/" -print_final_stats=1 $flags "$work/corpus" "$@"
