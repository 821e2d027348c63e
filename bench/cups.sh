#!/usr/bin/env bash
# Times the CUPS filter on a raster page against printhost print on the same page as a picture:
# the chart rendered by CUPS for drv_jx730's PPD (an uncompressed raster), and its pixels as a
# PPM. Prints both and their ratio, the target being at most 1.1.
# Usage: bench/cups.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
runs=${2:-9}
printhost=$build/host/printhost
filter=$build/host/printhost-cups
for program in "$printhost" "$filter"; do
  [[ -x $program ]] || { echo "bench: $program is not built"; exit 0; }
done
command -v cupsfilter >/dev/null || { echo "bench: cupsfilter is not installed (Debian cups-filters)"; exit 0; }
export PRINTHOST_MODULE_PATH=$build/modules

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$printhost" ppd drv_jx730 -o "$work/jx730.ppd"
cupsfilter -p "$work/jx730.ppd" -m application/vnd.cups-raster "$(dirname "$0")/../samples/chart.png" >"$work/page.ras" 2>/dev/null
# A version 3 raster is uncompressed: the 1796-byte header after the sync word, then the rows.
# Width, height and bytes per line are little-endian words at 372, 376 and 392 of the header.
word() { od -An -t u4 -j $((4 + $1)) -N 4 "$work/page.ras" | tr -d ' '; }
width=$(word 372) height=$(word 376) line=$(word 392)
if [[ $(head -c 4 "$work/page.ras") != 3SaR || $line -ne $((width * 3)) ]]; then
  echo "bench: cupsfilter made no uncompressed 8-bit RGB raster here"
  exit 0
fi
{ printf 'P6\n%d %d\n255\n' "$width" "$height"; tail -c +1801 "$work/page.ras"; } >"$work/page.ppm"

# Best wall time of RUNS runs of a command, in milliseconds.
best_ms() {
  local best=
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    [[ -z $best || $ms -lt $best ]] && best=$ms
  done
  echo "$best"
}
run_filter() { PPD="$work/jx730.ppd" "$filter" 1 user title 1 '' "$work/page.ras" >"$work/filter.prn"; }
run_print() { "$printhost" print drv_jx730 "$work/page.ppm" --size "${width}x${height}" -q -o "$work/print.prn"; }
run_filter 2>/dev/null
run_print
cmp -s "$work/filter.prn" "$work/print.prn" || echo "bench: the filter's stream differs from printhost print's"
filter_ms=$(best_ms run_filter)
print_ms=$(best_ms run_print)
echo "printhost-cups on a ${width} x ${height} raster page, best of $runs: $filter_ms ms"
echo "printhost print of the same page as a PPM:            $print_ms ms"
echo "cups ratio $(awk -v a="$filter_ms" -v b="$print_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') (target at most 1.1)"
