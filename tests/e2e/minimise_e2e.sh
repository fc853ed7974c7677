#!/usr/bin/env bash
# End-to-end check that a minimised or hidden window tells its terminals nothing,
# under Wine and Xvfb.
#   tests/e2e/minimise_e2e.sh VELTO_EXE TOOL_EXE
# The pane's shell runs a program that waits for a file, then prints its
# console's size and a long line. The window is minimised (ShowWindow, as its
# minimise button does): while frames go on, `ctl pane list` shows the pane's
# size from before; the program, let go while the window is minimised, finds
# the pane's columns; restored, the window paints at once and the long line
# reads whole on one row (OCR). Hidden to the tray (`ctl hide`) and shown again
# (`ctl restore`), the pane keeps its size too.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: minimise_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin minimise_e2e test wine xdotool Xvfb import convert
[ "$ocr" = 1 ] || log "note: tesseract is not installed: the OCR check of the restored line is skipped"
appdata=$work/appdata
mkdir -p "$appdata"
# The shell runs the test tool as a copy in its folder (the work folder): the lines typed
# into the pane are as long from a clone in any folder.
cp "$tool_exe" "$work/app.exe" || fail "could not copy the test tool"

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# The focused pane's size as `ctl pane list` gives it ("COLSxROWS").
pane_size() { ctl pane list | sed -n 's/^  \[[0-9]*\] .*size=\([0-9]*x[0-9]*\) .*/\1/p' | head -n 1; }
ping_frame() { ctl ping | sed -n 's/.*frame=\([0-9]*\)).*/\1/p'; }
ping_frame_above() { [ "$(ping_frame)" -gt "$1" ] 2>/dev/null; }
iconic() { [ "$(tool iconic Velto)" = "$1" ]; }
visible() { [ "$(tool visible Velto)" = "$1" ]; }
# frames_pass: ten more frames have run (the frame after a minimise lays out first).
frames_pass() {
  local frame
  frame=$(ping_frame)
  [ -n "$frame" ] || fail "ping gave no frame count"
  until_ok 20 ping_frame_above $((frame + 10)) || fail "no frames ran past $frame"
}
ocr_text() {
  import -window root "$work/shot-$1.png"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  convert "$work/shot-$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray -negate -scale 200% \
    "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/ocr-$1" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-$1.txt" | tr '[:lower:]' '[:upper:]'
}
# The long line whole on one row: its first and last words on the same OCR line.
line_whole() { ocr_text "$1" | grep -q "WIDELINE.*KILO.*LIMA.*FINISHED"; }
# The window's pixels are mostly the theme's background: it was drawn.
window_drawn() {
  local shot=$work/$1.png bg
  import -window root "$shot"
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  bg=$(convert "$shot" -crop "$((WIDTH - 20))x$((HEIGHT - 50))+$((X + 10))+$((Y + 40))" +repage -fuzz 6% -fill white \
    -opaque '#282828' -fill black +opaque white -format '%[fx:int(mean*100)]' info:)
  [ "${bg:-0}" -ge 80 ]
}

run_log=$work/run.log
until_ok 10 no_window || fail "a Velto window is already shown before the start"
wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 60 window_shown || fail "the Velto window did not appear (stdout: $work/stdout.txt)"
until_ok 15 log_shows "$run_log" "first restored frame presented" || fail "no first frame in $run_log"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the window does not take the X input focus"
until_ok 20 log_has "$run_log" "shell started" || fail "no shell started ($run_log)"
until_ok 15 bash -c "wine '$velto_exe' ctl ping >/dev/null 2>&1" || fail "the window pipe does not answer"

before=$(pane_size)
[[ "$before" =~ ^[0-9]+x[0-9]+$ ]] || fail "no pane size in pane list: $(ctl pane list)"
cols=${before%x*}
[ "$cols" -ge 100 ] || fail "the pane has $cols columns; the long line needs 100"
log "the pane is $before"

# The program: it waits for GO, then prints the console's size and a line of
# about 90 columns, long enough to wrap in a shrunken terminal. The typed line names the
# line's first word through a variable: only the printed line reads "WIDELINE ... FINISHED",
# so the typed one, whole on its row or not, never passes for it.
go=$work/go
answer=$work/size.txt
type_line "set W=WIDELINE"
type_line "app.exe wait $(winpath "$go") && app.exe size > $(winpath "$answer") && echo %W% alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima FINISHED"

#- Minimised.
minimised_at=$(log_mark "$run_log" "[window] minimised")
tool minimize Velto >/dev/null || fail "the test tool could not minimise the window"
until_ok 10 iconic 1 || fail "the window was not minimised"
frames_pass
during=$(pane_size)
[ "$during" = "$before" ] || fail "while minimised, pane list shows size=$during (was $before)"
until_log 20 "$run_log" "[window] minimised" $((minimised_at + 1)) ||
  fail "the frame did not see the minimised window ($(grep -F '[window]' "$run_log" | tail -n 2))"
log "minimised ($(grep -F '[window] minimised' "$run_log" | tail -n 1 | sed 's/^.*(client/client/; s/).*//')): pane list still shows $during"
touch "$go"
until_ok 30 file_has "$answer" "Lines:" || fail "the program did not print while the window was minimised"
told=$(tr -d '\r' <"$answer" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
[ "$told" = "$cols" ] || fail "the program printed while minimised into $told columns; the pane has $cols"
frames_pass
during=$(pane_size)
[ "$during" = "$before" ] || fail "after the program printed while minimised, pane list shows size=$during (was $before)"
log "the program printed while minimised and was told $told columns"

#- Restored.
shown_at=$(log_mark "$run_log" "[window] shown again")
tool restore Velto >/dev/null || fail "the test tool could not restore the window"
until_ok 10 iconic 0 || fail "the window did not come back"
until_log 20 "$run_log" "[window] shown again" $((shown_at + 1)) || fail "the frame did not see the window come back"
until_ok 10 focus_window "$wid" || true
until_ok 10 window_drawn restored || fail "the restored window is not drawn ($work/restored.png)"
[ "$(pane_size)" = "$before" ] || fail "after the restore, pane list shows size=$(pane_size) (was $before)"
if [ "$ocr" = 1 ]; then
  until_ok 30 line_whole restored || fail "the line printed while minimised does not read whole on one row ($work/ocr-restored.png)"
  log "restored: drawn at once, and the line printed while minimised reads whole on one row (OCR)"
fi

#- Hidden to the tray.
ctl hide >/dev/null || fail "ctl hide failed: $(cat "$work/ctl.err")"
until_ok 10 visible 0 || fail "ctl hide did not hide the window"
until_ok 10 log_shows "$run_log" "[app.hide]" || fail "no [app.hide] in $run_log"
frames_pass
[ "$(pane_size)" = "$before" ] || fail "while hidden, pane list shows size=$(pane_size) (was $before)"
shown_at=$(log_mark "$run_log" "[window] shown again")
ctl restore >/dev/null || fail "ctl restore failed: $(cat "$work/ctl.err")"
until_ok 10 window_shown || fail "ctl restore did not bring the window back"
until_log 20 "$run_log" "[window] shown again" $((shown_at + 1)) || fail "the frame did not see the window come back from the tray"
until_ok 10 window_drawn tray-restored || fail "the window back from the tray is not drawn ($work/tray-restored.png)"
[ "$(pane_size)" = "$before" ] || fail "back from the tray, pane list shows size=$(pane_size) (was $before)"
log "hidden to the tray and back: the pane kept $before and the window was drawn"

until_ok 10 focus_window "$wid" || true
xdotool key ctrl+shift+q
velto_ended quit 20
[ $velto_rc -eq 0 ] || fail "velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
status=0
log "PASS"
