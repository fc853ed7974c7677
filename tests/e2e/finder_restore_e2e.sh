#!/usr/bin/env bash
# End-to-end check that a session the finder shows after a restored start gets
# its shells, under Wine and Xvfb.
#   tests/e2e/finder_restore_e2e.sh VELTO_EXE TOOL_EXE
# Run 1 makes three sessions (the first with two tabs, the second with a split,
# the third with one pane), shows the first and quits. Run 2 restores them: only
# the first session's panes start; the others show their saved screens. In the
# finder, session 1's first tab is dragged into session 2's strip: session 2 is
# shown, and each of its three panels (the split's two and the moved tab's) shows
# a pane with a shell (`pane list` shows a process id, not pid=0). Then Down steps the strips to session 3, and Esc shows it with its shell.
# Card positions are the strip layout's at scale 1 in a 1380 x 850 window: strip n
# (from 0) has its cards from y = 116 + 238 n, 188 high; a strip is centred on x 690.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: finder_restore_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin finder_restore_e2e test wine xdotool Xvfb import
appdata=$work/appdata
cfg=$appdata/Velto
mkdir -p "$cfg"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$cfg/config.json"
printf '%s\r\n' '{' '  "bindings": [' \
  '    { "command": "Tab_Picker", "ctrl": true, "alt": true, "shift": false, "key": "T" },' \
  '    { "command": "Tab_New", "ctrl": true, "alt": false, "shift": false, "key": "T" },' \
  '    { "command": "Session_New", "ctrl": true, "alt": true, "shift": false, "key": "N" },' \
  '    { "command": "App_Quit", "ctrl": true, "alt": false, "shift": true, "key": "Q" }' \
  '  ]' '}' >"$cfg/keybindings.json"

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
shells() {
  until_ok 20 count_at_least "$run_log" "shell started" "$1" || fail "$2"
}
# At least N panes of the shown session have their shell's process id (a hidden tab
# starts only when it is shown, as after a switch).
all_live() { [ "$(ctl pane list | grep -c 'pid=[1-9]')" -ge "$1" ]; }
# The session with this id is the shown one.
shown() { ctl workspace list | grep -q "^  \[[0-9]*\] \* id=$1 "; }
finder_closed() {
  local last
  last=$(grep -F "[overlay] finder " "$run_log" 2>/dev/null | tail -n 1)
  [ -z "$last" ] || [[ $last == *"finder closed"* ]]
}
open_finder() {
  local n
  until_ok 20 finder_closed || fail "the finder did not close (run log $run_log)"
  n=$(log_count "$run_log" "[overlay] finder settled")
  xdotool key ctrl+alt+t
  until_log 20 "$run_log" "[overlay] finder settled" $((n + 1)) || fail "Ctrl+Alt+T: the finder did not come to rest"
}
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

#- Run 1: three sessions saved, the first shown.
e2e_start_velto make --dir "$(winpath "$work")" --shell 10
xdotool key ctrl+t
shells 2 "Ctrl+T opened no second tab"
xdotool key ctrl+alt+n
shells 3 "Ctrl+Alt+N made no second session"
out=$(ctl split right) || fail "[split] exit $?: $out"
shells 4 "the split in session 2 has no shell"
xdotool key ctrl+alt+n
shells 5 "Ctrl+Alt+N made no third session"
out=$(ctl workspace select 0) || fail "[select 0] exit $?: $out"
until_ok 20 all_live 2 || fail "session 1 is not shown: $(ctl pane list | tr '\n' ' ')"
xdotool key ctrl+shift+q
velto_ended make 30
[ "$velto_rc" -eq 0 ] || fail "[make] velto.exe ended with exit code $velto_rc"

#- Run 2: restored; sessions 2 and 3 not shown yet.
e2e_start_velto restored --dir "$(winpath "$work")" --shell 10
until_ok 20 all_live 1 || fail "[restored] session 1's shown tab did not start: $(ctl pane list | tr '\n' ' ')"
open_finder
import -window root "$work/finder-restored.png"
# Session 1's first tab (the left of its two cards) dropped right of session 2's two cards.
mouse_drag 600 210 1200 448
until_ok 10 log_has "$run_log" "[finder] moved pane 1 of session 1 to session 2" ||
  fail "the drag moved no terminal (run log $run_log)"
xdotool key Escape
until_ok 20 finder_closed || fail "Esc did not close the finder"
until_ok 20 shown 2 || fail "[drop] session 2 is not shown: $(ctl workspace list | tr '\n' ' ')"
until_ok 20 all_live 3 || fail "[drop] session 2's restored panes have no shell: $(ctl pane list | tr '\n' ' ')"
import -window root "$work/dropped.png"
log "a terminal dropped into session 2 (not shown since the start): every pane of it has its shell"

# Down in the strips steps to session 3, which Esc leaves shown.
open_finder
xdotool key Down
sleep 0.5
xdotool key Escape
until_ok 20 finder_closed || fail "Esc did not close the finder"
until_ok 20 shown 3 || fail "Down and Esc did not leave session 3 shown: $(ctl workspace list | tr '\n' ' ')"
until_ok 20 all_live 1 || fail "[step] session 3's restored pane has no shell: $(ctl pane list | tr '\n' ' ')"
import -window root "$work/stepped.png"
log "the strips stepped to session 3 (not shown since the start): its pane has its shell"
status=0
log "PASS"
