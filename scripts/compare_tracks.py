#!/usr/bin/env python3
"""Tracked positions of two kst-run builds side by side: a speed change must not move a single one.

    compare_tracks.py OLD_KST_RUN NEW_KST_RUN

Plays the demonstration scene (one source and three, in lock-step) and the synthetic camera scenes
(body, LEDs, markers by their ranges and by their colour tables, the latter on two cameras and on
nine) with both programs and compares the per-frame rows (frame, source, time, found, position,
events), ordered by frame and source. The summaries' timings are left out. Exit status 0 when every row is the
same, 1 otherwise (the first differing rows are printed).
"""
import os
import shutil
import subprocess
import sys
import tempfile


def rows(kst, args):
    p = subprocess.run([kst] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if p.returncode != 0:
        raise SystemExit(f"{kst} failed ({p.returncode}) on {' '.join(args)}")
    out = []
    for line in p.stdout.splitlines():
        if line.startswith("== summary"):
            break
        out.append(line)
    # Sources step on threads of their own: within a frame the rows come in either order.
    return out[:1] + sorted(out[1:], key=lambda r: [int(v) if v.isdigit() else v for v in r.split(",")[:2]] + [r])


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kst-tracks-")
    try:
        subprocess.run([new, "--make-demo", os.path.join(work, "demo")], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        demo = os.path.join(work, "demo", "demo.avi")
        settings = os.path.join(work, "demo", "demo.vqst")
        loop = os.path.join(work, "loop.avi")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-stream_loop", "4", "-i", demo, "-c:v", "copy",
                        loop], check=True)
        copies = []
        for i in range(3):
            c = os.path.join(work, f"source{i + 1}.avi")
            shutil.copyfile(loop, c)
            copies.append(c)
        runs = {
            "demo, 1 source": ["--fast", "--settings", settings, demo],
            "demo looped, 1 source": ["--fast", "--settings", settings, loop],
            "demo looped, 3 sources": ["--fast", "--settings", settings, "--duplicate-settings", "1"] + copies,
        }
        for scene in ("body", "leds", "markers", "colour-markers"):
            runs[f"cameras, {scene}"] = ["--cameras", "2", "--camera-scene", scene, "--seconds", "4", "--fast"]
        runs["nine cameras, colour-markers"] = ["--cameras", "9", "--camera-scene", "colour-markers", "--seconds", "4",
                                                "--fast"]
        failed = False
        for name, args in runs.items():
            a, b = rows(old, args), rows(new, args)
            if a == b:
                print(f"same  {name}: {len(a)} rows")
                continue
            failed = True
            print(f"DIFF  {name}: {len(a)} rows before, {len(b)} after")
            shown = 0
            for x, y in zip(a, b):
                if x != y and shown < 5:
                    print(f"  before {x}\n  after  {y}")
                    shown += 1
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
