#!/usr/bin/env bash
# End-to-end check of the session picker under Wine and Xvfb:
#   tests/e2e/menus_picker_e2e.sh VELTO_EXE TOOL_EXE
# The picker (Ctrl+Alt+S: "Choose Session:", "[ATTACHED]") creating a session
# "build" with Enter; other commands' chords (Ctrl+Shift+D, +P, +N, +R and the
# Ctrl+Alt ones) leaving both sessions, their names and the selection as they
# were; Ctrl+D closing "build"; closing the only session leaves a fresh one, the
# picker closes with Esc and the window takes keys.
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_picker_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_picker_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

start_velto picker

# The session picker: create "build", then close it with Ctrl+D. Under Wine on a loaded
# machine the picker's fade (over a full-window blur) takes seconds, and keys sent
# meanwhile reach a picker still on screen: each step waits for the run log's word that
# the picker has settled or closed.
await picker settled xdotool key ctrl+alt+s
shot picker
check_ocr picker "Choose Session" 600 70 0 15
check_ocr picker "ATTACHED" 700 400 340 200
await picker closed xdotool key Escape
await picker opened xdotool key ctrl+alt+s
xdotool type --delay 25 "build"
await picker closed xdotool key Return
await picker settled xdotool key ctrl+alt+s
shot picker-build
check_ocr picker-build "build" 700 400 340 200
await picker closed xdotool key Escape
# Other commands' chords are not the picker's: Split Right's Ctrl+Shift+D closes
# no session, Ctrl+Shift+P and Ctrl+Shift+N move no selection, Ctrl+Shift+R starts
# no rename, and AltGr's Ctrl+Alt does neither. The picker takes them all (no
# split opens behind it). Enter then switches to the row still selected, "build",
# and closes (a rename in progress would keep the picker open).
want=$(printf '%s\n' "  [0]   id=1 name='Main Workspace' (panes=1)" "  [1] * id=2 name='build' (panes=1)")
sessions=$(ctl workspace list | grep '^  \[')
[ "$sessions" = "$want" ] || fail "before the chords the sessions are not Main Workspace and build (active): $sessions"
opened=$(splits)
await picker settled xdotool key ctrl+alt+s
xdotool key ctrl+shift+p ctrl+alt+p ctrl+shift+k ctrl+shift+r ctrl+alt+r
await picker closed xdotool key Return
await picker settled xdotool key ctrl+alt+s
xdotool key ctrl+shift+d ctrl+alt+d ctrl+shift+alt+d ctrl+shift+n ctrl+shift+j
shot picker-chords
check_ocr picker-chords "build" 700 400 340 200
await picker closed xdotool key Escape
velto_alive || fail "velto.exe ended after other commands' chords in the picker"
sessions=$(ctl workspace list | grep '^  \[')
[ "$sessions" = "$want" ] || fail "other commands' chords in the picker changed the sessions: $sessions"
[ "$(splits)" = "$opened" ] || fail "a chord in the picker opened a split behind it"
log "other commands' chords in the picker close, move and rename nothing"
await picker settled xdotool key ctrl+alt+s
xdotool type --delay 25 "build"
await picker closed xdotool key ctrl+d Escape
velto_alive || fail "velto.exe ended after Ctrl+D in the picker"
await picker settled xdotool key ctrl+alt+s
shot picker-closed
check_ocr picker-closed "Main Workspace" 700 400 340 200
# Opening clears the filter: "build" is neither a card nor the filter's text.
check_no_ocr picker-closed "build"
await picker closed xdotool key Escape
log "the picker creates \"build\" and Ctrl+D closes it"
# Closing the only session leaves a fresh one, as a first start makes it: the
# picker still closes with Esc, and the window takes keys into its shell.
shells=$(log_mark "$run_log" "shell started")
await picker settled xdotool key ctrl+alt+s
await picker closed xdotool key ctrl+d Escape
velto_alive || fail "velto.exe ended after closing the only session"
until_log 30 "$run_log" "shell started" $((shells + 1)) || log "note: the fresh session's shell was not reported started"
type_line "echo fresh> fresh-session.txt"
until_ok 20 file_has "$work/fresh-session.txt" fresh || fail "the window took no keys after its only session closed"
log "closing the only session leaves a fresh one that takes keys"

stop_velto picker
grep -q '"build"' "$data/sessions.json" && fail "sessions.json still holds the closed session \"build\""

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
