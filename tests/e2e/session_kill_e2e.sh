#!/usr/bin/env bash
# End-to-end check that Velto killed at any instant starts again with its layout,
# under Wine and Xvfb.
#   tests/e2e/session_kill_e2e.sh VELTO_EXE [ROUNDS]
# Run 0 makes a layout: Ctrl+Shift+D (two columns), Ctrl+T (a second tab in the
# right panel), quit with Ctrl+Shift+Q; sessions.bin then holds one session of
# three panes. Then ROUNDS times (20 by default): start; the focused pane prints
# a counter without end while saves run (the first idle frame saves, then every
# 5 s); the Linux process of velto.exe gets SIGKILL at a random instant 0.2 to
# 6 s after the first frame. Each next start must report the whole layout
# ("[startup] restored 1 session(s), 3 pane(s)") from sessions.bin, refuse no
# file, and find sessions.bin whole (VELS 6, one session).
# Last, a layout change that only the auto-save can keep: with the cursor pulsing
# (nothing else moves), a split (Ctrl+Shift+D), a new tab (Ctrl+T), a new session
# (Ctrl+Alt+N) and a switch back to the first (Ctrl+Alt+Left); once the run log
# reports the save of both sessions with the first active, SIGKILL. The next start
# must bring back 2 sessions of 6 panes with the first active.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: session_kill_e2e.sh VELTO_EXE [ROUNDS]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-20}
source "$here/e2e_lib.sh"
e2e_begin session_kill_e2e test wine xdotool Xvfb pgrep
appdata=$work/appdata
mkdir -p "$appdata"
data=$appdata/Velto

source "$here/kill_lib.sh"

# The layout each start must bring back.
check_restored() {
  local tag=$1
  if ! log_has "$run_log" "[startup] restored 1 session(s), 3 pane(s)"; then
    # The run log drops a record rather than make a producer wait, and says so; only then
    # may the line be missing, and the start-up mark must still be there.
    log_has "$run_log" "[startup] restored" && fail "[$tag] the layout came back incomplete: $(grep -F '[startup] restored' "$run_log")"
    [ "$(log_dropped "$run_log")" -gt 0 ] && log_has "$run_log" "sessions restored" ||
      fail "[$tag] the start did not restore the saved layout ($run_log)"
  fi
  ! grep -q "refused" "$run_log" || fail "[$tag] a file was refused: $(grep -m1 refused "$run_log")"
}

# check_sessions_file TAG [SESSIONS]: sessions.bin is whole and holds SESSIONS (1) records.
check_sessions_file() {
  local n=${2:-1}
  [ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "$1: sessions.bin does not start with VELS"
  [ "$(od -An -tu4 -j4 -N4 "$data/sessions.bin" | tr -d ' ')" = 6 ] || fail "$1: sessions.bin is not version 6"
  [ "$(od -An -tu4 -j12 -N4 "$data/sessions.bin" | tr -d ' ')" = "$n" ] || fail "$1: sessions.bin does not hold $n session(s)"
  [ "$(stat -c %s "$data/sessions.bin")" = $((16 + n * 31576)) ] || fail "$1: sessions.bin is not $n record(s) long"
}

# kill_velto TAG: SIGKILL to the Linux process of velto.exe, and the wait for its end.
#- Run 0: the layout, saved by a normal quit.
start_velto layout
type_line "echo LAYOUT"
xdotool key ctrl+shift+d
until_ok 10 count_at_least "$run_log" "shell started" 2 || fail "Ctrl+Shift+D started no second pane"
xdotool key ctrl+t
until_ok 10 count_at_least "$run_log" "shell started" 3 || fail "Ctrl+T started no third pane"
xdotool key ctrl+shift+q
velto_ended layout 20
[ $velto_rc -eq 0 ] || fail "[layout] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
check_sessions_file layout
log "run 0: two columns, a second tab on the right, saved by Ctrl+Shift+Q"

#- Kill rounds.
for round in $(seq 1 "$rounds"); do
  start_velto "round$round"
  check_restored "round$round"
  check_sessions_file "round$round (before the kill)"
  type_line "for /l %i in (1,1,10000000) do @echo counting %i"
  # The kill's instant is the thing varied, not a wait for anything: a random point of the saves.
  delay_ms=$((RANDOM % 5800 + 200))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill_velto "round$round"
  log "round $round: SIGKILL $((delay_ms)) ms after the first frame"
done

#- The start after the last kill, then a layout change kept by the auto-save alone.
start_velto last
check_restored last
log "each of $rounds starts after a SIGKILL brought back the layout"
shells=$(grep -c "shell started" "$run_log")
more_shells() {   # more_shells KEYS WHAT: the keys start one more shell
  xdotool key "$1"
  shells=$((shells + 1))
  until_ok 20 count_at_least "$run_log" "shell started" "$shells" || fail "[last] $2 started no shell"
}
more_shells ctrl+shift+d "Ctrl+Shift+D (split)"
more_shells ctrl+t "Ctrl+T (new tab)"
more_shells ctrl+alt+n "Ctrl+Alt+N (new session)"
xdotool key ctrl+alt+Left
changed_ms=$(now_ms)
until_ok 60 log_shows "$run_log" "[session.save] written: 2 session(s), active 0" ||
  fail "[last] no auto-save of the two sessions with the first active ($run_log)"
# log_shows also passes when the run log dropped a record: the file itself is waited for too.
sessions_held() { [ "$(od -An -tu4 -j12 -N4 "$data/sessions.bin" 2>/dev/null | tr -d ' ')" = "$1" ]; }
until_ok 60 sessions_held 2 || fail "[last] sessions.bin never held the two sessions ($run_log)"
log "the auto-save wrote the change $(($(now_ms) - changed_ms)) ms after the session switch (the frame saves within 5 s)"
check_sessions_file "last (before the kill)" 2
kill_velto last
start_velto after
log_has "$run_log" "[startup] restored 2 session(s), 6 pane(s)" ||
  fail "[after] the split, the new tab and the new session did not come back: $(grep -F '[startup] restored' "$run_log")"
log_has "$run_log" "[startup] active session 0" || fail "[after] the switch back to the first session was lost"
! grep -q "refused" "$run_log" || fail "[after] a file was refused: $(grep -m1 refused "$run_log")"
log "a split, a new tab and a session switch came back after a SIGKILL"
xdotool key ctrl+shift+q
velto_ended after 20
[ $velto_rc -eq 0 ] || fail "[after] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
check_sessions_file after 2
status=0
log "PASS"
