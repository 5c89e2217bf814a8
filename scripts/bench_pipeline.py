#!/usr/bin/env python3
"""The pipeline figures of kst-run, each beside its reference measured in the same run.

    bench_pipeline.py BUILD_DIR [--quick]

BUILD_DIR holds kst-run and bench_PlainPipelineBench (a release build); KST_RUN names another
kst-run to measure against the same references. KST_RUN_BEFORE names an earlier build: each figure
is then taken with it and with the measured kst-run one right after the other (a before-and-after
column). The video is the demonstration scene (kst-run --make-demo) played 15 times over: 2,100
frames of 640 x 480 MPEG-4. Every figure and its reference are taken one after the other, so both
see the same machine load; the load average is printed with the table. --quick leaves out the 50 s
paced run.

KST_BENCH_CPUS pins every run (kst-run and the references) to that processor list ("2,3", "0-3");
the nine-source figure is then taken on those processors. KST_BENCH_FEW_CPUS is the list of the
smaller nine-source run ("0,1" unless given), against which the larger one is the ratio.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

RATE = re.compile(r"^(\d+) frames in ([0-9.]+) s \(([0-9.]+) frames per second\)", re.M)
SOURCE = re.compile(r"^source (\d+): (\d+) frames played, (\d+) tracked, (-?\d+) recorded, (-?\d+) dropped", re.M)


PIN = os.environ.get("KST_BENCH_CPUS")
FEW = os.environ.get("KST_BENCH_FEW_CPUS", "0,1")


def cpu_count(cpus):
    """The processors of a taskset list such as "0-3,6"; os.cpu_count() for None."""
    if not cpus:
        return os.cpu_count()
    n = 0
    for part in cpus.split(","):
        a, _, b = part.partition("-")
        n += int(b) - int(a) + 1 if b else 1
    return n


def pinned(cmd, cpus=None):
    cpus = cpus or PIN
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def run(cmd, **kw):
    cmd = pinned(cmd)
    t0 = time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    wall = time.monotonic() - t0
    if p.returncode != 0:
        sys.stderr.write(p.stderr[-2000:])
        raise SystemExit(f"failed ({p.returncode}): {' '.join(cmd)}")
    return p, wall


def kst_run(kst, args, cpus=None):
    """kst-run: (frames, play seconds, wall seconds, max RSS KiB, dropped)."""
    cmd = pinned([kst] + args, cpus)
    t0 = time.monotonic()
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        p = subprocess.Popen(cmd, stdout=out, stderr=err, text=True)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - t0
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    if p.returncode != 0:
        sys.stderr.write(stderr[-2000:])
        raise SystemExit(f"failed ({p.returncode}): {' '.join(cmd)}")
    m = RATE.search(stdout)
    if not m:
        raise SystemExit("kst-run printed no summary")
    dropped = sum(int(s[4]) for s in SOURCE.findall(stdout))
    return int(m.group(1)), float(m.group(2)), wall, usage.ru_maxrss, dropped


def ffmpeg_seconds(args):
    _, wall = run(["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1"] + args)
    return wall


def plain_pipeline_fps(build, video, name):
    p, _ = run([os.path.join(build, "bench_PlainPipelineBench"), f"--benchmark_filter={name}",
                "--benchmark_format=json"], env=dict(os.environ, KST_BENCH_VIDEO=video))
    return json.loads(p.stdout)["benchmarks"][0]["fps"]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    kst = os.environ.get("KST_RUN") or os.path.join(build, "kst-run")
    before = os.environ.get("KST_RUN_BEFORE")
    work = tempfile.mkdtemp(prefix="kst-pipeline-")
    rows = []
    earlier = {}  # the same figure of the earlier build, by row name

    def row(what, figure, unit, reference, ref_name, ratio, goal):
        was = earlier.get(what)
        rows.append((what, f"{was:.1f} {unit}" if was is not None else "-", f"{figure:.1f} {unit}",
                     f"{reference:.1f} {unit}" if reference else "-", ref_name,
                     f"{ratio:.2f}" if ratio is not None else "-", goal))

    def both(args, cpus=None):
        """kst_run of the earlier build (when given) and then of this one: the earlier's result first."""
        return (kst_run(before, args, cpus) if before else None), kst_run(kst, args, cpus)

    try:
        run([kst, "--make-demo", os.path.join(work, "demo")])
        settings = os.path.join(work, "demo", "demo.vqst")
        video = os.path.join(work, "loop.avi")
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "14", "-i",
             os.path.join(work, "demo", "demo.avi"), "-c:v", "copy", video])
        frames = 2100

        # One source, tracking, recording off.
        decode_s = ffmpeg_seconds(["-i", video, "-f", "null", "-"])
        was, (n, play, wall, rss1, _) = both(["--fast", "--settings", settings, video])
        fast = n / play
        if was:
            earlier["1 source --fast, tracking"] = was[0] / was[1]
        decode = frames / decode_s
        row("1 source --fast, tracking", fast, "f/s", decode, "ffmpeg -f null decode", fast / decode, ">= 0.4")
        plain = plain_pipeline_fps(build, video, "BM_PlainThresholdContours")
        row("1 source --fast, tracking", fast, "f/s", plain, "decode+threshold+contours", fast / plain, ">= 1.5")

        # Recording on: against the encoder alone (decode and encode less decode only).
        rec = os.path.join(work, "rec")
        os.makedirs(rec)
        rec_args = ["--fast", "--record", rec, "--disk-reserve", "1000000", "--settings", settings, video]
        was = None
        if before:
            was = kst_run(before, rec_args)
            shutil.rmtree(rec)
            os.makedirs(rec)
        n, play, _, _, dropped = kst_run(kst, rec_args)
        encode_s = ffmpeg_seconds(["-i", video, "-c:v", "mpeg4", "-f", "null", "-"]) - decode_s
        encode = frames / max(encode_s, 1e-3)
        recording = n / play
        name = f"1 source --fast, recording ({dropped} dropped" + (f", before {was[4]})" if was else ")")
        if was:
            earlier[name] = was[0] / was[1]
        row(name, recording, "f/s", encode, "ffmpeg -c:v mpeg4 encode", recording / encode, ">= 0.6, 0 dropped")

        # Nine sources, each the scene played 5 times over (700 frames); every source takes source
        # 1's settings.
        short_loop = os.path.join(work, "loop5.avi")
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "4", "-i",
             os.path.join(work, "demo", "demo.avi"), "-c:v", "copy", short_loop])
        copies = []
        for i in range(9):
            c = os.path.join(work, f"source{i + 1}.avi")
            shutil.copyfile(short_loop, c)
            copies.append(c)
        nine = ["--fast", "--settings", settings, "--duplicate-settings", "1"] + copies
        few = f"9 sources on {cpu_count(FEW)} cores, aggregate"
        was, (n, play, _, _, _) = both(nine, cpus=FEW)
        two = n / play
        if was:
            earlier[few] = was[0] / was[1]
        row(few, two, "f/s", 0, "", None, ">= 200")
        was, (n, play, _, _, _) = both(nine)
        allc = n / play
        name = f"9 sources on {cpu_count(PIN)} cores, aggregate"
        if was:
            earlier[name] = was[0] / was[1]
        row(name, allc, "f/s", two, f"9 sources on {cpu_count(FEW)} cores", allc / two,
            ">= 3" if cpu_count(PIN) == 8 else f"near {cpu_count(PIN) / cpu_count(FEW):.0f}")

        # Start-up and memory: the short demonstration file, one source and nine.
        short = [os.path.join(work, "demo", "demo.avi")]
        shorts = []
        for i in range(9):
            c = os.path.join(work, f"short{i + 1}.avi")
            shutil.copyfile(short[0], c)
            shorts.append(c)
        was1, (_, play1, wall1, rss1, _) = both(["--fast", "--settings", settings] + short)
        was9, (_, play9, wall9, rss9, _) = both(["--fast", "--settings", settings, "--duplicate-settings", "1"] + shorts)
        if was1 and was9:
            earlier["start-up, 1 source"] = was1[2] - was1[1]
            earlier["start-up, 9 sources"] = was9[2] - was9[1]
            earlier["memory per extra source"] = (was9[3] - was1[3]) / 8 / 1024
        row("start-up, 1 source", wall1 - play1, "s", 0, "", None, "")
        row("start-up, 9 sources", wall9 - play9, "s", 0, "", None, "< 1 s")
        row("memory per extra source", (rss9 - rss1) / 8 / 1024, "MiB", 0, "", None, "< 16 MiB")

        if not quick:
            paced = os.path.join(work, "paced30.avi")
            run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30",
                 "-frames:v", "1500", "-c:v", "mpeg4", "-q:v", "4", paced])
            was, (n, play, _, _, _) = both([paced])
            if was:
                earlier["paced, 30 f/s file, 1500 frames"] = was[0] / was[1]
            row("paced, 30 f/s file, 1500 frames", n / play, "f/s", 30.0, "the file's rate", n / play / 30.0,
                "1.00 (drift %+.2f s)" % (play - 1500 / 30.0))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    load = os.getloadavg()
    print(f"== pipeline (640 x 480 MPEG-4, {cpu_count(PIN)} processors{' (' + PIN + ')' if PIN else ''}, load average {load[0]:.1f} {load[1]:.1f})")
    head = ("figure", "before", "kst-run", "reference", "reference is", "ratio", "goal")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    main()
