#!/usr/bin/env bash
# End-to-end check of the session picker under Wine and Xvfb:
#   tests/e2e/menus_picker_e2e.sh VELTO_EXE TOOL_EXE
# The picker (Ctrl+Alt+S: "Choose Session:", "[ATTACHED]") creating a session
# "build" with Enter and closing it with Ctrl+D.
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

start_velto picker

# The session picker: create "build", then close it with Ctrl+D.
picker_gone() {
  import -window root "$work/picker-gone.png"
  ! ocr_has "$work/picker-gone.png" "Choose Session" 600 70 0 15
}
# closed_after WHAT: waits until the picker's header is gone and logs the time
# since t0. Under Wine on a loaded machine the picker's fade (over a full-window
# blur) takes seconds, and keys sent meanwhile reach a picker still on screen.
closed_after() {
  until_ok 30 picker_gone || fail "the picker did not close within 30 s of $1"
  log "the picker closed $((($(date +%s%N) - t0) / 1000000)) ms after $1"
}
xdotool key ctrl+alt+s
shot picker 2.5
check_ocr picker "Choose Session" 600 70 0 15
check_ocr picker "ATTACHED" 700 400 340 200
xdotool key Escape
t0=$(date +%s%N)
closed_after "Escape"
xdotool key ctrl+alt+s
sleep 1
xdotool type --delay 25 "build"
xdotool key Return
sleep 2
xdotool key ctrl+alt+s
shot picker-build 2.5
check_ocr picker-build "build" 700 400 340 200
xdotool type --delay 25 "build"
sleep 0.5
# Escape after Ctrl+D, waited for as above (the background slides to the other
# session, so only reading the header tells whether the picker is still up).
xdotool key ctrl+d
xdotool key Escape
t0=$(date +%s%N)
closed_after "Ctrl+D and Escape"
velto_alive || fail "velto.exe ended after Ctrl+D in the picker"
sleep 1
xdotool key ctrl+alt+s
shot picker-closed 2.5
check_ocr picker-closed "Main Workspace" 700 400 340 200
# Opening clears the filter: "build" is neither a card nor the filter's text.
check_no_ocr picker-closed "build"
xdotool key Escape
log "the picker creates \"build\" and Ctrl+D closes it"

stop_velto picker
grep -q '"build"' "$data/sessions.json" && fail "sessions.json still holds the closed session \"build\""

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
