#!/usr/bin/env bash
# Prints the bundled test chart through drv_jx730 and previews the stream as the printer would
# print it. Usage: samples/demo.sh BUILD_DIR   (run from anywhere; BUILD_DIR as the Makefile has it)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
printhost=$build/host/printhost
if [[ ! -x $printhost ]]; then
  echo "demo: $printhost is not built; run make demo" >&2
  exit 1
fi

out=$root/out
mkdir -p "$out"
stream=$out/chart_jx730.prn
preview=$out/chart_jx730_preview.png

"$printhost" print drv_jx730 "$root/samples/chart.png" -o "$stream" --color full --dither diffusion
"$printhost" preview "$stream" --module drv_jx730 -o "$preview"

echo
echo "The chart went through drv_jx730 (full colour, diffusion dither) onto an A-size page:"
echo "  stream:  $stream"
echo "  preview: $preview"
