#!/usr/bin/env bash
# End-to-end check of the Settings and Commands overlay under Wine and Xvfb:
#   tests/e2e/menus_e2e.sh VELTO_EXE TOOL_EXE
# Run 1: Settings through the keyboard (font size 40 and 3 stored as 36 and 7 in
# config.json and config.bin, the tab bar off with Enter and back on with the
# reset arrow); the palette's hotkey capture (F2 on a theme starts nothing, "a"
# is refused, Escape saves nothing, Ctrl+Alt+X is taken for Split Right and
# splits); "Split Down" and "Switch Workspace Session" from the palette. Run 2:
# font size 36 kept (fewer columns), Ctrl+Alt+X still splits, F2 then Backspace
# removes it. The menus, the launcher and the picker are checked by
# menus_popups_e2e.sh, the themes by menus_theme_e2e.sh and the shaders by
# menus_shader_e2e.sh (each start of the window costs time on a loaded machine).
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

#- Run 1.
start_velto first
pane_size size-13
cols13=$cols

# Settings: font size 40 and 3 clamp to 36 and 7 in both files.
xdotool key ctrl+comma
shot settings
check_ocr settings "Show Tab Bar"
check_ocr settings "Font Size"
xdotool key Escape
set_font_size 40
until_ok 10 file_has "$data/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0 after typing 40"
[ "$(cfg_bin_font)" = "36.0" ] || fail "config.bin holds $(cfg_bin_font) at offset 8, not 36.0"
set_font_size 3
until_ok 10 file_has "$data/config.json" '"font_size": 7.0,' || fail "config.json lacks \"font_size\": 7.0 after typing 3"
set_font_size 13
until_ok 10 file_has "$data/config.json" '"font_size": 13.0,' || fail "font size not back at 13"
log "font size 40 and 3 stored as 36 and 7 in config.json and config.bin"

# The tab bar: off with Enter, back on with the reset arrow.
xdotool key ctrl+comma
search "tab bar"
xdotool key Return
until_ok 10 file_has "$data/config.json" '"show_tabs": 0' || fail "show_tabs not 0 after Enter on the tab bar row"
shot tab-bar-off
xdotool mousemove $((win_x + $(reset_arrow_x))) $((win_y + reset_arrow_y)) click 1
until_ok 10 file_has "$data/config.json" '"show_tabs": 1' || fail "the reset arrow did not put show_tabs back to 1 ($work/tab-bar-off.png)"
xdotool key Escape
log "the tab bar goes off with Enter and on with the reset arrow"

# The palette and hotkey capture.
xdotool key ctrl+shift+p
shot commands
check_ocr commands "New Tab in Focused Panel"
check_ocr commands "QUICK"
# A theme command has no binding name: F2 starts no capture.
search "monokai"
xdotool key F2
shot capture-theme
check_ocr capture-theme "edit shortcut"
check_no_ocr capture-theme "to bind"
xdotool key ctrl+alt+y
sleep 0.5
[ -e "$data/keybindings.json" ] && fail "a key pressed after F2 on a theme command saved keybindings.json"
search "split right"
xdotool key F2
shot capture
check_ocr capture "Key combo"
check_ocr capture "to bind"
# Escape ends the capture and saves nothing.
xdotool key Escape
sleep 0.5
[ -e "$data/keybindings.json" ] && fail "Escape during a capture saved keybindings.json"
xdotool key F2
sleep 0.3
# A plain letter would take that key from every terminal: refused, the capture goes on.
xdotool key a
sleep 0.5
[ -e "$data/keybindings.json" ] && fail "the plain key a was taken as a hotkey"
xdotool key ctrl+alt+x
until_ok 10 file_has "$data/keybindings.json" '"X"' || fail "keybindings.json has no X after the capture"
python3 - "$data/keybindings.json" <<'PY' || fail "keybindings.json: Split_VerticalPowerShell is not Ctrl+Alt+X alone"
import json, sys
rows = json.load(open(sys.argv[1]))["bindings"]
on = [r for r in rows if r.get("key") == "X" and r.get("ctrl") and r.get("alt") and not r.get("shift")]
assert len(on) == 1 and on[0]["command"] == "Split_VerticalPowerShell", on
PY
xdotool key Escape
before=$(splits)
xdotool key ctrl+alt+x
until_ok 10 count_at_least "$run_log" "[split.open]" $((before + 1)) || fail "Ctrl+Alt+X did not split"
log "Split Right captured on Ctrl+Alt+X (a theme, a plain key and Escape saved nothing) and used"

# Palette commands run: Split Down splits, Switch Workspace Session opens the picker.
before=$(splits)
xdotool key ctrl+shift+p
search "split down"
xdotool key Return
until_ok 10 count_at_least "$run_log" "[split.open]" $((before + 1)) || fail "\"Split Down\" from the palette did not split"
grep -F "[split.open]" "$run_log" | tail -n 1 | grep -qF "(horizontal)" || fail "\"Split Down\" did not split horizontally"
xdotool key ctrl+shift+p
search "switch workspace"
xdotool key Return
shot palette-picker 2.5
check_ocr palette-picker "Choose Session" 600 70 0 15
xdotool key Escape
log "\"Split Down\" splits and \"Switch Workspace Session\" opens the picker"
# Back to one pane: the restart measures the columns of a whole window.
xdotool key ctrl+shift+w
sleep 0.5
xdotool key ctrl+shift+w
until_ok 10 count_at_least "$run_log" "[split.close]" 2 || fail "Ctrl+Shift+W did not close the split panes"
sleep 1.5

# Font size 36 for the restart.
set_font_size 40
until_ok 10 file_has "$data/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0"
stop_velto first

#- Run 2: the font size and the hotkey after a restart; removing the hotkey.
start_velto second
pane_size size-36
[ "$cols" -lt $((cols13 / 2)) ] || fail "with font size 36 the pane has $cols columns (was $cols13 at 13)"
set_font_size 13
until_ok 10 file_has "$data/config.json" '"font_size": 13.0,' || fail "font size not back at 13 after the restart"
sleep 1
before=$(splits)
xdotool key ctrl+alt+x
until_ok 10 count_at_least "$run_log" "[split.open]" $((before + 1)) || fail "Ctrl+Alt+X did not split after a restart"
xdotool key ctrl+shift+p
search "split right"
xdotool key F2
sleep 0.3
xdotool key BackSpace
x_bound() {
  python3 - "$data/keybindings.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["bindings"]
sys.exit(not any(r.get("key") == "X" and r.get("ctrl") and r.get("alt") for r in rows))
PY
}
x_unbound() { ! x_bound; }
until_ok 10 x_unbound || fail "F2 then Backspace left Ctrl+Alt+X in keybindings.json"
xdotool key Escape
before=$(splits)
xdotool key ctrl+alt+x
sleep 3
[ "$(splits)" = "$before" ] || fail "Ctrl+Alt+X still splits after its binding was removed"
stop_velto second
log "after a restart: fewer columns at font size 36, Ctrl+Alt+X splits until F2 then Backspace removes it"

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
