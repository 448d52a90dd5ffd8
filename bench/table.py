#!/usr/bin/env python3
"""Prints the one table of scripts/bench.sh from the results in a folder.

Usage: table.py FOLDER. FOLDER holds each benchmark program's JSON output (NAME.json) and the
timed_commands.py results (lastid.json, labora.json). A figure whose results are missing is shown
as "-".
"""
import json
import os
import sys


def load(folder, name):
    try:
        with open(os.path.join(folder, name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def bench(folder, program, name):
    """The result of benchmark `name` (its arguments and options left off) in a program's output."""
    data = load(folder, program + ".json")
    for b in (data or {}).get("benchmarks", []):
        full = b.get("name", "")
        if full == name or full.startswith(name + "/"):
            return b
    return None


def ns(b):
    """Real time of one iteration in nanoseconds."""
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def fmt(value, unit):
    if value is None:
        return "-"
    return "%.4g %s" % (value, unit)


def main(folder):
    rows = []

    def row(figure, value, reference, ratio, unit):
        ratio_text = "-" if value is None or not reference else "%.3f" % (value / reference)
        if isinstance(ratio, str) and ratio_text != "-":
            ratio_text += " " + ratio
        rows.append((figure, fmt(value, unit), fmt(reference, unit) if reference else "-", ratio_text))

    s = bench(folder, "bench_can", "BM_SdoReadInBlocks")
    if s:
        lib = s.get("library_us")
        row("SDO read, library (floor: bare client)", lib, s.get("floor_us"),
            "(%d/%d blocks within 1.15)" % (s.get("blocks_within_1.15_floor", 0), s.get("blocks", 0)), "us")
        row("SDO read, library (reference: python3-can)", lib, s.get("python_us"),
            "(%d/%d blocks faster)" % (s.get("blocks_library_faster", 0), s.get("blocks", 0)), "us")
    m = bench(folder, "bench_can", "BM_NodelinkModuleInformationRead")
    if m and s:
        row("module information read, %d transfers (reference: as many floor reads)" % m["transfers"],
            m["median_us"], m["transfers"] * s["floor_us"], "", "us")

    lastid = load(folder, "lastid.json")
    if lastid:
        row("LastMeasureId, 1e6 rows, whole process (reference: tail -n 1)", lastid["datafile_lastid"],
            lastid["tail"], "", "ms")

    w = bench(folder, "bench_write_data", "BM_WriteData")
    bare = bench(folder, "bench_write_data", "BM_BareOpenAppendClose")
    if w and bare:
        row("WriteData, one row (reference: open, write, close)", ns(w) / 1e3, ns(bare) / 1e3, "", "us")

    i = bench(folder, "bench_platform", "BM_InvokeById")
    n = bench(folder, "bench_platform", "BM_InvokeByName")
    if i and n:
        row("Invoke by id (reference: by name)", ns(i), ns(n), "", "ns")

    labora = load(folder, "labora.json")
    if labora:
        row("labora start to exit, 20,000 registry keys (reference: small registry)", labora["large"],
            labora["small"], "", "ms")
    r = bench(folder, "bench_registry", "BM_ReadOneValue")
    if r:
        row("registry, read of one value, 20,000 keys (reference: target)", ns(r) / 1e6, 0.1, "", "ms")
    r = bench(folder, "bench_registry", "BM_FirstReadOfOneValue")
    f = bench(folder, "bench_registry", "BM_ReadTheFileOnly")
    if r and f:
        row("registry, first read of one value (reference: reading the file's bytes)", ns(r) / 1e6, ns(f) / 1e6, "",
            "ms")

    for speed in (1, 200):
        q = bench(folder, "bench_measure_run", "BM_QuickRun/%d" % speed)
        if q:
            row("simulated run at speed %d, wall time (reference: its waits / speed)" % speed, q["wall_ms"],
                q["prescribed_ms"], "", "ms")

    on = bench(folder, "bench_switchbox", "BM_ConfigurationWithReadBack")
    off = bench(folder, "bench_switchbox", "BM_ConfigurationWithoutReadBack")
    if on and off:
        row("switch configuration with the relay read-back, real time (reference: without)", ns(on) / 1e3,
            ns(off) / 1e3, "", "us")
    silent = bench(folder, "bench_switchbox", "BM_ConfigurationReadBackOfASilentBox")
    if silent:
        row("relay read-back of a silent box, real time (reference: the query wait)", ns(silent) / 1e6, 300, "",
            "ms")

    widths = [max(len(r[c]) for r in rows + [("figure", "value", "reference", "ratio")]) for c in range(4)]
    line = lambda r: "  ".join(r[c].ljust(widths[c]) if c == 0 else r[c].rjust(widths[c]) for c in range(4))
    print(line(("figure", "value", "reference", "ratio")))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main(sys.argv[1])
