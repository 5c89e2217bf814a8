#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test; then builds the
# concurrency tests with ThreadSanitizer and runs them; then builds the fuzz targets with clang and
# runs each over its committed seed corpus for a short while (a finding fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# Each phase's end, the time since the start, and the phase's own wall and processor time (user+sys of
# every program it ran, read from this shell's children times): the processor time hardly depends on
# how loaded the machine is, so it tells a slower build from a busier machine.
tick=$(getconf CLK_TCK)
children_cpu() { local st; read -r -a st < /proc/$$/stat; echo $(( (st[15] + st[16]) * 100 / tick )); }
phase_start=$SECONDS
phase_cpu=$(children_cpu)
phase() {
  local cpu wall
  cpu=$(( $(children_cpu) - phase_cpu ))
  wall=$((SECONDS - phase_start))
  printf 'test.sh: %s done at %d min %d s (this phase: wall %d min %d s, CPU user+sys %d min %d.%02d s)\n' \
    "$1" $((SECONDS / 60)) $((SECONDS % 60)) $((wall / 60)) $((wall % 60)) \
    $((cpu / 6000)) $((cpu / 100 % 60)) $((cpu % 100))
  phase_start=$SECONDS
  phase_cpu=$(children_cpu)
}
bash scripts/setup.sh
phase "setup"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# Line tables only (-g1): sanitizer reports keep file and line, and the build is a fifth faster.
cmake -S . -B build/asan -DKST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKST_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
cmake --build build/asan -j "$jobs"
phase "sanitizer build"

# The sanitizer tests leave about a fifth of the processors idle (threads waiting on each other,
# programs starting), so the ThreadSanitizer build runs beside them at the lowest priority, where it
# takes only that idle time. Its output goes to a file (shown when it fails).
cmake -S . -B build/tsan -DKST_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKST_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" > build/tsan.configure.log \
  || { cat build/tsan.configure.log; exit 1; }
( exec nice -n 19 cmake --build build/tsan -j "$jobs" ) > build/tsan.build.log 2>&1 &
tsan_build=$!
# The journeys (the real program under Xvfb, tests/journeys) mostly wait on the window, so they run
# beside the unit tests, a few at a time; their screenshots stay in build/asan/journeys/.
( exec ctest --test-dir build/asan --output-on-failure -j 3 -L journey --timeout 900 ) > build/journeys.log 2>&1 &
journeys=$!
tests_status=0
ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE journey --timeout 300 || tests_status=$?
journeys_status=0
wait "$journeys" || journeys_status=$?
cat build/journeys.log
phase "sanitizer tests and journeys"
if [ "$tests_status" -eq 0 ]; then tests_status=$journeys_status; fi
if [ "$tests_status" -ne 0 ]; then
  kill "$tsan_build" 2>/dev/null || true
  exit "$tests_status"
fi
if ! wait "$tsan_build"; then
  tail -n 100 build/tsan.build.log
  echo "test.sh: the ThreadSanitizer build failed (build/tsan.build.log)"
  exit 1
fi
phase "thread sanitizer build (the rest of it)"
if [ -n "$(ctest --test-dir build/tsan -N -L concurrency | grep -E 'Test +#')" ]; then
  # setarch -R: ThreadSanitizer needs a fixed address layout on kernels with high mmap entropy.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency --timeout 300
fi
phase "concurrency tests"

# Only the fuzz targets and the core library they link are built (no windows, tests or benchmarks);
# the short runs go side by side, one per core.
FUZZ_SECONDS=${FUZZ_SECONDS:-15} FUZZ_JOBS=$jobs bash scripts/fuzz.sh
phase "fuzz targets"
