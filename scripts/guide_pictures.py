#!/usr/bin/python3
"""Copies the journeys' screenshots that the README's guide shows into docs/guide/, small: each is
cut to the program's window (the desktop around it is black), scaled to 800 pixels wide and kept
as a PNG of at most 128 colours (ffmpeg).

  scripts/guide_pictures.py [JOURNEYS_FOLDER]     (default build/asan/journeys)

Run the journeys first (scripts/test.sh, or tests/journeys/journeys.py --journey J1 --bin BUILD
--out JOURNEYS_FOLDER for one). A picture whose journey has not run, or failed before the step,
is reported and left as it was.
"""

import fnmatch
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "docs", "guide")
WIDTH = 800

# picture in docs/guide/ <- the journey and the screenshot of its step (by the step's name)
PICTURES = [
    ("open-video.png", "J1", "*the-view-shows-the-animal-on-its-row.png"),
    ("tracker-threshold.png", "J6", "*Threshold-by-the-slider's-keys.png"),
    ("tracker-colour.png", "J6", "*Center-of-Gravity-colour-in-the-colour-box.png"),
    ("load-settings.png", "J6", "*Load-Settings.png"),
    ("settings-tracked.png", "J6", "*play,-the-mark-in-the-chosen-colour-is-where-kst-run-tracks.png"),
    ("add-event.png", "J3", "*Add-Event,-Present-in-Zone-on-the-zone,-output-LTO1.png"),
    ("event-statistics.png", "J3", "*Event-Statistics-shows-kst-run's-count-and-time.png"),
    ("layout-saved.png", "J5", "*Save-As-Layout-1.png"),
    ("layout-applied.png", "J5", "*every-pane-is-back-where-it-was-saved.png"),
    ("scene-polygon.png", "J2", "*six-left-clicks-and-a-right-click-close-the-polygon.png"),
    ("scene-circle.png", "J2", "*a-circle-by-a-drag.png"),
    ("record-started.png", "J4", "*DVR-Record.png"),
    ("reopened-as-data.png", "J4", "*File-Open-Video-File-reopens-it-as-data.png"),
    ("replay-first-frame.png", "J4", "*Home:-the-first-frame's-mark-where-the-side-file-says.png"),
    ("experiment-added.png", "J7", "*Add-Exper.png"),
    ("session-recorded.png", "J7", "*record-a-session.png"),
    ("sessions-analysed.png", "J7", "*the-grid-shows-what-kst-exper-analyze-gives.png"),
]


def window_box(path):
    """The bounding box of the screenshot's non-black pixels (the program's windows)."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", path], capture_output=True, text=True, check=True)
    w, h = (int(v) for v in probe.stdout.strip().split(","))
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         capture_output=True, check=True).stdout
    rows = [r for r in range(h) if any(raw[r * w:(r + 1) * w])]
    columns = [c for c in range(w) if any(raw[r * w + c] for r in range(0, h, 4))]
    if not rows or not columns:
        return 0, 0, w, h
    x0, x1, y0, y1 = columns[0], columns[-1] + 1, rows[0], rows[-1] + 1
    return x0, y0, x1 - x0, y1 - y0


def shrink(source, target):
    x, y, w, h = window_box(source)
    scale = f"scale={min(WIDTH, w)}:-2:flags=lanczos"
    graph = f"crop={w}:{h}:{x}:{y},{scale},split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=none"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-filter_complex", graph, "-frames:v", "1", target],
                   check=True)


def main():
    journeys = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "asan", "journeys"))
    os.makedirs(OUT, exist_ok=True)
    missing = []
    for name, journey, pattern in PICTURES:
        folder = os.path.join(journeys, journey)
        shots = sorted(f for f in os.listdir(folder) if fnmatch.fnmatch(f, pattern)) if os.path.isdir(folder) else []
        if not shots:
            missing.append(f"{name} ({journey}: no screenshot {pattern} in {folder})")
            continue
        target = os.path.join(OUT, name)
        shrink(os.path.join(folder, shots[0]), target)
        print(f"{target}: {journey} {shots[0]} ({os.path.getsize(target) // 1024} KiB)")
    for m in missing:
        print("not made:", m)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
