#!/usr/bin/env bash
# End-to-end check of the terminal finder, the telemetry panel and the About card
# under Wine and Xvfb.
#   tests/e2e/finder_e2e.sh VELTO_EXE TOOL_EXE
# Run 1: F3 shows the telemetry panel (its place and size read off screenshots,
# taller by the "Last Split:" line after a split; its CPU and FPS lines read by OCR
# idle and while a pane prints); the About card, opened from the command palette
# ("About Velto"; bound to F9 here too, as no default key opens it), with its two
# pages, keys and a click outside.
# Run 2: the finder. A line typed in one burst with Ctrl+Alt+N, Alt+1 or Ctrl+Alt+Left
# reaches the session that key made active. Its cards' previews are read by OCR. A
# terminal is dragged from one session's strip into another's
# and keeps its process (an environment variable set in it before the move is read
# after Enter jumps to it); a session's only terminal moved away leaves a fresh one;
# a second column dragged before the first moves left; F2 renames through the
# finder and typing the new title then Enter focuses that terminal; Ctrl+Enter
# opens a terminal, Ctrl+W closes the selected one but not a session's last, Esc
# closes. Screenshots of the strips, the grid, rename mode and the tag suggestions
# are kept in the work folder.
# Card positions are the strip layout's at scale 1 in a 1380 x 850 window: strip n
# (from 0) has its cards from y = 116 + 238 n, 188 high; a strip is centred on x 690.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing). The work folder
# is kept on failure (and with VELTO_E2E_KEEP=1) and its path printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: finder_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin finder_e2e test wine xdotool Xvfb xdpyinfo import convert
[ "$ocr" = 1 ] || log "note: tesseract is not installed (Debian tesseract-ocr): the OCR checks are skipped"
appdata=$work/appdata
cfg=$appdata/Velto
mkdir -p "$cfg"

# The bindings this check uses; a keybindings.json replaces the whole default table.
write_bindings() {
  local rows=(
    "Tab_Picker true true false T" "Tab_Rename false false false F2" "PerfHud_Toggle false false false F3"
    "Tab_New true false false T" "Session_New true true false N" "Session_Prev true true false Left"
    "Split_VerticalPowerShell true false true D" "Tab_Close true false true W" "App_Quit true false true Q"
    "Palette_Toggle true false true P" "About_Toggle false false false F9")
  local i n=${#rows[@]} r
  {
    printf '{\r\n  "bindings": [\r\n'
    for i in "${!rows[@]}"; do
      read -r -a r <<<"${rows[$i]}"
      printf '    { "command": "%s", "ctrl": %s, "alt": %s, "shift": %s, "key": "%s" }' "${r[@]}"
      [ $((i + 1)) -lt "$n" ] && printf ','
      printf '\r\n'
    done
    printf '  ]\r\n}\r\n'
  } >"$cfg/keybindings.json"
}

# start_velto TAG: a fresh start with the test's APPDATA and no saved sessions.
start_velto() {
  local tag=$1
  rm -rf "$cfg/sessions.bin" "$cfg/sessions.bin.bak" "$cfg/sessions.json" "$cfg/sessions.json.bak" "$cfg/snapshots"
  printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$cfg/config.json"
  write_bindings
  # The shells start in the work folder: a path with "build" in it (the build tree) would match the
  # query typed below in every terminal, and the finder keeps the selection on a terminal that still matches.
  e2e_start_velto "$tag" --dir "$(winpath "$work")" --shell 10
  [ "$win_w" = 1380 ] && [ "$win_h" = 850 ] || log "note: the window is ${win_w}x${win_h}; card positions assume 1380x850"
}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ "$velto_rc" -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc"
}

shot() { import -window root "$work/$1.png"; }
# crop IMAGE X Y W H OUT: a part of the window (client coordinates).
crop() { convert "$1" -crop "$4x$5+$((win_x + $2))+$((win_y + $3))" +repage "$6"; }
# ocr IMAGE: the text tesseract reads off IMAGE enlarged three times, one line per line.
# The checks below take patterns (grep -E, any case) that let OCR read O for 0.
ocr() {
  convert "$1" -colorspace Gray -negate -scale 300% "$work/ocr-in.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 6 >/dev/null 2>&1
  tr -d '\r' <"$work/ocr-out.txt"
}
ocr_window_has() {
  [ "$ocr" = 1 ] || return 0
  crop "$1" 0 0 "$win_w" "$win_h" "$work/ocr-window.png"
  ocr "$work/ocr-window.png" >"$work/ocr-window.txt"
  grep -qiE -- "$2" "$work/ocr-window.txt"
}
version_re='v[0O]\.5\.[0O]-'
# ocr_card_has IMAGE PATTERN: OCR of the middle of the window, where the About card is.
ocr_card_has() {
  [ "$ocr" = 1 ] || return 0
  crop "$1" $((win_w / 2 - 400)) $((win_h / 2 - 260)) 800 520 "$work/ocr-card.png"
  ocr "$work/ocr-card.png" >"$work/ocr-card.txt"
  grep -qiE -- "$2" "$work/ocr-card.txt"
}
# ocr_strip_has IMAGE N PATTERN: OCR of the cards' previews in strip N (below their headers).
ocr_strip_has() {
  [ "$ocr" = 1 ] || return 0
  # Small text: resampled (not repeated pixels) before OCR.
  crop "$1" 0 $((116 + 238 * $2 + 26)) "$win_w" 160 "$work/ocr-strip.png"
  convert "$work/ocr-strip.png" -colorspace Gray -negate -resize 400% "$work/ocr-in.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 6 >/dev/null 2>&1
  tr -d '\r' <"$work/ocr-out.txt" >"$work/ocr-strip-$2.txt"
  grep -qiE -- "$3" "$work/ocr-strip-$2.txt"
}
no_ghostty() {
  [ "$ocr" = 1 ] || return 0
  crop "$1" 0 0 "$win_w" "$win_h" "$work/ocr-window.png"
  ! ocr "$work/ocr-window.png" | grep -qi ghostty || fail "OCR reads 'Ghostty' in $1"
}
# shells N WHAT: waits for the Nth "shell started" line (a record the run log dropped counts only
# after the wait).
shells() {
  until_ok 10 bash -c "[ \$(grep -cF 'shell started' '$run_log') -ge $1 ]" ||
    count_at_least "$run_log" "shell started" "$1" || fail "$2"
}
# mouse_drag X0 Y0 X1 Y1: press, move in steps of a few pixels, release (client coordinates).
mouse_drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i steps=12
  xdotool mousemove --window "$wid" "$x0" "$y0"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  for i in $(seq 1 $steps); do
    xdotool mousemove --window "$wid" $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
    sleep 0.15
  done
  sleep 0.3
  xdotool mouseup 1
}
# overlay_next NAME STATE BEFORE: waits for the "[overlay] NAME STATE" line after the first
# BEFORE of them (the window logs when an overlay opens, rests on screen and closes).
overlay_count() { log_count "$run_log" "[overlay] $1 $2"; }
overlay_next() { until_log 20 "$run_log" "[overlay] $1 $2" $(($3 + 1)); }
# The finder is closed when its last line says so (one reopened while fading out logs no close).
# No line yet: it never opened.
finder_closed() {
  local last
  last=$(grep -F "[overlay] finder " "$run_log" 2>/dev/null | tail -n 1)
  [ -z "$last" ] || [[ $last == *"finder closed"* ]]
}
# open_finder: Ctrl+Alt+T once the finder is closed, then the wait until its cards
# rest in place (for the drags; keys typed at once reach the finder all the same).
open_finder() {
  local n
  until_ok 20 finder_closed || fail "the finder did not close (run log $run_log)"
  n=$(overlay_count finder settled)
  xdotool key ctrl+alt+t
  overlay_next finder settled "$n" || fail "Ctrl+Alt+T: the finder did not open and come to rest (run log $run_log)"
}
# shot_reads NAME CHECK ARGS...: screenshot NAME, taken again until the OCR check
# `CHECK NAME.png ARGS...` passes (a loaded machine draws late); 1 after 40 s.
# OCR is slow on a loaded machine: it reads only a window that has stopped changing.
shot_reads() {
  local name=$1
  shift
  until_ok 40 shot_check "$name" "$@"
}
shot_check() {
  local name=$1 check=$2
  shift 2
  shot_still "$name" "$win_w" "$win_h" 0 0 || shot "$name"
  "$check" "$work/$name.png" "$@"
}
# jumped_to N: the Nth "[finder] jumped to" line (Enter or a second click on a card).
jumped_to() { until_ok 20 count_at_least "$run_log" "[finder] jumped to" "$1"; }
last_jump() { grep -F "[finder] jumped to" "$run_log" | tail -n 1; }
# The bounding box "W H X Y" of what differs between two screenshots in a part of the window.
changed_box() {
  crop "$1" "$3" "$4" "$5" "$6" "$work/cmp-a.png"
  crop "$2" "$3" "$4" "$5" "$6" "$work/cmp-b.png"
  convert "$work/cmp-a.png" "$work/cmp-b.png" -compose difference -composite -colorspace Gray -threshold 3% -trim \
    -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+'
}

#- Run 1: the telemetry panel and the About card.
start_velto hud
shot_still hud-off $((win_w - 700)) 366 700 34 || fail "the window's right part never held still ($work/hud-off.png)"
# hud_shot NAME HEIGHT X W: the screenshot NAME once what changed in the columns X to X + W
# since hud-off (from y 34, 366 high) is HEIGHT high: the panel is drawn whole.
hud_shot() {
  local w h x y
  shot "$1"
  read -r w h x y < <(changed_box "$work/hud-off.png" "$work/$1.png" "$3" 34 "$4" 366)
  [ "$h" = "$2" ]
}
xdotool key F3
until_ok 20 hud_shot hud-on 168 700 $((win_w - 700)) || true
# The panel: 168 high, 12 from the right and 40 from the top (the start-up line, no split yet), at
# least 270 wide and wider when its lines need it (the fallback UI font under Wine runs wide).
read -r pw ph px py < <(changed_box "$work/hud-off.png" "$work/hud-on.png" 700 34 $((win_w - 700)) 366)
px=$((px + 700)) py=$((py + 34))
log "panel drawn at ${px},${py}, ${pw}x${ph}"
[ "$pw" -ge 270 ] && [ "$ph" = 168 ] && [ $((px + pw)) = $((win_w - 12)) ] && [ "$py" = 40 ] ||
  fail "the telemetry panel is ${pw}x${ph} at ${px},${py}; expected at least 270 wide, 168 high, ending at $((win_w - 12)), top 40 ($work/hud-on.png)"
if [ "$ocr" = 1 ]; then
  crop "$work/hud-on.png" "$px" "$py" "$pw" 168 "$work/hud-idle.png"
  ocr "$work/hud-idle.png" >"$work/hud-idle.txt"
  grep -qi "TELEMETRY" "$work/hud-idle.txt" || fail "OCR does not read the panel's title ($work/hud-idle.txt)"
  grep -qi "Terminal Panes" "$work/hud-idle.txt" || fail "OCR does not read the pane line ($work/hud-idle.txt)"
fi
no_ghostty "$work/hud-on.png"
xdotool key ctrl+shift+d
until_ok 10 log_has "$run_log" "[split.open] pane=2" || fail "Ctrl+Shift+D opened no pane"
until_ok 10 count_at_least "$run_log" "shell started" 2 || true
hud_w=$pw hud_x=$px
# Only the panel's own columns: the focused column's border beside it changes with the split.
until_ok 20 hud_shot hud-split 186 "$hud_x" "$hud_w" || true
read -r pw ph px2 py2 < <(changed_box "$work/hud-off.png" "$work/hud-split.png" "$hud_x" 34 "$hud_w" 366)
[ "$ph" = 186 ] || fail "after a split the panel is $ph high; expected 186 with the Last Split line ($work/hud-split.png)"
log "the Last Split line makes the panel 186 high"
if [ "$ocr" = 1 ]; then
  crop "$work/hud-split.png" "$px" "$py" "$hud_w" 186 "$work/hud-quiet.png"
  ocr "$work/hud-quiet.png" >"$work/hud-quiet.txt"
  grep -qi "Last Split" "$work/hud-quiet.txt" || fail "OCR does not read the Last Split line ($work/hud-quiet.txt)"
  type_line 'for /l %i in (1,0,2) do @echo hud %random% %random% %random%'
  quiet=$(grep -iE "^(FPS|CPU)" "$work/hud-quiet.txt")
  # hud_busy: the panel's FPS and CPU lines, read again, differ from the quiet ones.
  hud_busy() {
    shot hud-busy
    crop "$work/hud-busy.png" "$px" "$py" "$hud_w" 186 "$work/hud-busy-panel.png"
    ocr "$work/hud-busy-panel.png" >"$work/hud-busy.txt"
    busy=$(grep -iE "^(FPS|CPU)" "$work/hud-busy.txt")
    [ -n "$busy" ] && [ "$quiet" != "$busy" ]
  }
  until_ok 30 hud_busy ||
    fail "the FPS and CPU lines read the same idle and while a pane prints ($work/hud-quiet.txt, $work/hud-busy.txt)"
  log "FPS and CPU lines: quiet '$(echo $quiet)', printing '$(echo $busy)'"
fi
xdotool key F3
# The printing pane goes; the About card is read off a quiet window.
xdotool key ctrl+shift+w
until_ok 10 log_has "$run_log" "[split.close" || fail "Ctrl+Shift+W closed no pane"

# About from the command palette: main page, licences page, keys, Esc twice, a click outside.
xdotool key ctrl+shift+p
overlay_next palette settled 0 || fail "Ctrl+Shift+P: the palette did not open (run log $run_log)"
xdotool type --delay 30 "About Velto"
xdotool key Return
overlay_next about settled 0 || fail "'About Velto' in the palette did not open the About card (run log $run_log)"
shot_reads about-main ocr_card_has "$version_re" || fail "OCR does not read the version on the About card ($work/ocr-card.txt)"
[ "$ocr" = 0 ] || grep -qx "Velto" "$work/ocr-card.txt" || fail "OCR does not read Velto on the About card"
no_ghostty "$work/about-main.png"
xdotool key Return
count=9
# OCR reads this 9 as "g" now and then; the rows below are counted apart in the native About tests.
shot_reads about-licences ocr_card_has "COMPONENTS */ *($count|g)" || fail "OCR does not read 'COMPONENTS / $count' ($work/ocr-card.txt)"
no_ghostty "$work/about-licences.png"
for i in $(seq 1 10); do xdotool key Down; sleep 0.1; done
# The holders line shows only for the selected component: the last one's.
shot_reads about-last ocr_card_has "Free Software Foundation" || fail "Down did not stop at the last component ($work/ocr-card.txt)"
xdotool key Escape
shot_reads about-back ocr_card_has "$version_re" || fail "Esc on the licences page did not go back to the main page"
xdotool key Escape
overlay_next about closed 0 || fail "the second Esc did not close the About card (run log $run_log)"
shot about-closed
! ocr_card_has "$work/about-closed.png" "$version_re" || [ "$ocr" = 0 ] || fail "the second Esc did not close the About card"
xdotool key F9
overlay_next about settled 1 || fail "F9 did not open the About card again (run log $run_log)"
xdotool mousemove --window "$wid" 40 820 click 1
overlay_next about closed 1 || fail "a click outside did not close the About card (run log $run_log)"
shot about-clicked-outside
! ocr_card_has "$work/about-clicked-outside.png" "$version_re" || [ "$ocr" = 0 ] || fail "a click outside did not close the About card"
log "About: version, licences page with $count components, Down stops at the last, Esc back, Esc closes, a click outside closes"
stop_velto hud

#- Run 2: the finder.
start_velto finder
# A short prompt keeps the typed line inside a narrow card's preview.
type_line 'prompt $G'
type_line "set VELTO_MARK=moved-42"
xdotool key ctrl+t
shells 2 "Ctrl+T opened no second tab"
# A session command and the line typed after it go in one burst: the keys that share the command's
# frame go to the session it made active. Session 1's terminal echoes "one"; the second session's
# shell has no such variable and echoes its name. Alt+1 jumps, Ctrl+Alt+Left steps back (to the last).
type_line "set VELTO_SESSION=one"
burst=0
for row in "ctrl+alt+n 2 [%VELTO_SESSION%]" "alt+1 1 [one]" "ctrl+alt+Left 2 [%VELTO_SESSION%]"; do
  read -r keys session want <<<"$row"
  burst=$((burst + 1))
  out=$work/session-$burst.txt
  xdotool key --delay 0 "$keys" type --delay 0 "echo [%VELTO_SESSION%]> $(winpath "$out")"
  xdotool key Return
  [ "$burst" = 1 ] && shells 3 "Ctrl+Alt+N made no session"
  until_ok 20 file_has "$out" '\[' || fail "the line typed after $keys reached no shell ($out missing)"
  got=$(tr -d '\r ' <"$out")
  [ "$got" = "$want" ] || fail "the line typed with $keys in one burst echoed '$got', not session $session's '$want'"
done
log "the keys typed in the frame of Ctrl+Alt+N, Alt+1 or Ctrl+Alt+Left go to the session it made active"
open_finder
shot_reads finder-strips ocr_window_has "Main Workspace" || fail "the strip of the first session is not shown ($work/ocr-window.txt)"
# The previews are readable: the line typed in session 1's first terminal is read off its card.
mark_re='ELTO.?.ARK|moved.?42'   # OCR may read the V as W, the M as N
ocr_strip_has "$work/finder-strips.png" 0 "$mark_re" || fail "OCR does not read the typed line on session 1's card ($work/ocr-strip-0.txt)"
# Session 1's first tab is the left one of its two cards; drop it right of session 2's card.
mouse_drag 600 210 1000 448
until_ok 10 log_has "$run_log" "[finder] moved pane 1 of session 1 to session 2 as pane 2" ||
  fail "the drag moved no terminal (run log $run_log)"
# The card went with the terminal: session 2's strip shows its screen, session 1's only the other tab.
shot_reads finder-moved ocr_strip_has 1 "$mark_re" || fail "session 2's strip does not show the moved terminal ($work/ocr-strip-1.txt)"
! ocr_strip_has "$work/finder-moved.png" 0 "$mark_re" || [ "$ocr" = 0 ] ||
  fail "session 1's strip still shows the moved terminal ($work/ocr-strip-0.txt)"
xdotool key Return
jumped_to 1 || fail "Enter in the finder jumped to no terminal (run log $run_log)"
log_shows "$run_log" "[finder] jumped to pane 2 of session 2 " || fail "Enter jumped elsewhere than the moved terminal: $(last_jump)"
type_line "echo %VELTO_MARK%> $(winpath "$work/mark.txt")"
until_ok 20 file_has "$work/mark.txt" "moved-42" || fail "Enter did not reach the moved terminal, or it lost its process ($work/mark.txt)"
log "a terminal moved to another session keeps its process; Enter jumps to it"

# Session 1's only terminal: a fresh one takes its place.
open_finder
mouse_drag 690 210 1200 448
until_ok 10 log_has "$run_log" "[finder] moved pane 2 of session 1 to session 2 as pane 3" || fail "the only terminal of session 1 was not moved"
shells 4 "session 1 got no fresh terminal"
xdotool key Escape
until_ok 20 finder_closed || fail "Esc did not close the finder"
log "moving a session's only terminal leaves it a fresh one"

# A third session with two columns: the second card dropped before the first moves its column left.
xdotool key ctrl+alt+n
shells 5 "Ctrl+Alt+N made no third session"
xdotool key ctrl+shift+d
shells 6 "Ctrl+Shift+D opened no second column"
open_finder
mouse_drag 780 686 450 686
until_ok 10 log_has "$run_log" "[finder] moved the column of pane 2 in session 3 to column 0" ||
  fail "dragging the second card before the first did not move its column"
xdotool key Escape
until_ok 20 finder_closed || fail "Esc did not close the finder"
log "a column dragged before the first moves left"

# F2 renames the focused terminal (session 3's pane 2, dragged last) through the finder; its new
# title finds it from another session. Keys go at once: the finder takes those typed before it draws.
# The title holds a character that no folder, session name or command here holds: "build" alone can
# match every terminal through the work folder's random name (a b and a u in it, then the words
# "idle ready"), and the finder keeps the selection on a terminal that still matches.
who=build#7
type_line "set VELTO_WHO=builder"
renames=$(overlay_count finder settled)
xdotool key F2
xdotool type --delay 30 "$who"
overlay_next finder settled "$renames" || fail "F2 did not open the finder (run log $run_log)"
shot finder-rename
xdotool key Return
until_ok 20 log_shows "$run_log" "[finder] renamed pane 2 of session 3 to \"$who\"" ||
  fail "F2, '$who' and Enter did not rename session 3's focused terminal (run log $run_log)"
# Enter and the line after it go in one burst: the keys that share the jump's frame go to its terminal.
xdotool key ctrl+alt+Left
xdotool key ctrl+alt+t
xdotool type --delay 30 "$who"
xdotool key --delay 0 Return type --delay 0 "echo %VELTO_WHO%> $(winpath "$work/who.txt")"
xdotool key Return
jumped_to 2 || fail "typing '$who' and Enter in the finder jumped to no terminal (run log $run_log)"
log_shows "$run_log" "[finder] jumped to pane 2 of session 3 \"$who\"" || fail "typing '$who' and Enter jumped elsewhere: $(last_jump)"
until_ok 20 file_has "$work/who.txt" "builder" || fail "the keys typed after the jump did not reach the renamed terminal ($work/who.txt)"
log "F2 renames; the new title finds the terminal in its session"

# Ctrl+Enter opens a terminal; Ctrl+W closes the selected one, but not a session's last; Esc closes.
started=$(log_count "$run_log" "shell started")
open_finder
xdotool key ctrl+Return
shells $((started + 1)) "Ctrl+Enter opened no terminal"
closed=$(log_count "$run_log" "[split.close] pane=")
open_finder
xdotool key ctrl+w
until_ok 10 count_at_least "$run_log" "[split.close] pane=" $((closed + 1)) || fail "Ctrl+W closed no terminal"
xdotool key Up
xdotool key Up
xdotool key ctrl+w
# Enter after it: once its jump is logged, the Ctrl+W before it has been handled.
xdotool key Return
jumped_to 3 || fail "Enter after Ctrl+W jumped to no terminal (run log $run_log)"
[ "$(log_count "$run_log" "[split.close] pane=")" = $((closed + 1)) ] || fail "Ctrl+W closed the only terminal of session 1"
open_finder
xdotool key F3
shot_still finder-grid "$win_w" "$win_h" 0 0 || log "note: the grid never held still for its screenshot"
xdotool key F3
xdotool type --delay 30 "@"
shot_reads finder-suggestions ocr_window_has "@blocked" || fail "typing @ lists no tags ($work/ocr-window.txt)"
xdotool key Escape
xdotool key Escape
until_ok 20 finder_closed || fail "two Esc did not close the finder"
type_line "echo after> $(winpath "$work/after.txt")"
until_ok 10 file_has "$work/after.txt" "after" || fail "after Esc the keys do not reach a terminal (the finder stayed open?)"
log "Ctrl+Enter opens, Ctrl+W closes but not a session's last, Esc closes"
stop_velto finder
status=0
log "passed; screenshots: finder-strips, finder-moved, finder-grid, finder-rename, finder-suggestions, hud-on, about-main, about-licences"
