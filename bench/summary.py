#!/usr/bin/env python3
"""Prints the targets table from the JSON files that scripts/bench.sh writes.

    bench/summary.py DIR        DIR holds core.json, paint240.json, paint480.json, host.json

Each row: the figure, the reference measured in the same run, their ratio, the target and
whether it is met ("-" for a figure shown but not judged: the whole idle run's share in a
run shorter than the minute its target is for). A program whose file is missing leaves its rows out.
"""
import json
import os
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return {b["name"]: b for b in json.load(f)["benchmarks"]}


def find(runs, prefix):
    if not runs:
        return None
    for name, run in runs.items():
        if name == prefix or name.startswith(prefix + "/"):
            return run
    return None


def ns(run):
    return run["real_time"] * UNIT_NS[run.get("time_unit", "ns")]


def fmt_time(value_ns):
    if value_ns >= 1e6:
        return "%.2f ms" % (value_ns / 1e6)
    if value_ns >= 1e3:
        return "%.1f µs" % (value_ns / 1e3)
    return "%.0f ns" % value_ns


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else "."
    core = load(directory, "core.json")
    host = load(directory, "host.json")
    rows = []

    for width in (240, 480):
        paint = load(directory, "paint%d.json" % width)
        full = find(paint, "BM_FullPaint/1")
        copy = find(paint, "BM_PlainImageCopy")
        if full and copy:
            ratio = ns(full) / ns(copy)
            rows.append(("full paint, %d wide, seconds shown" % width, fmt_time(ns(full)),
                         "plain copy " + fmt_time(ns(copy)), "%.1f×" % ratio, "≤ 20×", ratio <= 20))
        hidden = find(paint, "BM_FullPaint/0")
        if hidden and copy:
            ratio = ns(hidden) / ns(copy)
            rows.append(("full paint, %d wide, seconds hidden" % width, fmt_time(ns(hidden)),
                         "plain copy " + fmt_time(ns(copy)), "%.1f×" % ratio, "≤ 20×", ratio <= 20))

    one = find(core, "BM_ReadMarkedDaysNoise/1")
    ten = find(core, "BM_ReadMarkedDaysNoise/10")
    if ten:
        rate = ten["bytes_per_second"] / 1e6
        rows.append(("ReadMarkedDays, 10 MB of noise", "%.0f MB/s" % rate, "", "", "≥ 100 MB/s",
                     rate >= 100))
    if one and ten:
        # Linear: a byte of the large file costs no more than a byte of the small one.
        growth = ns(ten) / (10 * ns(one))
        rows.append(("ReadMarkedDays, cost per byte 10 MB / 1 MB", "%.2f" % growth,
                     fmt_time(ns(one)) + " for 1 MB", "", "≤ 1.25 (linear)", growth <= 1.25))
    one = find(core, "BM_ReadMarkedDaysNoiseNoMarks/1")
    ten = find(core, "BM_ReadMarkedDaysNoiseNoMarks/10")
    if one and ten:
        rate = ten["bytes_per_second"] / 1e6
        growth = ns(ten) / (10 * ns(one))
        rows.append(("ReadMarkedDays, 10 MB without marks (all read)", "%.0f MB/s" % rate,
                     "per byte 10 MB / 1 MB %.2f" % growth, "", "≥ 100 MB/s, linear",
                     rate >= 100 and growth <= 1.25))

    one = find(core, "BM_ImportContinuedHex/1")
    eight = find(core, "BM_ImportContinuedHex/8")
    if one and eight:
        growth = ns(eight) / (8 * ns(one))
        rows.append(("reg import of a continued hex value, cost per byte 8 MB / 1 MB",
                     "%.2f" % growth, fmt_time(ns(one)) + " for 1 MB", "",
                     "≤ 1.5 (linear; quadratic would be 8)", growth <= 1.5))
    plain = find(core, "BM_ReadSettings")
    large = find(core, "BM_ReadSettingsLargeValues")
    if plain and large:
        ratio = ns(large) / ns(plain)
        rows.append(("ReadSettings beside five 16 MB texts", fmt_time(ns(large)),
                     "plain " + fmt_time(ns(plain)), "%.1f×" % ratio, "≤ 2×", ratio <= 2))

    floor = find(host, "BM_IdleFloorSleep")
    for arg, label, limit in ((0, "seconds hidden", 0.2), (1, "seconds shown", 2.0)):
        idle = find(host, "BM_IdleHost/%d" % arg)
        if idle:
            ref = "sleep %.3f %%" % floor["core_pct"] if floor else ""
            # The whole run's share holds the start-up too, which a shorter run divides by
            # fewer seconds: the target is for a run of a minute, so a shorter one (--quick)
            # shows the figure without judging it; the idle loop's row below is judged.
            seconds = idle.get("run_s", 60)
            if seconds >= 60:
                rows.append(("idle host, " + label, "%.3f %% of a core" % idle["core_pct"], ref,
                             "", "< %g %%" % limit, idle["core_pct"] < limit))
            else:
                rows.append(("idle host, " + label + " (%g s run)" % seconds,
                             "%.3f %% of a core" % idle["core_pct"], ref, "",
                             "< %g %% over 60 s" % limit, None))
            if "steady_pct" in idle:
                rows.append(("  the idle loop alone (after 2 s)", "%.3f %% of a core" % idle["steady_pct"],
                             "", "", "< %g %%" % limit, idle["steady_pct"] < limit))
    # The real window under Xvfb beside `xclock -digital -update 1`, both measured over the
    # same time of one run: the host may cost what the clock costs (seconds hidden), or four
    # times that while it repaints four times a second (seconds shown).
    for arg, label, limit in ((0, "seconds hidden", 1.0), (1, "seconds shown", 4.0)):
        window = find(host, "BM_WindowBesideXclock/%d" % arg)
        if window and "ratio" in window:
            rows.append(("window under Xvfb beside xclock, " + label,
                         "%.1f ms CPU" % window["host_ms"], "xclock %.1f ms" % window["xclock_ms"],
                         "%.2f×" % window["ratio"], "≤ %g×" % limit, window["ratio"] <= limit))
    start = find(host, "BM_StartupToFirstPaint")
    if start:
        rows.append(("start-up to first paint", fmt_time(ns(start)), "", "", "< 150 ms",
                     ns(start) < 150e6))
        peak = max([start.get("maxrss_MB", 0)] +
                   [r.get("maxrss_MB", 0) for n, r in host.items() if n.startswith("BM_IdleHost")])
        rows.append(("peak memory of the host with the item", "%.1f MB" % peak, "", "", "< 40 MB",
                     peak < 40))

    header = ("figure", "measured", "reference", "ratio", "target", "met")
    # None: shown, not judged.
    verdict = {True: "yes", False: "NO", None: "-"}
    table = [header] + [r[:5] + (verdict[None if r[5] is None else bool(r[5])],) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for k, row in enumerate(table):
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)).rstrip())
        if k == 0:
            print("  ".join("-" * w for w in widths))
    return 0 if all(r[5] is None or r[5] for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
