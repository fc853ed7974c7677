#!/usr/bin/env bash
# What a window left alone costs with each overlay open, after F12 and after a
# split closed with each animation setting, under Wine and Xvfb (prints figures;
# not a test):
#   tests/e2e/overlay_idle_bench.sh VELTO_EXE
# After each step the window is left alone for VELTO_SWITCH_SETTLE seconds (default
# 12), then for VELTO_IDLE_SECONDS (default 10) the CPU seconds of its velto.exe and
# the frames it ran (the frame counter of two pings) are taken. The pointer rests
# outside the window. Steps, each undone before the next: nothing open; the command
# palette; Settings (its search field has the focus); the session picker; the
# finder (Ctrl+Alt+T) over one idle pane; the telemetry panel (F3); the About card;
# F12 twice; eight idle panes, then the finder over them. Then, in a window started afresh per
# setting: Ctrl+Alt+N, Ctrl+Shift+D, Alt+H, Ctrl+Shift+W (a split closed in a new
# session) with "Cursor Particle Trails" off and on, and with each other animation
# setting off in turn (VELTO_BENCH_SETTINGS lists them; "none" skips these runs).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: overlay_idle_bench.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${VELTO_IDLE_SECONDS:-10}
settle=${VELTO_SWITCH_SETTLE:-12}
settings=${VELTO_BENCH_SETTINGS:-cursor_particles=0 cursor_particles=1 animations=0 panel_animations=0 cursor_springs=0 smooth_scroll=0 quake_animation=0}
source "$here/e2e_lib.sh"
e2e_begin overlay_idle_bench bench wine xdotool
source "$here/idle_bench_lib.sh"

appdata=$work/appdata
# start_window TAG [KEY=VALUE]: a window with a fresh data folder and one setting.
start_window() {
  rm -rf "$appdata"
  mkdir -p "$appdata/Velto"
  local extra=""
  [ $# -ge 2 ] && extra=",\r\n  \"${2%%=*}\": ${2#*=}"
  printf "{\r\n  \"background_on_close\": 0$extra\r\n}\r\n" >"$appdata/Velto/config.json"
  e2e_start_velto "$1" --shell 30
  rest_pointer
}
rest_pointer() { xdotool mousemove 1595 995; }
shot() { import -window root "$work/shot-$1.png" 2>/dev/null && echo "  screenshot: $work/shot-$1.png"; }
end_window() {
  ctl quit >/dev/null
  velto_ended quit 60
}

echo "Idle window with overlays open, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "velto.exe: $velto_exe; ${seconds} s measured ${settle} s after each step:"
start_window main
measure "nothing open"
keys ctrl+shift+p
measure "command palette"
shot palette
keys Escape
keys ctrl+comma
measure "Settings (search field focused)"
shot settings
keys Escape
keys ctrl+alt+s
measure "session picker"
keys Escape
keys ctrl+alt+t
measure "finder, 1 idle pane"
shot finder-1
keys Escape
keys F3
measure "telemetry panel (F3)"
shot hud
keys F3
keys ctrl+shift+p
xdotool type --delay 60 "About Velto"
keys Return
measure "About card"
shot about
keys Escape
keys F12 F12
measure "F12 twice"
for _ in 1 2 3 4 5 6 7; do ctl spawn cmd.exe >/dev/null; done
measure "8 idle panes, nothing open"
keys ctrl+alt+t
measure "finder, 8 idle panes"
shot finder-8
keys Escape
end_window

[ "$settings" = none ] && settings=""
for setting in $settings; do
  start_window "close-${setting%%=*}-${setting#*=}" "$setting"
  keys ctrl+alt+n
  sleep 2
  keys ctrl+shift+d
  sleep 2
  keys alt+h ctrl+shift+w
  rest_pointer
  measure "split closed, $setting"
  end_window
done
status=0
