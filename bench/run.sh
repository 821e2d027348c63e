#!/usr/bin/env bash
# Runs every benchmark program and script of a build, then sums up each speed target beside the
# bare floor measured in the same run: bench/run.sh BUILD_DIR [BEFORE_BUILD_DIR]
# With a second build, of the code before the run paths and the faster PNG pieces (made by
# bench/build_before.sh), the figures those targets are set against are measured from it in the
# same run; without one, the figures recorded once are printed, marked "recorded".
set -euo pipefail
build=${1:-build}
before=${2:-}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for program in "$build"/bench/*_bench; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  echo "== $name"
  "$program" --benchmark_min_time=0.2 --benchmark_out="$results/$name.csv" --benchmark_out_format=csv
done
for script in "$(dirname "$0")"/*.sh; do
  case "$(basename "$script")" in run.sh | build_before.sh) continue ;; esac
  echo "== $(basename "$script")"
  bash "$script" "$build" | tee "$results/$(basename "$script" .sh).txt"
done

if [ -n "$before" ]; then
  mkdir -p "$results/before"
  echo "== before: single_pass_bench of $before"
  "$before/bench/single_pass_bench" --benchmark_min_time=0.2 --benchmark_filter='Floor|jx730_colour_diffusion|tek4693' \
    --benchmark_out="$results/before/single_pass_bench.csv" --benchmark_out_format=csv
  for script in preview printhost_end_to_end; do
    echo "== before: $script.sh of $before"
    bash "$(dirname "$0")/$script.sh" "$before" | tee "$results/before/$script.txt"
  done
fi

# One column of one benchmark from a program's CSV: value PROGRAM BENCHMARK COLUMN [SCALE]
value() {
  local file="${csv_dir:-$results}/$1.csv"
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
if [ -f "$results/cups.txt" ]; then
  cups_ratio=$(awk '/^cups ratio/ { print $3 }' "$results/cups.txt")
  cups_ms=$(awk '/^printhost-cups/ { print $(NF - 1) }' "$results/cups.txt")
  print_ms=$(awk '/^printhost print of the same page/ { print $(NF - 1) }' "$results/cups.txt")
  row "printhost-cups raster page, ms ($cups_ratio of print)" "$cups_ms" "at most 1.1x" "$print_ms" \
      "printhost print of the same page as a PPM"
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

# The targets set against the code before: each figure beside its target, its floor where it has
# one, and the figure before.
# The median of one row of printhost_end_to_end.sh's output: e2e_median FILE ROW_NAME
e2e_median() {
  [ -f "$1" ] || { echo "-"; return; }
  awk -v name="$2" 'index($0, name) == 1 && !done { for (i = 1; i <= NF; i++) if ($i == "median") { print $(i + 1); done = 1 } }' "$1"
}
preview_field() {  # preview_field FILE FIELD_FROM_END
  [ -f "$1" ] || { echo "-"; return; }
  awk -v back="$2" '/drv_sep300_4paper/ { print $(NF - back) }' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
scaled() { awk -v a="$1" -v k="$2" 'BEGIN { if (a == "-") print "-"; else printf "%.0f", a * k }'; }
page_ms() { awk -v p="$1" 'BEGIN { if (p == "-" || p == 0) print "-"; else printf "%.2f", 1000 / p }'; }

now_jx730=$(page_ms "$(value single_pass_bench full_page/jx730_colour_diffusion items_per_second)")
now_floor=$(page_ms "$(value single_pass_bench BM_FloorReplicateAndDiffuse items_per_second)")
now_tek=$(page_ms "$(value single_pass_bench full_page/tek4693_4_colour items_per_second)")
now_preview=$(preview_field "$results/preview.txt" 4)
now_png_bytes=$(preview_field "$results/preview.txt" 1)
e2e="$results/printhost_end_to_end.txt"
now_png_job=$(e2e_median "$e2e" "png 4096x5460")
now_ppm_job=$(e2e_median "$e2e" "ppm 4096x5460")
now_dm=$(e2e_median "$e2e" "dm ppm 4096x5460")

if [ -n "$before" ]; then
  source_of_before="measured in this run from $before"
  old_jx730=$(csv_dir="$results/before" page_ms "$(csv_dir="$results/before" value single_pass_bench full_page/jx730_colour_diffusion items_per_second)")
  old_floor=$(csv_dir="$results/before" page_ms "$(csv_dir="$results/before" value single_pass_bench BM_FloorReplicateAndDiffuse items_per_second)")
  old_tek=$(page_ms "$(csv_dir="$results/before" value single_pass_bench full_page/tek4693_4_colour items_per_second)")
  old_jx730_ratio=$(ratio "$old_jx730" "$old_floor")
  old_preview=$(preview_field "$results/before/preview.txt" 4)
  old_png_bytes=$(preview_field "$results/before/preview.txt" 1)
  old_job_ratio=$(ratio "$(e2e_median "$results/before/printhost_end_to_end.txt" "png 4096x5460")" \
                        "$(e2e_median "$results/before/printhost_end_to_end.txt" "ppm 4096x5460")")
  old_dm=$(e2e_median "$results/before/printhost_end_to_end.txt" "dm ppm 4096x5460")
else
  # Recorded once, 2027-01-01, on a shared 15-core AMD EPYC machine under load, from a build of
  # commit 64e8489 beside the new one (medians of paired runs).
  source_of_before="recorded 2027-01-01 on a shared 15-core AMD EPYC, from commit 64e8489"
  old_jx730_ratio=1.13
  old_tek=12.2
  old_preview=448
  old_png_bytes=1734184
  old_job_ratio=1.74
  old_dm=79.0
fi

echo "== targets against the code before ($source_of_before)"
printf '%-50s %10s  %-16s %10s  %10s\n' "figure" "measured" "target" "floor" "before"
brow() { printf '%-50s %10s  %-16s %10s  %10s\n' "$@"; }
brow "B-size four-ink preview, stream to PNG, ms" "$now_preview" "at most $(scaled "$old_preview" 0.5)" "-" "$old_preview"
brow "B-size four-ink preview, PNG bytes" "$now_png_bytes" "at most $(scaled "$old_png_bytes" 1.05)" "-" "$old_png_bytes"
brow "drv_jx730 full page, diffusion, x the bare loop" "$(ratio "$now_jx730" "$now_floor")" "at most 1.0" \
     "1.00" "$old_jx730_ratio"
brow "drv_tek4693 full page, ms" "$now_tek" "at most $(awk -v t="$old_tek" 'BEGIN { printf "%.2f", t * 0.6 }')" \
     "-" "$old_tek"
brow "4096 x 5460 PNG job, x its PPM job (drv_jx730)" "$(ratio "$now_png_job" "$now_ppm_job")" "at most 1.3" \
     "-" "$old_job_ratio"
brow "drv_dotmatrix page from 4096 x 5460 PPM, ms" "$now_dm" "at most $(awk -v t="$old_dm" 'BEGIN { printf "%.1f", t * 0.7 }')" \
     "-" "$old_dm"
