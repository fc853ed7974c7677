#!/usr/bin/env bash
# End-to-end check of the menus and overlays under Wine and Xvfb:
#   tests/e2e/menus_e2e.sh VELTO_EXE TOOL_EXE
# Run 1: Settings through the keyboard (font size 40 and 3 stored as 36 and 7 in
# config.json and config.bin, the tab bar off with Enter and back on with the
# reset arrow); the palette's hotkey capture (F2 on a theme starts nothing, "a"
# is refused, Escape saves nothing, Ctrl+Alt+X is taken for Split Right and
# splits); "Split Down" and "Switch Workspace Session" from the palette; the
# launcher adding a tab; the tab menu closing the other tabs; the terminal menu
# over an https:// link copying its address; the session picker creating
# "build" and closing it with Ctrl+D; a remote server enrolled and removed
# through the settings rows. Run 2: font size 36 kept (fewer columns), Ctrl+Alt+X
# still splits, F2 then Backspace removes it. Runs 3 to 7: the Color Scheme
# dropdown with its folder row, "Open Theme Folder" (Wine's explorer window is
# closed by its title), Monokai Pro's background in two sessions and after a
# restart, and a solid blue HLSL shader chosen by file name kept across restarts,
# a file sorting before it and its display name in config.json.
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
appdata=$work/appdata
data=$appdata/Velto
mkdir -p "$appdata"
tool_w=$(winpath "$tool_exe")

start_velto() {
  local tag=$1
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 30 window_shown || fail "[$tag] no Velto window within 30 s"
  until_ok 15 log_has "$run_log" "first restored frame presented" || fail "[$tag] no first frame"
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the window does not take the focus"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  win_x=$X win_y=$Y
  until_ok 15 count_at_least "$run_log" "shell started" 1 || true
  sleep 1
}
stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ "$velto_rc" = 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}
# Frames come slowly on a loaded machine: give the overlays time to settle.
shot() { sleep "${2:-1.5}"; import -window root "$work/$1.png"; }
# ocr_text IMAGE PASS [W H X Y]: the text of the window, or of a part of it (small
# texts read better from a part scaled further). Pass 0 reads a page; passes 1
# and 2 read thresholded, larger copies as sparse text: small text in a framed
# badge, or a title touching its card's edge, is only found that way.
ocr_text() {
  local image=$1 pass=$2 crop="1380x850+$win_x+$win_y" scale=200% threshold="" psm=3
  [ $# -ge 6 ] && crop="$3x$4+$((win_x + $5))+$((win_y + $6))" scale=300%
  case "$pass" in
    1) scale=300% threshold="-threshold 50%" psm=11 ;;
    2) scale=300% threshold="-threshold 35%" psm=6 ;;
  esac
  convert "$image" -crop "$crop" +repage -colorspace Gray -negate $threshold -scale "$scale" "$work/ocr.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" - --psm "$psm" 2>/dev/null | tr -d ' \r'
}
# ocr_has IMAGE TEXT [W H X Y]: OCR reads TEXT (spaces and case ignored) in IMAGE
# in one of its passes; true without tesseract.
ocr_has() {
  [ "$ocr" = 1 ] || return 0
  local image=$1 text=$2 pass
  shift 2
  for pass in 0 1 2; do
    ocr_text "$image" "$pass" "$@" | grep -qiF -- "${text// /}" && return 0
  done
  return 1
}
# check_ocr NAME TEXT [W H X Y]: OCR reads TEXT in the screenshot NAME; while it
# does not, the screenshot is taken again (a fade may still be running), up to 8 s.
check_ocr() {
  local name=$1 text=$2 i
  shift 2
  for i in 1 2 3 4 5 6 7 8 9; do
    ocr_has "$work/$name.png" "$text" "$@" && return 0
    [ $i = 9 ] && break
    sleep 1
    import -window root "$work/$name.png"
  done
  fail "OCR does not read \"$text\" in $work/$name.png"
}
check_no_ocr() {
  local name=$1 text=$2
  shift 2
  [ "$ocr" = 1 ] && ocr_has "$work/$name.png" "$text" "$@" && fail "OCR reads \"$text\" in $work/$name.png"
  return 0
}
cfg_json() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$data/config.json" "$1"; }
cfg_bin_font() { python3 -c "import struct,sys; print(struct.unpack_from('<f', open(sys.argv[1],'rb').read(), 8)[0])" "$data/config.bin"; }
shells() { log_count "$run_log" "shell started"; }
splits() { log_count "$run_log" "[split.open]"; }
# pixel IMAGE X Y: the colour at window point (X, Y) as RRGGBB.
pixel() { convert "$1" -crop "1x1+$((win_x + $2))+$((win_y + $3))" -format '%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-6; }
# near_colour RRGGBB RRGGBB: every channel within 1 (the renderer may round).
near_colour() { python3 -c "import sys; a=bytes.fromhex(sys.argv[1]); b=bytes.fromhex(sys.argv[2]); sys.exit(max(abs(x-y) for x,y in zip(a,b))>1)" "$1" "$2"; }
# bluish RRGGBB: blue well above red and green (without an effect the title bar is a dark grey).
bluish() { python3 -c "import sys; r,g,b=bytes.fromhex(sys.argv[1]); sys.exit(not (b - max(r, g) >= 64))" "$1"; }
pane_size() {
  local out=$work/$1.txt
  type_line "$tool_w size > $(winpath "$out")"
  until_ok 15 file_has "$out" "Lines:" || fail "the shell did not run the size tool ($out missing)"
  cols=$(tr -d '\r' <"$out" | sed -n 's/^Columns: *\([0-9]*\).*/\1/p')
  [ -n "$cols" ] || fail "unreadable size answer in $out"
  log "$1: $cols columns"
}
# search TEXT: the overlay's search field holds TEXT alone.
search() {
  xdotool key ctrl+a BackSpace
  xdotool type --delay 25 "$1"
  sleep 0.3
}
# set_font_size TEXT: the Font Size row's number entry gets TEXT.
set_font_size() {
  xdotool key ctrl+comma
  search "font size"
  xdotool key Return
  sleep 0.3
  xdotool key BackSpace BackSpace
  xdotool type --delay 25 "$1"
  xdotool key Return
  sleep 0.3
  xdotool key Escape
}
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
# Back to one pane for the menus below.
xdotool key ctrl+shift+w
sleep 0.5
xdotool key ctrl+shift+w
until_ok 10 count_at_least "$run_log" "[split.close]" 2 || fail "Ctrl+Shift+W did not close the split panes"
sleep 1.5

# The launcher: its rows, and Enter on the profile adds a tab.
xdotool key ctrl+shift+t
shot launcher
check_ocr launcher "Local" 400 200 0 30
check_ocr launcher "Command Prompt"
check_ocr launcher "Command palette"
check_ocr launcher "About"
before=$(shells)
before_splits=$(splits)
xdotool key Return
until_ok 15 count_at_least "$run_log" "shell started" $((before + 1)) || fail "Enter on the launcher's profile started no shell"
[ "$(splits)" = "$before_splits" ] || fail "the launcher's profile opened a split, not a tab"
sleep 1
shot launcher-tab
log "the launcher adds a tab"

# The tab menu on the first tab: "Close Other Tabs" closes the new one.
closes=$(log_count "$run_log" "[split.close]")
xdotool mousemove $((win_x + 60)) $((win_y + 16)) click 3
shot tab-menu
check_ocr tab-menu "Duplicate Tab"
check_ocr tab-menu "Close Other Tabs"
xdotool type --delay 25 "close other"
xdotool key Return
until_ok 10 count_at_least "$run_log" "[split.close]" $((closes + 1)) || fail "\"Close Other Tabs\" closed nothing"
sleep 1
log "the tab menu closes the other tabs"

# The terminal menu over a link: its link rows, and "Copy Link Address".
type_line "cls"
sleep 1
type_line "echo https://example.com/velto-e2e"
sleep 2
import -window root "$work/link.png"
if [ "$ocr" = 1 ]; then
  convert "$work/link.png" -crop "1380x850+$win_x+$win_y" +repage -colorspace Gray -negate -scale 200% "$work/ocr.png"
  # The printed line is the one starting at the left edge (the command line has the prompt first).
  read -r link_x link_y < <(OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr.png" - --psm 6 tsv 2>/dev/null |
    awk -F'\t' '$12 ~ /^https/ && $7 < 60 {print int($7 / 2) + 40, int(($8 + $10 / 2) / 2); exit}')
else
  link_x=40 link_y=57
fi
[ -n "${link_x:-}" ] || fail "OCR finds no printed link in $work/link.png"
xdotool mousemove $((win_x + link_x)) $((win_y + link_y))
sleep 0.5
xdotool click 3
shot terminal-menu-link
check_ocr terminal-menu-link "Open Link"
check_ocr terminal-menu-link "Copy Link Address"
xdotool key Down Return
sleep 0.5
xdotool type --delay 20 "echo "
xdotool key ctrl+shift+v
type_line "> $(winpath "$work/link.txt")"
until_ok 10 file_has "$work/link.txt" "https://example.com/velto-e2e" || fail "\"Copy Link Address\" did not copy the link"
# Shift+right-click away from the link: the menu without the link rows.
xdotool mousemove $((win_x + 700)) $((win_y + 500))
sleep 0.3
xdotool keydown shift click 3 keyup shift
shot terminal-menu
check_ocr terminal-menu "Select All"
check_no_ocr terminal-menu "Open Link"
xdotool key Escape
log "the terminal menu over a link copies its address; elsewhere it has no link rows"

# The session picker: create "build", then close it with Ctrl+D.
xdotool key ctrl+alt+s
shot picker 2.5
check_ocr picker "Choose Session" 600 70 0 15
check_ocr picker "ATTACHED"
xdotool type --delay 25 "build"
xdotool key Return
sleep 2
xdotool key ctrl+alt+s
shot picker-build 2.5
check_ocr picker-build "build"
xdotool type --delay 25 "build"
sleep 0.5
xdotool key ctrl+d
sleep 1
xdotool key Escape
sleep 1
velto_alive || fail "velto.exe ended after Ctrl+D in the picker"
xdotool key ctrl+alt+s
shot picker-closed 2.5
check_ocr picker-closed "Main Workspace"
check_no_ocr picker-closed "build" 700 400 340 200
xdotool key Escape
log "the picker creates \"build\" and Ctrl+D closes it"

# A remote server enrolled from the settings rows (nothing listens on its port)
# and removed again.
token=$(printf 'a%.0s' $(seq 64))
pin=$(printf 'b%.0s' $(seq 64))
xdotool key ctrl+comma
search "remote servers"
xdotool key Return
sleep 0.3
xdotool type --delay 5 "velto://localhost:9/enroll?token=$token&pin=$pin&server_id=77"
xdotool key Return
search "add remote server"
xdotool key Return
until_ok 15 bash -c "[ \$(stat -c %s '$data/remote_servers.bin' 2>/dev/null || echo 0) = 512 ]" ||
  fail "\"Add remote server\" did not enrol the invitation typed in Settings (log: $(grep -F '[remote' "$run_log" | tail -n 1))"
xdotool key ctrl+comma
search "remote server:"
shot remote-rows
check_ocr remote-rows "Remote server: localhost"
check_ocr remote-rows "Remove remote server"
search "remove remote"
xdotool key Return
until_ok 10 bash -c "[ \$(stat -c %s '$data/remote_servers.bin') = 16 ]" || fail "\"Remove remote server\" left the server in remote_servers.bin"
log "a remote server is enrolled and removed through the settings rows"

# Font size 36 for the restart.
set_font_size 40
until_ok 10 file_has "$data/config.json" '"font_size": 36.0,' || fail "config.json lacks \"font_size\": 36.0"
stop_velto first
grep -q '"build"' "$data/sessions.json" && fail "sessions.json still holds the closed session \"build\""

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

#- Run 3: the Color Scheme dropdown, "Open Theme Folder", Monokai Pro in two sessions.
start_velto theme
xdotool key ctrl+comma
search "color scheme"
xdotool key Return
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
shot theme-folder 1
wine "$tool_exe" close themes >/dev/null 2>&1
until_ok 10 bash -c "! xdotool search --onlyvisible --name '^themes\$' >/dev/null 2>&1" || fail "the explorer window did not close"
[ "$(cfg_json theme_idx 2>/dev/null || echo 0)" = 0 ] || fail "\"Open Theme Folder\" changed theme_idx"
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the focus back"
xdotool key Escape
sleep 0.5
xdotool key ctrl+comma
search "color scheme"
xdotool key Return
sleep 0.5
xdotool type --delay 25 "monokai"
xdotool key Return
until_ok 10 file_has "$data/config.json" '"theme_idx": 6' || fail "theme_idx not 6 after choosing Monokai Pro"
xdotool key Escape
shot monokai 2
p=$(pixel "$work/monokai.png" 600 500)
near_colour "$p" 2D2A2E || fail "a background pixel with Monokai Pro is #$p, not #2D2A2E"
xdotool key ctrl+alt+n
until_ok 15 count_at_least "$run_log" "shell started" 2 || fail "Ctrl+Alt+N started no session"
shot monokai-second 3
p=$(pixel "$work/monokai-second.png" 600 500)
near_colour "$p" 2D2A2E || fail "a background pixel of the second session is #$p, not #2D2A2E"
stop_velto theme
log "Open Theme Folder makes the folder and keeps the theme; Monokai Pro shows in both sessions"

#- Runs 4 to 7: three solid HLSL shaders, the blue one chosen and kept by its file name.
for c in "red 1.0 0.0 0.0" "green 0.0 1.0 0.0" "blue 0.0 0.0 1.0"; do
  set -- $c
  # A whole pixel shader: Wine's compiler cannot call a user function such as mainImage.
  printf '// Solid %s.\r\nfloat4 ps_main(VS_OUTPUT input) : SV_TARGET\r\n{\r\n    return float4(%s, %s, %s, iOpacity);\r\n}\r\n' \
    "$1" "$2" "$3" "$4" >"$data/shaders/solid_$1.hlsl"
done
sed -i 's/"bg_effect_opacity": [0-9.]*/"bg_effect_opacity": 1.00/' "$data/config.json"
# The panes are opaque (background opacity 1); the title bar's translucent fill
# lets the effect show through.
check_blue() {
  until_ok 15 log_has "$run_log" "Successfully activated custom shader '$(winpath "$data/shaders/solid_blue.hlsl")'" ||
    fail "[$1] the log does not say the blue shader was activated"
  shot "shader-$1" 2
  p=$(pixel "$work/shader-$1.png" 600 14)
  bluish "$p" || fail "[$1] a background pixel is #$p, not blue ($work/shader-$1.png)"
}
start_velto shader
xdotool key ctrl+comma
search "animated background"
xdotool key Return
sleep 0.5
xdotool type --delay 25 "solid"
shot effects
check_ocr effects "Solid red"
check_ocr effects "Solid green"
check_ocr effects "Solid blue"
xdotool key ctrl+a BackSpace
xdotool type --delay 25 "blue"
xdotool key Return
until_ok 10 file_has "$data/config.json" '"bg_shader_name": "solid_blue.hlsl"' || fail "config.json does not name the blue shader's file"
xdotool key Escape
check_blue chosen
effect=$(cfg_json bg_effect)
stop_velto shader
start_velto shader-restart
check_blue restart
stop_velto shader-restart
# A file sorting before it moves the blue shader one place down the list.
cp "$data/shaders/solid_red.hlsl" "$data/shaders/a_first.hlsl"
start_velto shader-moved
check_blue moved
stop_velto shader-moved
[ "$(cfg_json bg_effect)" = $((effect + 1)) ] || fail "bg_effect is $(cfg_json bg_effect) after a file sorting first; expected $((effect + 1))"
grep -q '"bg_shader_name": "solid_blue.hlsl"' "$data/config.json" || fail "the shader's file name did not survive the moved list"
# Files of earlier builds name the shader by its display name.
sed -i 's/"bg_shader_name": "[^"]*"/"bg_shader_name": "Solid blue [HLSL]"/' "$data/config.json"
start_velto shader-display-name
check_blue display-name
stop_velto shader-display-name
log "the blue shader is kept by its file name across restarts, a moved list and a display name"

status=0
if [ "$ocr" = 0 ]; then
  log "SKIP: every check passed but the OCR of the screenshots; install tesseract-ocr"
  exit 77
fi
log "PASS"
exit 0
