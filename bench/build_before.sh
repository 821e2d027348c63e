#!/usr/bin/env bash
# Builds the code before the run paths, the libdeflate writer and the reader of its own rows
# (commit 64e8489 unless told), for bench/run.sh to measure beside the current build in one run:
# bench/build_before.sh DIR [REVISION]; then bench/run.sh BUILD DIR/build.
# Only what the benchmarks run: printhost, the modules, the chart and single_pass_bench.
set -euo pipefail
dir=${1:?usage: bench/build_before.sh DIR [REVISION]}
revision=${2:-64e8489}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$dir/src"
git -C "$root" archive "$revision" | tar -x -C "$dir/src"
cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cmake --build "$dir/build" --target help | grep -oE 'drv_[a-z0-9_]+_module' | sort -u)
# shellcheck disable=SC2086
cmake --build "$dir/build" -j "${JOBS:-4}" --target printhost make_chart chart_ppm single_pass_bench $targets >/dev/null
echo "built $revision in $dir/build"
