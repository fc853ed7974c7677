#!/usr/bin/env bash
# End-to-end check of what a user meets in the first hour, under Wine and Xvfb.
#   tests/e2e/daily_e2e.sh VELTO_EXE WINDOW_TOOL_EXE
# Ctrl+C: at an idle cmd prompt with a line typed, the line is dropped and the
# shell lives on (a later "echo alive" runs, the typed line never does); during
# a ping that runs on ("ping -n 100000 127.0.0.1": Wine's ping has no -t) it
# stops the ping and the prompt comes back; sent in one write right after the
# command line ("ping -n 8 127.0.0.1\r" then Ctrl+C) it ends the ping that line starts.
# Copy: a drag from line 10 to line 70 of 80 printed lines, made while the wheel
# scrolls the view, copies exactly those lines with Ctrl+C (the clipboard read
# back); once output has pushed them out of the history the selection is gone
# and Ctrl+C stops a ping again.
# Ended panes: a tab whose command is "cmd /c exit 3" stays with
# "[process exited with code 3]" (OCR) and its Enter/Esc keys; "exit" in a shell
# that ran longer than the quick-exit limit (VELTO_QUICK_EXIT_SECONDS=3 here)
# closes its tab.
# Paste: "echo a\r\necho b\r\n" on the clipboard asks first ("[paste] asking"),
# Enter pastes it and both lines run once; one line pastes without a question.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: daily_e2e.sh VELTO_EXE WINDOW_TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin daily_e2e test wine xdotool Xvfb import convert python3
mkdir -p "$work/appdata" "$work/out"
out_w=$(winpath "$work/out")

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
pane_count() { ctl pane list | grep -c ' panel='; }
panes_are() { [ "$(pane_count)" = "$1" ]; }
has_file() { [ -s "$work/out/$1" ]; }

run_log=$work/run.log
wine cmd /c "set APPDATA=$(winpath "$work/appdata")&& set VELTO_QUICK_EXIT_SECONDS=3&& $velto_w --log_file=$(winpath "$run_log")" \
  >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 60 window_shown || fail "no window within 60 s"
until_ok 20 log_shows "$run_log" "gui ipc server ready" || fail "no 'gui ipc server ready' in the run log"
win_pid=$(windows_pid_of "$run_log")
until_ok 20 count_at_least "$run_log" "shell started" 1 || fail "the first shell did not start"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the window does not take the focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
# The prompt is there once a command typed into it has run.
type_line "echo ready> $out_w\\ready.txt"
until_ok 20 has_file ready.txt || fail "the first shell does not run commands"

#- Ctrl+C at the prompt with a typed line: the line goes, the shell stays.
# The typed keys must reach the console before the Ctrl+C: the shell has them once it
# has echoed them, seen as the window's picture changing in more than 800 pixels. The
# line is longer than the pane is wide (the console wraps it onto a second row), and the
# next line is typed at once after Ctrl+C: none of its keys may be lost.
win_x=$X win_y=$Y
shot_still before-typed "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[ctrl+c prompt] the window never held still"
xdotool type --delay 12 -- "echo typed> $out_w\\typed.txt & rem$(printf ' a line that crosses the end of the row%.0s' 1 2 3 4 5)"
typed_drawn() {
  import -window root "$work/typed.png"
  local d
  d=$(compare -metric AE -fuzz 10% "$work/before-typed.png" "$work/typed.png" null: 2>&1 | cut -d' ' -f1)
  [ "${d%.*}" -ge 800 ]
}
until_ok 20 typed_drawn || fail "[ctrl+c prompt] the typed line was not echoed ($work/typed.png)"
xdotool key ctrl+c type --delay 0 -- "echo alive> $out_w\\alive.txt"
xdotool key Return
until_ok 15 log_shows "$run_log" "Ctrl+C at the shell's prompt" || fail "[ctrl+c prompt] Ctrl+C at the prompt was not handled as such ($run_log)"
until_ok 20 has_file alive.txt || fail "[ctrl+c prompt] the shell did not run 'echo alive', typed at once after Ctrl+C at its prompt, whole"
! has_file typed.txt || fail "[ctrl+c prompt] the line typed before Ctrl+C ran"
velto_alive || fail "[ctrl+c prompt] velto.exe ended"
log "Ctrl+C at an idle prompt dropped the typed line; the shell lives on"

#- Ctrl+C during a ping that runs on: the ping stops and the prompt comes back.
# (Its output is not redirected: Wine's ping writes a file only when it ends.)
# Wine's ping has no -t: a long count stands in for it.
type_line "ping -n 100000 127.0.0.1"
ping_in_front() { ctl pane list | grep -q "title='ping'"; }
until_ok 30 ping_in_front || fail "[ctrl+c ping] ping is not the pane's program ($(ctl pane list))"
xdotool key ctrl+c
# The next command runs only once ping has ended and cmd's prompt is back.
type_line "echo after> $out_w\\after.txt"
until_ok 30 has_file after.txt || fail "[ctrl+c ping] no prompt came back after Ctrl+C stopped the ping"
! log_has "$run_log" "[pane.exit]" || fail "[ctrl+c ping] the shell ended ($run_log)"
import -window root "$work/shot-ping.png"
log "Ctrl+C stopped the ping and the prompt came back"

#- Ctrl+C in the same write as the command line it follows (a fast typist, or
# send-keys): the shell has not read the line yet when the Ctrl+C comes. It must
# end the ping that line starts, not drop a line already sent (which would let all
# 8 replies run and leave blank prompts).
ended=$(log_mark "$run_log" "Ctrl+C ends program")
ctl send-keys 'ping -n 8 127.0.0.1\r\x03' >/dev/null || fail "[ctrl+c with its line] send-keys failed: $(cat "$work/ctl.err")"
until_log 30 "$run_log" "Ctrl+C ends program" $((ended + 1)) ||
  fail "[ctrl+c with its line] the ping was not ended ($(grep -F 'Ctrl+C' "$run_log" | tail -n 2 | tr '\n' ' '))"
type_line "echo after8> $out_w\\after8.txt"
until_ok 30 has_file after8.txt || fail "[ctrl+c with its line] no prompt came back"
log "Ctrl+C sent in one write with its command line ended the program the line started"

#- Copy across a scroll: 80 numbered lines; a drag from line 10 (scrolled back into
# view) that goes on while the wheel scrolls the view down to line 70; Ctrl+C copies
# exactly lines 10 to 70. Then more output than the history keeps pushes the selected
# rows out: the selection goes, and Ctrl+C stops a running ping again.
# The grid's geometry from the console's size and the client size. The size tool runs as a
# copy in the shell's folder: the typed line is as long from a clone in any folder.
cp "$tool_exe" "$work/app.exe" || fail "[copy] could not copy the size tool"
type_line "app.exe size > $out_w\\size.txt"
until_ok 10 file_has "$work/out/size.txt" "Lines:" || fail "[copy] the shell did not run the size tool"
cols=$(tr -d '\r' <"$work/out/size.txt" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
lines=$(tr -d '\r' <"$work/out/size.txt" | sed -n 's/^Lines: *\([0-9]*\).*/\1/p')
set -- $(tool rect Velto)
client_w=${1:-} client_h=${2:-}
[ -n "$cols" ] && [ -n "$lines" ] && [ -n "$client_w" ] || fail "[copy] no grid geometry ($cols x $lines, client $client_w x $client_h)"
# Lines 10 and 70 must not both show at once, or no scroll would be needed.
[ "$lines" -lt 60 ] || fail "[copy] the grid has $lines rows: too tall for a selection across a scroll"
# cell_xy ROW COL: the screen point in the middle of a cell (rows of the visible grid).
cell_xy() {
  python3 -c "
cw, ch = ($client_w - 12) / $cols, ($client_h - 40) / $lines
print(int($win_x + 6 + ($2 + 0.5) * cw), int($win_y + 36 + ($1 + 0.5) * ch))"
}
# The lines are the last output before pause: "sel 80" ends on the row above the cursor,
# the grid's last row, so line N is on row lines - 2 - (80 - N) of the view at the bottom.
type_line "cls"
type_line "(for /L %i in (1,1,80) do @echo sel %i) & type nul > $out_w\\printed.txt & pause > nul & (for /L %i in (1,1,2100) do @echo more %i) & type nul > $out_w\\flooded.txt & ping -n 100000 127.0.0.1"
until_ok 30 test -e "$work/out/printed.txt" || fail "[copy] the numbered lines were not printed"
shot_still copy-printed "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[copy] the window never held still after the lines"
row70=$((lines - 12))
# Wheel notches back (3 rows each) until line 10 is on row 1 or below.
notches=$(((72 - lines + 3) / 3))
row10=$((lines - 72 + 3 * notches))
xy=$(cell_xy 0 0)
xdotool mousemove ${xy% *} ${xy#* }
for _ in $(seq "$notches"); do xdotool click 4; done
shot_still copy-back "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[copy] the view never came to rest scrolled back"
xy=$(cell_xy "$row10" 0)
xdotool mousemove ${xy% *} ${xy#* } mousedown 1
xy=$(cell_xy "$row10" 3)
xdotool mousemove ${xy% *} ${xy#* }
for _ in $(seq "$notches"); do xdotool click 5; done
shot_still copy-down "$WIDTH" $((HEIGHT - 40)) 0 40 || fail "[copy] the view never came to rest at the bottom"
xy=$(cell_xy "$row70" $((cols - 1)))
xdotool mousemove ${xy% *} ${xy#* }
xdotool mousemove $((${xy% *} - 1)) ${xy#* } mouseup 1
import -window root "$work/shot-copy-selected.png"
tool clip "nothing copied yet" || fail "[copy] could not set the clipboard"
xdotool key ctrl+c
want=$(for i in $(seq 10 70); do printf 'sel %d\r\n' "$i"; done)
want=${want%$'\r'}
copied() {
  tool clipget "$(winpath "$work/clip.txt")" && [ "$(cat "$work/clip.txt")" = "$want" ]
}
until_ok 10 copied || fail "[copy] the clipboard holds '$(head -c 300 "$work/clip.txt" 2>/dev/null | tr '\r\n' '|.')' ... ($(wc -l <"$work/clip.txt" 2>/dev/null) line ends), not lines 10 to 70 ($work/shot-copy-selected.png)"
log "a drag across a scroll copied lines 10 to 70 exactly"
# Output pushes the selected rows out of the history (2100 rows after them).
ctl send-keys x >/dev/null || fail "[copy] send-keys failed: $(cat "$work/ctl.err")"
until_ok 60 test -e "$work/out/flooded.txt" || fail "[copy] the flood of lines did not end"
until_ok 30 ping_in_front || fail "[copy] ping is not the pane's program ($(ctl pane list))"
xdotool key ctrl+c
type_line "echo stopped> $out_w\\stopped.txt"
until_ok 30 has_file stopped.txt || fail "[copy] Ctrl+C did not stop the ping after the selected rows left the history"
log "the selection left the history with its rows; Ctrl+C stopped the ping"

#- Paste: several lines ask first, then run once each; one line does not ask.
tool clip "echo a> $out_w\\a.txt\\r\\necho b> $out_w\\b.txt\\r\\n" || fail "[paste] could not set the clipboard"
xdotool key ctrl+shift+v
until_ok 15 log_shows "$run_log" "[paste] asking before pasting 2 lines" || fail "[paste] no question before pasting two lines"
# A check that something does not happen: a wrongly pasted line would run within the second.
! until_ok_exact 1 has_file a.txt || fail "[paste] the first line ran before the answer"
import -window root "$work/shot-paste-question.png"
xdotool key Return
until_ok 20 bash -c "[ -s '$work/out/a.txt' ] && [ -s '$work/out/b.txt' ]" || fail "[paste] the two pasted lines did not both run"
type_line "echo pasted> $out_w\\pasted.txt"
until_ok 20 has_file pasted.txt || fail "[paste] the shell did not take the next line"
[ "$(tr -d '\r' <"$work/out/a.txt")" = "a" ] || fail "[paste] a.txt holds '$(cat "$work/out/a.txt")' (^J or a broken line?)"
[ "$(tr -d '\r' <"$work/out/b.txt")" = "b" ] || fail "[paste] b.txt holds '$(cat "$work/out/b.txt")'"
tool clip "echo one> $out_w\\one.txt" || fail "[paste] could not set the clipboard"
xdotool key ctrl+shift+v
xdotool key Return
until_ok 20 has_file one.txt || fail "[paste] one pasted line did not run"
[ "$(grep -cF '[paste] asking' "$run_log")" = 1 ] || fail "[paste] one line was asked about"
log "two pasted lines asked first and ran once each; one line pasted at once"

#- A tab whose process ends with code 3 stays with the exit line.
panes_before=$(pane_count)
ctl spawn cmd /c exit 3 >/dev/null || fail "[exit 3] spawn failed: $(cat "$work/ctl.err")"
until_ok 20 log_shows "$run_log" "[process exited with code 3]" || fail "[exit 3] no exit line ($run_log)"
# A check that something does not happen: a tab wrongly closed goes within the second.
! until_ok_exact 1 panes_are "$panes_before" || fail "[exit 3] the ended tab closed"
[ "$(pane_count)" = $((panes_before + 1)) ] || fail "[exit 3] the ended tab closed"
# exit_line_read: a fresh screenshot, read until the exit line is drawn.
exit_line_read() {
  import -window root "$work/shot-exit3.png"
  convert "$work/shot-exit3.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray -negate -scale 200% "$work/ocr.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" "$work/ocr" --psm 6 >/dev/null 2>&1
  grep -qi "exited with code 3" "$work/ocr.txt"
}
if [ $ocr = 1 ]; then
  until_ok 20 exit_line_read || fail "[exit 3] OCR does not read the exit line ($work/shot-exit3.png)"
fi
velto_alive || fail "[exit 3] velto.exe ended"
xdotool key Escape
until_ok 15 panes_are $panes_before || fail "[exit 3] Esc did not close the ended tab"
log "cmd /c exit 3 left its tab with the exit line; Esc closed it"

#- exit in a shell that ran longer than the quick-exit limit closes its tab.
ctl tab >/dev/null || fail "[exit] no new tab"
until_ok 20 panes_are $((panes_before + 1)) || fail "[exit] no new tab in the list"
type_line "echo tab> $out_w\\tab.txt"
until_ok 20 has_file tab.txt || fail "[exit] the new tab's shell does not run commands"
# The quick-exit limit (3 s here) counts wall time since the tab started: this pause is
# the rule's own lower bound, which a loaded machine only lengthens; nothing is raced.
sleep 4
type_line "exit"
until_ok 20 panes_are $panes_before || fail "[exit] the tab stayed after exit"
[ "$(grep -cF '[pane.exit]' "$run_log")" -le 2 ] || fail "[exit] a clean exit was kept as a fault ($run_log)"
velto_alive || fail "[exit] velto.exe ended"
log "exit in a long-lived shell closed its tab"

xdotool key ctrl+shift+q
velto_ended quit 20
status=0
log "PASS"
