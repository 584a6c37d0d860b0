# Shared by the benchmarks that run the application itself (sourced): their
# work folder and runner, a saved session beside the binary and the
# 100,000-row expenses file.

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

# The private work folder WORK, removed at exit together with the process
# group of the application running then (APP_PID), and RUNNER: xvfb-run
# where it is installed, else Qt's offscreen platform.
#   start_app_case NAME
start_app_case() {
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-$1.XXXXXX")"
  APP_PID=""
  trap stop_app_case EXIT
  RUNNER=()
  if command -v xvfb-run >/dev/null 2>&1; then
    RUNNER=(xvfb-run -a -s "-screen 0 1920x1080x24")
  else
    export QT_QPA_PLATFORM=offscreen
  fi
}

stop_app_case() {
  if [ -n "$APP_PID" ]; then kill -- "-$APP_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
