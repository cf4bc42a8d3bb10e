#!/usr/bin/env bash
# scripts/mutants.sh - puts one-line faults into a copy of the tree, one at a time, and says
# which test catches each; a fault that no test catches is a survivor.
#
#   scripts/mutants.sh [--list FILE] [--only ID[,ID...]] [--first REGEX] [--jobs N] [--keep]
#                      [--no-baseline]
#
# The list (default tests/mutants.txt) holds one fault a block:
#   == ID
#   path/of/the/file
#   - the line as it is (leading blanks aside; it must occur exactly once in the file)
#   + the line that replaces it
# Lines starting with '#' and blank lines between blocks are left alone.
#
# The tracked files of the checkout (as they are in the working tree) are copied to a
# temporary folder and built there (ccache makes the builds after the first one short). The
# unchanged copy's tests must pass first. Then, for each fault: the line is replaced, the
# tree rebuilt and CTest run, first the Linux tests (stopping at the first failure), then,
# when they all pass, the Win32 tests (the Win32 build, the side-by-side check and the
# text probe under Wine); the file is put back. It prints one table row a fault
#   | ID | file | caught by |
# ("does not build" when the changed tree does not compile, "SURVIVED" when every test
# passed), then the survivors. Exit status 0 only when there are none. A full run takes
# about a minute a fault, more for faults that only the Win32 tests catch. --first REGEX
# runs the tests it matches before the others (a fault they catch is done sooner; one they
# miss still meets every test).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
list=$top/tests/mutants.txt
only=""
first=""
jobs=6
keep=0
baseline=1
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-baseline) baseline=0; shift ;;
    *) echo "mutants: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -f "$list" ] || { echo "mutants: no list at $list" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kb-mutants.XXXXXX")
cleanup() { [ "$keep" = 1 ] && echo "mutants: the copy stays in $work" >&2 || rm -rf "$work"; }
trap cleanup EXIT
copy=$work/tree
mkdir -p "$copy"
(cd "$top" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$copy"
export CCACHE_BASEDIR=$copy CCACHE_NOHASHDIR=1
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
build=$copy/build
log=$work/log.txt

build_tree() {
  cmake --build "$build" -j "$jobs" >"$log" 2>&1
}

# Runs the tests; prints the names of the failing ones (nothing when all pass).
run_tests() {
  local out=$work/ctest.txt
  if [ -n "$first" ] &&
    ! (cd "$build" && ctest -j "$jobs" --timeout 900 --stop-on-failure -R "$first" -E '^win32_' >"$out" 2>&1); then
    sed -n '/The following tests FAILED:/,$p' "$out" | grep -E '^\s+[0-9]+ - ' |
      sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/' | head -3 | paste -sd, -
    grep -q 'The following tests FAILED' "$out" || echo "ctest-error"
    return
  fi
  if ! (cd "$build" && ctest -j "$jobs" --timeout 900 --stop-on-failure -E '^win32_' >"$out" 2>&1); then
    sed -n '/The following tests FAILED:/,$p' "$out" | grep -E '^\s+[0-9]+ - ' |
      sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/' | head -3 | paste -sd, -
    grep -q 'The following tests FAILED' "$out" || echo "ctest-error"
    return
  fi
  if ! (cd "$build" && ctest -j 2 --timeout 1500 -R '^win32_' >"$out" 2>&1); then
    sed -n '/The following tests FAILED:/,$p' "$out" | grep -E '^\s+[0-9]+ - ' |
      sed -E 's/^\s+[0-9]+ - ([^ ]+).*/\1/' | head -3 | paste -sd, -
    grep -q 'The following tests FAILED' "$out" || echo "ctest-error"
  fi
}

echo "mutants: building the copy in $copy" >&2
cmake -S "$copy" -B "$build" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
build_tree || { tail -30 "$log" >&2; exit 1; }
if [ "$baseline" = 1 ]; then
  echo "mutants: the unchanged tree's tests" >&2
  failing=$(run_tests)
  if [ -n "$failing" ]; then
    echo "mutants: the unchanged tree fails: $failing" >&2
    exit 1
  fi
fi

# The list, one fault a record: ID, file, old, new (tab-separated, made by Python so that
# the lines' own characters pass untouched).
records=$work/records.tsv
python3 - "$list" "$only" >"$records" <<'EOF'
import sys
path, only = sys.argv[1], sys.argv[2]
wanted = set(only.split(",")) if only else None
blocks, cur = [], None
for n, raw in enumerate(open(path, encoding="utf-8").read().splitlines(), 1):
    if raw.startswith("== "):
        cur = {"id": raw[3:].strip(), "line": n, "file": None, "old": None, "new": None}
        blocks.append(cur)
    elif cur is None or raw.startswith("#") or not raw.strip():
        continue
    elif cur["file"] is None:
        cur["file"] = raw.strip()
    elif raw.startswith("-") and cur["old"] is None:
        cur["old"] = raw[1:].strip()
    elif raw.startswith("+") and cur["new"] is None:
        cur["new"] = raw[1:].strip()
    else:
        sys.exit("mutants: line %d: unexpected %r" % (n, raw))
seen = set()
for b in blocks:
    if None in (b["file"], b["old"], b["new"]) or b["id"] in seen or "\t" in "".join(
            (b["old"], b["new"])):
        sys.exit("mutants: the block at line %d is incomplete or repeats an id" % b["line"])
    seen.add(b["id"])
    if wanted is None or b["id"] in wanted:
        print("\t".join((b["id"], b["file"], b["old"], b["new"])))
EOF

apply() {  # file old new: replaces the one line whose text is old
  python3 - "$copy/$1" "$2" "$3" <<'EOF'
import sys
path, old, new = sys.argv[1:]
lines = open(path, encoding="utf-8").read().split("\n")
at = [i for i, l in enumerate(lines) if l.strip() == old]
if len(at) != 1:
    sys.exit("found %d times" % len(at))
i = at[0]
lines[i] = lines[i][:len(lines[i]) - len(lines[i].lstrip())] + new
open(path, "w", encoding="utf-8").write("\n".join(lines))
EOF
}

echo "| Fault | File | Caught by |"
echo "|---|---|---|"
survivors=()
while IFS=$'\t' read -r id file old new; do
  cp "$copy/$file" "$work/original"
  if ! why=$(apply "$file" "$old" "$new" 2>&1); then
    echo "| $id | \`$file\` | STALE: the line $why |"
    survivors+=("$id (stale)")
    continue
  fi
  if ! build_tree; then
    result="does not build"
  else
    result=$(run_tests)
    [ -n "$result" ] || { result="SURVIVED"; survivors+=("$id"); }
  fi
  echo "| $id | \`$file\` | $result |"
  cp "$work/original" "$copy/$file"
  touch "$copy/$file"
done <"$records"
# Leave the copy built as it was.
build_tree || true
if [ ${#survivors[@]} -gt 0 ]; then
  echo "mutants: survivors: ${survivors[*]}"
  exit 1
fi
echo "mutants: no survivor"
