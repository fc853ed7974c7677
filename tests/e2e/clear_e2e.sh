#!/usr/bin/env bash
# End-to-end check under Wine and Xvfb: "Clear Terminal Screen" from the palette
# in a cmd pane full of text clears the screen and the scrollback, and the next
# command line runs (cmd is given `cls`, never a form feed it would keep in its
# line). With a line typed and not yet run (one that ends in a redirect too),
# Clear writes nothing to cmd: no file `cls` is made and the line runs as typed
# once finished. A `set /p` question whose text looks like a prompt gets no
# `cls` for an answer. Back at an empty prompt, Clear gives cmd `cls` again.
#   usage: clear_e2e.sh VELTO_EXE TOOL_EXE
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: clear_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

source "$here/e2e_lib.sh"
e2e_begin clear_e2e test wine xdotool Xvfb import
appdata=$work/appdata
mkdir -p "$appdata/Velto"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
screenshot() { import -window root "$work/shot-$1.png"; }
palette_clear() {
  local n
  n=$(log_mark "$run_log" "[overlay] palette opened")
  xdotool key ctrl+shift+p
  until_log 10 "$run_log" "[overlay] palette opened" $((n + 1)) || fail "the palette did not open"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 25 "Clear Terminal Screen"
  sleep 0.3
  xdotool key Return
}

# clear_line: the run log's line of the newest Clear.
clear_line() { grep -F "[clear] pane" "$run_log" | tail -n 1; }
# clear_once WHAT: runs Clear once and waits for its run-log line.
clear_once() {
  local n
  n=$(log_mark "$run_log" "[clear] pane")
  palette_clear
  until_log 10 "$run_log" "[clear] pane" $((n + 1)) || fail "Clear Terminal Screen did not run ($1)"
}
# clear_in_view WHAT: Clear writes nothing to cmd.
clear_in_view() {
  clear_once "$1"
  clear_line | grep -qF "cleared in the view only" || fail "$1: Clear wrote to cmd: $(clear_line)"
}
# clear_by_cls WHAT: Clear at cmd's empty prompt gives it cls. The prompt is drawn
# a moment after the last command's file appears: a Clear made before it is
# cleared in the view only, and is made again.
clear_by_cls() {
  local attempt
  for attempt in 1 2 3; do
    clear_once "$1"
    clear_line | grep -qF "cleared by cls" && return 0
    log "$1: not yet at the prompt ($(clear_line)); Clear again"
    sleep 1
  done
  fail "$1: cmd at its empty prompt was not cleared by cls: $(clear_line)"
}
no_cls() {
  local made
  made=$(find "$work" -iname cls -print 2>/dev/null | head -n 1)
  [ -z "$made" ] || fail "$1: cmd ran a line with cls in it: $made holds '$(tr -d '\r' <"$made")'"
}
# pane_still NAME: a screenshot once the pane's drawing has ended.
pane_still() { shot_still "shot-$1" $((win_w - 40)) $((win_h - 80)) 20 60 || fail "the pane never held still ($1)"; }

e2e_start_velto clear --shell 10
type_line "for /l %i in (1,1,120) do @echo filler line %i"
type_line "type nul > $(winpath "$work/filled")"
until_ok 20 test -e "$work/filled" || fail "the shell did not fill the screen"
screenshot full

#- Clear at cmd's empty prompt: cls is run, Velto drops its scrollback.
clear_by_cls "the prompt below the filler"
# The first line after the clear runs as typed: no form feed waits in cmd's line.
type_line "echo after-clear> $(winpath "$work/after.txt")"
until_ok 10 file_has "$work/after.txt" "after-clear" || fail "the line after Clear did not run ($(cat "$work/after.txt" 2>/dev/null))"
type_line "echo after-clear"
sleep 1
screenshot cleared
# Nothing of the filler above: the wheel finds no scrollback.
xdotool mousemove $((win_x + win_w / 2)) $((win_y + win_h / 2))
for i in 1 2 3 4 5; do xdotool click 4; sleep 0.1; done
sleep 1
screenshot cleared-wheel
xdotool key ctrl+End 2>/dev/null
log "cls: the screen and scrollback cleared, the next line ran (screenshots $work/shot-full.png, $work/shot-cleared.png, $work/shot-cleared-wheel.png)"

#- A typed line not yet run: nothing is written to cmd, the line runs as typed.
xdotool type --delay 25 "echo partial> $(winpath "$work/partial.txt")"
sleep 0.5
clear_in_view "a typed line"
screenshot typed-cleared
xdotool key Return
until_ok 10 file_has "$work/partial.txt" "partial" || fail "the typed line did not run as typed ($(cat "$work/partial.txt" 2>/dev/null))"
log "typed line: Clear left cmd's line alone and it ran as typed (screenshot $work/shot-typed-cleared.png)"

#- Typed lines that end in a redirect: cmd's line would take cls as the file's name.
type_line "for /l %i in (1,1,60) do @echo more filler %i"
printf 'my notes\r\n' >"$work/notes.txt"
cp "$work/notes.txt" "$work/notes.orig"
xdotool type --delay 25 "echo hi >"
pane_still halftyped-before
clear_in_view "echo hi > typed"
pane_still halftyped-after
no_cls "echo hi > typed"
xdotool type --delay 25 " out.txt"
xdotool key Return
until_ok 10 file_has "$work/out.txt" "hi" || fail "the typed redirect did not run as typed ($(cat "$work/out.txt" 2>/dev/null))"
no_cls "echo hi > run"
log "typed redirect: no cls, the line ran whole (screenshots $work/shot-halftyped-before.png, $work/shot-halftyped-after.png)"

xdotool type --delay 25 "type notes.txt >>"
clear_in_view "type notes.txt >> typed"
no_cls "type notes.txt >> typed"
cmp -s "$work/notes.txt" "$work/notes.orig" || fail "notes.txt changed: '$(cat "$work/notes.txt")'"
xdotool type --delay 25 " copy.txt"
xdotool key Return
until_ok 10 file_has "$work/copy.txt" "my notes" || fail "the typed append did not run as typed"
cmp -s "$work/notes.txt" "$work/notes.orig" || fail "notes.txt changed: '$(cat "$work/notes.txt")'"

xdotool type --delay 25 "dir /b > "
clear_in_view "dir /b > typed"
no_cls "dir /b > typed"
xdotool type --delay 25 "listing.txt"
xdotool key Return
until_ok 10 file_has "$work/listing.txt" "notes.txt" || fail "the typed listing did not run as typed"
no_cls "dir /b > run"
log "typed append and listing: no cls, notes.txt unchanged, both lines ran whole"

#- A question whose text looks like a prompt: its answer is the user's, never cls.
type_line 'set /p "X=C:\menu>"'
pane_still question
for attempt in 1 2 3; do
  clear_in_view "a set /p question"
  # Made before the question's output was read, the Clear met the line's Enter: again.
  clear_line | grep -qF "a line is typed or was sent" || break
  sleep 1
done
xdotool type --delay 25 "bob"
xdotool key Return
type_line "echo %X%> answer.txt"
until_ok 10 file_has "$work/answer.txt" "bob" || fail "set /p did not get the typed answer: '$(tr -d '\r' <"$work/answer.txt" 2>/dev/null)'"
no_cls "set /p"
log "set /p: the question got bob, the typed answer"

#- Back at an empty prompt in a pane full of text, Clear gives cmd cls again.
type_line "for /l %i in (1,1,80) do @echo last filler %i"
type_line "type nul > $(winpath "$work/filled-again")"
until_ok 20 test -e "$work/filled-again" || fail "the shell did not fill the screen again"
pane_still prompt-before
clear_by_cls "the prompt below more filler"
pane_still prompt-after
type_line "echo after-second-clear> $(winpath "$work/after2.txt")"
until_ok 10 file_has "$work/after2.txt" "after-second-clear" || fail "the line after the second cls did not run"
log "empty prompt: cleared by cls again, the next line ran (screenshots $work/shot-prompt-before.png, $work/shot-prompt-after.png)"

xdotool key ctrl+shift+q
velto_ended quit 15
status=0
log "passed"
