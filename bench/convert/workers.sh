#!/usr/bin/env bash
# Documents per second through the resident converter with 2, 4, 6 and 8
# workers (ConverterWorkers, with MaxConversions as high, so that as many
# conversions run at once): 32 one-page documents started at once, each
# setting's rounds alternated with the others' so all see the same load.
# What ConverterWorkers defaults to rests on these figures; run it on an
# otherwise idle machine.
#   BENCH_ROUNDS   rounds of each setting (default 5)
#   BENCH_WORKERS  the settings to compare (default "2 4 6 8")
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/convert/private_converter.sh
private_converter
rounds=${BENCH_ROUNDS:-5}
settings=(${BENCH_WORKERS:-2 4 6 8})

setting() { "$bin/zreg" add 'HKCU\Software\Zentrik\PDF\V1' /v "$1" /t REG_DWORD /d "$2" /f >/dev/null; }
# Converts `count` documents at once, each to a PDF of its own.
at_once() {
  local count=$1 i
  ten=("$work"/docs/ten/*)
  for ((i = 0; i < count; i++)); do
    "$bin/drennet" /p "${ten[i % 10]}" "$work/out/$i.pdf" /noviewpdf &
  done
  wait
}
# A server with `1` workers, all started (not timed).
server_with() {
  stop_server
  setting ConverterWorkers "$1"
  setting MaxConversions "$1"
  at_once "$1"
  for _ in $(seq 600); do
    [ "$("$bin/drennet" /status | grep -c '^worker')" -ge "$1" ] && break
    sleep 0.1
  done
}

declare -A rates
for ((r = 0; r < rounds; r++)); do
  for w in "${settings[@]}"; do
    server_with "$w"
    start=$(now)
    at_once 32
    end=$(now)
    rates[$w]+="$(calc "32 / ($end - $start)") "
  done
done
stop_server
echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %s\n' workers 'documents/s min/median/max (32 at once)'
for w in "${settings[@]}"; do
  # shellcheck disable=SC2086
  printf '%-8s %s\n' "$w" "$(ratios ${rates[$w]})"
done
