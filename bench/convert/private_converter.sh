# For the conversion benchmarks (sourced from the repository's root, after
# `set -euo pipefail`): private_converter TARGET... builds drennet, its
# server and the samples (and the named targets), then gives the run a
# converter of its own: $bin, a work folder $work (removed at the end, its
# server stopped first) holding TMPDIR, XDG_RUNTIME_DIR, the registry, out/
# for the PDFs and the sample documents in docs/. now, calc, timed and mean
# give the figures; resident 0|1 turns the resident converter off or on.
private_converter() {
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target drennet drennet-server drennet-worker zreg convert_samples "$@" >/dev/null
  source bench/ratios.sh
  source bench/converter_server.sh
  bin=$PWD/build/bin
  work=$(mktemp -d)
  trap 'stop_server || true; rm -rf "$work"' EXIT
  export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" ZENTRIK_REGISTRY_DIR="$work/registry"
  mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR" "$ZENTRIK_REGISTRY_DIR" "$work/out"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$bin/convert_samples" "$work/docs"
}

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
# Seconds one command takes.
timed() {
  local start end
  start=$(now)
  "$@"
  end=$(now)
  calc "$end - $start"
}
# The resident converter on (1) or off (0) for the conversions that follow.
resident() { "$bin/zreg" add 'HKCU\Software\Zentrik\PDF\V1' /v ResidentConverter /t REG_DWORD /d "$1" /f >/dev/null; }
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.3f", s / NR }'; }
