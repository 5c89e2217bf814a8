#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test; then builds the
# concurrency tests with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# Line tables only (-g1): sanitizer reports keep file and line, and the build is a fifth faster.
cmake -S . -B build/asan -DKST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKST_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/tsan -DKST_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKST_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
cmake --build build/tsan -j "$jobs"
if [ -n "$(ctest --test-dir build/tsan -N -L concurrency | grep -E 'Test +#')" ]; then
  # setarch -R: ThreadSanitizer needs a fixed address layout on kernels with high mmap entropy.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency --timeout 300
fi
