#!/usr/bin/env bash
# Seconds from a zeltgateway: URL to the stored PDF for a two-document merge
# (a one-page .docx and a one-page .odt from a LocalDMS store; the merge
# dialog answered at once), alternated in one run: with the resident
# converter (ResidentConverter=1, its server already started) and without
# it (0: each document converts cold), against the sum of the two bare
# conversions of the same files, `soffice --convert-to pdf`. Conversion
# times swing by seconds on a busy machine, so each gateway run also
# reports the time its own conversions took (from its diagnostics log: the
# first "Cmd line:" to the store); the rest is the road's own cost. The
# speed-up (cold run over warm run) is given as min/median/max. The warm
# road is also split into its steps, each from its log lines: the start (the
# process's start to its first line: program loading, the desktop, the log),
# describing the documents up to the merge dialog, the download, the
# conversions with the merge, the store and the end; the dialog's own time
# (shown until answered, here by xdotool) is a person's and not the road's.
#   BENCH_ROUNDS    runs of each (default 3)
#   BENCH_BASELINE  the bin folder of another build (say, the previous main):
#                   its warm runs alternate with this build's, step by step
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ZeltGateWay zdms zreg drennet drennet-server drennet-worker Analytics RepolinkManager \
  PdfEngine convert_samples >/dev/null
source bench/ratios.sh
source bench/converter_server.sh
bin=$PWD/build/bin

rounds=${BENCH_ROUNDS:-3}
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"  # the resident converter ends when its socket goes with it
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
# Seconds of the day, in local time as the log's stamps, of an epoch time.
day_seconds() { date -d "@$1" +%H:%M:%S.%N | awk -F: '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 }'; }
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

# Once the PDF is stored the window shows the result (there is no
# notification service here) and waits for Close: pressed until the
# gateway with process id $1 has ended.
close_result_window() {
  local window
  while kill -0 "$1" 2>/dev/null; do
    window=$(xdotool search --onlyvisible --name '^Zentrik PDF$' 2>/dev/null | head -1 || true)
    [ -z "$window" ] || xdotool windowfocus --sync "$window" key alt+c 2>/dev/null || true
    sleep 0.1
  done
}

# Seconds of one log line's time stamp (hh:mm:ss.mmm of the day).
stamp() { awk '{ split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'; }

# The suite whose programs a run uses (this build's, or the baseline's).
suite() {
  "$bin/zreg" add 'HKLM\Software\Zentrik\PDF\V1' /v InstallPath /d "$1/" /f >/dev/null
  "$bin/zreg" add 'HKLM\Software\Classes\CLSID\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\InprocServer32' /ve \
    /d "$1/PdfEngine.so" /f >/dev/null
}

# Milliseconds of each step in the log $1 of a run that started at $2
# (seconds of the day): start, describe, dialog, download, conversions, store.
steps() {
  awk -v start="$2" '
    function sec(t,  a) { split(t, a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    { t = sec(substr($2, 1, 12)) }
    NR == 1 { first = t }
    /MergeSortDlg::MergeSortDlg/ && !shown { shown = t }
    /OnOK\(\)/ && !answered { answered = t }
    /Cmd line:/ && !converting { converting = t }
    /save_file_to_DMS\(/ && !storing { storing = t }
    /save_file_to_DMS\(\) -> / && !stored { stored = t }
    END {
      printf "%.0f %.0f %.0f %.0f %.0f %.0f\n", (first - start) * 1000, (shown - first) * 1000,
        (answered - shown) * 1000, (converting - answered) * 1000, (storing - converting) * 1000, (stored - storing) * 1000
    }' "$1"
}

# Starts the gateway of bin folder $1 (default this build's) on the URL;
# prints the seconds until it has stored the merged PDF, the seconds its
# conversions took inside, and its steps (steps()).
gateway_run() {
  local program=${1:-$bin} before start end log="$work/diagnostics.log"
  before=$(documents)
  rm -f "$log"
  start=$(now)
  VEXAL_LOG=85 VEXAL_LOG_FILE="$log" "$program/ZeltGateWay" "$url" 2>/dev/null &
  local pid=$!
  answer_merge_dialog
  while kill -0 "$pid" 2>/dev/null && ! grep -q 'save_file_to_DMS() -> ' "$log" 2>/dev/null; do sleep 0.01; done
  end=$(now)
  close_result_window "$pid"
  wait "$pid" || true
  [ "$(documents)" -eq $((before + 1)) ] || { echo "bench/e2e: no PDF was stored" >&2; exit 1; }
  local first stored
  first=$(grep -m1 'Cmd line:' "$log" | stamp)
  stored=$(grep -m1 'save_file_to_DMS(' "$log" | stamp)
  echo "$(calc "$end - $start") $(calc "$stored - $first") $(steps "$log" "$(day_seconds "$start")")"
}

timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
# The build in bin folder $1 with its own converter server, started and warm.
switch_to() {
  stop_server
  suite "$1"
  resident 1
  "$1/drennet" /p "$docx" "$work/out/warm-up.pdf" /noviewpdf >/dev/null 2>&1
}
resident() { "$bin/zreg" add 'HKCU\Software\Zentrik\PDF\V1' /v ResidentConverter /t REG_DWORD /d "$1" /f >/dev/null; }
soffice_one() { soffice --headless -env:UserInstallation="file://$work/bare-profile" --convert-to pdf --outdir "$work/out" "$1"; }
soffice_both() { soffice_one "$docx" && soffice_one "$odt"; }

# First runs make the profiles and caches and start the server; not timed.
resident 1
gateway_run >/dev/null
resident 0
gateway_run >/dev/null
soffice_both >/dev/null 2>&1

printf '%-6s %12s %16s %12s %16s %12s %10s\n' round 'warm run' 'its conversions' 'cold run' 'its conversions' \
  'soffice x2' 'cold/warm'
names=(start describe dialog download conversions store)
w_all=() c_all=() s_all=() up=() road=()
declare -A ours=() base=()
for ((i = 1; i <= rounds; i++)); do
  if [ -n "${BENCH_BASELINE:-}" ]; then
    switch_to "$BENCH_BASELINE"
    read -r _ _ values < <(gateway_run "$BENCH_BASELINE")
    read -r -a values <<<"$values"
    for k in "${!names[@]}"; do base[${names[$k]}]+=" ${values[$k]}"; done
    switch_to "$bin"
  fi
  resident 1
  read -r w wc values < <(gateway_run)
  read -r -a values <<<"$values"
  for k in "${!names[@]}"; do ours[${names[$k]}]+=" ${values[$k]}"; done
  resident 0
  read -r c cc _ < <(gateway_run)
  s=$(timed soffice_both)
  w_all+=("$w") c_all+=("$c") s_all+=("$s") up+=("$(calc "$c / $w")") road+=("$(calc "$w - $wc")")
  printf '%-6s %11.2fs %15.2fs %11.2fs %15.2fs %11.2fs %9.2fx\n' "$i" "$w" "$wc" "$c" "$cc" "$s" "${up[-1]}"
done
stop_server
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.2f", s / NR }'; }
printf 'URL->stored, means: warm %ss, cold %ss, the two bare soffice conversions %ss\n' "$(mean "${w_all[@]}")" \
  "$(mean "${c_all[@]}")" "$(mean "${s_all[@]}")"
printf 'speed-up of the resident converter (cold run / warm run), min/median/max: %sx\n' "$(ratios "${up[@]}")"
printf 'the road alone in a warm run (start, DMS, dialog, merge, store, clean-up): %ss\n' "$(mean "${road[@]}")"

# The road's own cost in a warm run, per step: what the program does besides
# converting and besides waiting for the person at the dialog.
own_road() {  # the name of an array of per-step lists
  local -n lists=$1
  local -a starts describes downloads stores sums=()
  read -r -a starts <<<"${lists[start]}"
  read -r -a describes <<<"${lists[describe]}"
  read -r -a downloads <<<"${lists[download]}"
  read -r -a stores <<<"${lists[store]}"
  for k in "${!starts[@]}"; do
    sums+=($((starts[k] + describes[k] + downloads[k] + stores[k])))
  done
  echo "${sums[*]}"
}
echo
echo "warm run, step by step, ms min/median/max (own road: start + describe + download + store):"
columns=("this build")
[ -n "${BENCH_BASELINE:-}" ] && columns=("baseline" "this build")
printf '%-13s' step; printf ' %22s' "${columns[@]}"; echo
for name in "${names[@]}" "own road"; do
  printf '%-13s' "$name"
  if [ -n "${BENCH_BASELINE:-}" ]; then
    if [ "$name" = "own road" ]; then read -r -a v <<<"$(own_road base)"; else read -r -a v <<<"${base[$name]}"; fi
    printf ' %22s' "$(ratios "${v[@]}")"
  fi
  if [ "$name" = "own road" ]; then read -r -a v <<<"$(own_road ours)"; else read -r -a v <<<"${ours[$name]}"; fi
  printf ' %22s\n' "$(ratios "${v[@]}")"
done
