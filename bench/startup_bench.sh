#!/usr/bin/env bash
# Start-up time to the main window against a reference measured in the same
# run: bench/startup_reference, the least Qt Widgets program that shows a
# 1400 x 900 window. Both print the time from the process's start to their
# window's first paint.
#
#   bench/startup_bench.sh [BINARY] [RUNS] [REFERENCE]
#
# REFERENCE defaults to $KESTROVA_BENCH_REFERENCE, else build/bench/startup_reference.
# Each case runs RUNS times (5 by default) from a private folder: a copy of
# the binary beside a saved session (so no sign-in is needed and nothing is
# contacted), an empty data folder or one with a 100,000-row expenses file,
# and a private HOME. From the application's figure it takes away the 1.9 s
# that the start sequence waits on purpose (0.1 s after the first report,
# 1.5 s at 100%, the 0.3 s fade-out of the loading screen), and prints the
# medians, the ratio to the reference and the target: at most 3 times the
# reference. The application is timed to the window that stays: it logs the
# first paint of each native window made for the main window, so the run
# waits 2 s past the first one (the chart warm-up follows the first paint)
# and takes the last; a window made twice is counted and printed. Beside it,
# the median time the main window took to build (the application's "Main
# window built in" log line, loading screen repaints included).
set -euo pipefail
cd "$(dirname "$0")/.."
BINARY="$(realpath "${1:-build/kestrova}")"
RUNS="${2:-5}"
REFERENCE="$(realpath "${3:-${KESTROVA_BENCH_REFERENCE:-build/bench/startup_reference}}")"
PRESCRIBED_MS=1900
TARGET_RATIO=3

[ -x "$BINARY" ] || { echo "no executable at $BINARY (run scripts/build)" >&2; exit 1; }
[ -x "$REFERENCE" ] || { echo "no reference at $REFERENCE (scripts/build -DKESTROVA_BUILD_BENCH=ON)" >&2; exit 1; }
# WORK, APP_PID, RUNNER, write_session, write_expenses.
source bench/app_case.sh
start_app_case bench

# Runs a program until it prints PATTERN followed by a figure; prints the figure.
# With LINGER_S set, it runs that long past the first such line and the last
# one counts.
#   first_figure OUT_LOG PATTERN COMMAND...
first_figure() {
  local out="$1" pattern="$2" line=""
  shift 2
  : > "$out"
  ( exec setsid "$@" >"$out" 2>&1 ) &
  APP_PID=$!
  for _ in $(seq 1 600); do
    line="$(grep -o "$pattern [0-9]* ms" "$out" || true)"
    [ -n "$line" ] && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$line" ] && [ -n "${LINGER_S:-}" ]; then
    sleep "$LINGER_S"
    line="$(grep -o "$pattern [0-9]* ms" "$out" | tail -1)"
  fi
  kill -- "-$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  if [ -z "$line" ]; then
    echo "no \"$pattern\" line; last output:" >&2
    tail -20 "$out" >&2
    return 1
  fi
  sed 's/[^0-9]//g' <<<"$line"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure_reference() {
  local dir="$WORK/reference" results=()
  mkdir -p "$dir/home"
  for _ in $(seq 1 "$RUNS"); do
    results+=("$(cd "$dir" && first_figure "$dir/out.log" "Reference window shown after" \
      env HOME="$dir/home" "${RUNNER[@]}" "$REFERENCE")")
  done
  REFERENCE_RUNS="${results[*]}"
  REFERENCE_MS="$(median "${results[@]}")"
}

run_case() {
  local name="$1" with_expenses="$2" dir="$WORK/$1" results=() builds=() ms built twice=0
  mkdir -p "$dir/app" "$dir/work/data" "$dir/home"
  cp "$BINARY" "$dir/app/kestrova"
  # plotly.js and the web chart module beside it, as installed: the charts warm up after the first paint.
  local built_dir
  built_dir="$(dirname "$BINARY")"
  [ -d "$built_dir/plotly" ] && cp -r "$built_dir/plotly" "$dir/app/"
  cp "$built_dir"/libkestrova_web_charts*.so "$dir/app/" 2>/dev/null || true
  [ "$with_expenses" = yes ] && write_expenses "$dir/work"
  for _ in $(seq 1 "$RUNS"); do
    write_session "$dir/app"
    ms="$(cd "$dir/work" && LINGER_S=2 first_figure "$dir/out.log" "Main window shown after" \
      env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
      FIREBASE_WEB_CONFIG='{"apiKey":"bench-key","projectId":"demo-kestrova","databaseURL":"","identityUrl":"http://127.0.0.1:9","securetokenUrl":"http://127.0.0.1:9"}' \
      "${RUNNER[@]}" "$dir/app/kestrova")"
    results+=("$((ms - PRESCRIBED_MS))")
    [ "$(grep -c "Main window shown after" "$dir/out.log")" -gt 1 ] && twice=$((twice + 1))
    built="$(grep -o "Main window built in [0-9]* ms" "$dir/out.log" | head -1 | sed 's/[^0-9]//g' || true)"
    builds+=("${built:-0}")
  done
  local figure verdict
  figure="$(median "${results[@]}")"
  local ratio
  ratio="$(awk -v a="$figure" -v r="$REFERENCE_MS" 'BEGIN { printf "%.1f", a / r }')"
  verdict="$(awk -v a="$figure" -v r="$REFERENCE_MS" -v t="$TARGET_RATIO" \
    'BEGIN { print (a <= t * r) ? "within" : "over" }')"
  printf '%-24s %5s ms (runs: %s), %s x the reference, %s the target of %s x\n' \
    "$name" "$figure" "${results[*]}" "$ratio" "$verdict" "$TARGET_RATIO"
  printf '%-24s %5s ms (runs: %s) of it building the main window\n' "" "$(median "${builds[@]}")" "${builds[*]}"
  printf '%-24s main window mapped more than once in %s of %s runs\n' "" "$twice" "$RUNS"
}

measure_reference
echo "Start-up to the first paint of the window (medians of $RUNS runs):"
printf '%-24s %5s ms (runs: %s)\n' "reference window" "$REFERENCE_MS" "$REFERENCE_RUNS"
echo "Application, minus the ${PRESCRIBED_MS} ms of prescribed waits:"
run_case "empty data folder" no
run_case "100k-row expenses file" yes
