#!/usr/bin/env bash
# Seconds for a saved message with three attachments (a one-page .docx, a
# one-page .odt and a PDF) as one PDF, cold (ResidentConverter=0) and warm
# (the resident converter), against converting the same parts one by one
# with drennet (the body as a text file, then each attachment) on the same
# road. Ratios are the parts' time over the message's (above 1: the message
# costs less than its parts converted alone), min/median/max over the
# rounds, alternated in one run so both see the same load.
#   BENCH_ROUNDS    rounds of each measurement (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/convert/private_converter.sh
private_converter drennet-message
rounds=${BENCH_ROUNDS:-5}
mkdir -p "$work/parts"

resident 0
# The parts: the body as text, a letter, a one-page text document and a PDF.
printf 'Please find the three documents attached.\nKind regards,\nAda\n' > "$work/parts/body.txt"
cp "$work/docs/one-page.docx" "$work/parts/letter.docx"
cp "$work/docs/ten/doc-02.odt" "$work/parts/notes.odt"
"$bin/drennet" /p "$work/docs/ten/doc-03.docx" "$work/parts/contract.pdf" /noviewpdf
attachment() {
  printf -- '--three\nContent-Type: application/octet-stream; name="%s"\nContent-Disposition: attachment; filename="%s"\nContent-Transfer-Encoding: base64\n\n' "$1" "$1"
  base64 "$work/parts/$1"
  printf '\n'
}
{
  printf 'From: Ada Clerk <ada@example.org>\nTo: Bob <bob@example.org>\nSubject: Three documents\n'
  printf 'Date: Tue, 03 Mar 2026 09:15:00 +0100\nMIME-Version: 1.0\n'
  printf 'Content-Type: multipart/mixed; boundary="three"\n\n--three\nContent-Type: text/plain; charset=utf-8\n\n'
  cat "$work/parts/body.txt"
  printf '\n'
  attachment letter.docx
  attachment notes.odt
  attachment contract.pdf
  printf -- '--three--\n'
} > "$work/message.eml"

message() { "$bin/drennet" /p "$work/message.eml" "$work/out/message.pdf" /noviewpdf; }
parts() { for f in body.txt letter.docx notes.odt contract.pdf; do "$bin/drennet" /p "$work/parts/$f" "$work/out/$f.pdf" /noviewpdf; done; }

printf '%-5s %9s %9s   %s\n' road message parts 'parts/message'
for road in cold warm; do
  [ $road = warm ] && resident 1 || resident 0
  message && parts  # profiles, and the server with its office, started; not timed
  m=() p=() r=()
  for ((i = 0; i < rounds; i++)); do
    m+=("$(timed message)")
    p+=("$(timed parts)")
    r+=("$(calc "${p[-1]} / ${m[-1]}")")
  done
  pages=$(pdfinfo "$work/out/message.pdf" | awk '/^Pages:/ {print $2}')
  printf '%-5s %8.3fs %8.3fs   %sx  (%s pages; means of %d)\n' $road "$(mean "${m[@]}")" "$(mean "${p[@]}")" \
    "$(ratios "${r[@]}")" "$pages" "$rounds"
done
