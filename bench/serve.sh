#!/usr/bin/env bash
# printhost serve under load: 200 full drv_jx730 pages sent by 16 clients at once over loopback.
# Prints jobs per second (from the first byte sent to the last job line) and the server's peak
# resident memory.
# Usage: bench/serve.sh BUILD_DIR [JOBS] [CLIENTS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$PWD/$build
jobs=${2:-200}
clients=${3:-16}
printhost=$build/host/printhost
[[ -x $printhost ]] || { echo "bench: $printhost is not built" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
need_gnu_time

work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
"$printhost" print drv_jx730 "$root/samples/chart.png" -o "$work/page.prn" --quiet
mkdir "$work/pages"
/usr/bin/time -v -o "$work/time.txt" "$printhost" serve --module drv_jx730 --listen 127.0.0.1:0 --out "$work/pages" \
  >"$work/jobs.txt" 2>"$work/said.txt" &
server=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/said.txt" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/said.txt")

start=$(date +%s%N)
for ((c = 0; c < clients; c++)); do
  (for ((j = c; j < jobs; j += clients)); do cat "$work/page.prn" >"/dev/tcp/127.0.0.1/$port"; done) &
done
while (( $(wc -l <"$work/jobs.txt") < jobs )); do sleep 0.02; done
end=$(date +%s%N)
pkill -TERM -P "$server"  # the server itself, under time
wait "$server" || true
server=

peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
awk -v jobs="$jobs" -v clients="$clients" -v ns=$((end - start)) -v peak="$peak" -v bytes="$(stat -c %s "$work/page.prn")" 'BEGIN {
  s = ns / 1e9
  printf "serve drv_jx730: %d full pages (%d bytes each) from %d clients in %.2f s: %.1f jobs/s, peak resident %.1f MiB\n",
         jobs, bytes, clients, s, jobs / s, peak / 1024
}'
