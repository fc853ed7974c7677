#!/usr/bin/env bash
# End-to-end check that every notice reaches the user, under Wine and Xvfb:
#   tests/e2e/notices_e2e.sh VELTO_EXE TOOL_EXE
# A start with a refused config.json ({"font_size":"huge"}) and a theme file in
# themes\ that is not JSON tells both: each notice is an alert of its own, the
# toast shows the newer one, and the Alerts tab (Ctrl+Shift+N) reads "2 alerts".
# F12 pressed twice at once tells "Quake console on" and then "Quake console off"
# (the second alert takes the first's place), and the last toast is "off", the
# state that holds; a third F12 tells "Quake console on" again, and its toast is
# the last. F12 held for 5 s toggles it many times, yet the Alerts tab keeps one
# Quake alert beside config.json's notice: "3 alerts".
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: notices_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin notices_e2e test wine xdotool Xvfb import
source "$here/menus_lib.sh"

mkdir -p "$data/themes"
printf '{\r\n  "background_on_close": 0,\r\n  "font_size": "huge"\r\n}\r\n' >"$data/config.json"
printf '{ "name": "Broken", "background": ' >"$data/themes/broken.json"

# told_id TEXT: the alert id the run log gives the notice that begins with TEXT.
told_id() { grep -F "[files] told the user: $1" "$run_log" | head -n 1 | tr -d '\r' | sed -n 's/.*(alert id=\([0-9]*\))$/\1/p'; }
last_toast() { grep -F "[agents] toast alert id=" "$run_log" | tail -n 1 | sed -n 's/.*toast alert id=\([0-9]*\) .*/\1/p'; }

start_velto first
until_log 30 "$run_log" "[files] told the user: config.json refused" || fail "the refused config.json was not told ($run_log)"
until_log 30 "$run_log" "[files] told the user: broken.json refused" || fail "the broken theme was not told ($run_log)"
config_id=$(told_id "config.json refused")
theme_id=$(told_id "broken.json refused")
[ -n "$config_id" ] && [ -n "$theme_id" ] || fail "the notices' lines name no alert ($run_log)"
[ "$config_id" != "$theme_id" ] || fail "both notices became one alert (id $config_id): the second is lost"
newer=$((config_id > theme_id ? config_id : theme_id))
until_log 20 "$run_log" "[agents] toast alert id=$newer " || fail "the toast does not show the newer notice, alert $newer ($run_log)"
shot start-toast
log "config.json (alert $config_id) and broken.json (alert $theme_id) told; the toast shows alert $newer ($work/start-toast.png)"

await sidebar settled xdotool key ctrl+shift+n
shot alerts
check_ocr alerts "2 alerts" 760 400 $((WIDTH - 780)) 40
await sidebar closed xdotool key Escape
log "the Alerts tab reads \"2 alerts\" ($work/alerts.png)"

xdotool key F12 F12
until_log 20 "$run_log" "[files] told the user: Quake console off" || fail "the second F12 was not told ($run_log)"
on_id=$(told_id "Quake console on")
off_id=$(told_id "Quake console off")
[ -n "$on_id" ] && [ -n "$off_id" ] && [ "$on_id" != "$off_id" ] ||
  fail "\"Quake console on\" and \"off\" are not two alerts (ids '$on_id', '$off_id'; $run_log)"
until_log 20 "$run_log" "[agents] toast alert id=$off_id " || fail "no toast of \"Quake console off\" ($run_log)"
[ "$(last_toast)" = "$off_id" ] || fail "the last toast is alert $(last_toast), not \"Quake console off\" ($off_id)"
shot quake-toast
log "F12 twice: \"on\" (alert $on_id) and \"off\" (alert $off_id); the toast shows \"off\" ($work/quake-toast.png)"

# A third F12: the console is on again, and so is the newest notice and its toast.
xdotool key F12
until_log 20 "$run_log" "[files] told the user: Quake console on" 2 ||
  fail "the third F12 was not told: the last notice says \"off\" while the console is on ($run_log)"
again_id=$(grep -F "[files] told the user: Quake console on" "$run_log" | tail -n 1 | tr -d '\r' | sed -n 's/.*(alert id=\([0-9]*\))$/\1/p')
[ -n "$again_id" ] && [ "$again_id" -gt "$off_id" ] || fail "the third F12 made no new alert (id '$again_id'; $run_log)"
until_log 20 "$run_log" "[agents] toast alert id=$again_id " || fail "no toast of \"Quake console on\" again ($run_log)"
[ "$(last_toast)" = "$again_id" ] || fail "the last toast is alert $(last_toast), not \"Quake console on\" ($again_id)"
shot quake-again
log "F12 a third time: \"on\" again (alert $again_id), and its toast ($work/quake-again.png)"

# F12 held for 5 s: key repeat toggles the console many times, each told, yet
# the list keeps one Quake alert beside the user's two notices.
told_quake() { log_count "$run_log" "[files] told the user: Quake console"; }
before=$(told_quake)
xdotool keydown F12
sleep 5
xdotool keyup F12
# The toggles have all been told once two counts a second apart agree.
quiet() { local a; a=$(told_quake); sleep 1; [ "$a" = "$(told_quake)" ]; }
until_ok 20 quiet || fail "the Quake notices never stopped after F12 was let go ($run_log)"
toggles=$(($(told_quake) - before))
[ "$toggles" -ge 10 ] || fail "F12 held 5 s toggled the console only $toggles times: no key repeat to check with"
await sidebar settled xdotool key ctrl+shift+n
shot alerts-held
check_ocr alerts-held "3 alerts" 760 400 $((WIDTH - 780)) 40
check_ocr alerts-held "config.json refused" 760 400 $((WIDTH - 780)) 40
await sidebar closed xdotool key Escape
log "F12 held 5 s: $toggles toggles told; the Alerts tab reads \"3 alerts\" with config.json's notice ($work/alerts-held.png)"

stop_velto first
status=0
log "PASS"
