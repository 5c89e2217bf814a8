#!/usr/bin/env python3
"""Interleaved runs of two builds of bench_PresentViewBench (a reference and the one measured):
A, B, A, B, ... so that both see the same machine load, then the processor time per picture of
each (min and median over the runs, with the thread shares of the median run) and the load
average during the runs.

    present_view_compare.py REFERENCE_BINARY MEASURED_BINARY [ROUNDS]
"""
import json
import os
import statistics
import subprocess
import sys


def run(binary):
    out = subprocess.run([binary, "--benchmark_format=json"], capture_output=True, text=True, check=False,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    # The figures are written before the process ends; only the report matters here.
    data = json.loads(out.stdout)
    return {b["name"].split("/min_time")[0]: b for b in data["benchmarks"]}


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    binaries = {"reference": sys.argv[1], "measured": sys.argv[2]}
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    results = {k: [] for k in binaries}
    loads = [os.getloadavg()[0]]
    for _ in range(rounds):
        for key, binary in binaries.items():
            results[key].append(run(binary))
            loads.append(os.getloadavg()[0])
    names = list(results["measured"][0].keys())
    print(f"{rounds} interleaved rounds; load average (1 min) {min(loads):.1f} to {max(loads):.1f}")
    print(f"{'case':34} {'build':10} {'min ms':>8} {'median ms':>10}   shares of the median run (ms)")
    for name in names:
        for key in binaries:
            runs = sorted((r[name] for r in results[key] if name in r), key=lambda b: b["cpu_ms"])
            cpu = [b["cpu_ms"] for b in runs]
            mid = runs[len(runs) // 2]
            shares = " ".join(f"{k[:-3]} {mid[k]:.3f}" for k in ("frame_ms", "render_ms", "ui_ms", "other_ms"))
            print(f"{name:34} {key:10} {min(cpu):8.3f} {statistics.median(cpu):10.3f}   {shares}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
