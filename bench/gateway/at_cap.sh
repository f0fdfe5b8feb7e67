#!/usr/bin/env bash
# A new client at the connection cap: every place of the gateway is held by
# a slow client (half a request head, never finished), then new calls are
# made one after another. Prints how long each new get_version call took
# from connect to answer; the head deadline is 20 s, so a call that waited
# for a slow client to time out would show it.
#   BENCH_CAP    MaxConnections for the run (default 64)
#   BENCH_CALLS  new calls at the cap (default 10)
#   BENCH_PORT   the gateway's port (default 19292)
set -euo pipefail
cd "$(dirname "$0")/../.."

command -v curl >/dev/null || scripts/setup >/dev/null
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ZeltGateWay zreg >/dev/null

cap=${BENCH_CAP:-64}
calls=${BENCH_CALLS:-10}
port=${BENCH_PORT:-19292}
registry=$(mktemp -d)
gateway=
cleanup() {
  [ -n "$gateway" ] && kill "$gateway" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$registry"
}
trap cleanup EXIT

export ZENTRIK_REGISTRY_DIR=$registry
build/bin/zreg add 'HKCU\Software\Zentrik\PDF\V1\ZeltGateWay' /v MaxConnections /t REG_DWORD /d "$cap" /f >/dev/null
env -u VEXAL_LOG ZELTGATEWAY_PORT="$port" build/bin/ZeltGateWay console >/dev/null 2>&1 &
gateway=$!

version_call='[1,"get_version",1,1,{}]'
call() {
  curl -s --max-time 30 -o /dev/null -w '%{http_code} %{time_total}' -X POST --data-binary "$version_call" \
    "http://127.0.0.1:$port/"
}
for _ in $(seq 100); do
  [[ $(call || true) == 200* ]] && break
  sleep 0.1
done

# The slow clients: each sends half a head and nothing more.
for _ in $(seq "$cap"); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  printf 'POST / HTTP/1.1\r\nContent-Len' >&"$fd"
done
sleep 0.5

echo "gateway at its cap: $cap places held by slow clients, $calls new calls, $(nproc) CPUs"
worst=0
for i in $(seq "$calls"); do
  read -r status seconds <<<"$(call || echo "000 30")"
  ms=$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s * 1000 }')
  printf 'call %2d: status %s, %7s ms\n' "$i" "$status" "$ms"
  worst=$(awk -v a="$worst" -v b="$ms" 'BEGIN { print (b > a ? b : a) }')
done
echo "slowest new call: $worst ms"
