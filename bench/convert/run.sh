#!/usr/bin/env bash
# Seconds per document: drennet against a bare `soffice --headless
# --convert-to pdf` of the same file, alternated in one run, for a one-page
# .docx and a 50-page .odt; then ten one-page documents one after another. The bare call keeps one profile of its own, warmed up first
# (as a user's profile would be); drennet makes a private one per run.
#   BENCH_ROUNDS   conversions of each file with each converter (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target drennet convert_samples >/dev/null

rounds=${BENCH_ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/out"
build/bin/convert_samples "$work/docs"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
drennet() { build/bin/drennet /p "$1" "$work/out/drennet.pdf" /noviewpdf; }
bare() { soffice --headless -env:UserInstallation="file://$work/bare-profile" --convert-to pdf --outdir "$work/out" "$1" >/dev/null 2>&1; }
# Seconds one conversion takes.
timed() {
  local start end
  start=$(now)
  "$@"
  end=$(now)
  calc "$end - $start"
}

bare "$work/docs/one-page.docx"  # the bare call's profile is made here, not timed
printf '%-18s %10s %10s %7s\n' document drennet soffice ratio
for doc in one-page.docx fifty-pages.odt; do
  d_total=0 b_total=0
  for ((i = 0; i < rounds; i++)); do
    d_total=$(calc "$d_total + $(timed drennet "$work/docs/$doc")")
    b_total=$(calc "$b_total + $(timed bare "$work/docs/$doc")")
  done
  pages=$(pdfinfo "$work/out/drennet.pdf" | awk '/^Pages:/ {print $2}')
  printf '%-18s %9.2fs %9.2fs %6.2fx  (%s pages, mean of %d)\n' "$doc" \
    "$(calc "$d_total / $rounds")" "$(calc "$b_total / $rounds")" "$(calc "$d_total / $b_total")" \
    "$pages" "$rounds"
done

# The ten documents one after another, each converted by drennet and then
# by the bare call, so both see the same load.
d_ten=0 b_ten=0
for f in "$work"/docs/ten/*; do
  d_ten=$(calc "$d_ten + $(timed drennet "$f")")
  b_ten=$(calc "$b_ten + $(timed bare "$f")")
done
printf '%-18s %9.2fs %9.2fs %6.2fx  (seconds per document, ten one after another)\n' "ten documents" \
  "$(calc "$d_ten / 10")" "$(calc "$b_ten / 10")" "$(calc "$d_ten / $b_ten")"
