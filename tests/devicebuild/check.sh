#!/usr/bin/env bash
# check.sh - the device compile check.
#
# Compiles every device source (core/, item/ in its full and its view-only build, options/)
# with a desktop Win32 cross compiler against that compiler's own Win32 headers, never
# against platform/include. What the handheld has and the desktop lacks comes from
# tests/devicebuild/include/ alone. Compile only: nothing is linked or run.
#
#   tests/devicebuild/check.sh [SOURCE_TOP [PROBE_DIR]]
#
# With PROBE_DIR (the build's tests/devicebuild/probe, written by LayerScan and LayerValues)
# it also compiles LayerAgreement.cpp: our layer's declarations, record layouts, type sizes
# and constants must be the desktop's wherever the handheld does not differ from it.
#
# DEVICE_CXX names the compiler (default x86_64-w64-mingw32-g++), DEVICE_CXXFLAGS adds
# flags (the self-test uses it). Warnings are printed and, as on the Linux build, do not
# fail the check; any error does, and so does a device folder without sources (there would
# be nothing to check).
# Exit status: 0 passed, 1 failed, 77 the cross compiler is not installed (the build
# requires it, so under CTest that is a failure).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "${1:-$here/../..}" && pwd)
probe=${2:+$(cd "$2" 2>/dev/null && pwd || echo "$2")}
cxx=${DEVICE_CXX:-x86_64-w64-mingw32-g++}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "device compile: SKIPPED, $cxx is not installed (Debian package mingw-w64)"
    exit 77
fi

flags=(-std=c++20 -fsyntax-only -DUNICODE -D_UNICODE -Wall -Wextra
       -fdiagnostics-color=never
       -I"$here/include" -I"$top" -I"$top/core")
read -r -a extra_flags <<<"${DEVICE_CXXFLAGS:-}"
flags+=("${extra_flags[@]}")

# One compile a line: the source, then its one extra flag ("-" for none).
joblist=()
missing=0
for dir in core item options; do
    mapfile -t sources < <(cd "$top" && find "$dir" -name '*.cpp' -type f 2>/dev/null | LC_ALL=C sort)
    if [ ${#sources[@]} -eq 0 ]; then
        echo "FAIL $dir/: no .cpp sources to compile"
        missing=1
        continue
    fi
    for src in "${sources[@]}"; do
        joblist+=("$src -")
        if [ "$dir" = item ]; then
            joblist+=("$src -DKB_VIEW_ONLY")
        fi
    done
done

# The probe holds our layer's sizes as the 64-bit Linux build has them, so only a 64-bit
# desktop compiler can be compared with it.
if [ -n "$probe" ] && [ "$("$cxx" -dumpmachine)" != x86_64-w64-mingw32 ]; then
    echo "note: layer agreement left out, $cxx does not target 64-bit desktop Windows"
    probe=
fi
if [ -n "$probe" ]; then
    if [ -f "$probe/layer_signatures.inc" ] && [ -f "$probe/layer_values.inc" ]; then
        joblist+=("$here/LayerAgreement.cpp -I$probe")
    else
        echo "FAIL layer agreement: $probe lacks the generated files (build the device_layer_probe target)"
        missing=1
    fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

compile() {
    local n=$1 src=$2 extra=$3
    local args=("${flags[@]}")
    [ "$extra" != - ] && args+=("$extra")
    (cd "$top" && "$cxx" "${args[@]}" "$src") >"$tmp/$n.log" 2>&1
    echo $? >"$tmp/$n.rc"
}

parallel=$(nproc 2>/dev/null || echo 2)
for n in "${!joblist[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n
    done
    read -r src extra <<<"${joblist[$n]}"
    compile "$n" "$src" "$extra" &
done
wait

failed=0
warned=0
for n in "${!joblist[@]}"; do
    read -r src extra <<<"${joblist[$n]}"
    label=$src
    case $extra in
        -DKB_VIEW_ONLY) label="$src (view-only build)" ;;
        -I*) label="our layer's headers against the desktop's (LayerAgreement.cpp)" ;;
    esac
    rc=$(cat "$tmp/$n.rc")
    if [ "$rc" != 0 ]; then
        echo "FAIL $label"
        failed=$((failed + 1))
        case $extra in
            -I*) echo "    (a name of ours that the desktop lacks belongs in $here/include/handheld.h" \
                      "when the handheld has it, or in LayerScan.cpp's kPlatformDifferences)" ;;
        esac
    elif [ -s "$tmp/$n.log" ]; then
        echo "warn $label"
        warned=$((warned + 1))
    else
        echo "ok   $label"
    fi
    if [ -s "$tmp/$n.log" ]; then
        sed 's/^/    /' "$tmp/$n.log"
    fi
done

echo "device compile with $cxx: ${#joblist[@]} compiles, $failed failed, $warned with warnings"
if [ "$failed" -ne 0 ] || [ "$missing" -ne 0 ]; then
    exit 1
fi
exit 0
