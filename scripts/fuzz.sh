#!/usr/bin/env bash
# Builds every fuzz target (fuzz_* of tests/*/extra.cmake) with clang, the core library instrumented
# for coverage and checked by AddressSanitizer and UBSan, and runs each over its seed corpus. The
# core library leaves out there what no reader reaches (KST_FUZZ in CMakeLists.txt); writing the
# seeds needs kst-run, so --refresh-seeds builds the whole library in a folder of its own.
#
#   scripts/fuzz.sh [TARGET...]          FUZZ_SECONDS per target (default 30), every target or those named
#   FUZZ_SECONDS=600 scripts/fuzz.sh     the long local run
#   FUZZ_JOBS=N scripts/fuzz.sh          N targets at a time (default 1; CI runs as many as it has cores)
#   scripts/fuzz.sh --refresh-seeds      writes the seed corpora again with the program's own writers
#
# The seeds of fuzz_NAME are the files in tests/*/fuzz/corpus/NAME/. A run works on a copy, so the
# repository keeps its corpus as committed; what a target finds goes to build/fuzz/findings/NAME/.
# Exit status: 0 when no target found anything, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
parallel=${FUZZ_JOBS:-1}
# The machine is shared: the build takes at most four cores.
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
build=build/fuzz
fuzz_only=ON
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

refresh=0
targets=()
for a in "$@"; do
  if [ "$a" = "--refresh-seeds" ]; then refresh=1; else targets+=("$a"); fi
done
if [ $refresh -eq 1 ]; then
  build=build/fuzz-seeds
  fuzz_only=OFF
fi

# -O1 with line tables only: the reports keep file and line, and the instrumented build of the core
# library takes far less time than at -O2 with full debug information.
optimise="-O1 -gline-tables-only -DNDEBUG"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise" \
  -DKST_FUZZ=$fuzz_only -DKST_BUILD_UI=OFF -DKST_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" > "$build.configure.log" \
  || { cat "$build.configure.log"; exit 1; }
if [ ${#targets[@]} -eq 0 ]; then
  # Whole target names only: the folders' entry-point libraries (kst_*_fuzz_targets) are no targets to run.
  mapfile -t targets < <(cmake --build "$build" --target help | grep -oE '(^| )fuzz_[a-z0-9_]+' | tr -d ' ' | sort -u)
fi
build_targets=("${targets[@]}")
if [ $refresh -eq 1 ]; then build_targets+=(kst-run); fi
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"

# The seed folder of a target: tests/FOLDER/fuzz/corpus/NAME for fuzz_NAME, where NAME begins with
# FOLDER_ or FOLDER's extra.cmake defines the target.
home_of() {
  local name=${1#fuzz_}
  for d in tests/*/fuzz; do
    local folder=${d#tests/}
    folder=${folder%/fuzz}
    case "$name" in
      "$folder"_*) echo "$d/corpus/$name"; return;;
    esac
  done
  for d in tests/*/fuzz; do
    if grep -qs "fuzz_$name" "${d%/fuzz}/extra.cmake"; then echo "$d/corpus/$name"; return; fi
  done
  echo ""
}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The stripe loops of the engines run on tiny frames here: helper threads would only spin.
export OMP_NUM_THREADS=1 OMP_WAIT_POLICY=passive

if [ $refresh -eq 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A richer settings file and a recording made with it, both by the program itself.
  "$build/kst-run" --make-demo "$work/demo" > /dev/null
  "$build/kst-run" --fast --record "$work/rec" --settings "$work/demo/demo.vqst" "$work/demo/demo.avi" > /dev/null
  recording=$(ls "$work"/rec/*.AVI | head -1)
  for t in "${targets[@]}"; do
    dir=$(home_of "$t")
    [ -n "$dir" ] || { echo "fuzz: no corpus folder known for $t"; exit 1; }
    rm -rf "$dir"
    KST_WRITE_SEEDS="$dir" KST_SEED_TEXT="$work/demo/demo.vqst" KST_SEED_RECORDING="$recording" "$build/tests/$t"
    echo "seeds of $t: $(ls "$dir" | wc -l) files, $(du -sk "$dir" | cut -f1) KiB in $dir"
  done
  exit 0
fi

# One target's run over a copy of its seeds; its summary goes to build/fuzz/NAME.result, its first
# word "ok" when the run found nothing.
run_one() {
  local t=$1 seeds work findings log result execs cov
  seeds=$(home_of "$t")
  if [ -z "$seeds" ] || [ ! -d "$seeds" ]; then
    echo "fuzz: $t has no seed corpus (run scripts/fuzz.sh --refresh-seeds $t)" > "$build/$t.result"
    return
  fi
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp "$seeds"/* "$work"/
  log="$build/$t.log"
  if "$build/tests/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$work" > "$log" 2>&1; then
    result=ok
  else
    result="FOUND SOMETHING (see $log and $findings)"
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -oE '(INITED|DONE|#[0-9]+ +[A-Z]+) +cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || echo "cov: ?")
  {
    echo "$t: $result, ${seconds} s, $execs runs, $cov, corpus $(ls "$work" | wc -l) inputs"
    if [ "$result" != ok ]; then tail -40 "$log"; fi
  } > "$build/$t.result"
}

for t in "${targets[@]}"; do rm -f "$build/$t.result"; done
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${targets[@]}"; do
  if [ -f "$build/$t.result" ]; then cat "$build/$t.result"; else echo "$t: no result"; fi
  grep -q "^$t: ok," "$build/$t.result" 2>/dev/null || status=1
done
exit $status
