#!/usr/bin/env bash
# End-to-end check of the window chrome under Wine and Xvfb (window 1380 x 850,
# scale 1, Gruvbox Dark, cmd.exe):
#   tests/e2e/chrome_e2e.sh VELTO_EXE TOOL_EXE
# The title band with its four buttons and the tab strips: hit tests (tabs, "+",
# scroll arrows client area; the empty band caption; everything client area
# while a tab is dragged), clicks on tabs (the window does not move), "+", a
# tab's close button, the launcher button, the window buttons (minimise,
# maximise and restore, close), Ctrl+click on "+", the wheel over an
# overflowing strip, a tab dragged onto the other panel, the find bar (counter,
# Enter, the previous button, no matches, Escape and the kept query, its close
# button, a click on another pane), the session slide and its label. Which pane
# has the focus is read from the folder its shell writes into; what the window
# shows from screenshots (pixels and OCR). Screenshots of every state are kept
# in the work folder with VELTO_E2E_KEEP=1.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing; without
# tesseract the OCR checks are skipped and the rest must pass).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: chrome_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin chrome_e2e test wine xdotool Xvfb xdpyinfo import convert compare
[ "$ocr" = 1 ] || log "note: tesseract is not installed (Debian tesseract-ocr): the OCR checks are skipped"
appdata=$work/appdata
# Shells start in w0; short folder names keep every tab at its least width.
mkdir -p "$appdata/Velto" "$work/w0" "$work/t1" "$work/t2" "$work/DUNE"
tool_w=$(winpath "$tool_exe")
second_window=0
e2e_cleanup_extra() {
  # A window opened by the elevated relaunch is this run's too.
  [ "$second_window" = 1 ] && timeout 10 wine taskkill /F /IM velto.exe >/dev/null 2>&1
}
# Closing the window ends the program (the last check closes it by its button).
printf '{ "background_on_close": 0 }\n' >"$appdata/Velto/config.json"

run_log=$work/run.log
wine cmd /c "set APPDATA=$(winpath "$appdata")&& cd /d $(winpath "$work/w0")&& $velto_w --log_file=$(winpath "$run_log")" \
  >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 20 window_shown || fail "the Velto window did not appear within 20 s"
until_ok 10 log_shows "$run_log" "first restored frame presented" || fail "no first frame in $run_log"
win_pid=$(windows_pid_of "$run_log")
wid=$(window_id)
tool resize Velto 1380 850 || fail "could not resize the window"
size_ok() { [ "$(tool rect Velto)" = "1380 850" ]; }
until_ok 10 size_ok || fail "the window is $(tool rect Velto), not 1380 850"
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
until_ok 10 count_at_least "$run_log" "shell started" 1 || fail "no shell started"
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_x=$X win_y=$Y
log "window up at $win_x,$win_y; run log $run_log"

#- Helpers

# click X Y [BUTTON]: a click at a client point.
click() { xdotool mousemove $((win_x + $1)) $((win_y + $2)) click "${3:-1}"; }
move_to() { xdotool mousemove $((win_x + $1)) $((win_y + $2)); }
shot() { import -window root "$work/$1.png"; }
# crop SHOT W H X Y OUT: a client-area crop of a screenshot.
crop() { convert "$work/$1.png" -crop "$2x$3+$((win_x + $4))+$((win_y + $5))" +repage "$work/$6.png"; }
# pixels SHOT W H X Y COLOUR FUZZ: how many pixels of the client rectangle are near COLOUR.
pixels() {
  convert "$work/$1.png" -crop "$2x$3+$((win_x + $4))+$((win_y + $5))" +repage -fuzz "$7" -fill white -opaque "$6" \
    -fill black +opaque white -format '%[fx:int(mean*w*h)]' info:
}
hit() { tool hittest Velto "$1" "$2" | cut -d' ' -f1; }
expect_hit() {
  local got
  got=$(hit "$1" "$2")
  [ "$got" = "$3" ] || fail "hit test at $1,$2 gives '$got', expected $3 ($4)"
}
hit_is() { [ "$(hit "$1" "$2")" = "$3" ]; }
# The window logs "[overlay] NAME opened|settled|closed"; overlay_next waits for the one after BEFORE of them.
overlay_count() { log_count "$run_log" "[overlay] $1 $2"; }
overlay_next() { until_log 10 "$run_log" "[overlay] $1 $2" $(($3 + 1)); }
# Shells started (one per pane), from the run log (a dropped record counts as a possible one).
opened() { log_count "$run_log" "shell started"; }
opened_is() { count_at_least "$run_log" "shell started" "$1"; }
# which_folder TAG: the folder of the focused pane's shell (it writes its cd there).
which_folder() {
  local out=$work/where-$1.txt
  rm -f "$out"
  type_line "cd > $(winpath "$out")"
  until_ok 10 file_has "$out" ":" || fail "[$1] the focused shell did not write $out"
  tr -d '\r' <"$out" | sed 's/.*\\//'
}
expect_folder() {
  local got
  got=$(which_folder "$1")
  [ "$got" = "$2" ] || fail "[$1] the keys went to the pane in '$got', expected the one in '$2'"
}
# ocr_text SHOT W H X Y: what OCR reads in a client rectangle, spaces dropped, upper case.
ocr_text() {
  convert "$work/$1.png" -crop "$2x$3+$((win_x + $4))+$((win_y + $5))" +repage -colorspace Gray -negate -scale 300% \
    "$work/ocr-in.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-out.txt" | tr '[:lower:]' '[:upper:]'
}
# shows TEXT SHOT W H X Y: OCR finds TEXT (spaces dropped) in the rectangle (always true without OCR).
shows() {
  [ "$ocr" = 1 ] || return 0
  local want=${1// /}
  shift
  ocr_text "$@" | grep -qF -- "${want^^}"
}
geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p'; }

# Tabs with short titles are 112 px wide, 3 px apart, from 6 px into the strip.
tab_x() { echo $(($1 + 6 + $2 * 115 + 56)); }        # PANEL_X0 INDEX: the middle of a tab
plus_x() { echo $(($1 + 6 + $2 * 115 + 2 + 10)); }   # PANEL_X0 TABS: the middle of "+"
launcher_x() { echo $(($1 + 6 + $2 * 115 + 2 + 29)); }
close_x() { echo $(($1 + 6 + $2 * 115 + 112 - 16)); } # PANEL_X0 INDEX: a tab's close button
# tabs_are PANEL_X0 N: the strip holds N tabs: the middle of tab N is client area and the band
# right of the launcher button of N tabs is caption (x0 + 80 .. x0 + 260 is client area always).
tabs_are() {
  local after=$(($(launcher_x "$1" "$2") + 20))
  [ "$1" = 0 ] && [ $after -lt 270 ] && after=270
  [ "$(hit "$(tab_x "$1" $(($2 - 1)))" 15)" = HTCLIENT ] && [ "$(hit $after 15)" = HTCAPTION ]
}
#- One pane: the title band, the window buttons, one tab with its picture, "+" and the launcher caret.

# The Command Prompt picture: its light title band lies inside the tab's 16 px icon square.
icon_drawn() {
  shot one-pane
  icon=$(pixels one-pane 16 16 14 8 '#B8B8B8' 12%)
  [ "${icon:-0}" -ge 10 ]
}
until_ok 10 icon_drawn || fail "no Command Prompt picture in the tab (only $icon light pixels in $work/one-pane.png)"
expect_hit "$(tab_x 0 0)" 15 HTCLIENT "the tab"
expect_hit "$(plus_x 0 1)" 15 HTCLIENT "the new-tab button"
expect_hit "$(launcher_x 0 1)" 15 HTCLIENT "the launcher button"
expect_hit 600 15 HTCAPTION "the empty band"
expect_hit 1200 15 HTCAPTION "the band left of the buttons"
for x in 1230 1270 1310 1350; do expect_hit "$x" 15 HTCLIENT "a window button"; done
log "one pane: picture in the tab; tab, \"+\", launcher and buttons are client area, the band is caption"

#- Two tabs, each in a folder of its own and with its own marker.

type_line "cd /d $(winpath "$work/t1")"
type_line "echo KEY PATH MARKER"
xdotool key ctrl+t
until_ok 10 opened_is 2 || fail "Ctrl+T started no shell ($(opened) started)"
until_ok 5 tabs_are 0 2 || fail "Ctrl+T: the strip does not hold two tabs"
type_line "cd /d $(winpath "$work/t2")"
type_line "echo DUNE WHARF CAMEL"
expect_folder t2 t2
before=$(geometry)
click "$(tab_x 0 0)" 15
expect_folder tab1 t1
# tab_shows TAG TEXT: the screenshot TAG, taken again until OCR reads TEXT in the left panel.
tab_shows() { shot "$1"; shows "$2" "$1" 680 400 0 32; }
until_ok 10 tab_shows tab1 KEYPATHMARKER || fail "tab 1 does not show its marker ($work/tab1.png)"
click "$(tab_x 0 1)" 15
expect_folder tab2 t2
until_ok 10 tab_shows tab2 DUNEWHARFCAMEL || fail "tab 2 does not show its marker ($work/tab2.png)"
[ "$(geometry)" = "$before" ] || fail "clicking tabs moved the window from $before to $(geometry)"
log "clicks on tab 1 and tab 2 focus and show each one, the window stays at $before"

#- A second panel (Ctrl+Shift+D): tabs right of x 260 are client area.

xdotool key ctrl+shift+d
until_ok 10 opened_is 3 || fail "Ctrl+Shift+D opened no pane"
right_x0=$(( 1380 / 2 ))
until_ok 10 hit_is "$(tab_x $right_x0 0)" 15 HTCLIENT || true
shot two-panels
expect_hit "$(tab_x $right_x0 0)" 15 HTCLIENT "the right panel's tab"
expect_hit "$(plus_x $right_x0 1)" 15 HTCLIENT "the right panel's \"+\""
expect_hit "$(plus_x 0 2)" 15 HTCLIENT "the left panel's \"+\""
expect_hit "$(( $(launcher_x 0 2) + 60 ))" 15 HTCAPTION "the band between the panels' strips"
log "two panels: their tabs and buttons are client area"

#- The close button hovered is red.

# Not red while the pointer rests on a tab; red after one move onto it. The
# repaint comes late on a loaded machine (a new shell is still starting), so
# the screenshot is taken again until it shows the red or the limit passes.
red=$(pixels two-panels 40 32 1340 0 '#E8263A' 15%)
[ "${red:-0}" -lt 300 ] || fail "the close button is red with the pointer away from it ($red red pixels, $work/two-panels.png)"
move_to 1360 15
close_red() {
  shot close-hover
  red=$(pixels close-hover 40 32 1340 0 '#E8263A' 15%)
  [ "${red:-0}" -ge 300 ]
}
until_ok 15 close_red || fail "the hovered close button is not red ($red red pixels, $work/close-hover.png)"
log "the hovered close button is red ($red pixels)"

#- "+" adds a focused tab; its close button closes it; the launcher button toggles its menu.

click "$(plus_x 0 2)" 15
until_ok 10 opened_is 4 || fail "\"+\" started no shell"
until_ok 5 tabs_are 0 3 || fail "\"+\": the strip does not hold three tabs"
# The new tab starts in the focused pane's folder: the keys typed now move it to
# w0, and only the third tab is found there.
type_line "cd /d $(winpath "$work/w0")"
shot plus
click "$(tab_x 0 1)" 15
expect_folder plus-tab2 t2
click "$(tab_x 0 2)" 15
expect_folder plus-tab3 w0
click "$(close_x 0 2)" 15
until_ok 10 tabs_are 0 2 || fail "the third tab's close button closed nothing"
got=$(which_folder after-close)
[ "$got" != w0 ] || fail "the closed tab's shell still takes the keys"
# The launcher button opens the launcher menu below it and a second click closes it.
lx=$(launcher_x 0 2)
shot_still launcher-before 300 160 "$lx" 40 || fail "the window below the launcher button never held still"
menus=$(overlay_count launcher settled)
click "$lx" 15
crop launcher-before 300 160 "$lx" 40 below-before
overlay_next launcher settled "$menus" || fail "the launcher button opened no menu (run log $run_log)"
menu_shown() {
  shot launcher-open
  crop launcher-open 300 160 "$lx" 40 below-now
  local d
  d=$(compare -metric AE -fuzz 5% "$work/below-before.png" "$work/below-now.png" null: 2>&1 | cut -d' ' -f1)
  [ "${d%.*}" -ge 5000 ]
}
until_ok 10 menu_shown || fail "the launcher button opened no menu below it ($work/launcher-open.png)"
tabs_are 0 2 || fail "the launcher button opened a tab"
click "$lx" 15
overlay_next launcher closed "$menus" || fail "a second click on the launcher button left its menu open (run log $run_log)"
menu_gone() { ! menu_shown; }
menu_gone || fail "a second click on the launcher button left its menu open ($work/launcher-open.png)"
rm -f "$work/probe.txt"
type_line "echo probe> $(winpath "$work/probe.txt")"
until_ok 10 file_has "$work/probe.txt" probe || fail "no probe file after the launcher click"
[ "$(tr -d '\r\n ' <"$work/probe.txt")" = probe ] || fail "the shell got stray input: $(cat "$work/probe.txt")"
log "\"+\" adds a focused tab, its close button closes it, the launcher button opens and closes its menu, adds no tab and sends no byte"

#- The find bar on the right pane: a word printed three times.

click "$(tab_x 0 0)" 15
expect_folder left-t1 t1
click 1000 400
expect_folder right t2
# The command line shows %A%RA, so only the output holds the word.
type_line "set A=ZEB"
type_line "echo %A%RA and %A%RA and %A%RA"
bar_x1=$((1380 - 1 - 8)) bar_y=40
# bar_text TAG: the query (or placeholder) and the counter, read as one line of the bar.
bar_text() {
  shot "$1"
  convert "$work/$1.png" -crop "220x16+$((win_x + bar_x1 - 296))+$((win_y + bar_y + 6))" +repage -colorspace Gray -negate \
    -scale 400% -bordercolor white -border 20 "$work/ocr-in.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 7 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-out.txt" | tr '[:lower:]' '[:upper:]'
}
bars=$(overlay_count findbar settled)
xdotool key ctrl+shift+f
overlay_next findbar settled "$bars" || fail "Ctrl+Shift+F opened no find bar (run log $run_log)"
placeholder() { bar_text find-open | grep -q "FINDINBUFFER"; }
[ "$ocr" = 0 ] || until_ok 10 placeholder || fail "Ctrl+Shift+F shows no \"Find in buffer...\" ($work/find-open.png)"
xdotool type --delay 40 zebra
# counter TAG: k of "k of 3", read off the counter's pill (0 without OCR).
counter() {
  [ "$ocr" = 1 ] || { echo 0; return; }
  shot "$1"
  convert "$work/$1.png" -crop "62x16+$((win_x + bar_x1 - 146))+$((win_y + bar_y + 6))" +repage -colorspace Gray -negate \
    -scale 400% -bordercolor white -border 20 "$work/ocr-in.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 7 \
    -c tessedit_char_whitelist="0123456789of " >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-out.txt" | sed -n 's/^\([1-3]\)of3$/\1/p' | head -n 1
}
k_typed=""
read_typed() { k_typed=$(counter find-typed); [ -n "$k_typed" ]; }
until_ok 10 read_typed || fail "typing a word printed three times shows no \"k of 3\" ($work/find-typed.png)"
# No match is selected until the first step, which selects the first one.
xdotool key Return
k_first=""
read_first() { k_first=$(counter find-first); [ -n "$k_first" ]; }
[ "$ocr" = 0 ] || until_ok 10 read_first || true
# enter_to K TAG: Enter moves the counter to K of 3 (wrapping after 3).
counter_is() { [ "$(counter "$2")" = "$1" ]; }
enter_to() {
  xdotool key Return
  [ "$ocr" = 0 ] || until_ok 8 counter_is "$1" "$2" || fail "Enter took the counter to '$(counter "$2")' of 3, expected $1 of 3 ($work/$2.png)"
}
if [ "$ocr" = 1 ]; then
  [ -n "$k_first" ] || fail "no counter after the first Enter ($work/find-first.png)"
  enter_to $((k_first % 3 + 1)) find-enter
  cp "$work/find-enter.png" "$work/find-k-of-3.png"
fi
click $((bar_x1 - 65)) $((bar_y + 16))
[ "$ocr" = 0 ] || until_ok 8 counter_is "$k_first" find-prev ||
  fail "the previous button took the counter to '$(counter find-prev)', not $k_first ($work/find-prev.png)"
k_back=$k_first
if [ "$ocr" = 1 ]; then
  enter_to $((k_first % 3 + 1)) find-wrap1
  enter_to $(((k_first + 1) % 3 + 1)) find-wrap2
  enter_to "$k_first" find-wrap3
fi
xdotool type q
no_match() { bar_text find-none | grep -q "NOMATCHES"; }
[ "$ocr" = 0 ] || until_ok 5 no_match || fail "a missing word shows no \"No matches\" ($work/find-none.png)"
closes=$(overlay_count findbar closed)
xdotool key BackSpace Escape
overlay_next findbar closed "$closes" || fail "Escape did not close the find bar (run log $run_log)"
closed_bar() { ! bar_text find-closed | grep -q "OF3\|FINDIN\|ZEBRA"; }
[ "$ocr" = 0 ] || until_ok 5 closed_bar || fail "Escape did not close the find bar ($work/find-closed.png)"
bars=$(overlay_count findbar settled)
xdotool key ctrl+shift+f
overlay_next findbar settled "$bars" || fail "Ctrl+Shift+F did not open the find bar again (run log $run_log)"
kept() { bar_text find-reopen | grep -q "ZEBRA"; }
[ "$ocr" = 0 ] || until_ok 5 kept || fail "the query is not back on reopening ($work/find-reopen.png)"
closes=$(overlay_count findbar closed)
click $((bar_x1 - 17)) $((bar_y + 16))
overlay_next findbar closed "$closes" || fail "the close button did not close the find bar (run log $run_log)"
[ "$ocr" = 0 ] || until_ok 5 closed_bar || fail "the close button did not close the find bar ($work/find-closed.png)"
# Open on the right pane, click the left one: the keys go to the left one.
bars=$(overlay_count findbar settled)
xdotool key ctrl+shift+f
overlay_next findbar settled "$bars" || fail "Ctrl+Shift+F did not open the find bar a third time (run log $run_log)"
click 300 400
expect_folder bar-other t1
click 1000 400
xdotool key Escape
log "find bar: placeholder, k of 3 (typed $k_typed, first $k_first, Enter steps and wraps, back $k_back), no matches, Escape keeps the query, close button, a click on another pane takes the keys$([ "$ocr" = 1 ] || echo " (OCR skipped)")"

#- Twelve tabs in the right panel: scroll arrows, the wheel over the strip.

for i in $(seq 2 12); do
  xdotool key ctrl+t
  until_ok 15 opened_is $((4 + i - 1)) || fail "tab $i of the right panel did not start ($(opened) shells)"
done
# Only the first tab goes to DUNE, after the others have started: a new tab starts
# in the focused pane's folder once that is known, so a cd before Ctrl+T named them
# all DUNE whenever the shell had reported it in time.
xdotool key ctrl+Tab
type_line "cd /d $(winpath "$work/DUNE")"
# The lines are all printed (the file follows them) and drawn (the terminal holds still) before the wheel.
type_line "(for /l %i in (1,1,60) do @echo line %i)& echo printed> $(winpath "$work/printed.txt")"
until_ok 20 file_has "$work/printed.txt" printed || fail "the first tab's shell did not run the loop"
shot_still body-still 600 300 700 400 || fail "the terminal never held still after printing ($work/body-still.png)"
until_ok 10 hit_is 1170 15 HTCLIENT || true
expect_hit 1170 15 HTCLIENT "the left scroll arrow"
expect_hit 1190 15 HTCLIENT "the right scroll arrow"
# A notch towards the user scrolls the tabs back, one away from the user on.
for i in $(seq 1 16); do click 900 15 5; done
# The first tab takes its folder's name once its shell has run the cd, late on a loaded machine.
first_tab_shown() { shot twelve-tabs; shows DUNE twelve-tabs 500 32 690 0; }
until_ok 15 first_tab_shown || fail "the first tab's title is not in the strip scrolled to its start ($work/twelve-tabs.png)"
crop twelve-tabs 600 300 700 400 body-before
for i in 1 2 3 4 5; do click 900 15 4; done
# Without OCR the screenshot is still taken for the pixel checks below.
first_tab_gone() { shot wheel; [ "$ocr" = 0 ] || ! shows DUNE wheel 500 32 690 0; }
until_ok 15 first_tab_gone || fail "the wheel over the strip did not scroll the first tab away ($work/wheel.png)"
crop wheel 600 300 700 400 body-after
strip_changed=$(compare -metric AE -fuzz 5% "$work/twelve-tabs.png" "$work/wheel.png" null: 2>&1 | cut -d' ' -f1)
[ "${strip_changed%.*}" -ge 500 ] || fail "the wheel over the strip changed only $strip_changed pixels"
body_changed=$(compare -metric AE -fuzz 5% "$work/body-before.png" "$work/body-after.png" null: 2>&1 | cut -d' ' -f1)
[ "${body_changed%.*}" -le 50 ] || fail "the wheel over the strip scrolled the terminal ($body_changed pixels changed)"
log "twelve tabs: scroll arrows are client area, the wheel over the strip scrolls the tabs and not the terminal"

#- A tab held in a drag, then dropped on the right panel's body.

move_to "$(tab_x 0 0)" 15
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  move_to $(($(tab_x 0 0) + step * 110)) $((15 + step * 50))
  sleep 0.1
done
move_to 1035 440
until_ok 10 hit_is 600 15 HTCLIENT || true
expect_hit 600 15 HTCLIENT "the band while a tab is dragged"
expect_hit 1200 15 HTCLIENT "the band left of the buttons while a tab is dragged"
# drag_drawn: the screenshot shows the compass plate over the right panel and the ghost under the pointer.
drag_drawn() {
  shot drag
  plate=$(pixels drag 60 20 1005 400 '#1D2021' 4%)
  ghost=$(pixels drag 260 80 900 380 '#FE8019' 12%)
  [ "${plate:-0}" -ge 600 ] && [ "${ghost:-0}" -ge 80 ]
}
until_ok 10 drag_drawn || true
[ "${plate:-0}" -ge 600 ] || fail "no compass plate over the right panel ($plate pixels, $work/drag.png)"
[ "${ghost:-0}" -ge 80 ] || fail "no ghost outline under the pointer ($ghost pixels, $work/drag.png)"
xdotool mouseup 1
until_ok 10 tabs_are 0 1 || fail "the dragged tab is still in the left panel (hits: $(hit 62 15) at 62, $(hit 270 15) at 270)"
expect_folder dropped t1
log "a tab held in a drag shows the compass and its ghost, the whole band is client area; dropped, it moves to the other panel"

#- Window buttons: minimise, maximise and restore.

click 1280 15
iconic() { [ "$(tool iconic Velto)" = 1 ]; }
until_ok 10 iconic || fail "the minimise button did not minimise the window"
tool restore Velto
until_ok 10 bash -c "[ \"\$(wine '$tool_exe' iconic Velto 2>/dev/null | tr -d '\r')\" = 0 ]" || fail "the window did not come back"
until_ok 10 focus_window "$wid" || true
until_ok 10 size_ok || fail "the restored window is $(tool rect Velto)"
shot_still restored 40 32 1300 0 || fail "the maximise button never held still after the restore ($work/restored.png)"
crop restored 40 32 1300 0 max-glyph-normal
click 1320 15
zoomed() { [ "$(tool zoomed Velto)" = "$1" ]; }
until_ok 10 zoomed 1 || fail "the maximise button did not maximise the window"
set -- $(tool rect Velto)
max_w=$1
# glyph_changed: the maximised window's button (40 from its right edge) differs from the restored one's.
glyph_changed() {
  shot maximised
  crop maximised 40 32 $((max_w - 80)) 0 max-glyph-zoomed
  glyph_diff=$(compare -metric AE -fuzz 10% "$work/max-glyph-normal.png" "$work/max-glyph-zoomed.png" null: 2>&1 | cut -d' ' -f1)
  [ "${glyph_diff%.*}" -ge 8 ]
}
until_ok 10 glyph_changed || fail "the maximise button shows the same glyph when maximised ($work/maximised.png)"
click $((max_w - 60)) 15
until_ok 10 zoomed 0 || fail "a second click on the button did not restore the window"
until_ok 10 size_ok || fail "the restored window is $(tool rect Velto)"
log "minimise (IsIconic), maximise (IsZoomed, the two-square glyph) and restore by the buttons"

#- The session slide and its label.

until_ok 10 focus_window "$wid" || true
click 300 400
labels=$(overlay_count session-label settled)
xdotool key ctrl+alt+n
for i in $(seq 1 6); do import -window root "$work/slide-$i.png"; done
# The label shows for about a second after the slide, faint while it fades in and
# out: the rest of the burst is taken once the log says it is drawn in full.
overlay_next session-label settled "$labels" || fail "the session label never settled after the switch (run log $run_log)"
for i in $(seq 7 12); do import -window root "$work/slide-$i.png"; done
labelled=0
if [ "$ocr" = 1 ]; then
  for i in $(seq 1 12); do
    shows "WORKSPACE2/2" "slide-$i" 400 40 490 790 && { labelled=$i; break; }
  done
  [ "$labelled" != 0 ] || fail "no \"Workspace 2 / 2\" label in the screenshots after the switch ($work/slide-*.png)"
fi
# Some screenshot of the burst shows both workspaces: the new one's tab strip
# has left the top band and lies in the middle of the window.
# One ImageMagick run per screenshot: the share of strip-coloured pixels in each row of the
# column x 300..600, y 100..763; a band of four rows from y = 100 + 40 k needs 1100 of its 1200.
strip_mid() {
  convert "$work/$1.png" -crop "300x664+$((win_x + 300))+$((win_y + 100))" +repage -fuzz 2% -fill white -opaque '#1C2222' \
    -fill black +opaque white -colorspace Gray -scale '1x664!' -depth 16 txt:- 2>/dev/null |
    awk -F'[,:]' 'NR > 1 { row = $2 + 0; match($0, /\(([0-9.]+)/); v[row] = substr($0, RSTART + 1, RLENGTH - 1) / 65535 }
      END { for (y = 0; y <= 660; y += 40) { s = v[y] + v[y + 1] + v[y + 2] + v[y + 3]; if (s * 300 >= 1100) exit 0 } exit 1 }'
}
between=0
for i in $(seq 1 12); do strip_mid "slide-$i" && { between=$i; break; }; done
[ "$between" != 0 ] || log "note: no screenshot of the burst caught the slide half way (the machine may be slow to paint)"
log "a new session slides in (both workspaces in slide-$between.png) and is labelled \"Workspace 2 / 2\" (slide-$labelled.png)$([ "$ocr" = 1 ] || echo ", OCR skipped")"

#- Ctrl+click on "+": a process that is not elevated relaunches elevated and adds no tab.

xdotool keydown ctrl
click "$(plus_x 0 1)" 15
xdotool keyup ctrl
if [ "$(tool elevated)" = "elevated 1" ]; then
  # Wine runs every program elevated: the click is a plain "+".
  until_ok 10 tabs_are 0 2 || fail "Ctrl+click on \"+\" of an elevated window added no tab"
  log "Ctrl+click on \"+\": Wine runs elevated, so it adds a tab as a plain click does"
else
  second_window=1
  two_windows() { [ "$(xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | wc -l)" -ge 2 ]; }
  # The click was handled before the relaunch: once the second window shows, the strip is final.
  until_ok 20 two_windows || fail "Ctrl+click on \"+\" opened no elevated window"
  tabs_are 0 1 || fail "Ctrl+click on \"+\" also added a tab here"
  log "Ctrl+click on \"+\": an elevated window, no tab here"
fi

#- The close button closes the window (background_on_close 0: the program ends).

click 1360 15
velto_ended close 15
[ "$velto_rc" -eq 0 ] || fail "velto.exe ended with exit code $velto_rc after the close button"
log "the close button closes the window"
status=0
