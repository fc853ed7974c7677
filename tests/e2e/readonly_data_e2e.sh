#!/usr/bin/env bash
# End-to-end check of data files that cannot be written, under Wine and Xvfb:
#   tests/e2e/readonly_data_e2e.sh VELTO_EXE TOOL_EXE PIPE_TOOL_EXE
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
# Then files another program holds open (the tool holds them without sharing),
# while the window pipe is pinged every 100 ms: eight font size changes with
# config.json held, a captured hotkey with keybindings.json held, and typing and
# a split with sessions.bin held for a minute. Each refused save is told, nothing is set
# aside or called refused, the window answers every ping, and each file is
# written once the holder lets go; the held sessions.bin's notice names the
# hold, once. Last, every data file is made immutable (the folders stay
# writable, so each save's move is what is refused): a zoom and Ctrl+Shift+Q
# ask first, answered Quit anyway, and the next start brings back the layout
# saved after the hold. The pings over 300 ms with and without a holder, and
# the time the quit took to ask, are printed as figures, not judged: on a loaded
# machine they vary with everything else that runs.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing, or the folder
# cannot be made immutable here).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 3 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ ! -f "$3" ]; then
  echo "usage: readonly_data_e2e.sh VELTO_EXE TOOL_EXE PIPE_TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
pipe_tool=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
source "$here/e2e_lib.sh"
e2e_begin readonly_data_e2e test wine xdotool Xvfb chattr
source "$here/menus_lib.sh"
e2e_cleanup_extra() {
  chattr -R -i "$data" 2>/dev/null
  touch "$work"/release-* "$work"/pings-*.stop 2>/dev/null   # holders and pingers end
}

mkdir -p "$data" "$work/local"
# The marks of older screens go to the test's own LOCALAPPDATA.
velto_start_env="set LOCALAPPDATA=$(winpath "$work/local")&& "
# Closing ends the program here, not hides it in the tray.
printf '{\r\n  "background_on_close": 0,\r\n  "font_size": 13\r\n}\r\n' >"$data/config.json"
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

#- Files another program holds open.
pipe='\\.\pipe\velto-gui'
holds=0
# hold_file FILE SHARE: the tool holds FILE open (SHARE none or delete) until release_file.
hold_file() {
  holds=$((holds + 1))
  release=$work/release-$holds
  wine "$tool_exe" holdfile "$(winpath "$1")" "$2" "$(winpath "$release")" >"$work/hold-$holds.txt" 2>/dev/null &
  hold_job=$!
  until_ok 30 file_has "$work/hold-$holds.txt" holding || fail "$1 could not be held: $(cat "$work/hold-$holds.txt")"
}
release_file() {
  touch "$release"
  wait "$hold_job"
  file_has "$work/hold-$holds.txt" released || fail "the holder did not let go ($work/hold-$holds.txt)"
}
# pings_start TAG: a ping every 100 ms over the window pipe, one at a time, until pings_end TAG.
pings_start() {
  wine "$pipe_tool" pings "$pipe" 100 300 "$(winpath "$work/pings-$1.stop")" >"$work/pings-$1.txt" 2>/dev/null &
  ping_job=$!
  until_ok 30 file_has "$work/pings-$1.txt" pinging || fail "[$1] the window pipe does not answer a ping"
}
# pings_end TAG: every ping was answered; the figures in pings_figure ("pings=N slow=S longest=MS").
pings_end() {
  touch "$work/pings-$1.stop"
  wait "$ping_job"
  pings_figure=$(tr -d '\r' <"$work/pings-$1.txt" | sed -n 's/^\(pings=.*\) unanswered=\([0-9]*\)$/\1 \2/p')
  [ -n "$pings_figure" ] || fail "[$1] the pinger gave no figures ($work/pings-$1.txt)"
  [ "${pings_figure##* }" = 0 ] || fail "[$1] pings went unanswered: $(cat "$work/pings-$1.txt")"
  pings_figure=${pings_figure% *}
}
font_is() { python3 -c "import json,sys; sys.exit(abs(float(json.load(open(sys.argv[1]))['font_size']) - float(sys.argv[2])) > 0.01)" "$data/config.json" "$1"; }
font_size=$(python3 -c "import json,sys; print(float(json.load(open(sys.argv[1]))['font_size']))" "$data/config.json") ||
  fail "no font size in config.json"
zooms() { local i; for i in 1 2 3 4 5 6 7 8; do xdotool key "$1"; sleep 0.15; done; }
refused_anything() { ls "$data" "$data/snapshots" | grep -q '\.refused\|\.bad'; }
refused_told() { grep -F 'told the user: ' "$run_log" | grep -qE 'told the user: [^:]* refused: '; }

# Eight font size changes with config.json free, then eight with it held: the window answers
# each ping, each refused save is logged and the user told; once the holder lets go the
# size is saved (the autosave tries failed settings again).
focus_window "$wid" || true
pings_start zoom-free
zooms ctrl+equal
until_ok 20 font_is "$(python3 -c "print($font_size + 8)")" || fail "eight zoom-ins were not saved"
pings_end zoom-free
zoom_free=$pings_figure
hold_file "$data/config.json" none
failed=$(log_mark "$run_log" "[Config] config.json not saved")
pings_start zoom-held
zooms ctrl+minus
until_log 30 "$run_log" "[Config] config.json not saved" $((failed + 8)) ||
  fail "not every zoom tried to save config.json: $(grep -F '[Config]' "$run_log" | tail -n 3)"
pings_end zoom-held
log "font size changed eight times, pings over 300 ms: config.json free: $zoom_free; held: $pings_figure"
until_log 20 "$run_log" "[files] told the user: Settings not saved: config.json: another program holds it open; Velto keeps trying" ||
  fail "the refused settings save was not told: $(grep -F 'told the user' "$run_log" | tail -n 2)"
font_is "$(python3 -c "print($font_size + 8)")" || fail "config.json changed while held"
release_file
until_ok 30 font_is "$font_size" || fail "the size was not saved once the holder let go"
log "told: $(grep -F 'told the user: Settings not saved' "$run_log" | tail -n 1 | sed 's/.*told the user: //')"

# A hotkey captured with keybindings.json free, then another with it held.
pings_start keys-free
capture ctrl+alt+k
chord() { grep -qF "\"Split_VerticalPowerShell\", \"ctrl\": true, \"alt\": true, \"shift\": false, \"key\": \"$1\"" "$data/keybindings.json"; }
until_ok 20 chord K || fail "the captured hotkey was not saved"
pings_end keys-free
keys_free=$pings_figure
hold_file "$data/keybindings.json" none
pings_start keys-held
capture ctrl+alt+j
until_log 20 "$run_log" "[files] told the user: Key bindings not saved: keybindings.json: another program holds it open; Velto keeps trying" ||
  fail "the refused hotkey save was not told: $(grep -F 'told the user' "$run_log" | tail -n 2)"
pings_end keys-held
log "a hotkey captured, pings over 300 ms: keybindings.json free: $keys_free; held: $pings_figure"
chord J && fail "keybindings.json changed while held"
release_file
until_log 30 "$run_log" "[keybind] key bindings saved after failing" || fail "the key bindings were not saved once the holder let go"
chord J || fail "the hotkey captured while held is not in keybindings.json"

# sessions.bin held while the user types and splits: not set aside and never called refused;
# the user is told once that another program holds it; saved once the holder lets go.
held_line="[session.save] not saved: sessions.bin: another program holds it open"
held_told="[files] told the user: sessions.bin not saved: another program holds it open; Velto keeps trying"
hold_file "$data/sessions.bin" none
held_from=$SECONDS
held_bytes=$(cksum <"$data/sessions.bin")
failed=$(log_mark "$run_log" "$held_line")
type_line "echo HELDLAYOUT"
before=$(splits)
xdotool key ctrl+alt+j   # Split Right, as captured above
until_ok 20 bash -c "[ \$(grep -cF '[split.open]' '$run_log') -gt $before ]" || fail "Ctrl+Alt+J did not split"
until_log 60 "$run_log" "$held_line" $((failed + 3)) || fail "the held sessions.bin was not tried again: $(grep -F '[session.save]' "$run_log" | tail -n 3)"
until_log 20 "$run_log" "$held_told" || fail "the hold was not told: $(grep -F 'told the user' "$run_log" | tail -n 3)"
# The hold lasts a minute (VELTO_E2E_HOLD_SECONDS), as a backup or a sync program's would: the
# saves retried meanwhile tell nothing more.
hold_for=${VELTO_E2E_HOLD_SECONDS:-60}
[ $((SECONDS - held_from)) -ge "$hold_for" ] || sleep $((hold_for - (SECONDS - held_from)))
type_line "echo STILLHELD"
[ "$(cksum <"$data/sessions.bin")" = "$held_bytes" ] || fail "sessions.bin changed while held"
refused_anything && fail "a file was set aside while sessions.bin was held: $(ls "$data" "$data/snapshots")"
refused_told && fail "a notice calls a file refused: $(grep -F 'told the user' "$run_log" | grep -F ' refused: ')"
written=$(log_mark "$run_log" "[session.save] written")
release_file
until_log 60 "$run_log" "[session.save] written" $((written + 1)) || fail "the layout was not saved once the holder let go"
[ "$(log_count "$run_log" "$held_told")" -eq 1 ] || fail "the hold was told $(log_count "$run_log" "$held_told") times"
refused_anything && fail "a file was set aside: $(ls "$data" "$data/snapshots")"
log "sessions.bin held $((SECONDS - held_from)) s through $(( $(log_count "$run_log" "$held_line") - failed )) refused saves, told once; written after the release"

# Every data file immutable, its folder not: a zoom's save and the quit's saves are refused
# at their moves; the quit asks, and is answered Quit anyway.
find "$data" -type f -exec chattr +i {} + || fail "the data files cannot be made immutable"
failed=$(log_mark "$run_log" "[Config] config.json not saved")
focus_window "$wid" || true
xdotool key ctrl+equal
until_log 20 "$run_log" "[Config] config.json not saved" $((failed + 1)) || fail "the zoom's save was not refused"
asked=$(log_mark "$run_log" "[quit] asking")
quit_from=$(date +%s%N)
focus_window "$wid" || true
xdotool key ctrl+shift+q
until_log 20 "$run_log" "[quit] asking" $((asked + 1)) || fail "a quit with every data file immutable did not ask ($(grep -F '[quit]' "$run_log" | tail -n 3))"
log "with every data file immutable, the quit asked $(( ($(date +%s%N) - quit_from) / 1000000 )) ms after Ctrl+Shift+Q: $(grep -F '[quit] asking' "$run_log" | tail -n 1 | sed 's/.*asking: //')"
until_ok 30 quit_anyway || fail "Quit anyway did not end velto.exe ($(grep -F '[quit]' "$run_log" | tail -n 4))"
velto_ended second 20
[ "$velto_rc" = 0 ] || fail "[second] velto.exe ended with exit code $velto_rc after Quit anyway"
find "$data" -type f -exec chattr -i {} +

# The layout saved after the hold comes back: two panes.
start_velto third
until_log 30 "$run_log" "[startup] restored 1 session(s), 2 pane(s)" || fail "[third] the layout saved after the hold did not come back: $(grep -F '[startup] restored' "$run_log")"
stop_velto third
log "passed"
status=0
