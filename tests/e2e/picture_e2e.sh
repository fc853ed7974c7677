#!/usr/bin/env bash
# Frames drawn from their damage alone look as frames drawn whole, under Wine and Xvfb.
#   tests/e2e/picture_e2e.sh VELTO_EXE
# Velto runs with --damage_check: every frame it draws in part is drawn again whole
# (the full_redraw path) and both pictures, the stage and the back buffer, are compared
# in 8-bit channels; the run log gets one [render.damage_check] line per such frame.
# Scenes: one pane with output and a selection; the same pane printing without
# pause under a selection (its frames move the lines they keep); four panes and the sidebar; Settings
# open; the finder; a background effect (a second start). Each scene must show partial
# frames, and none may differ by more than 1/255 in any channel. Screenshots of every
# scene are kept in the work folder (VELTO_E2E_KEEP=1).
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: picture_e2e.sh VELTO_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

source "$here/e2e_lib.sh"
e2e_begin picture_e2e test wine xdotool Xvfb import
appdata=$work/appdata
cfg=$appdata/Velto
mkdir -p "$cfg"

# start_velto TAG CONFIG_JSON_BODY: a fresh start with the damage check on.
start_velto() {
  local tag=$1
  rm -rf "$cfg/sessions.bin" "$cfg/sessions.bin.bak" "$cfg/sessions.json" "$cfg/sessions.json.bak" "$cfg/snapshots"
  printf '{\r\n  "background_on_close": 0%b\r\n}\r\n' "$2" >"$cfg/config.json"
  e2e_start_velto "$tag" --dir "$(winpath "$work")" --shell 60 --damage_check --pixel_moves
}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 30
}

checks() { tr -d '\r' <"$run_log" 2>/dev/null | grep -c '^\[render.damage_check\]'; }
drawn() { tr -d '\r' <"$run_log" 2>/dev/null | grep -c '^\[render.damage_\(check\|full\)\]'; }

# scene NAME FROM [KIND]: waits for three more partial frames (KIND "any": drawn frames,
# partial or whole, for a scene that changes the whole window each frame) than FROM,
# then requires every check since FROM to be within one step.
scene() {
  local name=$1 from=$2 kind=${3:-partial} lines bad pattern='^\[render.damage_check\]'
  [ "$kind" = any ] && pattern='^\[render.damage_\(check\|full\)\]'
  until_ok 90 bash -c "[ \$(grep -c '$pattern' '$run_log') -ge $((from + 3)) ]" ||
    fail "[$name] fewer than three $kind frames in 90 s (checks: $(checks))"
  import -window root "$work/$name.png"
  lines=$(tr -d '\r' <"$run_log" | grep "$pattern" | tail -n +$((from + 1)) | grep '^\[render.damage_check\]')
  bad=$(awk '{ for (i = 2; i <= NF; i += 1) { split($i, kv, "="); v[kv[1]] = kv[2] }
               if (v["ok"] != 1 || v["stage_max"] > 1 || v["back_max"] > 1) print }' <<<"$lines")
  [ -z "$bad" ] || fail "[$name] partial frames differ from whole ones: $(head -n 3 <<<"$bad")"
  log "[$name] $(grep -c . <<<"$lines") partial frames match whole ones"
}

start_velto panes ""
from=$(checks)
type_line() { xdotool type --delay 40 "$1"; xdotool key Return; }
type_line "dir /w"
until_ok 30 log_shows "$run_log" "damage_check" || true
# A selection dragged over the output.
xdotool mousemove $((win_x + 40)) $((win_y + 60)) mousedown 1 mousemove $((win_x + 300)) $((win_y + 120)) \
  mousemove $((win_x + 420)) $((win_y + 140)) mouseup 1
scene output_selection "$from"

# Output streaming under a selection and the cursor: the lines move up, and frames
# move the pixels they keep; those must match whole frames too.
from=$(checks)
type_line "for /l %i in (1,1,30000) do @echo scrolling line %i of the picture test"
xdotool mousemove $((win_x + 60)) $((win_y + 200)) mousedown 1 mousemove $((win_x + 380)) $((win_y + 260)) mouseup 1
scene scrolling_output "$from"
# Printing may outrun the frames on a loaded machine (then nothing can move); the
# wheel moves the lines back a few at a time, one step per drawn frame.
from=$(checks)
xdotool mousemove $((win_x + 300)) $((win_y + 300))
for step in 1 2 3 4 5 6; do
  seen=$(checks)
  xdotool click 4
  until_ok 60 bash -c "[ \$(grep -c '^.render.damage_check' '$run_log') -gt $seen ]" || true
done
moved=$(tr -d '\r' <"$run_log" | grep '^\[render.damage_check\]' | tail -n +$((from + 1)) | grep -vc ' moves=0 ')
# How many frames took the move path is told, not required (on a quiet machine the wheel's
# steps were drawn without one); every frame is compared with a whole one all the same.
log "[scrolling_back] $moved frame(s) moved the pixels of the scrolled pane"
scene scrolling_back "$from"

from=$(checks)
xdotool key ctrl+shift+d
sleep 0.1
xdotool key ctrl+shift+e
until_ok 30 bash -c "[ \$(grep -c 'shell started' '$run_log') -ge 3 ]" || true
xdotool key alt+h
xdotool key ctrl+shift+e
xdotool key ctrl+shift+n
scene four_panes_sidebar "$from"
xdotool key ctrl+shift+n

from=$(checks)
xdotool key ctrl+comma
until_log 20 "$run_log" "[overlay] settings settled" || fail "[settings] Ctrl+, opened no Settings (run log $run_log)"
scene settings "$from"
xdotool key Escape

from=$(checks)
xdotool key ctrl+alt+t
until_log 20 "$run_log" "[overlay] finder settled" || fail "[finder] Ctrl+Alt+T opened no finder (run log $run_log)"
# A finder left alone draws nothing new; its selection stepping between the cards
# draws frames in part (the panes may have stopped printing on a slow machine).
for key in Right Left Right Left Right Left; do
  seen=$(checks)
  xdotool key "$key"
  until_ok 60 bash -c "[ \$(grep -c '^.render.damage_check' '$run_log') -gt $seen ]" || true
done
scene finder "$from"
xdotool key Escape
stop_velto panes

# The effect changes the whole window every frame: those frames are drawn whole, and
# any partial one among them must match.
start_velto effect ',\r\n  "bg_effect": 2,\r\n  "bg_effect_opacity": 0.5'
from=$(drawn)
type_line "echo effect"
scene background_effect "$from" any
stop_velto effect

status=0
log "passed"
