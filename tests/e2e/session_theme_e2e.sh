#!/usr/bin/env bash
# End-to-end check that a session made after a theme change draws in that theme,
# under Wine and Xvfb:
#   tests/e2e/session_theme_e2e.sh VELTO_EXE TOOL_EXE
# From an empty APPDATA (Gruvbox Dark), the palette's "Set Theme: Tokyo Night",
# then Ctrl+Alt+N and a line echoed in the new session: its text is Tokyo Night's
# foreground (#C0CAF5), with no pixel of Gruvbox's (#EBDBB2); after a restart the
# saved screen of that session shows the same.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: session_theme_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin session_theme_e2e test wine xdotool Xvfb import convert python3
source "$here/menus_lib.sh"

tokyo_fg=C0CAF5 gruvbox_fg=EBDBB2
# colour_count NAME RRGGBB: the pixels of the window's pane area in screenshot NAME
# within 1% of RRGGBB (the cores of the glyphs are drawn in the colour itself).
colour_count() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  convert "$work/$1.png" -crop "$((WIDTH - 40))x$((HEIGHT - 80))+$((win_x + 20))+$((win_y + 60))" +repage -alpha off \
    -fuzz 1% -fill black +opaque "#$2" -fill white -opaque "#$2" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# text_in NAME: a fresh screenshot NAME shows the echoed text in Tokyo Night's
# foreground and nothing in Gruvbox's.
text_in() {
  import -window root "$work/$1.png"
  local tokyo gruvbox
  tokyo=$(colour_count "$1" "$tokyo_fg")
  gruvbox=$(colour_count "$1" "$gruvbox_fg")
  echo "$1: #$tokyo_fg $tokyo pixels, #$gruvbox_fg $gruvbox pixels" >"$work/$1.count"
  [ "${tokyo:-0}" -ge 40 ] && [ "${gruvbox:-1}" = 0 ]
}

#- Run 1: the theme set in the palette, then a new session.
start_velto first
await palette settled xdotool key ctrl+shift+p
search "set theme tokyo"
xdotool key Return
until_ok 15 file_has "$data/config.json" '"theme_idx": 1' || fail "theme_idx not 1 after \"Set Theme: Tokyo Night\""
until_ok 10 overlays_at_rest || log "note: the palette was still moving"
xdotool key ctrl+alt+n
until_ok 20 count_at_least "$run_log" "shell started" 2 || fail "Ctrl+Alt+N started no session"
# A frame drawn after the new session's shell started shows that session.
frame_now() { wine "$velto_exe" ctl ping 2>/dev/null | sed -n 's/.*frame=\([0-9]*\).*/\1/p'; }
frame_above() { [ "$(frame_now)" -gt "$1" ] 2>/dev/null; }
frame=$(frame_now)
until_ok 15 frame_above "${frame:-0}" || fail "no frame drawn after the new session started"
type_line "echo XMWXMWXMWXMWXMWXMWXMWXMWXMWXMWXMWXMWXMWXMW"
until_ok 20 text_in new-session || fail "the new session's text is not in Tokyo Night's colour: $(cat "$work/new-session.count") ($work/new-session.png)"
log "$(cat "$work/new-session.count") ($work/new-session.png)"
stop_velto first

#- Run 2: the saved screen of the new session after a restart.
start_velto restart
until_log 20 "$run_log" "[startup] restored 2 session(s)" || fail "the two sessions were not restored ($run_log)"
until_ok 20 text_in restart || fail "after a restart the text is not in Tokyo Night's colour: $(cat "$work/restart.count") ($work/restart.png)"
log "$(cat "$work/restart.count") ($work/restart.png)"
stop_velto restart

status=0
log "PASS"
exit 0
