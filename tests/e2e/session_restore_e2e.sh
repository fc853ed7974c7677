#!/usr/bin/env bash
# End-to-end check that sessions survive a restart, under Wine and Xvfb.
#   tests/e2e/session_restore_e2e.sh VELTO_EXE
# Run 1 (APPDATA under a folder named with an "é"): echo MARKER_A, Ctrl+T, echo
# MARKER_T, Ctrl+Shift+D, echo MARKER_B, Ctrl+Alt+N (a second session), echo
# MARKER_C, Alt+1 (back to the first session), quit with Ctrl+Shift+Q. The data
# folder then holds sessions.bin (VELS 6, two sessions), sessions.json and a
# snapshot per pane. Run 2: the run log says "[startup] restored 2 session(s),
# 4 pane(s)", only the two visible panes start, and after Shift+PgUp they show
# MARKER_T and MARKER_B above fresh prompts (OCR); Alt+H and Ctrl+Tab show the
# left panel's other tab, which starts with MARKER_A above its prompt; Alt+2
# shows the second session, whose pane starts with MARKER_C. A second quit
# leaves sessions.bin.bak. In both runs the run log shows the first frame
# before any shell started, and in run 2 the saved screens decoded before that.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: session_restore_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin session_restore_e2e test wine xdotool Xvfb import convert
appdata=$work/donn$(printf '\xc3\xa9')es
mkdir -p "$appdata"
data=$appdata/Velto

start_velto() {
  local tag=$1
  # The UTF-8 "é" of the command line reaches Windows as UTF-16 under a UTF-8 locale.
  e2e_start_velto "$tag" --utf8
}

stop_velto() {
  local tag=$1
  xdotool key ctrl+shift+q
  velto_ended "$tag" 20
  [ $velto_rc -eq 0 ] || fail "[$tag] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}

# ocr_lines IMAGE: the text lines tesseract reads off IMAGE, upper case, without spaces.
ocr_lines() {
  convert "$1" -colorspace Gray -negate -scale 200% "$work/ocr.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" "$work/ocr" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr.txt" | tr '[:lower:]' '[:upper:]'
}

# shot_text NAME: a screenshot of the window and the text OCR reads off it.
shot_text() {
  import -window root "$work/shot-$1.png"
  convert "$work/shot-$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/window-$1.png"
  [ $ocr = 1 ] && ocr_lines "$work/window-$1.png" > "$work/ocr-$1.txt"
}
has_marker() { grep -q "MARKER_\?$2" "$work/ocr-$1.txt"; }
# say WORD: the focused pane runs "echo MARKER_WORD"; a file the same line makes says it ran.
# Typed again should a new pane's shell have missed it.
say() {
  local f=$work/said-$1 i
  for i in 1 2 3; do
    type_line "echo MARKER_$1& type nul > $(winpath "$f")"
    until_ok 10 test -e "$f" && return 0
  done
  fail "the pane did not run echo MARKER_$1"
}
# shows_markers NAME WORD...: Shift+PgUp, then a screenshot NAME in which OCR reads every
# MARKER_WORD. Pressed again while the pane may still be restoring; its history is under a page.
shows_markers() {
  local name=$1 word
  shift
  xdotool key shift+Prior
  shot_text "$name"
  for word in "$@"; do has_marker "$name" "$word" || return 1; done
}

# first_line LOG TEXT: the number of the first line of LOG holding TEXT (empty when none).
first_line() { grep -nF -- "$2" "$1" | head -n 1 | cut -d: -f1; }
# started_after LOG TEXT: TEXT is in LOG before its first "shell started" line.
started_after() {
  local mark shell
  mark=$(first_line "$1" "$2")
  shell=$(first_line "$1" "shell started")
  [ -n "$mark" ] && [ -n "$shell" ] && [ "$mark" -lt "$shell" ]
}

#- Run 1: session 1 with a tab (A, then T) beside a second column (B); session 2 (C).
start_velto first
until_ok 10 count_at_least "$run_log" "shell started" 1 || fail "[first] no shell started ($run_log)"
started_after "$run_log" "first restored frame presented" || fail "[first] a shell started before the first frame ($run_log)"
say A
xdotool key ctrl+t
until_ok 10 count_at_least "$run_log" "shell started" 2 || true
say T
xdotool key ctrl+shift+d
until_ok 10 log_has "$run_log" "[split.open] pane=3" || fail "Ctrl+Shift+D opened no pane"
say B
xdotool key ctrl+alt+n
until_ok 10 count_at_least "$run_log" "shell started" 4 || fail "Ctrl+Alt+N started no session"
say C
xdotool key alt+1   # back to the first session; keys are taken in order, the quit comes after it
stop_velto first
log "run 1: two sessions, four panes with their markers, quit with Ctrl+Shift+Q"

[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "no sessions.bin starting VELS in $data"
[ "$(od -An -tu4 -j4 -N4 "$data/sessions.bin" | tr -d ' ')" = 6 ] || fail "sessions.bin is not version 6"
[ "$(od -An -tu4 -j12 -N4 "$data/sessions.bin" | tr -d ' ')" = 2 ] || fail "sessions.bin does not hold two sessions"
[ "$(grep -c '"name": ' "$data/sessions.json")" = 2 ] || fail "sessions.json does not list both sessions"
for snap in snap_1_1 snap_1_2 snap_1_3 snap_2_1; do
  f=$data/snapshots/$snap.bin
  [ "$(head -c 4 "$f")" = SVLV ] || fail "$f does not start with SVLV"
  [ "$(tail -c +73 "$f" | head -c 8)" = GHOSTSNP ] || fail "$f has no GHOSTSNP at 72"
done
log "sessions.bin (VELS 6, 2 sessions), sessions.json and the four snapshots written"

#- Run 2
start_velto second
if ! log_has "$run_log" "[startup] restored 2 session(s), 4 pane(s)"; then
  # The run log drops a line rather than make its producer wait (a busy lock) and then says so;
  # only then may the line be missing, and the start-up mark must still be there.
  grep -q '^\[Log\] skipped' "$run_log" && log_has "$run_log" "sessions restored" ||
    fail "the run log does not report the restore ($run_log)"
  log "note: the run log dropped the restore line under contention (it reports skipped records)"
fi
until_ok 10 count_at_least "$run_log" "shell started" 2 || fail "the visible panes did not start their shells"
started_after "$run_log" "first restored frame presented" || fail "[second] a shell started before the first frame ($run_log)"
started_after "$run_log" "restored screens decoded" ||
  fail "[second] a shell started before the saved screens were decoded, or they were not ($run_log)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
shot_text restored
# Each visible pane, scrolled back a page, shows its old output. Both are scrolled (Alt+H goes
# to the other pane and back) until OCR reads both markers; the focus then goes to the left one.
both_scrolled() {
  xdotool key shift+Prior alt+h shift+Prior alt+h
  shot_text scrolled
  has_marker scrolled T && has_marker scrolled B
}
if [ $ocr = 1 ]; then
  until_ok 20 both_scrolled ||
    fail "OCR does not find MARKER_T (the left panel's visible tab) and MARKER_B after Shift+PgUp ($work/window-scrolled.png); it read: $(tr '\n' ' ' <"$work/ocr-scrolled.txt" | cut -c 1-600)"
  ! has_marker scrolled A || fail "MARKER_A of the hidden tab is shown ($work/window-scrolled.png)"
  log "both visible panes show their old output in the scrollback (OCR); the hidden tab is not shown"
else
  xdotool key shift+Prior alt+h shift+Prior alt+h
fi
xdotool key alt+h
# Up to the key that shows it, the hidden tab has not started.
[ "$(grep -cF "shell started" "$run_log")" = 2 ] || fail "more than the two visible panes started ($run_log)"
# The left panel's hidden tab starts once Ctrl+Tab shows it (Alt+H above gave
# that panel the focus; a second Alt+H would wrap round to the right one).
xdotool key ctrl+Tab
until_ok 10 count_at_least "$run_log" "shell started" 3 || fail "Ctrl+Tab on the left panel started no shell"
if [ $ocr = 1 ]; then
  until_ok 20 shows_markers other-tab A || fail "OCR does not find MARKER_A after Alt+H and Ctrl+Tab ($work/window-other-tab.png)"
  log "Alt+H and Ctrl+Tab show the left panel's other tab with MARKER_A (OCR)"
fi
# The second session's pane starts when Alt+2 shows it.
xdotool key alt+2
until_ok 10 count_at_least "$run_log" "shell started" 4 || fail "Alt+2 started no shell in the second session"
if [ $ocr = 1 ]; then
  until_ok 20 shows_markers second-session C || fail "OCR does not find MARKER_C after Alt+2 ($work/window-second-session.png)"
  log "Alt+2 shows the second session with MARKER_C (OCR)"
fi
stop_velto second
[ -s "$data/sessions.bin.bak" ] || fail "a second quit left no sessions.bin.bak"
log "a second quit keeps the previous sessions.bin as .bak"

status=0
[ $ocr = 1 ] || { log "SKIP: OCR not installed; every other check passed"; exit 77; }
log "PASS"
