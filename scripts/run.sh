#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
if [ -x build/release/kestrio-atelion ]; then
  exec build/release/kestrio-atelion "$@"
fi
# Until the main window exists, show what the headless tools do.
for t in build/release/kst-*; do
  [ -x "$t" ] && echo "== $t" && "$t" --help || true
done
