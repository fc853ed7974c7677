#!/usr/bin/env bash
# End-to-end check that a restored pane shows its saved screen, under Wine and Xvfb.
#   tests/e2e/restore_screen_e2e.sh VELTO_EXE [ROUNDS]
# ROUNDS times (4 by default), each in a fresh data folder: echo a marker in the
# first pane, split it with Ctrl+Shift+D, quit with Ctrl+Shift+Q; start again.
# The restarted window shows the marker in the first pane without any scrolling
# (OCR of the left half of the window).
# Then a pane full of text (300 lines and ENDMARK), quit, start again: once the
# new shell has written, the cursor is drawn (the theme's cursor colour) below the
# restored ENDMARK line, and still is after a typed key (OCR word positions), so the
# last restored lines stay in view above the new prompt, whatever its length.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: restore_screen_e2e.sh VELTO_EXE [ROUNDS]" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-4}
source "$here/e2e_lib.sh"
e2e_begin restore_screen_e2e test wine xdotool Xvfb import convert tesseract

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
  local shot=$work/shot-$1.png area count box top end
  area=$(pane_area)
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
  end=$(awk -F '\t' 'toupper($12) ~ /ENDMARK/ { b = int(($8 + $10) / 2); if (b > m) m = b } END { print m + 0 }' \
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

status=0
log "PASS"
