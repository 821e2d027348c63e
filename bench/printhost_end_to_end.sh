#!/usr/bin/env bash
# Times printhost print end to end: the chart at three sizes (1024 x 1365, 2048 x 2730 and
# 4096 x 5460), as PPM and as PNG, to a full drv_jx730 page (1350 x 1800 dots, full colour,
# diffusion dither), and the largest to a four-colour drv_sep300_4paper page; the stream goes to a
# file; and the largest as PPM and PNG to a drv_dotmatrix page (899 x 719 dots), where the time
# goes to resampling. Prints the wall time per page and the peak resident memory of each run: the picture is
# read line by line, so the peak stays the same whatever the picture's size. Beside each, the I/O
# floor: the same picture file read and a stream of the same size written by bare programs.
# Usage: bench/printhost_end_to_end.sh BUILD_DIR [RUNS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
runs=${2:-5}
printhost=$build/host/printhost
[[ -x $printhost ]] || { echo "bench: $printhost is not built" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
need_gnu_time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=("1024 1365" "2048 2730" "4096 5460")
for size in "${sizes[@]}"; do
  read -r w h <<<"$size"
  "$build/samples/make_chart" "$work/chart-$w.ppm" "$w" "$h"
  "$build/samples/make_chart" "$work/chart-$w.png" "$w" "$h"
done

# One run: prints "wall_seconds peak_kib".
measure() {
  local module=$1 picture=$2
  shift 2
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$printhost" print "$module" "$picture" -o "$work/page.prn" --quiet "$@"
  end=$(date +%s%N)
  local peak
  peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
  echo "$(( (end - start) / 1000 )) $peak"
}

report() {
  local name=$1
  shift
  local results=()
  for ((i = 0; i < runs; i++)); do results+=("$(measure "$@")"); done
  printf '%s\n' "${results[@]}" | sort -n | awk -v name="$name" -v runs="$runs" '
    { wall[NR] = $1; if ($2 > peak) peak = $2 }
    END {
      printf "%-14s  best %7.1f ms  median %7.1f ms  (%d runs)  peak resident %6.1f MiB\n",
             name, wall[1] / 1000, wall[int((NR + 1) / 2)] / 1000, runs, peak / 1024
    }'
}

# The I/O floor of one page: the picture's file read and a stream of the page's size written,
# by two bare programs, with nothing decoded or printed. Prints "wall_seconds peak_kib".
measure_floor() {
  local picture=$1 bytes=$2
  local start end
  start=$(date +%s%N)
  cat "$picture" >/dev/null
  head -c "$bytes" /dev/zero >"$work/floor.prn"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) 0"
}

report_floor() {
  local name=$1 picture=$2 bytes=$3
  local results=()
  for ((i = 0; i < runs; i++)); do results+=("$(measure_floor "$picture" "$bytes")"); done
  printf '%s\n' "${results[@]}" | sort -n | awk -v name="$name" -v runs="$runs" '
    { wall[NR] = $1 }
    END { printf "%-14s  best %7.1f ms  median %7.1f ms  (%d runs)  read the picture, write the stream\n",
                 name, wall[1] / 1000, wall[int((NR + 1) / 2)] / 1000, runs }'
}

echo "printhost print drv_jx730 to a 1350 x 1800 page, full colour, diffusion, each beside its I/O floor:"
for size in "${sizes[@]}"; do
  read -r w h <<<"$size"
  for kind in ppm png; do
    report "$kind ${w}x$h" drv_jx730 "$work/chart-$w.$kind" --color full --dither diffusion
    report_floor "  floor" "$work/chart-$w.$kind" "$(stat -c %s "$work/page.prn")"
  done
done
echo "stream: $(stat -c %s "$work/page.prn") bytes a page"
echo "printhost print drv_sep300_4paper to a 3184 x 4244 page, four colours, diffusion, each beside its I/O floor:"
for kind in ppm png; do
  report "$kind 4096x5460" drv_sep300_4paper "$work/chart-4096.$kind" --color 4 --dither diffusion
  report_floor "  floor" "$work/chart-4096.$kind" "$(stat -c %s "$work/page.prn")"
done
echo "stream: $(stat -c %s "$work/page.prn") bytes a page"
echo "printhost print drv_dotmatrix to a 899 x 719 page, resampled from 4096 x 5460:"
for kind in ppm png; do
  report "dm $kind 4096x5460" drv_dotmatrix "$work/chart-4096.$kind"
done
