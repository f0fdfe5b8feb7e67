#!/usr/bin/env bash
# Builds and runs the Tracyard benchmark; prints rows per second drained
# with one and with four writer processes, and the limit they compare with.
# Optional argument: the number of rows per run (default 4,000,000).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tracyard_bench >/dev/null
build/bin/tracyard_bench "$@"
