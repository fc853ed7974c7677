#!/usr/bin/env bash
# End-to-end check of the colour schemes under Wine and Xvfb:
#   tests/e2e/menus_theme_e2e.sh VELTO_EXE TOOL_EXE
# The Color Scheme dropdown with its folder row after the separator; "Open Theme
# Folder" making %APPDATA%\Velto\themes and keeping theme_idx (Wine's explorer
# window is closed by its title); Monokai Pro (theme_idx 6) with its background
# #2D2A2E in the window, in a second session and after a restart.
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_theme_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_theme_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

#- Run 1: the Color Scheme dropdown, "Open Theme Folder", Monokai Pro in two sessions.
start_velto theme
await settings opened xdotool key ctrl+comma
search "color scheme"
await dropdown settled xdotool key Return
# The dropdown opens right of the row's button, below it.
shot dropdown
check_ocr dropdown "Gruvbox Dark" 280 340 880 180
check_ocr dropdown "Monokai Pro" 280 340 880 180
# Up from the first row wraps to the last: the folder row after the separator.
xdotool key Up
shot dropdown-folder
check_ocr dropdown-folder "Open Theme Folder" 280 340 880 180
rm -rf "$data/themes"
xdotool key Return
until_ok 15 test -d "$data/themes" || fail "\"Open Theme Folder\" did not create the themes folder"
explorer_shown() { xdotool search --onlyvisible --name '^themes$' >/dev/null 2>&1; }
until_ok 20 explorer_shown || fail "no explorer window titled \"themes\" opened"
shot theme-folder
wine "$tool_exe" close themes >/dev/null 2>&1
until_ok 10 bash -c "! xdotool search --onlyvisible --name '^themes\$' >/dev/null 2>&1" || fail "the explorer window did not close"
[ "$(cfg_json theme_idx 2>/dev/null || echo 0)" = 0 ] || fail "\"Open Theme Folder\" changed theme_idx"
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the focus back"
await settings closed xdotool key Escape
await settings opened xdotool key ctrl+comma
search "color scheme"
await dropdown settled xdotool key Return
xdotool type --delay 25 "monokai"
xdotool key Return
until_ok 10 file_has "$data/config.json" '"theme_idx": 6' || fail "theme_idx not 6 after choosing Monokai Pro"
xdotool key Escape
# bg_shows NAME RRGGBB: a fresh screenshot NAME has RRGGBB in the pane's background.
bg_shows() {
  import -window root "$work/$1.png"
  near_colour "$(pixel "$work/$1.png" 600 500)" "$2"
}
until_ok 15 bg_shows monokai 2D2A2E || fail "a background pixel with Monokai Pro is #$(pixel "$work/monokai.png" 600 500), not #2D2A2E"
xdotool key ctrl+alt+n
until_ok 15 count_at_least "$run_log" "shell started" 2 || fail "Ctrl+Alt+N started no session"
# A frame drawn after the new session's shell started shows that session.
frame_now() { wine "$velto_exe" ctl ping 2>/dev/null | sed -n 's/.*frame=\([0-9]*\).*/\1/p'; }
frame_above() { [ "$(frame_now)" -gt "$1" ] 2>/dev/null; }
frame=$(frame_now)
until_ok 15 frame_above "${frame:-0}" || fail "no frame drawn after the new session started"
until_ok 15 bg_shows monokai-second 2D2A2E ||
  fail "a background pixel of the second session is #$(pixel "$work/monokai-second.png" 600 500), not #2D2A2E"
stop_velto theme
log "Open Theme Folder makes the folder and keeps the theme; Monokai Pro shows in both sessions"

#- Run 2: Monokai Pro after a restart.
start_velto theme-restart
until_ok 15 bg_shows monokai-restart 2D2A2E ||
  fail "a background pixel after a restart is #$(pixel "$work/monokai-restart.png" 600 500), not #2D2A2E"
[ "$(cfg_json theme_idx)" = 6 ] || fail "theme_idx is $(cfg_json theme_idx) after a restart"
stop_velto theme-restart
log "Monokai Pro is kept after a restart"

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
