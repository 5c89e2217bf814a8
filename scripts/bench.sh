#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints one table per benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKST_BUILD_UI=OFF
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_format=console "$@"
done
