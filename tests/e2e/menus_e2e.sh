#!/usr/bin/env bash
# End-to-end check of the Settings overlay under Wine and Xvfb:
#   tests/e2e/menus_e2e.sh VELTO_EXE TOOL_EXE
# Run 1: Settings through the keyboard: font size 40 and 3 stored as 36 and 7 in
# config.json and config.bin, the tab bar off with Enter and back on with the
# reset arrow. Run 2: font size 36 kept after a restart (fewer columns).
# The palette and hotkeys are checked by menus_hotkey_e2e.sh, the menus, the
# launcher and the picker by menus_popups_e2e.sh and menus_picker_e2e.sh, the
# themes by menus_theme_e2e.sh and the shaders by menus_shader_e2e.sh (each start
# of the window and each OCR pass cost time on a loaded machine).
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

# The overlay's geometry at scale 1: the reset arrow of the first row of the
# list, left of a toggle, relative to the window.
reset_arrow_x() { echo $((1380 / 2 + 259)); }
reset_arrow_y=174

# The Settings list's left part at scale 1 (W H X Y in the window): OCR reads
# the rows' names there (a small part reads quickly on a loaded machine).
rows_part="360 420 340 140"

#- Run 1.
start_velto first
pane_size size-13
cols13=$cols

# Settings: font size 40 and 3 clamp to 36 and 7 in both files.
await settings settled xdotool key ctrl+comma
shot settings
check_ocr settings "Show Tab Bar" $rows_part
check_ocr settings "Font Size" $rows_part
await settings closed xdotool key Escape
set_font_size 40
until_ok 10 file_has "$data/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0 after typing 40"
[ "$(cfg_bin_font)" = "36.0" ] || fail "config.bin holds $(cfg_bin_font) at offset 8, not 36.0"
set_font_size 3
until_ok 10 file_has "$data/config.json" '"font_size": 7.0,' || fail "config.json lacks \"font_size\": 7.0 after typing 3"
set_font_size 13
until_ok 10 file_has "$data/config.json" '"font_size": 13.0,' || fail "font size not back at 13"
log "font size 40 and 3 stored as 36 and 7 in config.json and config.bin"

# The tab bar: off with Enter, back on with the reset arrow.
await settings opened xdotool key ctrl+comma
search "tab bar"
xdotool key Return
until_ok 10 file_has "$data/config.json" '"show_tabs": 0' || fail "show_tabs not 0 after Enter on the tab bar row"
shot tab-bar-off
xdotool mousemove $((win_x + $(reset_arrow_x))) $((win_y + reset_arrow_y)) click 1
until_ok 10 file_has "$data/config.json" '"show_tabs": 1' || fail "the reset arrow did not put show_tabs back to 1 ($work/tab-bar-off.png)"
await settings closed xdotool key Escape
log "the tab bar goes off with Enter and on with the reset arrow"

# Font size 36 for the restart.
set_font_size 40
until_ok 10 file_has "$data/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0"
stop_velto first

#- Run 2: the font size after a restart.
start_velto second
pane_size size-36
[ "$cols" -lt $((cols13 / 2)) ] || fail "with font size 36 the pane has $cols columns (was $cols13 at 13)"
stop_velto second
log "after a restart: fewer columns at font size 36"

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
