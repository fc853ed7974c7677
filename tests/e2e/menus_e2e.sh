#!/usr/bin/env bash
# End-to-end check of the menus and overlays under Wine and Xvfb:
#   tests/e2e/menus_e2e.sh VELTO_EXE
# Settings through the keyboard (font size, tab bar), the Color Scheme dropdown,
# a hotkey captured from the palette and used, the session picker creating a
# session, and screenshots of Commands, Settings, the dropdown, the launcher, the
# tab and terminal menus and the picker (kept in the work folder; OCR checks
# their texts when tesseract is installed).
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: menus_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for t in wine xdotool Xvfb import convert python3; do
  command -v "$t" >/dev/null 2>&1 || { echo "menus_e2e: SKIP: '$t' is not installed"; exit 77; }
done
ocr=0
command -v tesseract >/dev/null 2>&1 && ocr=1

work=$(mktemp -d /tmp/velto-menus.XXXXXX)
appdata=$work/appdata
mkdir -p "$appdata"
status=1
velto_pid=""
wine_started=0
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
velto_w=$(winpath "$velto_exe")
log() { echo "menus_e2e: [${SECONDS}s] $*"; }
fail() {
  log "FAIL: $*"
  [ -n "$velto_pid" ] && import -window root "$work/shot-failure.png" 2>/dev/null
  exit 1
}
cleanup() {
  if [ -n "$velto_pid" ] && kill -0 "$velto_pid" 2>/dev/null; then
    # An open overlay takes every key: close it first.
    xdotool key Escape Escape ctrl+shift+q 2>/dev/null
    sleep 3
    kill "$velto_pid" 2>/dev/null
  fi
  # This run's own processes (its work folder is in their command lines).
  for p in $(pgrep -f "$work" 2>/dev/null); do kill "$p" 2>/dev/null; done
  [ "$wine_started" = 1 ] && velto_wine_down
  if [ "$status" = 0 ] && [ "${VELTO_E2E_KEEP:-0}" != 1 ]; then rm -rf "$work"; else log "work folder kept: $work"; fi
}
trap 'cleanup' EXIT

source "$root/scripts/wine-env.sh"
if [ "${VELTO_WINE_READY:-0}" != 1 ]; then
  unset DISPLAY
  velto_wine_up >/dev/null 2>&1 || fail "could not bring up Wine and Xvfb"
  wine_started=1
fi

until_ok() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}
window_id() { xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | head -n 1; }
no_window() { [ -z "$(window_id)" ]; }
window_shown() { kill -0 "$velto_pid" 2>/dev/null && [ -n "$(window_id)" ]; }
log_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
file_has() { [ -s "$1" ] && grep -q -- "$2" "$1"; }

start_velto() {
  local tag=$1
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 20 window_shown || fail "[$tag] no Velto window within 20 s"
  until_ok 10 log_has "$run_log" "first restored frame presented" || fail "[$tag] no first frame"
  wid=$(window_id)
  timeout 3 xdotool windowfocus --sync "$wid" >/dev/null 2>&1
  until_ok 10 log_has "$run_log" "shell started" || true
  sleep 1
}
stop_velto() {
  xdotool key ctrl+shift+q
  until_ok 15 bash -c "! kill -0 $velto_pid 2>/dev/null" || fail "velto.exe did not end after Ctrl+Shift+Q"
  wait "$velto_pid"
  velto_pid=""
}
shot() { sleep "${2:-2}"; import -window root "$work/$1.png"; }
# ocr_has IMAGE TEXT: OCR reads TEXT (spaces ignored, case ignored) somewhere in IMAGE: as a page,
# then as sparse text from thresholded, larger copies (small text in a framed badge, or a title
# touching its card's edge, is only found that way).
ocr_has() {
  [ "$ocr" = 1 ] || return 0
  local want=${2// /} pass
  for pass in "200% 0 3" "300% 50% 11" "300% 35% 6"; do
    set -- "$1" $pass
    if [ "$3" = 0 ]; then
      convert "$1" -crop 1380x850+0+0 +repage -colorspace Gray -negate -scale "$2" "$work/ocr.png"
    else
      convert "$1" -crop 1380x850+0+0 +repage -colorspace Gray -negate -threshold "$3" -scale "$2" "$work/ocr.png"
    fi
    OMP_THREAD_LIMIT=1 tesseract "$work/ocr.png" - --psm "$4" 2>/dev/null | tr -d ' \r' | grep -qiF -- "$want" && return 0
  done
  return 1
}
# check_ocr NAME TEXT: the screenshot NAME shows TEXT; on a loaded machine animations run long, so
# a miss takes the screenshot again (up to four more times) before failing.
check_ocr() {
  local i
  for i in 1 2 3 4 5; do
    ocr_has "$work/$1.png" "$2" && return 0
    [ $i -lt 5 ] && shot "$1" 2
  done
  fail "OCR does not read \"$2\" in $work/$1.png"
}
cfg_json() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$appdata/Velto/config.json" "$1"; }
cfg_bin_font() { python3 -c "import struct,sys; print(struct.unpack_from('<f', open(sys.argv[1],'rb').read(), 8)[0])" "$appdata/Velto/config.bin"; }

# 1. Settings: font size 40 is stored as 36, in both files.
start_velto first
xdotool key ctrl+comma
shot settings
check_ocr settings "Show Tab Bar"
xdotool type --delay 25 "font size"
xdotool key Return
sleep 0.3
xdotool key BackSpace BackSpace
xdotool type --delay 25 "40"
xdotool key Return
until_ok 5 file_has "$appdata/Velto/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0 after typing 40"
[ "$(cfg_bin_font)" = "36.0" ] || fail "config.bin holds $(cfg_bin_font) at offset 8, not 36.0"
log "font size 40 stored as 36 in config.json and config.bin"
# set_font_size TEXT: the Font Size row's number entry gets TEXT.
set_font_size() {
  xdotool key Return
  sleep 0.3
  xdotool key BackSpace BackSpace
  xdotool type --delay 25 "$1"
  xdotool key Return
}
set_font_size 3
until_ok 5 file_has "$appdata/Velto/config.json" '"font_size": 7.0,' || fail "config.json lacks \"font_size\": 7.0 after typing 3"
set_font_size 13
until_ok 5 file_has "$appdata/Velto/config.json" '"font_size": 13.0,' || fail "font size not back at 13"
xdotool key Escape
# 2. Tab bar off with Enter, back on with the reset arrow (through the keyboard: Enter again).
xdotool key ctrl+comma
xdotool type --delay 25 "tab bar"
xdotool key Return
until_ok 5 file_has "$appdata/Velto/config.json" '"show_tabs": 0' || fail "show_tabs not 0 after Enter on the tab bar row"
xdotool key Return
until_ok 5 file_has "$appdata/Velto/config.json" '"show_tabs": 1' || fail "show_tabs not 1 after a second Enter"
xdotool key Escape
# 3. The Color Scheme dropdown: Monokai Pro.
xdotool key ctrl+comma
xdotool type --delay 25 "color scheme"
xdotool key Return
shot dropdown
check_ocr dropdown "Open Theme Folder"
xdotool type --delay 25 "monokai"
xdotool key Return
until_ok 5 file_has "$appdata/Velto/config.json" '"theme_idx": 6' || fail "theme_idx not 6 after choosing Monokai Pro"
xdotool key Escape
log "Monokai Pro chosen"
# 4. Palette and hotkey capture: Split Right on Ctrl+Alt+X.
xdotool key ctrl+shift+p
shot commands
check_ocr commands "New Tab in Focused Panel"
xdotool type --delay 25 "split right"
xdotool key F2
shot capture
check_ocr capture "to bind"
xdotool key a
xdotool key ctrl+alt+x
until_ok 5 file_has "$appdata/Velto/keybindings.json" '"X"' || fail "keybindings.json has no X after the capture"
python3 - "$appdata/Velto/keybindings.json" <<'PY' || fail "keybindings.json: Split_VerticalPowerShell is not Ctrl+Alt+X alone"
import json, sys
rows = json.load(open(sys.argv[1]))["bindings"]
on = [r for r in rows if r.get("key") == "X" and r.get("ctrl") and r.get("alt") and not r.get("shift")]
assert len(on) == 1 and on[0]["command"] == "Split_VerticalPowerShell", on
PY
xdotool key Escape
panes_before=$(grep -c "shell started" "$run_log")
xdotool key ctrl+alt+x
until_ok 10 bash -c "[ \$(grep -c 'shell started' '$run_log') -gt $panes_before ]" || fail "Ctrl+Alt+X did not split"
log "Ctrl+Alt+X splits"
# 5. Launcher and picker screenshots; the picker creates "build".
xdotool key ctrl+shift+t
shot launcher
check_ocr launcher "Command Prompt"
check_ocr launcher "Command palette"
xdotool key Escape
sleep 1
shot launcher-closed 1
ocr_has "$work/launcher-closed.png" "Command palette" && [ "$ocr" = 1 ] && fail "Escape left the launcher open ($work/launcher-closed.png)"
xdotool key ctrl+alt+s
shot picker 4
check_ocr picker "Rename"
check_ocr picker "ATTACHED"
xdotool type --delay 25 "build"
xdotool key Return
until_ok 5 log_has "$run_log" "" || true
sleep 1
xdotool key ctrl+alt+s
shot picker-build 4
check_ocr picker-build "build"
xdotool key Escape
stop_velto
python3 - "$appdata/Velto/sessions.json" <<'PY' || fail "sessions.json has no session named build"
import json, sys
text = open(sys.argv[1], errors="replace").read()
assert '"build"' in text, text[:400]
PY
log "the picker created the session build"
# 6. After a restart: the theme is Monokai Pro (bg #2D2A2E), Ctrl+Alt+X still splits.
start_velto second
import -window root "$work/restart.png"
pixel=$(convert "$work/restart.png" -crop 1x1+600+500 -format '%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-6)
# The renderer may round each channel by one.
python3 -c "import sys; a=bytes.fromhex(sys.argv[1]); b=bytes.fromhex('2D2A2E'); sys.exit(max(abs(x-y) for x,y in zip(a,b))>1)" "$pixel" ||
  fail "a background pixel after the restart is #$pixel, not #2D2A2E"
stop_velto
status=0
log "passed"
