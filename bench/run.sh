#!/usr/bin/env bash
# Runs every benchmark program and script of a build, then sums up each speed target beside the
# bare floor measured in the same run: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  echo "== $name"
  "$program" --benchmark_min_time=0.2 --benchmark_out="$results/$name.csv" --benchmark_out_format=csv
done
for script in "$(dirname "$0")"/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build" | tee "$results/$(basename "$script" .sh).txt"
done

# One column of one benchmark from a program's CSV: value PROGRAM BENCHMARK COLUMN [SCALE]
value() {
  local file="$results/$1.csv"
  [ -f "$file" ] || { echo "-"; return; }
  awk -F, -v name="\"$2\"" -v column="$3" -v scale="${4:-1}" '
    /^name,/ { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); at[h] = i }; next }
    $1 == name && (column in at) && $(at[column]) != "" { printf "%.2f", $(at[column]) * scale; found = 1 }
    END { if (!found) printf "-" }' "$file"
}

echo "== targets, each beside its floor in this run"
printf '%-50s %10s  %-12s %10s  %s\n' "figure" "measured" "target" "floor" "the floor"
row() { printf '%-50s %10s  %-12s %10s  %s\n' "$@"; }
row "BIOS channel, ns a byte" "$(value channel_bench BM_BiosChannelByte ns_per_byte 1e9)" "at most 5" \
    "$(value channel_bench BM_FloorStoreByte ns_per_byte 1e9)" "a bare store into a buffer"
row "direct port channel, ns a byte" "$(value channel_bench BM_PortChannelByte ns_per_byte 1e9)" "at most 5" \
    "$(value channel_bench BM_FloorStoreByte ns_per_byte 1e9)" "a bare store into a buffer"
row "drv_jx730 full page, diffusion, pages/s" \
    "$(value single_pass_bench full_page/jx730_colour_diffusion items_per_second)" "at least 45" \
    "$(value single_pass_bench BM_FloorReplicateAndDiffuse items_per_second)" "bare replicate-and-diffuse loop"
row "sep300_4paper diffusion, ns a dot" "$(value separation_halftone_bench BM_DiffusionLine ns_per_dot 1e9)" \
    "at most 1.5" "$(value separation_halftone_bench BM_FloorThresholdLine ns_per_dot 1e9)" "plain threshold walk"
row "sep300_4paper newsprint, ns a dot" "$(value separation_halftone_bench BM_NewsprintLine ns_per_dot 1e9)" \
    "at most 1.5" "$(value separation_halftone_bench BM_FloorThresholdLine ns_per_dot 1e9)" "plain threshold walk"
row "sep300_4paper B page, diffusion, pages/s" \
    "$(value separation_bench BM_FourColourPage/dither:1/real_time items_per_second)" "at least 10" \
    "$(value separation_bench BM_FloorReplicateAndDiffuse/real_time items_per_second)" "bare replicate-and-diffuse loop"
row "sep300_4paper B page, diffusion, ns a dot an ink" \
    "$(value separation_bench BM_FourColourPage/dither:1/real_time ns_per_dot_per_ink 1e9)" "at most 1.5" \
    "$(value separation_bench BM_FloorReplicateAndDiffuse/real_time ns_per_dot_per_ink 1e9)" \
    "bare replicate-and-diffuse loop"
row "sep300_4paper B page, newsprint, ns a dot an ink" \
    "$(value separation_bench BM_FourColourPage/dither:0/real_time ns_per_dot_per_ink 1e9)" "at most 1.5" \
    "$(value separation_bench BM_FloorReplicateAndDiffuse/real_time ns_per_dot_per_ink 1e9)" \
    "bare replicate-and-diffuse loop"
if [ -f "$results/preview.txt" ]; then
  preview=$(awk '/drv_sep300_4paper/ { print $(NF - 4) }' "$results/preview.txt")
  size=$(awk '/drv_sep300_4paper/ { print $(NF - 1) }' "$results/preview.txt")
  row "B-size separation preview, ms" "$preview" "at most 500" "-" "PNG of $size bytes"
fi
if [ -f "$results/serve.txt" ]; then
  serve_rate=$(awk '/^serve drv_jx730/ { for (i = 1; i <= NF; i++) if ($i == "jobs/s,") print $(i - 1) }' "$results/serve.txt")
  floor_rate=$(awk '/^floor:/ { for (i = 1; i <= NF; i++) if ($i == "jobs/s,") print $(i - 1) }' "$results/serve.txt")
  serve_ratio=$(awk '/^serve ratios/ { print $4 }' "$results/serve.txt")
  serve_peak=$(awk '/^serve drv_jx730/ { print $(NF - 1) }' "$results/serve.txt")
  floor_peak=$(awk '/^floor:/ { print 2 * $(NF - 1) }' "$results/serve.txt")
  memory_ratio=$(awk '/^serve ratios/ { print $10 }' "$results/serve.txt")
  row "serve on two CPUs, jobs/s ($serve_ratio of the floor)" "$serve_rate" "-" "$floor_rate" \
      "two preview loops of the same streams"
  row "serve on two CPUs, peak MiB ($memory_ratio of the floor)" "$serve_peak" "-" "$floor_peak" \
      "two preview processes"
fi
