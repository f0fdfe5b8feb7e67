#!/usr/bin/env bash
# Seconds from a zeltgateway: URL to the stored PDF for a two-document merge
# (a one-page .docx and a one-page .odt from a LocalDMS store; the merge
# dialog answered at once), against the sum of the two bare conversions of
# the same files measured in the same run, alternated: drennet alone (what
# the gateway starts) and a bare `soffice --convert-to pdf`. Conversion
# times swing by seconds on a busy machine, so each gateway run also
# reports the time its own conversions took (from its diagnostics log: the
# first "Cmd line:" to the store); the rest is the road's own cost.
#   BENCH_ROUNDS   runs of each (default 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ZeltGateWay zdms zreg drennet Analytics RepolinkManager PdfEngine convert_samples >/dev/null
bin=$PWD/build/bin

rounds=${BENCH_ROUNDS:-3}
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Everything the runs touch lies in the work folder; the display is private.
export ZENTRIK_REGISTRY_DIR="$work/registry" TMPDIR="$work/tmp" HOME="$work/home"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$ZENTRIK_REGISTRY_DIR" "$TMPDIR" "$HOME" "$XDG_RUNTIME_DIR" "$work/out"
chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"

"$bin/zreg" add 'HKLM\Software\Zentrik\PDF\V1' /v InstallPath /d "$bin/" /f >/dev/null
"$bin/zreg" add 'HKLM\Software\Classes\CLSID\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\InprocServer32' /ve \
  /d "$bin/PdfEngine.so" /f >/dev/null
for choice in do_merge:1 how_to_save:0 saver_new_related:1; do
  "$bin/zreg" add 'HKCU\Software\Zentrik\PDF\V1\iManage' /v "${choice%%:*}" /t REG_DWORD /d "${choice##*:}" /f >/dev/null
done

"$bin/convert_samples" "$work/docs"
docx="$work/docs/ten/doc-01.docx"
odt="$work/docs/ten/doc-02.odt"
"$bin/zdms" init "$work/store"
mapfile -t ids < <("$bin/zdms" add "$work/store" DB "$docx" "$odt")
url=$("$bin/zdms" url "$work/store" "${ids[@]}")

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
documents() { "$bin/zdms" list "$work/store" | wc -l; }

# Answers the merge dialog with Return as soon as it shows (again while it
# stays shown: a busy machine may not take the first key).
answer_merge_dialog() {
  local window=
  while [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --name '^Merge items to one PDF$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] || sleep 0.02
  done
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$window" key Return 2>/dev/null || true
    sleep 0.1
    xdotool search --onlyvisible --name '^Merge items to one PDF$' 2>/dev/null | grep -qx "$window" || return 0
  done
}

# Seconds of one log line's time stamp (hh:mm:ss.mmm of the day).
stamp() { awk '{ split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'; }

# Starts the gateway on the URL; prints the seconds until it has stored the
# merged PDF and ended, and the seconds its conversions took inside.
gateway_run() {
  local before start end log="$work/diagnostics.log"
  before=$(documents)
  rm -f "$log"
  start=$(now)
  VEXAL_LOG=85 VEXAL_LOG_FILE="$log" "$bin/ZeltGateWay" "$url" 2>/dev/null &
  local pid=$!
  answer_merge_dialog
  wait "$pid"
  end=$(now)
  [ "$(documents)" -eq $((before + 1)) ] || { echo "bench/e2e: no PDF was stored" >&2; exit 1; }
  local first stored
  first=$(grep -m1 'Cmd line:' "$log" | stamp)
  stored=$(grep -m1 'save_file_to_DMS(' "$log" | stamp)
  echo "$(calc "$end - $start") $(calc "$stored - $first")"
}

timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
drennet_both() { "$bin/drennet" /p "$docx" "$work/out/a.pdf" /noviewpdf && "$bin/drennet" /p "$odt" "$work/out/b.pdf" /noviewpdf; }
soffice_one() { soffice --headless -env:UserInstallation="file://$work/bare-profile" --convert-to pdf --outdir "$work/out" "$1"; }
soffice_both() { soffice_one "$docx" && soffice_one "$odt"; }

# First runs make the profiles and caches; not timed.
gateway_run >/dev/null
drennet_both >/dev/null 2>&1
soffice_both >/dev/null 2>&1

printf '%-6s %12s %16s %12s %14s %14s\n' round 'URL->stored' 'its conversions' 'road alone' 'drennet x2' 'soffice x2'
g_total=0 c_total=0 d_total=0 s_total=0
for ((i = 1; i <= rounds; i++)); do
  read -r g c < <(gateway_run)
  d=$(timed drennet_both)
  s=$(timed soffice_both)
  g_total=$(calc "$g_total + $g") c_total=$(calc "$c_total + $c")
  d_total=$(calc "$d_total + $d") s_total=$(calc "$s_total + $s")
  printf '%-6s %11.2fs %15.2fs %11.2fs %13.2fs %13.2fs\n' "$i" "$g" "$c" "$(calc "$g - $c")" "$d" "$s"
done
g=$(calc "$g_total / $rounds") c=$(calc "$c_total / $rounds")
d=$(calc "$d_total / $rounds") s=$(calc "$s_total / $rounds")
printf '%-6s %11.2fs %15.2fs %11.2fs %13.2fs %13.2fs\n' mean "$g" "$c" "$(calc "$g - $c")" "$d" "$s"
printf 'URL->stored against the bare conversions: %+.1f%% of drennet x2, %+.1f%% of soffice x2\n' \
  "$(calc "($g - $d) / $d * 100")" "$(calc "($g - $s) / $s * 100")"
printf 'the road alone (start, DMS, dialog, merge, store, clean-up): %.2fs, %.1f%% of its conversions\n' \
  "$(calc "$g - $c")" "$(calc "($g - $c) / $c * 100")"
