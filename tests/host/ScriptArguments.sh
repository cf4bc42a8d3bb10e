#!/usr/bin/env bash
# ./test and the bench (./run bench, scripts/bench.sh) refuse an argument they do not know
# with their usage and exit code 2, before they install, build or run anything (a mistyped
# --quick had run the whole suite); --help prints the usage with exit code 0.
#   tests/host/ScriptArguments.sh SOURCE_DIR
set -uo pipefail
top=$1
status=0
check() {  # check EXPECTED_CODE WHAT COMMAND...
  local expected=$1 what=$2
  shift 2
  local out err code
  out=$(mktemp)
  err=$(mktemp)
  timeout 20 "$@" >"$out" 2>"$err"
  code=$?
  local usage
  usage=$(cat "$out" "$err")
  if [ "$code" != "$expected" ] || ! grep -q -- '--quick' <<<"$usage"; then
    echo "$what: exit $code (expected $expected), printed:"
    cat "$out" "$err"
    status=1
  fi
  if [ "$expected" = 2 ] && grep -q '^== ' "$err"; then
    echo "$what: began a stage"
    status=1
  fi
  rm -f "$out" "$err"
}
check 2 "./test --quik" "$top/test" --quik
check 2 "./test --quick extra" "$top/test" --quick extra
check 0 "./test --help" "$top/test" --help
check 2 "./run bench --quik" "$top/run" bench --quik
check 2 "scripts/bench.sh --quick --quick" "$top/scripts/bench.sh" --quick --quick
check 0 "./run bench --help" "$top/run" bench --help
exit $status
