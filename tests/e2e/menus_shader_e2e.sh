#!/usr/bin/env bash
# End-to-end check of the background shaders under Wine and Xvfb:
#   tests/e2e/menus_shader_e2e.sh VELTO_EXE TOOL_EXE
# Three small complete HLSL shaders (solid red, green, blue; Wine's compiler
# cannot take the GLSL examples) with the effect opacity at 1: the effect
# dropdown lists all three; choosing the blue one stores its file name, the log
# says it was activated and the window shows blue; the same after a restart,
# after a file sorting before it is added, and with its display name in
# config.json (files of earlier builds).
# Screenshots stay in the work folder (VELTO_E2E_KEEP=1); OCR checks their texts
# when tesseract is installed.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: menus_shader_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin menus_shader_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

#- A first start makes the configuration and the shaders folder; the three
# solid HLSL shaders are written while the window is closed.
start_velto prepare
until_ok 15 test -d "$data/shaders" || fail "no shaders folder after the first start"
stop_velto prepare
[ -f "$data/config.json" ] || fail "no config.json after the first start"
for c in "red 1.0 0.0 0.0" "green 0.0 1.0 0.0" "blue 0.0 0.0 1.0"; do
  set -- $c
  # A whole pixel shader: Wine's compiler cannot call a user function such as mainImage.
  printf '// Solid %s.\r\nfloat4 ps_main(VS_OUTPUT input) : SV_TARGET\r\n{\r\n    return float4(%s, %s, %s, iOpacity);\r\n}\r\n' \
    "$1" "$2" "$3" "$4" >"$data/shaders/solid_$1.hlsl"
done
sed -i 's/"bg_effect_opacity": [0-9.]*/"bg_effect_opacity": 1.00/' "$data/config.json"
grep -q '"bg_effect_opacity": 1.00' "$data/config.json" || fail "config.json has no bg_effect_opacity to set"
# The panes are opaque (background opacity 1); the title bar's translucent fill
# lets the effect show through: blue_shown NAME reads the title bar of a fresh
# screenshot NAME.
blue_shown() {
  import -window root "$work/$1.png"
  bluish "$(pixel "$work/$1.png" 600 14)"
}
check_blue() {
  until_ok 15 log_has "$run_log" "Successfully activated custom shader '$(winpath "$data/shaders/solid_blue.hlsl")'" ||
    fail "[$1] the log does not say the blue shader was activated"
  until_ok 15 blue_shown "shader-$1" || fail "[$1] a background pixel is #$(pixel "$work/shader-$1.png" 600 14), not blue ($work/shader-$1.png)"
}
start_velto shader
await settings opened xdotool key ctrl+comma
search "animated background"
await dropdown settled xdotool key Return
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
