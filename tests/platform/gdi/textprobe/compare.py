#!/usr/bin/env python3
"""Runs TextProbe on the layer and TextProbe.exe under Wine with the same TrueType file and
compares them: the empty line's height, every extent and DT_CALCRECT rectangle, and every
drawn text's pixels, exactly (both sides rasterise the same face with FreeType; where a
text differs, its ink box on each side and the number of pixels only one side has are
printed).

    compare.py --layer BUILD/.../TextProbe --win32 BUILD/win32/TextProbe.exe
               [--font FILE] [--prefix DIR] [-v]

Exit status 0 when everything agrees; each difference is printed, and the last line is
`text probe: N of M results equal`.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def parse(text):
    results = {}
    for line in text.replace("\r", "").splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "error":
            raise SystemExit("probe: " + line)
        if parts[0] == "ink":
            key = tuple(parts[:4])
            w, h = int(parts[4]), int(parts[5])
            rows = parts[6:]
            ink = {(x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c == "#"}
            results[key] = ("ink", w, h, frozenset(ink))
        else:
            key = tuple(parts[:3]) if parts[0] in ("extent", "calc") else tuple(parts[:2])
            results[key] = tuple(parts[len(key):])
    return results


def box(ink):
    if not ink:
        return None
    xs = [x for x, _ in ink]
    ys = [y for _, y in ink]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def picture(ink, w, h):
    return "\n".join("".join("#" if (x, y) in ink else "." for x in range(w)) for y in range(h))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--layer", required=True)
    ap.add_argument("--win32", required=True)
    ap.add_argument("--font", default=DEFAULT_FONT)
    ap.add_argument("--prefix")
    ap.add_argument("-v", action="store_true")
    args = ap.parse_args()
    wine = shutil.which("wine") or shutil.which("wine64")
    if not wine:
        raise SystemExit("wine is not installed")
    prefix = args.prefix or tempfile.mkdtemp(prefix="textprobe-")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    try:
        theirs = parse(subprocess.run([wine, args.win32, args.font], env=env, check=True,
                                      capture_output=True, text=True, timeout=600).stdout)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        if not args.prefix:
            shutil.rmtree(prefix, ignore_errors=True)
    ours = parse(subprocess.run([args.layer], check=True, capture_output=True, text=True,
                                timeout=120).stdout)
    equal = 0
    for key in sorted(set(theirs) | set(ours)):
        a, b = theirs.get(key), ours.get(key)
        name = " ".join(key)
        if a is None or b is None:
            print(f"{name}: only on {'Win32' if b is None else 'the layer'}")
            continue
        if a[0] != "ink":
            if a == b:
                equal += 1
            else:
                print(f"{name}: Win32 {' '.join(a)}, layer {' '.join(b)}")
            continue
        _, w, h, ia = a
        _, _, _, ib = b
        ba, bb = box(ia), box(ib)
        only = len(ia ^ ib)
        if only == 0:
            equal += 1
            continue
        print(f"{name}: ink box Win32 {ba}, layer {bb}; {only} pixels on one side only")
        if args.v:
            print(picture(ia, w, h) + "\n--\n" + picture(ib, w, h))
    total = len(set(theirs) | set(ours))
    print(f"text probe: {equal} of {total} results equal")
    return 0 if equal == total else 1


if __name__ == "__main__":
    sys.exit(main())
