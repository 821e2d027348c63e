#!/usr/bin/env bash
# Times printhost print end to end: a 1024 x 1365 picture, as PPM and as PNG, to a full
# drv_jx730 page (1350 x 1800 dots, full colour, diffusion dither), the stream going to a file.
# Prints the wall time per page and the peak resident memory of each run.
# Usage: bench/printhost_end_to_end.sh BUILD_DIR [RUNS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
runs=${2:-5}
printhost=$build/host/printhost
[[ -x $printhost ]] || { echo "bench: $printhost is not built" >&2; exit 1; }

if [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) = 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    echo "bench: /usr/bin/time is missing; install the Debian package 'time'" >&2
    exit 1
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ppm=$build/samples/chart.ppm
if [[ ! -f $ppm ]]; then
  ppm=$work/chart.ppm
  "$build/samples/make_chart" "$ppm"
fi
png=$root/samples/chart.png

# One run: prints "wall_seconds peak_kib".
measure() {
  local picture=$1
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time.txt" "$printhost" print drv_jx730 "$picture" -o "$work/page.prn" \
    --color full --dither diffusion --quiet
  end=$(date +%s%N)
  local peak
  peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
  echo "$(( (end - start) / 1000 )) $peak"
}

report() {
  local name=$1 picture=$2
  local results=()
  for ((i = 0; i < runs; i++)); do results+=("$(measure "$picture")"); done
  printf '%s\n' "${results[@]}" | sort -n | awk -v name="$name" -v runs="$runs" '
    { wall[NR] = $1; if ($2 > peak) peak = $2 }
    END {
      printf "%-4s  best %7.1f ms  median %7.1f ms  (%d runs)  peak resident %6.1f MiB\n",
             name, wall[1] / 1000, wall[int((NR + 1) / 2)] / 1000, runs, peak / 1024
    }'
}

echo "printhost print drv_jx730, 1024 x 1365 picture to a 1350 x 1800 page, full colour, diffusion:"
report PPM "$ppm"
report PNG "$png"
echo "stream: $(stat -c %s "$work/page.prn") bytes a page"
