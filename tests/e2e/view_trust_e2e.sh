#!/usr/bin/env bash
# End-to-end check that what the user sees is what they work in, under Wine and Xvfb.
#   tests/e2e/view_trust_e2e.sh VELTO_EXE
# Focus: four columns (three Ctrl+Shift+D), a click on the leftmost visible pane,
# two clicks on the "<" edge mark: the focus follows the columns into view, and
# "echo where2" runs in a pane on screen (OCR).
# Cleared text: in a fresh data folder, 300 lines of output, "cls", "echo MARKER":
# after Ctrl+=, after resizing the window and after a restart the screen shows
# MARKER and none of the 300 lines (OCR).
# Restored text: a line typed into the restored pane leaves MARKER on screen.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: view_trust_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin view_trust_e2e test wine xdotool Xvfb import convert tesseract

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; }
focused_id() { ctl pane list | sed -n 's/^ *\[\([0-9]*\)\] \* .*/\1/p'; }
pane_size() { ctl pane list | sed -n 's/.* \* .*size=\([0-9]*x[0-9]*\).*/\1/p'; }

start_velto() {
  local tag=$1
  e2e_start_velto "$tag" --wait "gui ipc server ready"
}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}

# screen_text TAG: OCR of the window below the tab strips, upper case, blanks removed,
# in $work/ocr-TAG.txt (the screenshot is $work/shot-TAG.png).
screen_text() {
  import -window root "$work/shot-$1.png"
  convert "$work/shot-$1.png" -crop "${WIDTH}x$((HEIGHT - 60))+${X}+$((Y + 60))" +repage -colorspace Gray -negate -scale 200% \
    "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/ocr-raw-$1" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-raw-$1.txt" | tr '[:lower:]' '[:upper:]' >"$work/ocr-$1.txt"
}
screen_has() { screen_text "$1" && grep -q "$2" "$work/ocr-$1.txt"; }
# The cleared screen: MARKER shows and no line of the output cls cleared.
cleared_shows_marker() { screen_text "$1" && grep -q "MARKER" "$work/ocr-$1.txt" && ! grep -q "LINE[0-9]" "$work/ocr-$1.txt"; }
# The window's picture held still: animations (column scroll, zoom) have ended.
still() { shot_still "still-$1" "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[$1] the window never held still"; }

#- Focus follows the columns into view.
appdata=$work/appdata-focus
mkdir -p "$appdata"
start_velto focus
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[focus] no shell"
for n in 2 3 4; do
  xdotool key ctrl+shift+d
  until_ok 20 count_at_least "$run_log" "shell started" "$n" || fail "[focus] split $((n - 1)) started no shell"
done
still four-columns
# The strip ends on the newest column; the leftmost visible pane is the third column's.
xdotool mousemove --window "$wid" $((WIDTH / 4)) $((HEIGHT / 2)) click 1
still clicked
first=$(focused_id)
[ -n "$first" ] || fail "[focus] no focused pane ($(ctl pane list))"
# The "<" mark: at the left end of the band of tab strips at the top (18 x 24 px from 2,4).
mark_x=11 mark_y=16
for click in 1 2; do
  n=$(log_mark "$run_log" "edge mark: scrolled to the left column")
  xdotool mousemove --window "$wid" "$mark_x" "$mark_y" click 1
  until_log 10 "$run_log" "edge mark: scrolled to the left column" $((n + 1)) ||
    fail "[focus] click $click on the '<' mark scrolled nothing ($work/still-clicked.png)"
  still "mark-$click"
done
moved=$(focused_id)
[ -n "$moved" ] && [ "$moved" != "$first" ] || fail "[focus] the focus stayed on pane $first, now out of view"
# Logged as the focus moved; the run log's own thread writes the line, maybe after ctl answered.
until_ok 10 log_has "$run_log" "focus follows the columns into view: pane $moved" ||
  fail "[focus] pane $moved took the focus unannounced"
type_line "echo where2"
until_ok 60 screen_has where2 "WHERE2" || fail "[focus] 'echo where2' ran in no pane on screen ($work/shot-where2.png)"
stop_velto focus
log "the focus followed the columns into view: pane $first to pane $moved, where 'echo where2' ran on screen"

#- Cleared text stays cleared through zoom, resize and restart.
appdata=$work/appdata-clear
mkdir -p "$appdata"
start_velto clear
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[clear] no shell"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
type_line "for /L %i in (1,1,300) do @echo line%i"
until_ok 60 screen_has lines "LINE300" || fail "[clear] the 300 lines did not show ($work/shot-lines.png)"
type_line "cls"
type_line "echo MARKER"
until_ok 60 cleared_shows_marker cleared || fail "[clear] cls left old lines or MARKER did not show ($work/shot-cleared.png)"
size=$(pane_size)
xdotool key ctrl+equal
zoomed() { [ "$(pane_size)" != "$size" ]; }
until_ok 20 zoomed || fail "[clear] Ctrl+= did not change the pane's size ($size)"
still zoomed
until_ok 60 cleared_shows_marker zoomed || fail "[clear] after Ctrl+= old lines came back ($work/shot-zoomed.png)"
log "Ctrl+= keeps the cleared screen ($size to $(pane_size))"
# Resize: drag the bottom-right corner.
size=$(pane_size)
drag_corner $((win_x + WIDTH - 2)) $((win_y + HEIGHT - 2)) -60 -40
resized() { [ "$(pane_size)" != "$size" ]; }
until_ok 20 resized || fail "[clear] dragging the window corner did not resize the pane ($size)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
still resized
until_ok 60 cleared_shows_marker resized || fail "[clear] after a resize old lines came back ($work/shot-resized.png)"
log "a window resize keeps the cleared screen ($size to $(pane_size))"
stop_velto clear

start_velto restored
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[restored] no shell"
until_ok 30 log_shows "$run_log" "[restore] pane 1:" || fail "[restored] the new shell wrote nothing ($run_log)"
still restored
until_ok 60 cleared_shows_marker restored || fail "[restored] after a restart old lines came back ($work/shot-restored.png)"
log "a restart keeps the cleared screen"

#- Restored text stays in view when the user types.
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
type_line "echo typed"
until_ok 60 screen_has typed "TYPED" || fail "[typed] the typed line did not show ($work/shot-typed.png)"
cleared_shows_marker typed || fail "[typed] a typed line took the restored lines out of view ($work/shot-typed.png)"
stop_velto restored
log "a line typed into the restored pane leaves its restored lines on screen"

status=0
log "PASS"
