#!/usr/bin/env bash
# Installs what is missing, builds the program and makes the demonstration material: a synthetic
# video of an animal crossing an arena with a zone, and a settings file with the object-contour
# tracker, the zone and an in-zone event on line "LTO1". With a display ($DISPLAY or
# $WAYLAND_DISPLAY) it then starts the program with the demo video playing (File > Open Video File
# opens it again); without one it runs the tracking pipeline on it headless with recording on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the program and the tool the demo runs, in a build folder of their own: the tests and the
# benchmarks are scripts/test.sh's and scripts/bench.sh's.
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKST_BUILD_BENCH=OFF
cmake --build build/run -j "$(nproc)" --target kestrio-atelion kst-run

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
echo "== demonstration video and settings file"
build/run/kst-run --make-demo "$demo"
echo "demonstration material: $demo/demo.avi (video), $demo/demo.vqst (settings)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "== kestrio-atelion --open $demo/demo.avi --settings $demo/demo.vqst"
  exec build/run/kestrio-atelion --open "$demo/demo.avi" --settings "$demo/demo.vqst"
fi
echo "== no display: kst-run --settings $demo/demo.vqst --record $demo/recordings $demo/demo.avi"
build/run/kst-run --settings "$demo/demo.vqst" --record "$demo/recordings" "$demo/demo.avi" > "$demo/run.txt"
# Per-frame lines (frame, source, time, found, x, y, event states) before the summary.
sed '/^== summary/,$d' "$demo/run.txt" > "$demo/frames.csv"
sed -n '/^== summary/,$p' "$demo/run.txt"
echo "per-frame lines: $demo/frames.csv"
for f in "$demo"/recordings/*.AVI "$demo"/recordings/*.avi; do
  [ -f "$f" ] || continue
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f" || true)
  echo "recorded file: $f ($frames frames by ffprobe)"
done
