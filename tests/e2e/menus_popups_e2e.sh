#!/usr/bin/env bash
# End-to-end check of the menus under Wine and Xvfb:
#   tests/e2e/menus_popups_e2e.sh VELTO_EXE TOOL_EXE
# The launcher (Ctrl+Shift+T: "Local", the Command Prompt profile, the three fixed
# rows) adding a tab with Enter; the tab menu closing the other tabs, opening a
# tab and closing it; the terminal
# menu over an https:// link printed by echo copying its address, and without the
# link rows elsewhere; a remote server enrolled from the settings rows (nothing
# listens on its port) told as not added and left out of the list, and a server
# of remote_servers.bin removed from its row once the question is answered.
# The session picker is checked by menus_picker_e2e.sh.
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_popups_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_popups_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

# One enrolled server in remote_servers.bin (server id 78 on localhost:9).
mkdir -p "$data"
python3 - "$data/remote_servers.bin" <<'PY'
import struct, sys
record = bytearray(496)
struct.pack_into("<QH", record, 0, 78, 9)
record[12:21] = b"localhost"
record[108:117] = b"localhost"
record[364:428] = b"b" * 64
record[429:493] = b"c" * 64
open(sys.argv[1], "wb").write(b"VLRM" + struct.pack("<III", 1, 1, 0) + bytes(record))
PY
start_velto popups

# The launcher: its rows, and Enter on the profile adds a tab.
# The launcher opens below the panel's top-left corner; it is read once it has settled.
await launcher settled xdotool key ctrl+shift+t
shot launcher
check_ocr launcher "Local" 400 200 0 30
check_ocr launcher "Settings" 400 460 0 30
check_ocr launcher "Command Prompt" 400 460 0 30
check_ocr launcher "Command palette" 400 460 0 30
check_ocr launcher "About" 400 460 0 30
before=$(shells)
before_splits=$(splits)
await launcher closed xdotool key Return
until_ok 15 count_at_least "$run_log" "shell started" $((before + 1)) || fail "Enter on the launcher's profile started no shell"
[ "$(splits)" = "$before_splits" ] || fail "the launcher's profile opened a split, not a tab"
shot launcher-tab
log "the launcher adds a tab"

# The tab menu on the first tab: "Close Other Tabs" closes the new one.
closes=$(log_count "$run_log" "[split.close]")
await menu settled xdotool mousemove $((win_x + 60)) $((win_y + 16)) click 3
shot tab-menu
check_ocr tab-menu "Duplicate Tab" 280 360 50 0
check_ocr tab-menu "Close Other Tabs" 280 360 50 0
xdotool type --delay 25 "close other"
await menu closed xdotool key Return
until_ok 10 count_at_least "$run_log" "[split.close]" $((closes + 1)) || fail "\"Close Other Tabs\" closed nothing"
log "the tab menu closes the other tabs"

# The tab menu's "New Tab to Right" and "Close Tab" run the commands that Ctrl+T
# and Ctrl+Shift+W run: a tab opens in this panel (no split), and closes again.
before=$(shells)
before_splits=$(splits)
await menu settled xdotool mousemove $((win_x + 60)) $((win_y + 16)) click 3
xdotool type --delay 25 "new tab"
await menu closed xdotool key Return
until_ok 15 count_at_least "$run_log" "shell started" $((before + 1)) || fail "\"New Tab to Right\" started no shell"
[ "$(splits)" = "$before_splits" ] || fail "\"New Tab to Right\" opened a split, not a tab"
closes=$(log_count "$run_log" "[split.close]")
await menu settled xdotool mousemove $((win_x + 60)) $((win_y + 16)) click 3
xdotool type --delay 25 "close tab"
await menu closed xdotool key Return
until_ok 10 count_at_least "$run_log" "[split.close]" $((closes + 1)) || fail "\"Close Tab\" closed nothing"
log "the tab menu opens and closes a tab"

# The terminal menu over a link: its link rows, and "Copy Link Address".
# The next command line makes a file once the shell has printed the link.
type_line "cls"
type_line "echo https://example.com/velto-e2e"
type_line "type nul > $(winpath "$work/link-shown")"
until_ok 15 test -e "$work/link-shown" || fail "the shell did not print the link"
# find_link: the printed line is the one starting at the left edge (the command line has the prompt first).
find_link() {
  import -window root "$work/link.png"
  convert "$work/link.png" -crop "1380x850+$win_x+$win_y" +repage -colorspace Gray -negate -scale 200% "$work/ocr.png"
  read -r link_x link_y < <(OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" - --psm 6 tsv 2>/dev/null |
    awk -F'\t' '$12 ~ /^https/ && $7 < 60 {print int($7 / 2) + 40, int(($8 + $10 / 2) / 2); exit}')
  [ -n "${link_x:-}" ]
}
link_x="" link_y=""
if [ "$ocr" = 1 ]; then
  until_ok 20 find_link || fail "OCR finds no printed link in $work/link.png"
else
  link_x=40 link_y=57
fi
xdotool mousemove $((win_x + link_x)) $((win_y + link_y))
sleep 0.3
await menu settled xdotool click 3
shot terminal-menu-link
# The menu opens at the pointer, below it.
check_ocr terminal-menu-link "Open Link" 300 380 $((link_x - 20)) $((link_y - 10))
check_ocr terminal-menu-link "Copy Link Address" 300 380 $((link_x - 20)) $((link_y - 10))
await menu closed xdotool key Down Return
xdotool type --delay 20 "echo "
xdotool key ctrl+shift+v
type_line "> $(winpath "$work/link.txt")"
until_ok 10 file_has "$work/link.txt" "https://example.com/velto-e2e" || fail "\"Copy Link Address\" did not copy the link"
# Shift+right-click away from the link: the menu without the link rows.
xdotool mousemove $((win_x + 700)) $((win_y + 500))
sleep 0.3
await menu settled xdotool keydown shift click 3 keyup shift
shot terminal-menu
check_ocr terminal-menu "Select All" 300 350 690 490
check_no_ocr terminal-menu "Open Link" 300 350 690 490
await menu closed xdotool key Escape
log "the terminal menu over a link copies its address; elsewhere it has no link rows"

# A remote server enrolled from the settings rows (nothing listens on its port)
# and removed again.
token=$(printf 'a%.0s' $(seq 64))
pin=$(printf 'b%.0s' $(seq 64))
await settings opened xdotool key ctrl+comma
search "remote servers"
xdotool key Return
sleep 0.3
xdotool type --delay 5 "velto://localhost:9/enroll?token=$token&pin=$pin&server_id=77"
xdotool key Return
search "add remote server"
xdotool key Return
# Nothing answers: the user is told why, and the server is neither listed nor saved.
until_ok 30 log_has "$run_log" "told the user: Remote server not added: localhost:9: " ||
  fail "the failed enrolment was not told (log: $(grep -F '[remote' "$run_log" | tail -n 1))"
[ "$(stat -c %s "$data/remote_servers.bin")" = 512 ] || fail "the failed enrolment left a server in remote_servers.bin"
xdotool key ctrl+comma
search "remote server:"
shot remote-rows
check_ocr remote-rows "Remote server: localhost" 700 140 350 140
check_ocr remote-rows "Remove remote server: localhost" 700 140 350 140
search "remove remote"
xdotool key Return
sleep 1
[ "$(stat -c %s "$data/remote_servers.bin")" = 512 ] || fail "\"Remove remote server\" removed without asking"
xdotool key Down Return
until_ok 10 bash -c "[ \$(stat -c %s '$data/remote_servers.bin') = 16 ]" || fail "\"Remove remote server\" left the server in remote_servers.bin"
log "a failed enrolment from the settings rows is told and not kept; a remove row asks, then removes"

stop_velto popups

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
