#!/usr/bin/env python3
"""The pipeline figures of kst-run, each beside its reference measured in the same run.

    bench_pipeline.py BUILD_DIR [--quick] [--one | --nine] [--pairs N]

BUILD_DIR holds kst-run and bench_PlainPipelineBench (a release build); KST_RUN names another
kst-run to measure against the same references. KST_RUN_BEFORE names an earlier build: each figure
is then also taken with it, interleaved with the others (a before column).

Every figure is whole processes against whole processes: the wall time from a program's start to
its exit, kst-run's start-up and the reference's alike. The runs of a figure and of its reference
alternate (N pairs, 5 unless --pairs says otherwise), so both see the same machine load; each is
given as the minimum and the median of its runs, and the ratio is that of the medians (the ratio of
the minima follows in brackets). The load average is printed before and after the table: the
machine may be shared.

The video is the demonstration scene (kst-run --make-demo) played 15 times over: 2,100 frames of
640 x 480 MPEG-4. --quick leaves out the 50 s paced run; --one takes only the one-source figures
against their references (tracking, no recording); --nine only the nine-source figures, start-up and
memory.

KST_BENCH_CPUS pins every run (kst-run and the references) to that processor list ("2,3", "0-3").
The nine-source figure is taken on KST_BENCH_MANY_CPUS ("0-7" unless given) against
KST_BENCH_FEW_CPUS ("0,1" unless given). Beside it, the machine's own ceiling for nine equal
streams on the same two sets: the nine files tracked by nine one-source processes at once, which
never wait for each other, and nine single-thread ffmpeg decodes at once.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RATE = re.compile(r"^(\d+) frames in ([0-9.]+) s \(([0-9.]+) frames per second\)", re.M)
SOURCE = re.compile(r"^source (\d+): (\d+) frames played, (\d+) tracked, (-?\d+) recorded, (-?\d+) dropped", re.M)

PIN = os.environ.get("KST_BENCH_CPUS")
FEW = os.environ.get("KST_BENCH_FEW_CPUS", "0,1")
MANY = os.environ.get("KST_BENCH_MANY_CPUS", "0-7")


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


class Run:
    """One whole process: wall seconds, its output, max RSS KiB and processor seconds."""

    def __init__(self, cmd, cpus=None, env=None):
        cmd = pinned(cmd, cpus)
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            t0 = time.monotonic()
            p = subprocess.Popen(cmd, stdout=out, stderr=err, stdin=subprocess.DEVNULL, text=True, env=env)
            _, status, usage = os.wait4(p.pid, 0)
            self.wall = time.monotonic() - t0
            out.seek(0)
            err.seek(0)
            self.stdout, stderr = out.read(), err.read()
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.stderr.write(stderr[-2000:])
            raise SystemExit(f"failed ({code}): {' '.join(cmd)}")
        self.rss = usage.ru_maxrss
        self.cpu = usage.ru_utime + usage.ru_stime
        m = RATE.search(self.stdout)
        self.frames = int(m.group(1)) if m else None
        self.play = float(m.group(2)) if m else None
        self.dropped = sum(int(s[4]) for s in SOURCE.findall(self.stdout))


class Group:
    """Several whole processes started together: wall seconds until the last has ended, the sum of
    their processor seconds."""

    def __init__(self, cmds, cpus=None):
        t0 = time.monotonic()
        procs = [subprocess.Popen(pinned(c, cpus), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL) for c in cmds]
        self.cpu = 0.0
        for cmd, p in zip(cmds, procs):
            _, status, usage = os.wait4(p.pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                raise SystemExit(f"failed: {' '.join(pinned(cmd, cpus))}")
            self.cpu += usage.ru_utime + usage.ru_stime
        self.wall = time.monotonic() - t0


class Done(Exception):
    """The figures asked for are taken."""


def interleaved(makers, pairs):
    """Runs every maker in turn, pairs times over: a list of runs per maker."""
    runs = [[] for _ in makers]
    for _ in range(pairs):
        for i, make in enumerate(makers):
            runs[i].append(make())
    return runs


def rates(runs, frames):
    """Frames per second of whole-process wall time: (min, median) over the runs."""
    walls = [r.wall for r in runs]
    return frames / max(walls), frames / statistics.median(walls), frames / min(walls)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    one_only = "--one" in sys.argv[2:]
    nine_only = "--nine" in sys.argv[2:]
    pairs = 5
    if "--pairs" in sys.argv:
        pairs = int(sys.argv[sys.argv.index("--pairs") + 1])
    kst = os.environ.get("KST_RUN") or os.path.join(build, "kst-run")
    before = os.environ.get("KST_RUN_BEFORE")
    plain_bench = os.path.join(build, "bench_PlainPipelineBench")
    work = tempfile.mkdtemp(prefix="kst-pipeline-")
    rows = []
    load_before = os.getloadavg()

    def fmt(rate_triple, unit):
        _, median, best = rate_triple
        return f"{median:.0f} (best {best:.0f}) {unit}"

    def row(what, ours, was, ref, ref_name, goal, unit="f/s"):
        ratio = "-"
        if ref is not None:
            ratio = f"{ours[1] / ref[1]:.2f} ({ours[2] / ref[2]:.2f})"
        rows.append((what, fmt(was, unit) if was else "-", fmt(ours, unit), fmt(ref, unit) if ref else "-",
                     ref_name, ratio, goal))

    def kst_maker(args, cpus=None, exe=None):
        return lambda: Run([exe or kst] + args, cpus)

    def with_before(makers, args, cpus=None):
        return makers + ([kst_maker(args, cpus, before)] if before else [])

    try:
        Run([kst, "--make-demo", os.path.join(work, "demo")])
        settings = os.path.join(work, "demo", "demo.vqst")
        # A single-thread decode of one file: the reference decoder of every figure.
        decoder = ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i"]

        # One source, tracking, recording off, against the decoder alone and the plain pipelines.
        if not nine_only:
            video = os.path.join(work, "loop.avi")
            Run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "14", "-i",
                 os.path.join(work, "demo", "demo.avi"), "-c:v", "copy", video])
            frames = 2100
            ffmpeg = decoder + [video]
            plain_env = dict(os.environ, KST_BENCH_VIDEO=video)

            def plain(name):
                return lambda: Run([plain_bench, f"--benchmark_filter=^{name}/"], env=plain_env)

            one = ["--fast", "--settings", settings, video]
            runs = interleaved(with_before([kst_maker(one), lambda: Run(ffmpeg + ["-f", "null", "-"]),
                                            plain("BM_PlainThresholdContours"), plain("BM_PlainMedianBackground")],
                                           one), pairs)
            ours = rates(runs[0], frames)
            was = rates(runs[4], frames) if before else None
            row("1 source --fast, tracking", ours, was, rates(runs[1], frames), "ffmpeg -f null decode", ">= 0.6")
            row("1 source --fast, tracking", ours, was, rates(runs[2], frames), "decode+threshold+contours", ">= 1.5")
            row("1 source --fast, tracking", ours, was, rates(runs[3], frames), "decode+median background+contours",
                ">= 1.0")
            cpu = statistics.median(r.cpu for r in runs[0]) / frames * 1e3
            was_cpu = f"{statistics.median(r.cpu for r in runs[4]) / frames * 1e3:.2f} ms" if before else "-"
            rows.append(("  processor time per frame", was_cpu, f"{cpu:.2f} ms", "-", "", "-", ""))
            if one_only:
                raise Done()

            # Recording on, against the encoder (a whole decode and encode process).
            rec = os.path.join(work, "rec")

            def recording(exe):
                def make():
                    shutil.rmtree(rec, ignore_errors=True)
                    os.makedirs(rec)
                    return Run([exe, "--fast", "--record", rec, "--disk-reserve", "1000000", "--settings", settings,
                                video])
                return make

            makers = [recording(kst), lambda: Run(ffmpeg + ["-c:v", "mpeg4", "-f", "null", "-"])]
            if before:
                makers.append(recording(before))
            runs = interleaved(makers, max(2, pairs // 2))
            dropped = max(r.dropped for r in runs[0])
            row(f"1 source --fast, recording ({dropped} dropped)", rates(runs[0], frames),
                rates(runs[2], frames) if before else None, rates(runs[1], frames), "ffmpeg decode + mpeg4 encode",
                ">= 0.6, 0 dropped")

        # Nine sources, each the scene played 5 times over (700 frames); every source takes source
        # 1's settings. The larger run against the smaller, both whole processes.
        short_loop = os.path.join(work, "loop5.avi")
        Run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "4", "-i",
             os.path.join(work, "demo", "demo.avi"), "-c:v", "copy", short_loop])
        copies = []
        for i in range(9):
            c = os.path.join(work, f"source{i + 1}.avi")
            shutil.copyfile(short_loop, c)
            copies.append(c)
        nine = ["--fast", "--settings", settings, "--duplicate-settings", "1"] + copies
        # What the machine itself gives nine equal streams on the two sets of processors: the same
        # nine files tracked by nine one-source processes at once, which wait for nothing (no
        # lock-step), and nine single-thread decodes at once. The nine-source ratio is read against
        # theirs: it cannot be above what streams that never wait for each other reach.
        apart = [[kst, "--fast", "--settings", settings, c] for c in copies]
        decodes = [decoder + [c, "-f", "null", "-"] for c in copies]
        makers = [kst_maker(nine, MANY), kst_maker(nine, FEW), lambda: Group(apart, MANY), lambda: Group(apart, FEW),
                  lambda: Group(decodes, MANY), lambda: Group(decodes, FEW)]
        if before:
            makers += [kst_maker(nine, MANY, before), kst_maker(nine, FEW, before)]
        runs = interleaved(makers, max(2, pairs // 2))
        total = 9 * 700
        few_name = f"9 sources on {cpu_count(FEW)} cores"
        many_name = f"9 sources on {cpu_count(MANY)} cores"
        row(few_name + ", aggregate", rates(runs[1], total), rates(runs[7], total) if before else None, None, "",
            ">= 200")
        row(many_name + ", aggregate", rates(runs[0], total),
            rates(runs[6], total) if before else None, rates(runs[1], total), few_name,
            ">= 3" if cpu_count(MANY) == 8 else f"near {cpu_count(MANY) / cpu_count(FEW):.0f}")
        for name, m, f in (("9 one-source kst-run at once", runs[2], runs[3]),
                           ("9 ffmpeg decodes at once", runs[4], runs[5])):
            row(f"  machine: {name}, {cpu_count(MANY)} cores", rates(m, total), None, rates(f, total),
                f"the same on {cpu_count(FEW)} cores", "ceiling")
        for name, r in ((few_name, runs[1]), (many_name, runs[0])):
            cpu = statistics.median(x.cpu for x in r) / total * 1e3
            rows.append((f"  {name}: processor time per frame", "-", f"{cpu:.2f} ms", "-", "", "-", ""))

        # Start-up and memory: the short demonstration file, one source and nine.
        short = os.path.join(work, "demo", "demo.avi")
        shorts = []
        for i in range(9):
            c = os.path.join(work, f"short{i + 1}.avi")
            shutil.copyfile(short, c)
            shorts.append(c)
        s1 = ["--fast", "--settings", settings, short]
        s9 = ["--fast", "--settings", settings, "--duplicate-settings", "1"] + shorts
        makers = [kst_maker(s1), kst_maker(s9)]
        if before:
            makers += [kst_maker(s1, None, before), kst_maker(s9, None, before)]
        runs = interleaved(makers, max(2, pairs // 2))

        def startup(rs):
            return statistics.median(r.wall - r.play for r in rs)

        def per_source(r1, r9):
            return (statistics.median(r.rss for r in r9) - statistics.median(r.rss for r in r1)) / 8 / 1024

        for name, value, was, goal, unit in (
                ("start-up, 1 source", startup(runs[0]), startup(runs[2]) if before else None, "", "s"),
                ("start-up, 9 sources", startup(runs[1]), startup(runs[3]) if before else None, "< 1 s", "s"),
                ("memory per extra source", per_source(runs[0], runs[1]),
                 per_source(runs[2], runs[3]) if before else None, "< 16 MiB", "MiB")):
            rows.append((name, f"{was:.2f} {unit}" if was is not None else "-", f"{value:.2f} {unit}", "-", "", "-",
                         goal))

        if not quick:
            paced = os.path.join(work, "paced30.avi")
            Run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30",
                 "-frames:v", "1500", "-c:v", "mpeg4", "-q:v", "4", paced])
            r = Run([kst, paced])
            rows.append(("paced, 30 f/s file, 1500 frames", "-", f"{r.frames / r.play:.2f} f/s", "30 f/s",
                         "the file's rate", f"{r.frames / r.play / 30.0:.3f}", "1.000 (drift %+.2f s)" %
                         (r.play - 1500 / 30.0)))
    except Done:
        pass
    finally:
        shutil.rmtree(work, ignore_errors=True)

    load = os.getloadavg()
    print(f"== pipeline (640 x 480 MPEG-4, whole processes, {pairs} interleaved pairs, median (best); "
          f"{cpu_count(PIN)} processors{' (' + PIN + ')' if PIN else ''}; load average {load_before[0]:.1f} "
          f"{load_before[1]:.1f} before, {load[0]:.1f} {load[1]:.1f} after)")
    head = ("figure", "before", "kst-run", "reference", "reference is", "ratio", "goal")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    main()
