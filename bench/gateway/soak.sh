#!/usr/bin/env bash
# Gateway soak: a bounded run of RPC calls over loopback (get_version and
# send_command at once, each answer compared with the exact reply) and
# static GETs, against the gateway as people run it (log page on). Prints
# the requests served, the errors (wrong answers, refused or broken
# connections, time-outs) and the gateway's resident memory at the start,
# the middle and the end, and its memory sampled every second as
# min/median/max.
#   BENCH_SECONDS      length of the run (default 60)
#   BENCH_CONNECTIONS  kept-alive connections per call (default 8)
#   BENCH_PORT         the gateway's port (default 19293)
set -euo pipefail
cd "$(dirname "$0")/../.."

command -v wrk >/dev/null && command -v curl >/dev/null || scripts/setup >/dev/null
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ZeltGateWay zreg >/dev/null
source bench/ratios.sh

seconds=${BENCH_SECONDS:-60}
connections=${BENCH_CONNECTIONS:-8}
port=${BENCH_PORT:-19293}
half=$(( (seconds + 1) / 2 ))
work=$(mktemp -d)
gateway=
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  wait 2>/dev/null || true
  [ -s "$work/gateway.err" ] && tail -3 "$work/gateway.err" >&2
  rm -rf "$work"
}
trap cleanup EXIT

# The log page on (feature bit 4), so that its GETs are part of the load.
ZENTRIK_REGISTRY_DIR="$work" build/bin/zreg add 'HKCU\Software\Zentrik\PDF\V1\ZeltGateWay' \
  /v Zelt_GateWay_features /t REG_DWORD /d 4 /f >/dev/null
env -u VEXAL_LOG ZENTRIK_REGISTRY_DIR="$work" ZELTGATEWAY_PORT="$port" \
  build/bin/ZeltGateWay console >/dev/null 2>"$work/gateway.err" &
gateway=$!

version_call='[1,"get_version",1,1,{}]'
version_reply='[1,"get_version",2,1,{"0":{"str":"Zentrik Lumadoc (version 5.1)"}}]'
command_call='[1,"send_command",1,1,{"1":{"i32":0},"2":{"str":"imanage"},"3":{"str":"dms.example.com"},"4":{"set":["str",1,"{\"customer\":\"1\",\"id\":\"42\",\"library\":\"LIB\"}"]}}]'
command_reply='[1,"send_command",2,1,{}]'
curl -s --retry 50 --retry-connrefused --retry-delay 0 --retry-max-time 10 -o "$work/index" \
  "http://127.0.0.1:$port/index.html"
[ -s "$work/index" ] || { echo "bench/gateway/soak: no gateway answers on port $port" >&2; exit 1; }

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$gateway/status"; }

# One half of the run: both calls through wrk, GETs through curl, at once.
# Appends "requests errors" of each part to $work/counts.
load() {
  local pids=() end=$((SECONDS + half)) gets=0 bad=0
  BENCH_CALL=$version_call BENCH_REPLY=$version_reply \
    wrk -t2 -c"$connections" -d"${half}s" -s bench/gateway/soak.lua "http://127.0.0.1:$port/" >"$work/wrk1" &
  pids+=($!)
  BENCH_CALL=$command_call BENCH_REPLY=$command_reply \
    wrk -t2 -c"$connections" -d"${half}s" -s bench/gateway/soak.lua "http://127.0.0.1:$port/" >"$work/wrk2" &
  pids+=($!)
  while [ "$SECONDS" -lt "$end" ]; do
    gets=$((gets + 2))
    [ "$(curl -s --max-time 5 -o "$work/got" -w '%{http_code}' "http://127.0.0.1:$port/index.html")" = 200 ] &&
      cmp -s "$work/got" "$work/index" || bad=$((bad + 1))
    [ "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/logs")" = 200 ] ||
      bad=$((bad + 1))
  done
  wait "${pids[@]}"
  awk '/^soak:/ { print $2, $3 }' "$work/wrk1" "$work/wrk2" >>"$work/counts"
  echo "$gets $bad" >>"$work/counts"
}

totals() { awk '{ r += $1; e += $2 } END { printf "%d %d\n", r, e }' "$work/counts"; }

# RSS every second, for the spread.
(while kill -0 "$gateway" 2>/dev/null; do rss_mb; echo; sleep 1; done) >"$work/rss" &

echo "gateway soak: ${seconds} s over 127.0.0.1:$port, $connections connections per call, $(nproc) CPUs"
printf '%-7s %8s %10s %8s %9s\n' point seconds requests errors 'RSS MB'
: >"$work/counts"
started=$SECONDS
printf '%-7s %8d %10d %8d %9s\n' start 0 0 0 "$(rss_mb)"
load
read -r requests errors < <(totals)
printf '%-7s %8d %10d %8d %9s\n' middle $((SECONDS - started)) "$requests" "$errors" "$(rss_mb)"
load
read -r requests errors < <(totals)
printf '%-7s %8d %10d %8d %9s\n' end $((SECONDS - started)) "$requests" "$errors" "$(rss_mb)"
mapfile -t samples < <(grep -v '^$' "$work/rss")
printf 'RSS over the run, min/median/max: %s MB (%d samples)\n' "$(ratios "${samples[@]}")" "${#samples[@]}"
kill -0 "$gateway" || { echo "bench/gateway/soak: the gateway ended during the run" >&2; exit 1; }
