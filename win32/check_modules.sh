#!/usr/bin/env bash
# check_modules.sh - what the Win32 modules must carry, read from the files with objdump:
# each Korbintal.dll exports exactly ordinal 240 and no name, and carries the resource
# CEUX/HI_RES_AWARE with the 16-bit value 1; Options.exe carries the menus 500 and 501.
#   win32/check_modules.sh BUILD_DIR
set -uo pipefail
build=${1:?Win32 build folder}
objdump=x86_64-w64-mingw32-objdump
failed=0
fail() {
    echo "FAIL $*"
    failed=1
}

for kind in full view-only; do
    dll=$build/$kind/Korbintal.dll
    [ -f "$dll" ] || { fail "$dll is missing"; continue; }
    dump=$($objdump -p "$dll")
    base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' <<<"$dump" | head -1)
    # The first "Export Address Table" line is the count, the second the address.
    count=$(sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' <<<"$dump" | head -1)
    names=$(sed -n 's/^[[:space:]]*\[Name Pointer\/Ordinal\] Table[[:space:]]*\([0-9a-f]*\)$/\1/p' <<<"$dump" | head -1)
    [ "$base" = 240 ] || fail "$kind: the ordinal base is '$base', not 240"
    [ "$((16#${count:-0}))" = 1 ] || fail "$kind: $((16#${count:-0})) exports, not one"
    [ -n "$names" ] && [ "$((16#$names))" = 0 ] || fail "$kind: exports by name"
    res=$(sed -n '/The .rsrc Resource Directory/,$p' <<<"$dump")
    grep -q 'Entry: name: .*: CEUX,' <<<"$res" || fail "$kind: no resource type CEUX"
    grep -q 'Entry: name: .*: HI_RES_AWARE,' <<<"$res" || fail "$kind: no resource HI_RES_AWARE"
    grep -q 'Leaf: .*Size: 0x000002,' <<<"$res" || fail "$kind: HI_RES_AWARE is not one 16-bit value"
done

exe=$build/Options.exe
if [ -f "$exe" ]; then
    res=$($objdump -p "$exe" | sed -n '/The .rsrc Resource Directory/,$p')
    # Type 4 is MENU; 500 (0x1f4) in Russian (0x419), 501 (0x1f5) in English (0x409).
    grep -q 'Entry: ID: 0x000004,' <<<"$res" || fail "Options.exe: no menu resources"
    grep -A2 'Entry: ID: 0x0001f4,' <<<"$res" | grep -q 'ID: 0x000419,' ||
        fail "Options.exe: no Russian menu 500"
    grep -A2 'Entry: ID: 0x0001f5,' <<<"$res" | grep -q 'ID: 0x000409,' ||
        fail "Options.exe: no English menu 501"
else
    fail "$exe is missing"
fi

[ "$failed" = 0 ] && echo "the Win32 modules carry their ordinal and resources"
exit "$failed"
