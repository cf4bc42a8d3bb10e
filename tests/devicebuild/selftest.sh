#!/usr/bin/env bash
# selftest.sh - shows that check.sh compiles against the desktop's headers and notices
# faults: on the fixture tree in selftest/ it must pass as the tree stands, and with
# KB_SELFTEST_FAULTS it must fail on exactly the view-only build of the item (a u"" literal)
# and the options source (a char16_t buffer), while the rest still compiles; and given a
# probe that disagrees with the desktop's headers, the agreement compile must fail on each
# disagreement.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/selftest
status=0

expect() {  # expect WHAT OUTPUT LINE...
    local what=$1 output=$2
    shift 2
    for line in "$@"; do
        if ! grep -qxF -- "$line" <<<"$output"; then
            echo "self-test ($what): missing the line: $line"
            status=1
        fi
    done
}

clean=$("$here/check.sh" "$fixture")
rc=$?
[ "$rc" = 77 ] && { echo "$clean"; exit 77; }
if [ "$rc" != 0 ]; then
    echo "self-test (clean tree): check.sh failed with status $rc"
    status=1
fi
expect "clean tree" "$clean" \
    "ok   core/Store.cpp" "ok   item/Item.cpp" "ok   item/Item.cpp (view-only build)" \
    "ok   options/Options.cpp"

faulty=$(DEVICE_CXXFLAGS=-DKB_SELFTEST_FAULTS "$here/check.sh" "$fixture")
rc=$?
if [ "$rc" != 1 ]; then
    echo "self-test (faults): check.sh ended with status $rc instead of 1"
    status=1
fi
expect "faults" "$faulty" \
    "ok   core/Store.cpp" "ok   item/Item.cpp" "FAIL item/Item.cpp (view-only build)" \
    "FAIL options/Options.cpp"

disagreeing=$("$here/check.sh" "$fixture" "$fixture/probe-faulty")
rc=$?
if [ "$rc" != 1 ]; then
    echo "self-test (disagreeing layer): check.sh ended with status $rc instead of 1"
    status=1
fi
expect "disagreeing layer" "$disagreeing" \
    "ok   core/Store.cpp" "FAIL our layer's headers against the desktop's (LayerAgreement.cpp)"
for message in "our GetDlgCtrlID is declared differently" "BITMAP.bmBitsPixel: ours is at 20" \
    "WM_CTLCOLORBTN: ours is 310"; do
    if ! grep -q "error: static assertion failed: $message" <<<"$disagreeing"; then
        echo "self-test (disagreeing layer): no error for: $message"
        status=1
    fi
done

if [ "$status" != 0 ]; then
    printf '%s\n' "--- clean tree:" "$clean" "--- with faults:" "$faulty" \
        "--- disagreeing layer:" "$disagreeing"
fi
exit "$status"
