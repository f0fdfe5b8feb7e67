#!/usr/bin/env bash
# Builds and runs the WebDAV benchmark: 100 uploads and 100 downloads of a
# 100 KB file through the connector against the same transfers with curl,
# both to an Apache this script's program starts on 127.0.0.1; prints
# milliseconds per transfer and the ratio. Then the requests one zdms add
# and one export cost in libraries of 10 and 1,000 documents, counted in
# Apache's log (BENCH_ROUNDS, BENCH_BASELINE: see webdav_requests.cpp).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target webdav_bench webdav_requests >/dev/null
build/bin/webdav_bench
echo
build/bin/webdav_requests
