#!/usr/bin/env bash
# Gateway throughput: get_version and send_command calls per second over
# kept-alive HTTP at 1, 16 and 256 connections, against a baseline server
# built from the same Thrift library, service and THttpServer (the limit
# of this design), plus static GETs per second. Prints the figures.
#   BENCH_SECONDS   length of each run (default 3; each call figure is the
#                   best of five runs)
#   BENCH_PORT      first of the two ports used (default 19290)
set -euo pipefail
cd "$(dirname "$0")/../.."

# The load generator and the HTTP client come with the project's set-up.
command -v wrk >/dev/null && command -v curl >/dev/null || scripts/setup >/dev/null
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ZeltGateWay gateway_baseline_server >/dev/null

seconds=${BENCH_SECONDS:-3}
gateway_port=${BENCH_PORT:-19290}
baseline_port=$((gateway_port + 1))
registry=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -s "$registry/gateway.err" ] && tail -3 "$registry/gateway.err" >&2
  rm -rf "$registry"
}
trap cleanup EXIT

# The gateway as it runs for people (log page on), with its own settings.
env -u VEXAL_LOG ZENTRIK_REGISTRY_DIR="$registry" ZELTGATEWAY_PORT="$gateway_port" \
  build/bin/ZeltGateWay console >/dev/null 2>"$registry/gateway.err" &
pids+=($!)
build/bin/gateway_baseline_server "$baseline_port" >/dev/null 2>&1 &
pids+=($!)

version_call='[1,"get_version",1,1,{}]'
command_call='[1,"send_command",1,1,{"1":{"i32":0},"2":{"str":"imanage"},"3":{"str":"dms.example.com"},"4":{"set":["str",2,"{\"customer\":\"1\",\"id\":\"42\",\"library\":\"LIB\"}","{\"customer\":\"1\",\"id\":\"43\",\"library\":\"LIB\"}"]}}]'

for port in "$gateway_port" "$baseline_port"; do
  for _ in $(seq 100); do
    answer=$(curl -s --max-time 1 -X POST --data-binary "$version_call" "http://127.0.0.1:$port/" || true)
    [[ $answer == *'Zentrik Lumadoc (version 5.1)'* ]] && continue 2
    sleep 0.1
  done
  echo "no server answers on port $port" >&2
  exit 1
done
for port in "$gateway_port" "$baseline_port"; do
  answer=$(curl -s -X POST --data-binary "$command_call" "http://127.0.0.1:$port/")
  [ "$answer" = '[1,"send_command",2,1,{}]' ] || { echo "send_command fails on port $port: $answer" >&2; exit 1; }
done

# Requests per second of one wrk run; socket errors go to stderr.
rate() {  # connections url [body]
  local connections=$1 url=$2 threads=$(( $1 < 4 ? $1 : 4 )) out
  if [ $# -ge 3 ]; then
    out=$(BENCH_BODY="$3" wrk -t"$threads" -c"$connections" -d"${seconds}s" -s bench/gateway/post.lua "$url")
    grep -E 'Socket errors|Non-2xx' <<<"$out" >&2 || true
  else
    # The server ends the connection after each GET; wrk counts that as a
    # read error and connects again, which is the point here.
    out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" "$url")
  fi
  awk '/^Requests\/sec:/ {printf "%.0f", $2}' <<<"$out"
}

max() { echo $(( $1 > $2 ? $1 : $2 )); }

echo "gateway benchmark: ${seconds} s per run, $(nproc) CPUs, wrk over 127.0.0.1"
printf '%-14s %6s %14s %14s %7s\n' call conns gateway/s baseline/s ratio
for call in get_version send_command; do
  body=$version_call
  [ "$call" = send_command ] && body=$command_call
  for connections in 1 16 256; do
    # Alternate the two servers and keep each one's best of five runs, so
    # that a noisy moment of the machine does not decide the ratio.
    ours=0 limit=0
    for _ in 1 2 3 4 5; do
      ours=$(max "$ours" "$(rate "$connections" "http://127.0.0.1:$gateway_port/" "$body")")
      limit=$(max "$limit" "$(rate "$connections" "http://127.0.0.1:$baseline_port/" "$body")")
    done
    printf '%-14s %6d %14d %14d %7.2f\n' "$call" "$connections" "$ours" "$limit" \
      "$(awk -v a="$ours" -v b="$limit" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  done
done

echo
echo "static files (one GET per connection, as the transport answers it):"
printf '%-14s %6s %14s\n' uri conns gets/s
for connections in 1 16; do
  printf '%-14s %6d %14d\n' /index.html "$connections" "$(rate "$connections" "http://127.0.0.1:$gateway_port/index.html")"
done
