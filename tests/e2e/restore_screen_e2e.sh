#!/usr/bin/env bash
# End-to-end check that a restored pane shows its saved screen, under Wine and Xvfb.
#   tests/e2e/restore_screen_e2e.sh VELTO_EXE [ROUNDS [TOOL_EXE]]
# ROUNDS times (4 by default), each in a fresh data folder: echo a marker in the
# first pane, split it with Ctrl+Shift+D, quit with Ctrl+Shift+Q; start again.
# The restarted window shows the marker in the first pane without any scrolling
# (OCR of the left half of the window).
# Then a pane full of text (300 lines and ENDMARK), quit, start again: once the
# new shell has written, the cursor is drawn (the theme's cursor colour) below the
# restored ENDMARK line, and still is after a typed key (OCR word positions), so the
# last restored lines stay in view above the new prompt, whatever its length.
# Then two panes full of text (ENDA left, ENDB right, the right one focused), quit,
# start again: the unfocused left pane shows its new prompt below ENDA (OCR); focused
# by a click, it draws its cursor there, and still after a typed key; after the window
# went small and came back (as F11 and a hide to the tray make it), the unfocused right
# pane shows its prompt below ENDB and the focused left one its cursor below ENDA.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: restore_screen_e2e.sh VELTO_EXE [ROUNDS]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-4}
tool_exe=${3:-$root/build/windows/tests/e2e/e2e_window_tool.exe}
source "$here/e2e_lib.sh"
e2e_begin restore_screen_e2e test wine xdotool Xvfb import convert tesseract
source "$here/restore_lib.sh"

start_velto() {
  local tag=$1
  e2e_start_velto "$tag"
}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}

# left_half_has TAG WORD: OCR of the window's left half (the first pane) reads WORD.
left_half_has() {
  import -window root "$work/shot-$1.png"
  convert "$work/shot-$1.png" -crop "$((WIDTH / 2))x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray -negate -scale 200% "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/ocr-$1" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-$1.txt" | tr '[:lower:]' '[:upper:]' | grep -q "$2"
}

for round in $(seq 1 "$rounds"); do
  appdata=$work/appdata-$round
  mkdir -p "$appdata"
  # Letters only: OCR reads a 3 as an S now and then.
  words=(ZERO ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE)
  marker="MARKER${words[$((round % 10))]}"
  start_velto "first-$round"
  until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[round $round] no shell"
  xdotool mousemove --window "$wid" $((WIDTH / 4)) $((HEIGHT / 2)) click 1
  type_line "echo $marker"
  until_ok 60 left_half_has "typed-$round" "^$marker" || fail "[round $round] the marker is not on screen before the split ($work/shot-typed-$round.png)"
  xdotool key ctrl+shift+d
  until_ok 10 log_shows "$run_log" "[split.open]" || fail "[round $round] Ctrl+Shift+D opened no pane"
  until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[round $round] the split's shell did not start"
  stop_velto "first-$round"
  snap=$appdata/Velto/snapshots/snap_1_1.bin
  [ -s "$snap" ] || fail "[round $round] no snapshot of the first pane"
  start_velto "second-$round"
  until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[round $round] the restored panes did not start"
  # The first pane's new shell has written (its banner and prompt) once the run log says so.
  until_ok 30 log_shows "$run_log" "[restore] pane 1:" || fail "[round $round] the first pane's new shell wrote nothing ($run_log)"
  until_ok 60 left_half_has "restored-$round" "$marker" ||
    fail "[round $round] the restored first pane does not show the marker without scrolling ($work/shot-restored-$round.png)"
  stop_velto "second-$round"
  log "round $round: the restored first pane shows $marker"
done

#- A restored pane full of text: the cursor at the new prompt, the last restored lines above it.

# The pane below the tab strip, without the scroll-back thumb at its right edge.
pane_area() { echo "$((WIDTH - 24))x$((HEIGHT - 48))+$((X + 4))+$((Y + 40))"; }

# cursor_below_end TAG: one screenshot shows the cursor (its colour over at least 40
# pixels; it pulses, so the caller takes shots until one does) below the line that
# OCR reads as ENDMARK. Writes $work/shot-TAG.png and $work/tsv-TAG.tsv.
cursor_below_end() {
  local shot=$work/shot-$1.png area=${2:-$(pane_area)} word=${3:-ENDMARK} count box top end
  import -window root "$shot"
  count=$(convert "$shot" -crop "$area" +repage -fuzz 12% -fill white -opaque '#FE8019' -fill black +opaque white \
    -format '%[fx:int(mean*w*h)]' info:)
  [ "${count:-0}" -ge 40 ] || return 1
  # The cursor's box in the crop (the bounding box of its pixels): WxH+X+Y.
  box=$(convert "$shot" -crop "$area" +repage -fuzz 12% -fill white -opaque '#FE8019' -fill black +opaque white \
    -format '%@' info:)
  top=$(echo "$box" | sed -n 's/^[0-9]*x[0-9]*+[0-9]*+\([0-9]*\)$/\1/p')
  [ -n "$top" ] || return 1
  convert "$shot" -crop "$area" +repage -colorspace Gray -negate -scale 200% "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/tsv-$1" --psm 6 tsv >/dev/null 2>&1
  # The bottom of the lowest ENDMARK word, in crop pixels (the OCR image is twice the size).
  end=$(awk -F '\t' -v w="$word" 'toupper($12) ~ w { b = int(($8 + $10) / 2); if (b > m) m = b } END { print m + 0 }' \
    "$work/tsv-$1.tsv" 2>/dev/null)
  [ "${end:-0}" -gt 0 ] && [ "$top" -ge "$end" ]
}

appdata=$work/appdata-full
mkdir -p "$appdata"
start_velto full-first
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[full] no shell"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
type_line "for /L %i in (1,1,300) do @echo fill%i"
type_line "echo ENDMARK"
until_ok 60 cursor_below_end full-typed || fail "[full] the pane does not show ENDMARK above its cursor before the restart ($work/shot-full-typed.png)"
stop_velto full-first
start_velto full-second
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[full] the restored pane did not start"
until_ok 30 log_shows "$run_log" "[restore] pane 1:" || fail "[full] the restored pane's new shell wrote nothing ($run_log)"
until_ok 60 cursor_below_end full-restored ||
  fail "[full] no cursor drawn below the restored ENDMARK line ($work/shot-full-restored.png, $work/tsv-full-restored.tsv)"
log "the restored pane shows its cursor below its restored lines"
xdotool type --delay 12 -- "echo KEPT"
typed_shown() { cursor_below_end full-key && awk -F '\t' 'toupper($12) ~ /KEPT/ { f = 1 } END { exit !f }' "$work/tsv-full-key.tsv"; }
until_ok 60 typed_shown ||
  fail "[full] after typing, the cursor or the restored ENDMARK line above it is gone ($work/shot-full-key.png, $work/tsv-full-key.tsv)"
stop_velto full-second
log "a key in the full restored pane keeps its last restored lines above the cursor"

#- Two restored panes full of text: the one not focused at the start shows its prompt too.

# The halves of the pane area: the left and the right pane.
left_area() { echo "$((WIDTH / 2 - 16))x$((HEIGHT - 48))+$((X + 4))+$((Y + 40))"; }
right_area() { echo "$((WIDTH / 2 - 24))x$((HEIGHT - 48))+$((X + WIDTH / 2 + 4))+$((Y + 40))"; }
# A window that went small and came back, as F11 and a hide to the tray make it.
window_small_and_back() {
  local w=$WIDTH h=$HEIGHT
  wine "$tool_exe" resize Velto 320 200 >/dev/null 2>&1 || fail "[two] the test tool could not resize the window ($tool_exe)"
  small() { eval "$(xdotool getwindowgeometry --shell "$wid")"; [ "$WIDTH" -lt "$w" ]; }
  until_ok 10 small || fail "[two] the window did not get smaller"
  still_shot small
  wine "$tool_exe" resize Velto "$w" "$h" >/dev/null 2>&1
  back() { eval "$(xdotool getwindowgeometry --shell "$wid")"; [ "$WIDTH" -eq "$w" ] && [ "$HEIGHT" -eq "$h" ]; }
  until_ok 10 back || fail "[two] the window did not come back to ${w}x${h}"
  still_shot back
}
still_shot() { shot_still "still-$1" "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[two] the window never held still ($1)"; }

appdata=$work/appdata-two
mkdir -p "$appdata"
start_velto two-first
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "[two] no shell"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
type_line "for /L %i in (1,1,200) do @echo fill%i"
type_line "echo ENDA"
until_ok 60 cursor_below_end two-left-typed "" ENDA || fail "[two] ENDA did not show ($work/shot-two-left-typed.png)"
xdotool key ctrl+shift+d
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[two] the split's shell did not start"
type_line "for /L %i in (1,1,200) do @echo fill%i"
type_line "echo ENDB"
until_ok 60 cursor_below_end two-right-typed "$(right_area)" ENDB || fail "[two] ENDB did not show ($work/shot-two-right-typed.png)"
stop_velto two-first
start_velto two-second
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "[two] the restored panes did not start"
until_ok 30 log_shows "$run_log" "[restore] pane 1:" || fail "[two] the left pane's new shell wrote nothing ($run_log)"
until_ok 30 log_shows "$run_log" "[restore] pane 2:" || fail "[two] the right pane's new shell wrote nothing ($run_log)"
until_ok 60 prompt_below_end two-unfocused "$(left_area)" ENDA ||
  fail "[two] the unfocused left pane shows no prompt below its restored ENDA ($work/shot-two-unfocused.png, $work/tsv-two-unfocused.tsv)"
log "the unfocused restored pane shows its prompt below its restored lines"
xdotool mousemove --window "$wid" $((WIDTH / 4)) $((HEIGHT / 2)) click 1
until_ok 60 cursor_below_end two-focused "$(left_area)" ENDA ||
  fail "[two] focused by a click, the left pane draws no cursor below ENDA ($work/shot-two-focused.png)"
xdotool type --delay 12 -- "echo KEYA"
key_shown() { cursor_below_end two-key "$(left_area)" ENDA && awk -F '\t' 'toupper($12) ~ /KEYA/ { f = 1 } END { exit !f }' "$work/tsv-two-key.tsv"; }
until_ok 60 key_shown || fail "[two] after a key, the left pane's cursor or ENDA above it is gone ($work/shot-two-key.png)"
log "focused and typed into, the left pane keeps ENDA above its cursor"
window_small_and_back
until_ok 60 prompt_below_end two-back-right "$(right_area)" ENDB ||
  fail "[two] after the window went small and back, the unfocused right pane shows no prompt below ENDB ($work/shot-two-back-right.png)"
until_ok 60 cursor_below_end two-back-left "$(left_area)" ENDA ||
  fail "[two] after the window went small and back, the left pane shows no cursor below ENDA ($work/shot-two-back-left.png)"
stop_velto two-second
log "after the window went small and back, both restored panes show their prompt below their restored lines"

status=0
log "PASS"
