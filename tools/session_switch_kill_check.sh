#!/usr/bin/env bash
# End-to-end check that a switch of the active session survives a SIGKILL,
# under Wine and Xvfb.
#   tools/session_switch_kill_check.sh VELTO_EXE [ROUNDS]
# (by hand: a round is one start, one save and one kill, a minute or more on a
# loaded machine, so it is not part of scripts/test.sh)
# Run 0 makes three sessions (Ctrl+Alt+N twice) and quits with Ctrl+Shift+Q.
# Then ROUNDS times (20 by default): start, which
# must bring back the three sessions with the session switched to last active
# ("[startup] active session K"); switch the active session by one of the three
# ways in turn: Ctrl+Alt+Right (the next one), Alt+digit (the one after it) or
# the session picker (Ctrl+Alt+S, Down or Up, Enter); wait for the run log's
# save of the three sessions with that one active; then SIGKILL the Linux
# process of velto.exe at a random instant up to 1.5 s later. The start after
# the last kill checks the last switch and quits normally.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: tools/session_switch_kill_check.sh VELTO_EXE [ROUNDS]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-20}
source "$root/tests/e2e/e2e_lib.sh"
e2e_begin session_switch_kill bench wine xdotool Xvfb
appdata=$work/appdata
mkdir -p "$appdata"

source "$root/tests/e2e/kill_lib.sh"

# check_start TAG ACTIVE: three sessions came back with ACTIVE active, no file refused.
check_start() {
  log_has "$run_log" "[startup] restored 3 session(s)" ||
    fail "[$1] the three sessions did not come back: $(grep -F '[startup] restored' "$run_log")"
  log_has "$run_log" "[startup] active session $2" ||
    fail "[$1] session $2 was switched to before the kill, but the start shows $(grep -F '[startup] active session' "$run_log")"
  ! grep -q "refused" "$run_log" || fail "[$1] a file was refused: $(grep -m1 refused "$run_log")"
}

#- Run 0: three sessions, the first active, saved by a normal quit.
start_velto layout
xdotool key ctrl+alt+n
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[layout] Ctrl+Alt+N started no second session"
xdotool key ctrl+alt+n
until_ok 20 count_at_least "$run_log" "shell started" 3 || fail "[layout] Ctrl+Alt+N started no third session"
xdotool key alt+1
until_ok 30 log_shows "$run_log" "[session.save] written: 3 session(s), active 0" || fail "[layout] no save with the first session active"
xdotool key ctrl+shift+q
velto_ended layout 30
[ $velto_rc -eq 0 ] || fail "[layout] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
active=0
log "run 0: three sessions, the first active"

ways=(next digit picker)
for round in $(seq 1 "$rounds"); do
  start_velto "round$round"
  check_start "round$round" "$active"
  way=${ways[$(((round - 1) % 3))]}
  saves_before=$(log_count "$run_log" "[session.save] written: 3 session(s), active")
  case $way in
    next)
      target=$(((active + 1) % 3))
      xdotool key ctrl+alt+Right ;;
    digit)
      target=$(((active + 2) % 3))
      xdotool key "alt+$((target + 1))" ;;
    picker)
      if [ "$active" -lt 2 ]; then target=$((active + 1)); step=Down; else target=$((active - 1)); step=Up; fi
      xdotool key ctrl+alt+s
      xdotool key "$step"
      xdotool key Return ;;
  esac
  switched_ms=$(now_ms)
  until_ok 30 log_shows "$run_log" "[session.save] written: 3 session(s), active $target" ||
    fail "[round$round] no save with session $target active after the switch by $way ($run_log)"
  saved_ms=$(now_ms)
  delay_ms=$((RANDOM % 1500))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill_velto "round$round"
  log "round $round: switch $active -> $target by $way, saved after $((saved_ms - switched_ms)) ms, SIGKILL $delay_ms ms later"
  active=$target
done

start_velto last
check_start last "$active"
xdotool key ctrl+shift+q
velto_ended last 30
[ $velto_rc -eq 0 ] || fail "[last] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
status=0
log "PASS: each of $rounds session switches came back after a SIGKILL"
