#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints one table per benchmark program, then the
# pipeline table: kst-run's figures beside their references (ffmpeg decode-only and encode, the
# plain decode + threshold + contour pipeline) measured in the same run.
#   KST_BENCH_PIPELINE_ONLY=1: only the pipeline table; --quick (passed on): without the paced run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKST_BUILD_UI=OFF
cmake --build build/bench -j "$(nproc)"
quick=()
args=()
for a in "$@"; do
  if [ "$a" = --quick ]; then quick=(--quick); else args+=("$a"); fi
done
if [ "${KST_BENCH_PIPELINE_ONLY:-0}" != 1 ]; then
  for b in build/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_format=console "${args[@]}"
  done
fi
python3 scripts/bench_pipeline.py build/bench "${quick[@]}"
