#!/usr/bin/env bash
# End-to-end check of the command palette and its hotkey capture under Wine and Xvfb:
#   tests/e2e/menus_hotkey_e2e.sh VELTO_EXE TOOL_EXE
# Run 1: the palette's pills and chips; F2 on a theme starts no capture, "a" is
# refused, Escape saves nothing, Ctrl+Alt+X is taken for Split Right (alone on
# its chord in keybindings.json) and splits; "Split Down" and "Switch Workspace
# Session" from the palette. Run 2: Ctrl+Alt+X still splits after a restart,
# and F2 then Backspace removes it.
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_hotkey_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_hotkey_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

# Parts of the Commands panel at scale 1 (W H X Y in the window) where OCR reads
# its texts: the first row, and the footer with its key hints (small parts read
# quickly on a loaded machine).
first_row="420 44 400 150"
footer="700 36 340 556"

#- Run 1.
start_velto first

# The palette and hotkey capture. Each capture says when it starts and ends in the run log.
captures() { log_mark "$run_log" "[keybind] capture started"; }
capture_ends() { log_mark "$run_log" "[keybind] capture for Split_VerticalPowerShell ended"; }
await palette settled xdotool key ctrl+shift+p
shot commands
check_ocr commands "New Tab in Focused Panel" $first_row
check_ocr commands "QUICK" 200 200 355 155
# A theme command has no binding name: F2 starts no capture.
search "monokai"
xdotool key F2
shot capture-theme
check_ocr capture-theme "edit shortcut" $footer
check_no_ocr capture-theme "to bind" $footer
xdotool key ctrl+alt+y
search "split right"
xdotool key F2
until_log 10 "$run_log" "[keybind] capture started for Split_VerticalPowerShell" || fail "F2 on Split Right started no capture"
# Keys are taken in order: F2 on the theme and Ctrl+Alt+Y came before this capture.
[ "$(captures)" = 1 ] || fail "F2 on a theme command started a capture: $(grep -F '[keybind]' "$run_log")"
[ -e "$data/keybindings.json" ] && fail "a key pressed after F2 on a theme command saved keybindings.json"
shot capture
check_ocr capture "Key combo" $footer
check_ocr capture "to bind" $footer
# Escape ends the capture and saves nothing.
ended=$(capture_ends)
xdotool key Escape
until_log 10 "$run_log" "[keybind] capture for Split_VerticalPowerShell ended" $((ended + 1)) || fail "Escape did not end the capture"
[ -e "$data/keybindings.json" ] && fail "Escape during a capture saved keybindings.json"
started=$(captures)
xdotool key F2
until_log 10 "$run_log" "[keybind] capture started" $((started + 1)) || fail "F2 did not start the capture again"
# A plain letter would take that key from every terminal: refused, the capture goes on.
xdotool key a
until_log 10 "$run_log" "[keybind] capture for Split_VerticalPowerShell refused a key without Ctrl or Alt" ||
  fail "the plain key a was not refused"
[ -e "$data/keybindings.json" ] && fail "the plain key a was taken as a hotkey"
xdotool key ctrl+alt+x
until_ok 10 file_has "$data/keybindings.json" '"X"' || fail "keybindings.json has no X after the capture"
python3 - "$data/keybindings.json" <<'PY' || fail "keybindings.json: Split_VerticalPowerShell is not Ctrl+Alt+X alone"
import json, sys
rows = json.load(open(sys.argv[1]))["bindings"]
on = [r for r in rows if r.get("key") == "X" and r.get("ctrl") and r.get("alt") and not r.get("shift")]
assert len(on) == 1 and on[0]["command"] == "Split_VerticalPowerShell", on
PY
await palette closed xdotool key Escape
before=$(splits)
xdotool key ctrl+alt+x
until_ok 10 count_at_least "$run_log" "[split.open]" $((before + 1)) || fail "Ctrl+Alt+X did not split"
log "Split Right captured on Ctrl+Alt+X (a theme, a plain key and Escape saved nothing) and used"

# Palette commands run: Split Down splits, Switch Workspace Session opens the picker.
# The horizontal split's own line is waited for: a dropped record may let the
# count of splits pass before the line is written.
horizontal_before=$(log_count "$run_log" "(horizontal)")
horizontal_split() { [ "$(log_count "$run_log" "(horizontal)")" -gt "${horizontal_before:-0}" ]; }
await palette opened xdotool key ctrl+shift+p
search "split down"
xdotool key Return
until_ok 10 horizontal_split || count_at_least "$run_log" "(horizontal)" $((horizontal_before + 1)) ||
  fail "\"Split Down\" from the palette did not split horizontally"
await palette opened xdotool key ctrl+shift+p
search "switch workspace"
await picker settled xdotool key Return
shot palette-picker
check_ocr palette-picker "Choose Session" 600 70 0 15
await picker closed xdotool key Escape
log "\"Split Down\" splits and \"Switch Workspace Session\" opens the picker"
stop_velto first

#- Run 2: the hotkey after a restart; removing it.
start_velto second
before=$(splits)
xdotool key ctrl+alt+x
until_ok 10 count_at_least "$run_log" "[split.open]" $((before + 1)) || fail "Ctrl+Alt+X did not split after a restart"
await palette opened xdotool key ctrl+shift+p
search "split right"
xdotool key F2
until_log 10 "$run_log" "[keybind] capture started for Split_VerticalPowerShell" || fail "F2 on Split Right started no capture"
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
await palette closed xdotool key Escape
before=$(splits)
xdotool key ctrl+alt+x
# Counted once the window has ended: the quit's keys come after Ctrl+Alt+X.
stop_velto second
[ "$(splits)" = "$before" ] || fail "Ctrl+Alt+X still splits after its binding was removed"
log "after a restart Ctrl+Alt+X splits until F2 then Backspace removes it"

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
