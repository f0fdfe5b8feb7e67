#!/usr/bin/env bash
# Seconds per document (a letter, fifty pages, a spreadsheet of 2,000
# rows), alternated in one run so all see the same load:
# a bare cold `soffice --headless --convert-to pdf` (one profile of its own,
# warmed up first, as a user's profile would be), drennet cold
# (ResidentConverter=0: a private profile per run) and drennet through the
# resident converter, warm. Then ten one-page documents in a row, the first
# conversion with no server running (the server and its office start inside
# it), and the server's memory idle, after 199 documents and after the
# 200th, when ConverterMaxJobs (200) renews the worker, with each
# document's time around the renewal. Ratios are bare
# soffice's time over the other's (above 1: faster than bare soffice),
# min/median/max over the rounds.
#   BENCH_ROUNDS    rounds of each measurement (default 5)
#   BENCH_BASELINE  the bin folder of another build (say, the previous main):
#                   its drennet, cold and warm, alternated with this one's;
#                   ratios are this one's time over the baseline's (below
#                   1.05: within 5%)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/convert/private_converter.sh
private_converter
rounds=${BENCH_ROUNDS:-5}
# A spreadsheet of 2,000 rows, made by the office from a CSV.
awk 'BEGIN { print "id,name,amount,date"
             for (i = 0; i < 2000; i++) printf "%d,Item %d,%.2f,2026-01-%02d\n", i, i, i * 3.14, i % 28 + 1 }' \
  > "$work/docs/rows-2000.csv"
soffice --headless -env:UserInstallation="file://$work/csv-profile" --convert-to xlsx --outdir "$work/docs" \
  "$work/docs/rows-2000.csv" >/dev/null 2>&1

cold() { resident 0 && "$bin/drennet" /p "$1" "$work/out/cold.pdf" /noviewpdf; }
warm() { resident 1 && "$bin/drennet" /p "$1" "$work/out/warm.pdf" /noviewpdf; }
bare() { soffice --headless -env:UserInstallation="file://$work/bare-profile" --convert-to pdf --outdir "$work/out" "$1" >/dev/null 2>&1; }
status_line() { "$bin/drennet" /status | head -1; }

# Not timed: the bare call's profile, drennet's profile template, the server.
bare "$work/docs/one-page.docx"
cold "$work/docs/one-page.docx"
warm "$work/docs/one-page.docx"

printf '%-16s %9s %9s %9s   %-22s %s\n' document soffice cold warm 'warm speed-up' 'cold speed-up'
for doc in one-page.docx fifty-pages.odt rows-2000.xlsx; do
  b=() c=() w=() up=() cold_up=()
  for ((i = 0; i < rounds; i++)); do
    b+=("$(timed bare "$work/docs/$doc")")
    c+=("$(timed cold "$work/docs/$doc")")
    w+=("$(timed warm "$work/docs/$doc")")
    up+=("$(calc "${b[-1]} / ${w[-1]}")")
    cold_up+=("$(calc "${b[-1]} / ${c[-1]}")")
  done
  pages=$(pdfinfo "$work/out/warm.pdf" | awk '/^Pages:/ {print $2}')
  printf '%-16s %8.3fs %8.3fs %8.3fs   %-22s %s  (%s pages; means of %d)\n' "$doc" "$(mean "${b[@]}")" \
    "$(mean "${c[@]}")" "$(mean "${w[@]}")" "$(ratios "${up[@]}")x" "$(ratios "${cold_up[@]}")x" "$pages" "$rounds"
done

# This build against the baseline's, each road alternated document by document.
if [ -n "${BENCH_BASELINE:-}" ]; then
  base_cold() { resident 0 && "$BENCH_BASELINE/drennet" /p "$1" "$work/out/base-cold.pdf" /noviewpdf; }
  base_warm() { resident 1 && "$BENCH_BASELINE/drennet" /p "$1" "$work/out/base-warm.pdf" /noviewpdf; }
  # One socket for both builds' servers: each road's server is ended
  # (stop_server asks over the one protocol both speak) before the other's.
  printf '\n%-16s %-5s %9s %9s   %s\n' document road baseline this 'this/baseline'
  for road in cold warm; do
    for doc in one-page.docx fifty-pages.odt; do
      o=() t=() r=()
      for ((i = 0; i < rounds; i++)); do
        if [ $road = warm ]; then
          stop_server && base_warm "$work/docs/$doc"  # its server and office started, not timed
          o+=("$(timed base_warm "$work/docs/$doc")")
          stop_server && warm "$work/docs/$doc"
          t+=("$(timed warm "$work/docs/$doc")")
        else
          o+=("$(timed base_cold "$work/docs/$doc")")
          t+=("$(timed cold "$work/docs/$doc")")
        fi
        r+=("$(calc "${t[-1]} / ${o[-1]}")")
      done
      printf '%-16s %-5s %8.3fs %8.3fs   %sx\n' "$doc" $road "$(mean "${o[@]}")" "$(mean "${t[@]}")" "$(ratios "${r[@]}")"
    done
  done
  stop_server
  echo
fi

# Ten documents one after another, warm, against the same ten bare.
ten_bare() { for f in "$work"/docs/ten/*; do bare "$f"; done; }
ten_warm() { for f in "$work"/docs/ten/*; do warm "$f"; done; }
b=() w=() up=()
for ((i = 0; i < rounds; i++)); do
  b+=("$(timed ten_bare)")
  w+=("$(timed ten_warm)")
  up+=("$(calc "${b[-1]} / ${w[-1]}")")
done
printf '%-16s %8.3fs %9s %8.3fs   %-22s (ten in a row, seconds for all ten)\n' "ten documents" "$(mean "${b[@]}")" \
  - "$(mean "${w[@]}")" "$(ratios "${up[@]}")x"

# The first conversion with no server running: it starts the server and
# its first worker's office. Ratio: warm first over bare (at most 1.3 wanted).
b=() f=() slow=()
for ((i = 0; i < rounds; i++)); do
  stop_server
  f+=("$(timed warm "$work/docs/one-page.docx")")
  b+=("$(timed bare "$work/docs/one-page.docx")")
  slow+=("$(calc "${f[-1]} / ${b[-1]}")")
done
printf '%-16s %8.3fs %9s %8.3fs   first/soffice %sx\n' "first, no server" "$(mean "${b[@]}")" - "$(mean "${f[@]}")" \
  "$(ratios "${slow[@]}")"

# Memory of the server and its workers, and each document's time through
# the worker's renewal after ConverterMaxJobs (200): the renewed worker
# starts while the old one still converts, so the 201st document and those
# after it take what the others take. Ratio: a document's time over the
# median of documents 2 to 230.
stop_server
warm "$work/docs/one-page.docx"
sleep 2
echo "idle after one document:  $(status_line)"
ten=("$work"/docs/ten/*)
times=()
for ((i = 2; i <= 230; i++)); do
  times+=("$(timed warm "${ten[i % 10]}")")
  [ $i -eq 199 ] && echo "after 199 documents:      $(status_line)"
done
for _ in $(seq 600); do "$bin/drennet" /status | grep -q 'starting$' || break; sleep 0.1; done
echo "after 230 (worker anew):  $(status_line)"
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
after_ratio=()
for ((i = 201; i <= 230; i++)); do
  after_ratio+=("$(calc "${times[i - 2]} / $median")")
done
printf 'documents 2-230: %ss min/median/max; the 201st %.3fs = %.2fx the median; 201-230 over the median %sx\n' \
  "$(ratios "${times[@]}")" "${times[199]}" "$(calc "${times[199]} / $median")" "$(ratios "${after_ratio[@]}")"
