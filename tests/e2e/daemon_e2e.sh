#!/usr/bin/env bash
# End-to-end check of the session daemon through the controller's daemon words
# under Wine: `velto.exe daemon` serving, a second daemon refused, then
# `velto.exe ctl` spawn (with --daemon, and without it while no window runs),
# list (state words beside the numbers), input (its OK line, a file written by
# the shell; one argument short is refused naming it), resize (its OK line;
# a size out of range, garbage or a missing number refused with the cause and
# the size kept), snapshot (the file's screen text,
# decoded by the native vt_dump, holds the command typed) and terminate (its
# processes gone); then a session that hibernated is woken by Input-lane frames
# (resize and input) and its shell takes the input.
#   tests/e2e/daemon_e2e.sh VELTO_EXE PIPE_TOOL_EXE VT_DUMP
# VT_DUMP is the native tree's vt/tools/vt_dump. Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 3 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: daemon_e2e.sh VELTO_EXE PIPE_TOOL_EXE VT_DUMP (the first two must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
vt_dump=$3
source "$here/e2e_lib.sh"
e2e_begin daemon_e2e test wine Xvfb
[ -x "$vt_dump" ] || fail "no native vt_dump at $vt_dump (scripts/build.sh native vt_dump makes it)"
cdrive=$WINEPREFIX/drive_c
daemon_pid=""
e2e_cleanup_extra() {
  # The daemon has no stop command: it is ended by its id.
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  # It ran Wine without a display: the next check gets a fresh desktop.
  e2e_wine_reset
  return 0
}

cd "$work"
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
list_line() { ctl list | grep "^  \[$1\] "; }

#- No daemon running
out=$(ctl list); rc=$?
[ $rc -eq 1 ] && grep -qxF 'error: the session daemon (veltod) is not running; start it with `velto daemon`' <(tr -d '\r' <"$work/ctl.err") ||
  fail "[no daemon] list exit $rc: $(cat "$work/ctl.err")"

#- Without a display: the daemon has no window and serves; a window that cannot
#- open says why on stderr and in its run log, and ends with exit 1.
env -u DISPLAY wine "$velto_exe" daemon >"$work/headless.out" 2>&1 &
daemon_pid=$!
until_ok 30 grep -q . "$work/headless.out" || fail "[no display] the daemon printed nothing"
grep -q '^veltod listening on ' "$work/headless.out" || fail "[no display] $(cat "$work/headless.out")"
out=$(ctl list) || fail "[no display] the daemon does not answer: $(cat "$work/ctl.err")"
kill "$daemon_pid"; wait "$daemon_pid" 2>/dev/null
daemon_pid=""
until_ok 30 bash -c "! wine '$velto_exe' ctl list >/dev/null 2>&1" || fail "[no display] the daemon did not end"
while IFS='|' read -r display why; do
  rm -f "$work/window.log"
  if [ "$display" = unset ]; then
    env -u DISPLAY VELTO_LOG="$(winpath "$work/window.log")" timeout 60 wine "$velto_exe" --new-window >"$work/window.out" 2>"$work/window.err"
  else
    DISPLAY=$display VELTO_LOG="$(winpath "$work/window.log")" timeout 60 wine "$velto_exe" --new-window >"$work/window.out" 2>"$work/window.err"
  fi
  rc=$?
  [ $rc -eq 1 ] || fail "[window, DISPLAY $display] exit $rc, wanted 1"
  grep -qF "velto: $why" <(tr -d '\r' <"$work/window.err") || fail "[window, DISPLAY $display] stderr: $(cat "$work/window.err")"
  grep -qF "$why" "$work/window.log" 2>/dev/null || fail "[window, DISPLAY $display] run log: $(cat "$work/window.log" 2>&1)"
done <<'DISPLAYS'
unset|no window can be opened: Wine has no X display ($DISPLAY is not set)
:1999|no window can be opened: Wine cannot open the X display :1999
DISPLAYS
log "no display: the daemon serves, a window says why it cannot open"

#- Start-up, one daemon per user
wine "$velto_exe" daemon >"$work/daemon.out" 2>&1 &
daemon_pid=$!
until_ok 30 grep -q . "$work/daemon.out" || fail "the daemon printed nothing"
[ "$(head -n 1 "$work/daemon.out" | tr -d '\r')" = 'veltod listening on \\.\pipe\Velto.SessionServer.v1 (Shared Memory Arena active)' ] ||
  fail "[start-up] $(cat "$work/daemon.out")"
timeout 30 wine "$velto_exe" daemon >"$work/second.out" 2>&1; rc=$?
out=$(tr -d '\r' <"$work/second.out")
[ $rc -eq 1 ] && [[ "$out" =~ ^veltod\ is\ already\ running\ \(pid\ [0-9]+\)$ ]] || fail "[second daemon] exit $rc: $out"
out=$(ctl list) || fail "[second daemon] the first one stopped answering"
log "start-up and the second daemon checked"

#- spawn and list
out=$(ctl spawn --daemon cmd.exe) || fail "[spawn --daemon] exit $?: $(cat "$work/ctl.err")"
[ "$out" = "OK daemon spawned terminal_id=1" ] || fail "[spawn --daemon] $out"
out=$(ctl spawn cmd.exe) || fail "[spawn] exit $?: $(cat "$work/ctl.err")"
[ "$out" = "OK daemon spawned terminal_id=2" ] || fail "[spawn with no window] $out"
out=$(ctl terminate 2) || fail "[terminate 2] exit $?"
out=$(ctl list) || fail "[list] exit $?"
[ "$(printf '%s\n' "$out" | head -n 1)" = "Daemon terminals (1 live):" ] || fail "[list] $out"
printf '%s\n' "$out" | sed -n 2p | grep -Eqx '  \[1\] pid=[0-9]+ 80x24 state=1 \(live\) seq=[0-9]+ cmd\.exe' || fail "[list] $out"
log "spawn and list checked"

#- input
rm -f "$cdrive/d.txt"
out=$(ctl input 1 $'echo hi> C:\\d.txt\r') || fail "[input] exit $?: $(cat "$work/ctl.err")"
[ "$out" = "OK sent 18 bytes to daemon terminal 1" ] || fail "[input] $out"
until_ok 15 file_has "$cdrive/d.txt" hi || fail "[input] C:\\d.txt does not hold hi"
out=$(ctl input 1); rc=$?
[ $rc -eq 2 ] && grep -qx "error: input: missing <text> (usage: input <id> <text>)" <(tr -d '\r' <"$work/ctl.err") ||
  fail "[input one short] exit $rc: $(cat "$work/ctl.err")"
log "input checked"

#- resize: the sizes the terminal takes; any other is refused and the size kept
while read -r cols rows; do
  out=$(ctl resize 1 "$cols" "$rows") || fail "[resize $cols $rows] exit $?: $(cat "$work/ctl.err")"
  [ "$out" = "OK resized daemon terminal 1 to ${cols}x${rows}" ] || fail "[resize $cols $rows] $out"
  list_line 1 | grep -q " ${cols}x${rows} state=" || fail "[resize $cols $rows] list: $(list_line 1)"
done <<'SIZES'
120 40
10 4
256 128
80 24
SIZES
while IFS='|' read -r args cause; do
  out=$(ctl resize $args); rc=$?
  [ $rc -eq 2 ] && [ -z "$out" ] && grep -qxF "error: resize: $cause (usage: resize <id> <cols> <rows>)" <(tr -d '\r' <"$work/ctl.err") ||
    fail "[resize $args] exit $rc, out '$out': $(cat "$work/ctl.err")"
  list_line 1 | grep -q " 80x24 state=" || fail "[resize $args] the size changed: $(list_line 1)"
done <<'REFUSED'
1 5 3|cols '5' is out of range (10 to 256)
1 600 300|cols '600' is out of range (10 to 256)
1 abc 10|cols 'abc' is not a whole number
1 -5 40|cols '-5' is negative (10 to 256)
1|missing <cols>
REFUSED
log "resize checked"

#- snapshot
out=$(ctl snapshot 1 out.bin) || fail "[snapshot] exit $?: $(cat "$work/ctl.err")"
[[ "$out" =~ ^OK\ snapshot\ written\ to\ out\.bin\ \(([0-9]+)\ bytes\)$ ]] || fail "[snapshot] $out"
[ "$(stat -c %s "$work/out.bin")" = "${BASH_REMATCH[1]}" ] || fail "[snapshot] out.bin is not ${BASH_REMATCH[1]} bytes"
"$vt_dump" --snapshot "$work/out.bin" >"$work/screen.txt" || fail "[snapshot] vt_dump could not decode out.bin"
grep -q 'echo hi' "$work/screen.txt" || fail "[snapshot] the screen text has no 'echo hi': $(cat "$work/screen.txt")"
log "snapshot checked"

#- terminate
pid=$(list_line 1 | sed -n 's/.* pid=\([0-9]*\) .*/\1/p')
before=$(wine "$tool_exe" tree "$pid" 2>/dev/null | tr -d '\r')
[[ "$before" =~ ^live=[1-9][0-9]*\ born=([0-9]+)$ ]] || fail "[terminate] the session's processes are not found before: $before"
born=${BASH_REMATCH[1]}
out=$(ctl terminate 1) || fail "[terminate] exit $?"
[ "$out" = "OK terminated daemon terminal 1" ] || fail "[terminate] $out"
out=$(ctl list)
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "  (no active daemon terminal sessions)" ] || fail "[terminate] list: $out"
until_ok 10 bash -c "wine '$tool_exe' tree $pid $born 2>/dev/null | tr -d '\r' | grep -q '^live=0'" ||
  fail "[terminate] the session's processes are still running"
log "terminate checked"

#- spawn: the folder (either spelling, before or after the program) and the
#- program's arguments as given; a program that cannot start is an error.
mkdir -p "$cdrive/dfolder"
rm -f "$cdrive/dfolder/"*.txt
out=$(ctl spawn --daemon cmd.exe /c "cd > after.txt" --dir 'C:\dfolder') || fail "[spawn --dir after] exit $?: $(cat "$work/ctl.err")"
out=$(ctl spawn --daemon '--dir=C:\dfolder' cmd.exe /c "cd > before.txt") || fail "[spawn --dir= before] exit $?: $(cat "$work/ctl.err")"
for name in after before; do
  until_ok 15 file_has "$cdrive/dfolder/$name.txt" 'dfolder' ||
    fail "[spawn --dir $name] the program did not run in C:\\dfolder: $(cat "$cdrive/dfolder/$name.txt" 2>/dev/null)"
done
out=$(ctl spawn --daemon nosuchprogram.exe); rc=$?
err=$(tr -d '\r' <"$work/ctl.err")
[ $rc -eq 1 ] && [ -z "$out" ] || fail "[spawn missing] exit $rc, output '$out'"
[[ "$err" =~ ^daemon\ error:\ could\ not\ spawn\ terminal:\ could\ not\ start\ nosuchprogram\.exe:\ .+\(error\ 2\)$ ]] ||
  fail "[spawn missing] the error does not give the system's reason: $err"
log "spawn with a folder and arguments, and of a missing program ($err) checked"
# A folder that is not there is refused with its cause; nothing starts.
out=$(ctl spawn --daemon cmd.exe --dir 'C:\velto-no-such-folder'); rc=$?
err=$(tr -d '\r' <"$work/ctl.err")
[ $rc -eq 1 ] && [ -z "$out" ] || fail "[spawn --dir missing] exit $rc, output '$out'"
[ "$err" = 'daemon error: could not spawn terminal: folder not found: C:\velto-no-such-folder' ] ||
  fail "[spawn --dir missing] $err"
out=$(ctl list)
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "  (no active daemon terminal sessions)" ] || fail "[spawn --dir missing] list: $out"
log "spawn in a missing folder is refused ($err)"

#- A hibernated session woken by the Input lane: its frames (a resize, then
#- input) restore the terminal; the shell takes the input and the daemon lists
#- the session. A quiet period of 2 s lets the shell hibernate at once.
kill "$daemon_pid"; wait "$daemon_pid" 2>/dev/null
daemon_pid=""
until_ok 30 bash -c "! wine '$velto_exe' ctl list >/dev/null 2>&1" || fail "[hibernated] the first daemon did not end"
hib_log=$work/veltod_hib.log
VELTOD_QUIET_SECONDS=2 wine "$velto_exe" daemon --log_file="$(winpath "$hib_log")" >"$work/hib.out" 2>&1 &
daemon_pid=$!
until_ok 30 grep -qs '^veltod listening on ' "$work/hib.out" || fail "[hibernated] the daemon did not start: $(cat "$work/hib.out")"
out=$(ctl spawn --daemon --dir 'C:\' cmd.exe) || fail "[hibernated] spawn exit $?: $(cat "$work/ctl.err")"
[[ "$out" =~ terminal_id=([0-9]+)$ ]] || fail "[hibernated] spawn: $out"
id=${BASH_REMATCH[1]}
until_ok 60 log_has "$hib_log" "session $id hibernated to" || fail "[hibernated] the idle shell did not hibernate: $(cat "$hib_log")"
list_line "$id" | grep -q 'state=3 (hibernated)' || fail "[hibernated] list: $(list_line "$id")"
rm -f "$cdrive/lane.txt"
out=$(wine "$tool_exe" lane '\\.\pipe\Velto.SessionServer.Input.v1' "$id" 'echo woken> C:\\lane.txt\r' 100 30 2>&1 | tr -d '\r')
[ "$out" = sent ] || fail "[hibernated] the Input lane did not take the frames: $out"
until_ok 15 file_has "$cdrive/lane.txt" woken || fail "[hibernated] the shell did not take the input; run log: $(cat "$hib_log")"
kill -0 "$daemon_pid" 2>/dev/null || fail "[hibernated] the daemon ended; run log: $(cat "$hib_log")"
line=$(list_line "$id")
[[ "$line" =~ \ 100x30\ state=[13]\  ]] || fail "[hibernated] list after the frames: $(ctl list)"
log "a hibernated session woken by Input-lane frames: $line"
status=0
log "PASS"
