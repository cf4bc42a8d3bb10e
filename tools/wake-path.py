#!/usr/bin/env python3
"""Writes tools/wake-path.txt: the functions that every wake of an idle Today screen runs.

A wake of the idle screen (a timer tick and the item's paint, four times a second with the
seconds shown) touches a few hundred lines of code spread over the platform library, the
item and the host. After a quarter of a second asleep none of it is in the caches, and
each page of code it touches costs a miss of its own; the build lays these functions out
next to each other (the top-level CMakeLists.txt, KB_WAKE_PATH_LAYOUT).

The list comes from three scripted headless runs under callgrind that differ only in how
long they idle (2 s, 12 s, 22 s of emulated time): a function is on the wake path when its
instructions run more often in each 10 s more, in both. Needs valgrind.

    python3 tools/wake-path.py <build dir>
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

OURS = ("libceplatform.so", "Korbintal.dll", "todayhost")
# What a wake in a window runs besides (a headless run does not reach it): the SDL
# backend's wait, and the present (once a second).
WINDOW = ("_ZN2ce7display12_GLOBAL__N_110SdlBackend10WaitEventsEi",
          "_ZN2ce7display12_GLOBAL__N_17PresentEv")
HEADER = """\
# The functions every wake of the idle Today screen runs (seconds shown), by mangled name,
# most instructions first. The build lays them out together in the platform library, the
# item and the host; a name that no longer exists is ignored. Regenerate after changing
# what a paint or a timer tick runs: python3 tools/wake-path.py <build dir> (needs valgrind).
"""


def parse(path):
    """Instruction counts per code address, and the object and function of each address."""
    counts = collections.Counter()
    where = {}
    names = {"ob": {}, "fn": {}}
    ob = fn = None
    last = 0
    skip = False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            head = line[0]
            if head.isalpha():
                m = re.match(r"(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line)
                if m:
                    table = names[m.group(2)]
                    if m.group(4):
                        table[m.group(3)] = m.group(4)
                    if not m.group(1):
                        if m.group(2) == "ob":
                            ob = table[m.group(3)]
                        else:
                            fn = table.get(m.group(3))
                elif line.startswith("calls="):
                    skip = True  # the next line is the call's inclusive cost
                continue
            if head not in "0123456789+-*":
                continue
            parts = line.split()
            a = parts[0]
            addr = last if a == "*" else last + int(a, 0) if a[0] in "+-" else int(a, 0)
            last = addr
            if skip:
                skip = False
                continue
            counts[addr] += int(parts[2]) if len(parts) > 2 else 0
            where[addr] = (ob, fn)
    return counts, where


def profile(build, root, seconds, out):
    script = os.path.join(os.path.dirname(out), f"idle{seconds}.txt")
    with open(script, "w") as f:
        f.write("wait 2s\n" + (f"wait {seconds - 2}s\n" if seconds > 2 else "") + "quit\n")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=yes",
                    f"--callgrind-out-file={out}", os.path.join(build, "host", "todayhost"),
                    "run", "--root", root, "--headless", "--clock", "2024-03-14 10:00:03",
                    "--script", script], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return parse(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    host = os.path.join(build, "host", "todayhost")
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "device")
        subprocess.run([host, "install", "--root", root], check=True, stdout=subprocess.DEVNULL)
        reg = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seconds-shown.reg")
        subprocess.run([host, "reg", "import", reg, "--root", root], check=True)
        runs = [profile(build, root, s, os.path.join(tmp, f"cg{s}.out")) for s in (2, 12, 22)]
    (a, _), (b, _), (c, where) = runs
    ir = collections.Counter()
    for addr, n in c.items():
        grew = n - b.get(addr, 0)
        if grew >= 40 and b.get(addr, 0) - a.get(addr, 0) >= 20:  # at least once a wake
            ob, fn = where[addr]
            if fn and not fn.startswith("0x") and ob and ob.endswith(OURS):
                ir[fn.split("'")[0]] += grew
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wake-path.txt")
    with open(target, "w") as f:
        f.write(HEADER)
        for fn, _ in ir.most_common():
            f.write(fn + "\n")
        for fn in WINDOW:
            if fn not in ir:
                f.write(fn + "\n")
    print(f"{target}: {len(ir)} functions")


if __name__ == "__main__":
    main()
