#!/usr/bin/env bash
# Times printhost preview: a full drv_jx730 page (1350 x 1800 dots) and a four-colour
# drv_sep300_4paper B-size page (3184 x 4471 dots, four passes), from stream to PNG.
# Usage: bench/preview.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
runs=${2:-5}
printhost=$build/host/printhost
[[ -x $printhost ]] || { echo "bench: $printhost is not built" >&2; exit 1; }
picture=$build/samples/chart.ppm
[[ -f $picture ]] || { echo "bench: $picture is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of RUNS previews, in milliseconds: time_preview STREAM ARGS...
time_preview() {
  local stream=$1
  shift
  local best=
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$printhost" preview "$stream" "$@" -o "$work/page.png" >/dev/null 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    [[ -z $best || $ms -lt $best ]] && best=$ms
  done
  echo "$best"
}

"$printhost" print drv_jx730 "$picture" -o "$work/jx730.prn" --color full --dither diffusion --quiet
"$printhost" print drv_sep300_4paper "$picture" -o "$work/sep.prn" --color 4 --dither diffusion --quiet
echo "printhost preview, stream to PNG, best of $runs:"
jx730_ms=$(time_preview "$work/jx730.prn" --module drv_jx730)
echo "  drv_jx730 1350 x 1800, four inks:                 $jx730_ms ms, PNG $(stat -c %s "$work/page.png") bytes"
sep_ms=$(time_preview "$work/sep.prn" --module drv_sep300_4paper --color 4 --dither diffusion)
echo "  drv_sep300_4paper 3184 x 4471, four passes:       $sep_ms ms, PNG $(stat -c %s "$work/page.png") bytes"
