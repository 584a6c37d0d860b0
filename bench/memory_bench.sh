#!/usr/bin/env bash
# Memory the application holds for its data: the resident size of the main
# process with a 100,000-row expenses file, less the same with an empty data
# folder, both measured in this run, against the size of the file: at most
# 4 times the file.
#
#   bench/memory_bench.sh [BINARY] [RUNS] [SETTLE_SECONDS] [PROBE]
#
# Each case starts the application RUNS times (3 by default) as
# bench/startup_bench.sh does (a saved session, a private folder and HOME,
# under Xvfb when installed), waits for the main window's first paint and
# then SETTLE_SECONDS more (8 by default: the pages built after the first
# paint, the home page's first figures and the chart engine's warm-up are
# done by then), and reads VmRSS of the application's own process (the web
# engine's helper processes are not counted). Medians are printed.
#
# Then the user's path: PROBE (bench/memory_path_probe of a benchmark build,
# found beside BINARY's build or in build-bench/ when not given) builds the
# main window over each folder, shows every page and opens every tab once,
# and prints its peak resident size (VmHWM); the figure is the peak with the
# expenses file less the peak with the empty folder, against the file: at
# most 4 times the file.
set -euo pipefail
cd "$(dirname "$0")/.."
BINARY="$(realpath "${1:-build/kestrova}")"
RUNS="${2:-3}"
SETTLE="${3:-8}"
PROBE="${4:-}"
if [ -n "$PROBE" ]; then
  PROBE="$(realpath "$PROBE")" # the cases run from their own folders
else
  for candidate in "$(dirname "$BINARY")/bench/memory_path_probe" build-bench/bench/memory_path_probe; do
    [ -x "$candidate" ] && { PROBE="$(realpath "$candidate")"; break; }
  done
fi
TARGET_RATIO=4

[ -x "$BINARY" ] || { echo "no executable at $BINARY (run scripts/build)" >&2; exit 1; }
# WORK, APP_PID, RUNNER, write_session, write_expenses.
source bench/app_case.sh
start_app_case memory

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Starts the application in its own session, waits for its first paint and
# the settling time, prints the main process's VmRSS in KiB.
#   resident_kib OUT_LOG COMMAND...
resident_kib() {
  local out="$1" shown="" pid="" kib=""
  shift
  : > "$out"
  ( exec setsid "$@" >"$out" 2>&1 ) &
  APP_PID=$!
  for _ in $(seq 1 600); do
    shown="$(grep -o "Main window shown after [0-9]* ms" "$out" || true)"
    [ -n "$shown" ] && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$shown" ]; then
    sleep "$SETTLE"
    # The application's process in the session started above (xvfb-run starts it as a child).
    pid="$(ps -e -o pid=,sid=,comm= | awk -v s="$APP_PID" '$2 == s && $3 == "kestrova" { print $1; exit }')"
    [ -n "$pid" ] && kib="$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
  fi
  kill -- "-$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  if [ -z "$kib" ]; then
    echo "no resident size read; last output:" >&2
    tail -20 "$out" >&2
    return 1
  fi
  echo "$kib"
}

run_case() {
  local name="$1" with_expenses="$2" dir="$WORK/$1" results=()
  mkdir -p "$dir/app" "$dir/work/data" "$dir/home"
  cp "$BINARY" "$dir/app/kestrova"
  [ "$with_expenses" = yes ] && write_expenses "$dir/work"
  for _ in $(seq 1 "$RUNS"); do
    write_session "$dir/app"
    results+=("$(cd "$dir/work" && resident_kib "$dir/out.log" \
      env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
      FIREBASE_WEB_CONFIG='{"apiKey":"bench-key","projectId":"demo-kestrova","databaseURL":"","identityUrl":"http://127.0.0.1:9","securetokenUrl":"http://127.0.0.1:9"}' \
      "${RUNNER[@]}" "$dir/app/kestrova")")
  done
  CASE_RUNS="${results[*]}"
  CASE_KIB="$(median "${results[@]}")"
  [ "$with_expenses" = yes ] && FILE_BYTES="$(stat -c %s "$dir/work/data/expenses/expenses.csv")"
  return 0
}

FILE_BYTES=0
run_case empty no
EMPTY_KIB="$CASE_KIB"
EMPTY_RUNS="$CASE_RUNS"
run_case expenses yes
FULL_KIB="$CASE_KIB"
FULL_RUNS="$CASE_RUNS"

awk -v e="$EMPTY_KIB" -v f="$FULL_KIB" -v b="$FILE_BYTES" -v t="$TARGET_RATIO" \
    -v er="$EMPTY_RUNS" -v fr="$FULL_RUNS" -v s="$SETTLE" 'BEGIN {
  file = b / 1048576; extra = (f - e) / 1024; ratio = extra / file;
  printf "Resident size of the main process %s s after the first paint (medians of runs, KiB):\n", s;
  printf "  empty data folder        %8.1f MiB (runs: %s)\n", e / 1024, er;
  printf "  100k-row expenses file   %8.1f MiB (runs: %s)\n", f / 1024, fr;
  printf "memory held for the data: %.1f MiB, reference the file %.1f MiB, ratio %.2f, %s the target of %s x\n",
         extra, file, ratio, (ratio <= t) ? "within" : "over", t;
}'

# The user's path: every page visited, peak resident size.
if [ -z "$PROBE" ] || [ ! -x "$PROBE" ]; then
  echo "no bench/memory_path_probe (configure with -DKESTROVA_BUILD_BENCH=ON): the user's path is not measured"
  exit 0
fi
path_peak_kib() {
  "${RUNNER[@]}" "$PROBE" "$1" 3000 2>/dev/null | awk '/^peak_kib/ { print $2 }'
}
PATH_EMPTY=()
PATH_FULL=()
for _ in $(seq 1 "$RUNS"); do
  PATH_EMPTY+=("$(cd "$WORK/empty/work" && path_peak_kib "$WORK/empty/work/data")")
  PATH_FULL+=("$(cd "$WORK/expenses/work" && path_peak_kib "$WORK/expenses/work/data")")
done
awk -v e="$(median "${PATH_EMPTY[@]}")" -v f="$(median "${PATH_FULL[@]}")" -v b="$FILE_BYTES" -v t="$TARGET_RATIO" \
    -v er="${PATH_EMPTY[*]}" -v fr="${PATH_FULL[*]}" 'BEGIN {
  file = b / 1048576; extra = (f - e) / 1024; ratio = extra / file;
  printf "Peak resident size over the user'"'"'s path, every page shown and every tab opened (medians of runs, KiB):\n";
  printf "  empty data folder        %8.1f MiB (runs: %s)\n", e / 1024, er;
  printf "  100k-row expenses file   %8.1f MiB (runs: %s)\n", f / 1024, fr;
  printf "peak memory for the data on the path: %.1f MiB, reference the file %.1f MiB, ratio %.2f, %s the target of %s x\n",
         extra, file, ratio, (ratio <= t) ? "within" : "over", t;
  exit (ratio <= t) ? 0 : 1;
}'
