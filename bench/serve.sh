#!/usr/bin/env bash
# printhost serve under load, pinned to two CPUs: JOBS full drv_jx730 pages sent by CLIENTS at once
# over loopback. Prints jobs per second (from the first byte sent to the last job line) and the
# server's peak resident memory, each beside a floor measured in the same run on the same two
# CPUs: two `printhost preview` loops over the same streams (jobs per second), and the peak of one
# preview process times the two workers (memory). The ratios say what serving costs or saves.
# Usage: bench/serve.sh BUILD_DIR [JOBS] [CLIENTS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
jobs=${2:-60}
clients=${3:-8}
printhost=$build/host/printhost
[[ -x $printhost ]] || { echo "bench: $printhost is not built" >&2; exit 1; }
command -v taskset >/dev/null || { echo "bench: taskset is missing; install the Debian package 'util-linux'" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
need_gnu_time

# The first two CPUs this shell may run on ("0-14" or "0,2-5" in /proc/self/status).
cpus=$(awk '/^Cpus_allowed_list/ {
  n = split($2, parts, ",")
  for (i = 1; i <= n && count < 2; i++) {
    m = split(parts[i], range, "-"); last = m > 1 ? range[2] : range[1]
    for (c = range[1]; c <= last && count < 2; c++) { out = out (count ? "," : "") c; count++ }
  }
  print out }' /proc/self/status)
[[ $cpus = *,* ]] || { echo "bench: serve.sh needs two CPUs to run on" >&2; exit 1; }

work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
"$printhost" print drv_jx730 "$root/samples/chart.png" -o "$work/page.prn" --quiet

# The floor: the same streams through two preview loops, one a CPU.
start=$(date +%s%N)
for cpu in ${cpus//,/ }; do
  (for ((j = cpu; j < jobs; j += 2)); do
    /usr/bin/time -f %M -a -o "$work/preview_peaks.txt" \
      taskset -c "$cpu" "$printhost" preview "$work/page.prn" --module drv_jx730 -q -o "$work/preview-$cpu.png"
  done) &
done
wait
end=$(date +%s%N)
preview_ns=$((end - start))
preview_peak=$(sort -n "$work/preview_peaks.txt" | tail -1)

mkdir "$work/pages"
taskset -c "$cpus" /usr/bin/time -v -o "$work/time.txt" "$printhost" serve --module drv_jx730 --listen 127.0.0.1:0 \
  --out "$work/pages" >"$work/jobs.txt" 2>"$work/said.txt" &
server=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/said.txt" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/said.txt")

start=$(date +%s%N)
for ((c = 0; c < clients; c++)); do
  (for ((j = c; j < jobs; j += clients)); do cat "$work/page.prn" >"/dev/tcp/127.0.0.1/$port"; done) &
done
while (( $(wc -l <"$work/jobs.txt") < jobs )); do sleep 0.02; done
end=$(date +%s%N)
pkill -TERM -P "$server"  # the server itself, under time and taskset
wait "$server" || true
server=

peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
awk -v jobs="$jobs" -v clients="$clients" -v ns=$((end - start)) -v peak="$peak" -v cpus="$cpus" \
    -v preview_ns="$preview_ns" -v preview_peak="$preview_peak" -v bytes="$(stat -c %s "$work/page.prn")" 'BEGIN {
  s = ns / 1e9; rate = jobs / s; floor = jobs / (preview_ns / 1e9)
  printf "serve drv_jx730 on CPUs %s: %d full pages (%d bytes each) from %d clients in %.2f s: %.1f jobs/s, peak resident %.1f MiB\n",
         cpus, jobs, bytes, clients, s, rate, peak / 1024
  printf "floor: two preview loops of the same streams %.1f jobs/s, one preview process peak resident %.1f MiB\n",
         floor, preview_peak / 1024
  printf "serve ratios: jobs/s %.2f of the floor, peak memory %.2f of two previews\n", rate / floor, peak / (2 * preview_peak)
}'
