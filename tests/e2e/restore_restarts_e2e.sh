#!/usr/bin/env bash
# End-to-end check that a restored pane keeps its prompt in view after restart upon
# restart, under Wine and Xvfb.
#   tests/e2e/restore_restarts_e2e.sh VELTO_EXE [RESTARTS]
# Run 0: a second session (Ctrl+Alt+N) split right (Ctrl+Shift+D); the left pane
# fills with 200 lines and ENDA; back to the first session (Ctrl+Alt+Left); quit
# (Ctrl+Shift+Q). Then RESTARTS times (3 by default): start; show the second session
# (Ctrl+Alt+Right); once the left pane's new shell wrote (the second "[restore] pane 1:"), OCR of
# the left pane reads ENDA and, as its lowest line, a bare prompt below it, and the
# run log's held rows fit in the pane; back to the first session; once a save of the
# two sessions with the first active is written, SIGKILL (the saved view is the one
# held above the new prompt, which the next start restores).
# Last, one more start: once the left pane shows its prompt below ENDA, `cls` typed
# into it leaves the prompt alone in the pane, the restored lines cleared with the rest.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: restore_restarts_e2e.sh VELTO_EXE [RESTARTS]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
restarts=${2:-3}
source "$here/e2e_lib.sh"
e2e_begin restore_restarts_e2e test wine xdotool Xvfb import convert tesseract pgrep
appdata=$work/appdata
mkdir -p "$appdata"
source "$here/kill_lib.sh"
source "$here/restore_lib.sh"

# The window's geometry (X, Y, WIDTH, HEIGHT) for the crops below.
geometry() { eval "$(xdotool getwindowgeometry --shell "$(window_id)")"; }
left_area() { echo "$((WIDTH / 2 - 16))x$((HEIGHT - 48))+$((X + 4))+$((Y + 40))"; }

#- Run 0: the second session's left pane full of text, saved by a quit.
start_velto layout
geometry
xdotool key ctrl+alt+n
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[layout] Ctrl+Alt+N started no shell"
xdotool key ctrl+shift+d
until_ok 20 count_at_least "$run_log" "shell started" 3 || fail "[layout] Ctrl+Shift+D started no shell"
xdotool mousemove --window "$(window_id)" $((WIDTH / 4)) $((HEIGHT / 2)) click 1
type_line "for /L %i in (1,1,200) do @echo fill%i"
type_line "echo ENDA"
until_ok 60 prompt_below_end layout "$(left_area)" ENDA || fail "[layout] the left pane does not show ENDA and its prompt ($work/shot-layout.png)"
xdotool key ctrl+alt+Left
xdotool key ctrl+shift+q
velto_ended layout 20
[ $velto_rc -eq 0 ] || fail "[layout] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
log "run 0: the left pane of the second session shows ENDA, saved by a quit"

for run in $(seq 1 "$restarts"); do
  start_velto "run$run"
  geometry
  xdotool key ctrl+alt+Right
  # Pane 1 of each session: the first session's, then the left pane's.
  until_ok 30 count_at_least "$run_log" "[restore] pane 1:" 2 || fail "[run $run] the left pane's new shell wrote nothing ($run_log)"
  held=$(sed -n 's/.*\[restore\] pane 1: .*(\([0-9]*\) rows).*/\1/p' "$run_log" | tail -n 1)
  until_ok 60 prompt_below_end "run$run" "$(left_area)" ENDA ||
    fail "[run $run] the left pane shows no prompt below ENDA after the restart ($work/shot-run$run.png, $work/tsv-run$run.tsv; ${held:-?} rows held)"
  log "run $run: the left pane shows its prompt below ENDA (${held:-?} rows held above it)"
  # Back to the first session; the save that follows keeps the held view, then the kill.
  saved=$(log_mark "$run_log" "[session.save] written: 2 session(s), active 0")
  xdotool key ctrl+alt+Left
  until_log 60 "$run_log" "[session.save] written: 2 session(s), active 0" $((saved + 1)) ||
    fail "[run $run] no save of the two sessions with the first active ($run_log)"
  kill_velto "run$run"
done

#- After a restart, cls clears the restored lines in view with the new shell's.
start_velto cls
geometry
xdotool key ctrl+alt+Right
until_ok 30 count_at_least "$run_log" "[restore] pane 1:" 2 || fail "[cls] the left pane's new shell wrote nothing ($run_log)"
until_ok 60 prompt_below_end cls-before "$(left_area)" ENDA ||
  fail "[cls] the left pane shows no prompt below ENDA after the restart ($work/shot-cls-before.png)"
xdotool mousemove --window "$(window_id)" $((WIDTH / 4)) $((HEIGHT / 2)) click 1
type_line "cls"
until_ok 60 prompt_alone cls-after "$(left_area)" ||
  fail "[cls] the left pane shows more than its prompt after cls ($work/shot-cls-after.png, $work/tsv-cls-after.tsv)"
log "cls: the left pane shows its prompt alone, the restored lines cleared"
kill_velto cls
status=0
log "PASS"
