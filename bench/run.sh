#!/usr/bin/env bash
# Builds the benchmarks and runs them all, one after another, then prints one
# table: work | ours | peer | ratio (ours / peer in time: below 1, ours is
# faster). Every benchmark runs ours and its peer by turns in the same run and
# reports the medians of its rounds. Run by hand on a quiet machine, not by CI;
# each benchmark's whole output is kept in the log named at the end.
# Usage: bench/run.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
benches=(bench_xls bench_entry bench_template bench_bspatch bench_reportdata bench_db bench_total)
cmake --build "$build" --target "${benches[@]}"

log=$(mktemp "${TMPDIR:-/tmp}/qyv-bench-XXXXXX.log")
failed=()
for b in "${benches[@]}"; do
  echo "== $b" | tee -a "$log"
  start=$(date +%s)
  if ! QT_QPA_PLATFORM=offscreen "$build/bench/$b" >>"$log" 2>&1; then failed+=("$b"); fi
  echo "   $(( $(date +%s) - start )) s" | tee -a "$log"
done

echo
{
  echo "work | ours | peer | ratio"
  grep '^ROW | ' "$log" | sed -e 's/^ROW | //'
} | awk -F ' [|] ' '
  function pad(s, n) { while (length(s) < n) s = s " "; return s }
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } rows = NR }
  END {
    for (r = 1; r <= rows; r++) {
      line = ""
      for (i = 1; i < 4; i++) line = line pad(cell[r, i], w[i]) " | "
      print line cell[r, 4]
      if (r == 1) {
        rule = ""
        for (i = 1; i < 4; i++) { dash = pad("", w[i]); gsub(/ /, "-", dash); rule = rule dash "-|-" }
        print rule "-----"
      }
    }
  }'
echo
echo "log: $log"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
