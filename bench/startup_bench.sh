#!/usr/bin/env bash
# Start-up time to the main window, without the pauses the start sequence
# makes on purpose (0.1 s after the first report, 1.5 s at 100%, the 0.3 s
# fade-out of the loading screen).
#
#   bench/startup_bench.sh [BINARY] [RUNS]
#
# Each case runs RUNS times (3 by default) from a private folder: a copy of
# the binary beside a saved session (so no sign-in is needed and nothing is
# contacted), an empty data folder or one with a 100,000-row expenses file,
# and a private HOME. It reads "Main window shown after {ms} ms" from the
# application's output, prints the figure minus the prescribed waits and
# stops the application. Target: at most 500 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
BINARY="$(realpath "${1:-build/kestrova}")"
RUNS="${2:-3}"
PRESCRIBED_MS=1900
TARGET_MS=500

[ -x "$BINARY" ] || { echo "no executable at $BINARY (run scripts/build)" >&2; exit 1; }
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-bench.XXXXXX")"
APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill -- "-$APP_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A session the client restores without a network call: saved just now,
# with a fresh token.
write_session() {
  local app_dir="$1" now
  now="$(date +%Y-%m-%dT%H:%M:%S)"
  mkdir -p "$app_dir/data/config"
  ( umask 077
    cat > "$app_dir/data/config/firebase_session.json" <<JSON
{
  "user": {
    "localId": "bench-user",
    "email": "bench@kestrova.test",
    "displayName": "",
    "idToken": "bench-token",
    "refreshToken": "bench-refresh"
  },
  "id_token": "bench-token",
  "refresh_token": "bench-refresh",
  "token_issued_at": "$now",
  "saved_at": "$now",
  "session_version": "2.0",
  "user_email": "bench@kestrova.test",
  "expires_in_days": 30,
  "remember_session": true
}
JSON
  )
}

write_expenses() {
  local folder="$1/data/expenses"
  mkdir -p "$folder"
  awk 'BEGIN {
    print "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at";
    split("Food,Transport,Shopping,Bills,Health", cats, ",");
    split("Cash,UPI,Credit Card,Debit Card", modes, ",");
    for (i = 1; i <= 100000; i++) {
      d = sprintf("2024-%02d-%02d", (i % 12) + 1, (i % 28) + 1);
      printf "%d,%s,Expense,%s,General,%s,%.2f,row %d,%s 10:00:00,%s 10:00:00\n",
             i, d, cats[(i % 5) + 1], modes[(i % 4) + 1], (i % 5000) / 3.0 + 1, i, d, d;
    }
  }' > "$folder/expenses.csv"
}

# One start: prints the measured milliseconds, or fails.
measure() {
  local case_dir="$1" out="$1/out.log" line ms
  mkdir -p "$case_dir/home"
  : > "$out"
  local runner=()
  if command -v xvfb-run >/dev/null 2>&1; then
    runner=(xvfb-run -a -s "-screen 0 1920x1080x24")
  else
    export QT_QPA_PLATFORM=offscreen
  fi
  ( cd "$case_dir/work" && exec setsid env HOME="$case_dir/home" XDG_CONFIG_HOME="$case_dir/home/.config" \
      FIREBASE_WEB_CONFIG='{"apiKey":"bench-key","projectId":"demo-kestrova","databaseURL":"","identityUrl":"http://127.0.0.1:9","securetokenUrl":"http://127.0.0.1:9"}' \
      "${runner[@]}" "$case_dir/app/kestrova" >"$out" 2>&1 ) &
  APP_PID=$!
  for _ in $(seq 1 600); do
    line="$(grep -o 'Main window shown after [0-9]* ms' "$out" || true)"
    [ -n "$line" ] && break
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -- "-$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  if [ -z "${line:-}" ]; then
    echo "the main window was not shown; last output:" >&2
    tail -20 "$out" >&2
    return 1
  fi
  ms="$(sed 's/[^0-9]//g' <<<"$line")"
  built="$(grep -o 'Main window built in [0-9]* ms' "$out" | sed 's/[^0-9]//g' || true)"
  echo "$((ms - PRESCRIBED_MS)) ${built:-?}"
}

run_case() {
  local name="$1" with_expenses="$2" dir="$WORK/$1" results=() builds=() worst=0 r b
  mkdir -p "$dir/app" "$dir/work/data"
  cp "$BINARY" "$dir/app/kestrova"
  write_session "$dir/app"
  [ "$with_expenses" = yes ] && write_expenses "$dir/work"
  for _ in $(seq 1 "$RUNS"); do
    write_session "$dir/app"
    read -r r b <<<"$(measure "$dir")"
    results+=("$r")
    builds+=("$b")
    [ "$r" -gt "$worst" ] && worst="$r"
  done
  local verdict="ok"
  [ "$worst" -gt "$TARGET_MS" ] && verdict="over the ${TARGET_MS} ms target"
  printf '%-28s %s ms (worst %s ms, %s); main window built in %s ms (target 300)\n' \
    "$name" "${results[*]}" "$worst" "$verdict" "${builds[*]}"
}

echo "Start-up to main window, minus ${PRESCRIBED_MS} ms of prescribed waits:"
run_case "empty data folder" no
run_case "100k-row expenses file" yes
