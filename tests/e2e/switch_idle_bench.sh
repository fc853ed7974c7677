#!/usr/bin/env bash
# What an idle window costs after each kind of session switch, under Wine and Xvfb
# (prints figures; not a test):
#   tests/e2e/switch_idle_bench.sh VELTO_EXE
# One window with one cmd.exe pane. After each step below it is left alone for
# VELTO_SWITCH_SETTLE seconds (default 12), then for VELTO_IDLE_SECONDS (default 10)
# the CPU seconds (utime + stime from /proc) of the window's velto.exe and the frames
# it ran (the frame counter of two pings) are taken:
#   at start; a second session made by the controller (workspace new); one made by
#   Ctrl+Alt+N; a tab spawned by the controller followed at once by workspace
#   select 0; Ctrl+Alt+Right; the picker (Ctrl+Alt+S, Down, Enter); workspace select
#   by the controller; every session closed in the picker (Ctrl+D on each), after
#   which the window must still take keys (Esc closes the picker, a typed line runs).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: switch_idle_bench.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${VELTO_IDLE_SECONDS:-10}
settle=${VELTO_SWITCH_SETTLE:-12}
source "$here/e2e_lib.sh"
e2e_begin switch_idle_bench bench wine xdotool
source "$here/idle_bench_lib.sh"

appdata=$work/appdata
mkdir -p "$appdata/Velto"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
e2e_start_velto main --shell 30

echo "Idle window after session switches, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "velto.exe: $velto_exe; ${seconds} s measured ${settle} s after each step:"
measure "at start (one session)"
ctl workspace new Second >/dev/null
measure "workspace new (controller)"
keys ctrl+alt+n
measure "Ctrl+Alt+N"
ctl spawn cmd.exe >/dev/null
ctl workspace select 0 >/dev/null
measure "spawn, then workspace select 0 at once"
keys ctrl+alt+Right
measure "Ctrl+Alt+Right"
keys ctrl+alt+s Down Return
measure "picker: Down, Enter"
ctl workspace select 2 >/dev/null
measure "workspace select 2 (controller)"
# Every session closed in the picker: Ctrl+D on the selected row, as often as there are sessions.
n=$(session_count)
keys ctrl+alt+s
sleep 1
for _ in $(seq 1 "${n:-3}"); do keys ctrl+d; sleep 0.5; done
sleep 1
echo "  after closing every session: $(ctl status)"
keys Escape
sleep 1
log_mark "$run_log" "shell started" >/dev/null
xdotool type --delay 20 "echo KEYS-TAKEN"
xdotool key Return
measure "every session closed in the picker, Esc"
import -window root "$work/shot-after-closing.png" 2>/dev/null && echo "  screenshot: $work/shot-after-closing.png"
ctl quit >/dev/null
velto_ended quit 60
status=0
