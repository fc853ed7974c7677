#!/usr/bin/env bash
# End-to-end check under Wine and Xvfb: "Clear Terminal Screen" from the palette
# in a cmd pane full of text clears the screen and the scrollback, and the next
# command line runs (cmd is given `cls`, never a form feed it would keep in its
# line). With a line typed and not yet run, Clear writes nothing to cmd: the
# line runs as typed.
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

e2e_start_velto clear --shell 10
type_line "for /l %i in (1,1,120) do @echo filler line %i"
type_line "type nul > $(winpath "$work/filled")"
until_ok 20 test -e "$work/filled" || fail "the shell did not fill the screen"
screenshot full

#- Clear at cmd's empty prompt: cls is run, Velto drops its scrollback.
n=$(log_mark "$run_log" "[clear] pane")
palette_clear
until_log 10 "$run_log" "[clear] pane" $((n + 1)) || fail "Clear Terminal Screen did not run"
grep -F "[clear] pane" "$run_log" | tail -n 1 | grep -qF "cleared by cls" ||
  fail "cmd at its prompt was not cleared by cls: $(grep -F '[clear] pane' "$run_log" | tail -n 1)"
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
n=$(log_mark "$run_log" "[clear] pane")
palette_clear
until_log 10 "$run_log" "[clear] pane" $((n + 1)) || fail "Clear Terminal Screen did not run the second time"
grep -F "[clear] pane" "$run_log" | tail -n 1 | grep -qF "cleared in the view only" ||
  fail "a typed line was written to: $(grep -F '[clear] pane' "$run_log" | tail -n 1)"
screenshot typed-cleared
xdotool key Return
until_ok 10 file_has "$work/partial.txt" "partial" || fail "the typed line did not run as typed ($(cat "$work/partial.txt" 2>/dev/null))"
log "typed line: Clear left cmd's line alone and it ran as typed (screenshot $work/shot-typed-cleared.png)"

xdotool key ctrl+shift+q
velto_ended quit 15
status=0
log "passed"
