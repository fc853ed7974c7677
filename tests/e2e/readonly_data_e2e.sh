#!/usr/bin/env bash
# End-to-end check of a data folder that cannot be written, under Wine and Xvfb:
#   tests/e2e/readonly_data_e2e.sh VELTO_EXE TOOL_EXE
# Run zero saves a screen with MARKERONE. Then the Velto folder and its snapshots
# are made immutable (chattr +i: as root a plain chmod would not stop a write),
# so every save fails. The sessions' failed save is told once; a
# hotkey captured from the palette (F2 on Split Right, then Ctrl+Alt+X) works at
# once but cannot be saved: the user is told "Key bindings not saved" once,
# however often it is tried again (a second capture, the retries with the
# sessions); Ctrl+Shift+Q then asks first (the key bindings are not saved): Esc keeps
# the window, Quit anyway (to it and to the layout, which could not be saved either)
# ends it cleanly. The screen the quit's save could not
# replace (nor rename ".older") stays; with the folder writable again the next
# start restores it and tells the user once that it is from an older save.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing, or the folder
# cannot be made immutable here).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: readonly_data_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin readonly_data_e2e test wine xdotool Xvfb chattr
source "$here/menus_lib.sh"
e2e_cleanup_extra() { chattr -R -i "$data" 2>/dev/null; }

mkdir -p "$data" "$work/local"
# The marks of older screens go to the test's own LOCALAPPDATA.
velto_start_env="set LOCALAPPDATA=$(winpath "$work/local")&& "
# Closing ends the program here, not hides it in the tray.
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$data/config.json"
snap=$data/snapshots/snap_1_1.bin
start_velto zero
type_line "echo MARKERONE"
until_log 30 "$run_log" "[session.save] written" || fail "[zero] no save"
stop_velto zero
[ -s "$snap" ] || fail "[zero] the screen was not saved"
saved=$(cksum <"$snap")
if ! chattr +i "$data" "$data/snapshots" 2>/dev/null || touch "$data/probe" 2>/dev/null; then
  rm -f "$data/probe"
  echo "readonly_data_e2e: SKIP: the data folder cannot be made immutable here"
  status=0
  exit 77
fi

start_velto first
until_log 60 "$run_log" "[session.save] not saved" || fail "no failed session save in $run_log"
until_log 30 "$run_log" "[files] told the user: Terminal screens not saved" ||
  until_log 30 "$run_log" "[files] told the user: sessions.bin not saved" || fail "the failed session save was not told"

# A hotkey captured from the palette.
capture() {
  local started
  started=$(log_mark "$run_log" "[keybind] capture started for Split_VerticalPowerShell")
  await palette settled xdotool key ctrl+shift+p
  search "split right"
  xdotool key F2
  until_log 10 "$run_log" "[keybind] capture started for Split_VerticalPowerShell" $((started + 1)) ||
    fail "F2 on Split Right started no capture"
  xdotool key "$1"
  until_log 10 "$run_log" "[keybind] capture for Split_VerticalPowerShell ended" $((started + 1)) ||
    fail "the capture of $1 did not end"
  await palette closed xdotool key Escape
}
told="[files] told the user: Key bindings not saved: keybindings.json: it could not be written; Velto keeps trying"
capture ctrl+alt+x
until_log 20 "$run_log" "$told" || fail "the failed hotkey save was not told: $(grep -F '[keybind]' "$run_log")"
[ -e "$data/keybindings.json" ] && fail "keybindings.json was written into the immutable folder"
# The chord works although it could not be saved.
before=$(splits)
xdotool key ctrl+alt+x
until_ok 10 bash -c "[ \$(grep -cF '[split.open]' '$run_log') -gt $before ]" || fail "Ctrl+Alt+X did not split"
# Tried again: by a second capture and with the sessions' next retries; told once.
capture ctrl+alt+y
attempts=$(log_count "$run_log" "[session.save] not saved")
until_log 60 "$run_log" "[session.save] not saved" $((attempts + 1)) || fail "the sessions' save was not retried"
[ "$(log_count "$run_log" "$told")" -eq 1 ] || fail "the failed hotkey save was told $(log_count "$run_log" "$told") times"
[ "$(log_count "$run_log" "[keybind] key bindings not saved")" -eq 1 ] || fail "the failed hotkey save was logged more than once"
log "the failed hotkey save was told once: $(grep -F '[keybind] key bindings not saved' "$run_log")"

# A quit says first that the key bindings are still unsaved: Ctrl+Shift+Q asks (Retry, Quit
# anyway, Cancel); Esc keeps the window; asked again, Quit anyway (Alt+Q) ends it cleanly.
question="[quit] asking: Key bindings could not be saved"
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
ask_quit() {  # ask_quit N: Ctrl+Shift+Q, then the Nth question is shown and has the focus
  focus_window "$wid" || true
  xdotool key ctrl+shift+q
  until_log 20 "$run_log" "$question" "$1" || fail "Ctrl+Shift+Q with unsaved key bindings did not ask ($(grep -F '[quit]' "$run_log"))"
  until_ok 10 dialog_shown || fail "no window titled 'Quit Velto' is shown"
  until_ok 10 focus_window "$dialog" || fail "the question does not take the focus"
}
ask_quit 1
import -window root "$work/quit-keys.png"
xdotool key Escape
until_ok 10 log_has "$run_log" "[quit] cancelled: the window stays" || fail "Esc on the question did not cancel the quit"
window_shown || fail "the window went although the quit was cancelled"
ask_quit 2
# Quit anyway; settings and the layout that could not be written either are asked about next,
# and answered the same.
quit_anyway() {
  velto_alive || return 0
  dialog_shown && focus_window "$dialog" && xdotool key alt+q
  ! velto_alive
}
until_ok 30 quit_anyway || fail "Quit anyway did not end velto.exe ($(grep -F '[quit]' "$run_log"))"
velto_ended first 20
[ "$velto_rc" = 0 ] || fail "[first] velto.exe ended with exit code $velto_rc after Quit anyway"
log_has "$run_log" "[quit] answer: drop" || fail "the quit did not end by Quit anyway ($(grep -F '[quit]' "$run_log"))"
log "a quit with unsaved key bindings asks first ($work/quit-keys.png); Cancel keeps the window, Quit anyway ends it"
chattr -i "$data" "$data/snapshots"
[ -e "$data/keybindings.json" ] && fail "keybindings.json appeared"
[ "$(cksum <"$snap")" = "$saved" ] || fail "[first] the saved screen changed in the immutable folder"
[ -e "$snap.older" ] && fail "[first] a .older file appeared in the immutable folder"

# Writable again: the screen kept by the quit's failed save comes back, named as older, once.
start_velto second
told="[files] told the user: Screens from an older save"
until_log 30 "$run_log" "$told" || fail "[second] the older screen was not told: $(grep -F older "$run_log")"
until_log 30 "$run_log" "[session.save] written" || fail "[second] no save with the folder writable"
[ "$(log_count "$run_log" "$told")" -eq 1 ] || fail "[second] told more than once"
log "told: $(grep -F "$told" "$run_log")"
stop_velto second
log "passed"
status=0
