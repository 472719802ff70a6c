#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, ASan/UBSan) over the main
# build's libraries and runs each for a bounded time from its seed corpus in
# fuzz/corpus, as many at once as there are cores. Prints each harness's run
# count; fails when any harness crashes, hangs or fails to start (its log and
# the input that did it are kept in build-fuzz/runs/<harness>/).
# Usage: scripts/fuzz.sh [seconds per harness]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
harnesses=(fuzz_xls fuzz_xml fuzz_fkreader fuzz_fktext fuzz_extimport fuzz_http)

# The main build with its tests: the harnesses link its libraries.
[ -f build/build.ninja ] || scripts/build.sh
cmake --build build --target qyv_exchange qyv_instance qyv_testhelpers shipped_templates
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQYV_FUZZ=ON -DQYV_FUZZ_HOST=build
fi
cmake --build build-fuzz

symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
export ASAN_OPTIONS="abort_on_error=1:symbolize=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

run() {
  local name=$1 seeds=fuzz/corpus/${1#fuzz_} dir=build-fuzz/runs/$1
  [ "$name" = fuzz_fkreader ] && seeds=fuzz/corpus/fktext  # the same files, read alone
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  local extra=()
  [ "$name" = fuzz_xml ] && extra+=(-dict=fuzz/xml.dict)
  # The harnesses over the database and the server keep caches (the
  # engine's, the cookies) as long as the process: no leak checks there.
  local leaks=1
  case $name in fuzz_xls|fuzz_xml|fuzz_fkreader) ;; *) leaks=0; extra+=(-detect_leaks=0) ;; esac
  if ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=$leaks" build-fuzz/fuzz/"$name" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
       -artifact_prefix="$dir/" "${extra[@]}" "$dir/corpus" "$seeds" >"$dir/log" 2>&1; then
    echo ok >"$dir/result"
  else
    echo failed >"$dir/result"
  fi
}

jobs=$(nproc)
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$h" &
done
wait

failed=0
for h in "${harnesses[@]}"; do
  dir=build-fuzz/runs/$h
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  if [ "$(cat "$dir/result")" = ok ]; then
    echo "$h: ${runs:-?} runs in ${seconds} s, no crash"
  else
    failed=1
    echo "$h: FAILED after ${runs:-?} runs; $dir/log:"
    tail -n 60 "$dir/log"
  fi
done
exit $failed
