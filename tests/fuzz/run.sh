#!/usr/bin/env bash
# Runs every fuzzer for SECONDS on its corpus, seeded from the tests' kind of input.
# Usage: tests/fuzz/run.sh FUZZ_BUILD_DIR SECONDS [--fresh]
# The corpus grows from run to run in FUZZ_BUILD_DIR/fuzz_corpus; --fresh starts from the seeds
# alone in a corpus of its own, so that a short run stays short however long the others ran.
# A finding stops the run with the fuzzer's report and its crash file under FUZZ_BUILD_DIR/findings.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
seconds=$2
fuzz=$build/tests/fuzz
corpus=$build/fuzz_corpus
if [[ ${3:-} = --fresh ]]; then
  corpus=$build/fuzz_corpus_fresh
  rm -rf "$corpus"
fi
findings=$build/findings
mkdir -p "$corpus" "$findings"
"$fuzz/fuzz_seeds" "$corpus" "$root/samples/chart.png"

for harness in picture_reader raster_pages virtual_printer module_entry printer_app; do
  log=$build/$harness.log
  # The printer application's harness is built only where the build has libcups.
  if [[ ! -x $fuzz/${harness}_fuzz && $harness = printer_app ]]; then
    echo "fuzz: $harness: not built (no libcups in this build), skipped"
    continue
  fi
  if ! "$fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/${harness}-" "$corpus/$harness" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $harness found a fault (input saved under $findings)" >&2
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  echo "fuzz: $harness: $runs inputs in ${seconds} s, no finding"
  grep '^entry calls:' "$log" | sed 's/^/fuzz:   /' || true
done
