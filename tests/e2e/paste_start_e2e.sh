#!/usr/bin/env bash
# End-to-end check of a paste into a tab that is still starting, under Wine and Xvfb.
#   tests/e2e/paste_start_e2e.sh VELTO_EXE WINDOW_TOOL_EXE
# 3,000 lines (66,000 bytes once each line break is one CR, more than 64 KiB) are on
# the clipboard; Ctrl+T, Ctrl+Shift+V and Enter on the paste question come at once,
# and a line is typed right after them. The new tab's program has not started when
# the paste is written (the run log says it started with that input waiting); once it
# runs, every pasted line runs in order, then the typed one: each appends its own
# text to a file named by an environment variable the window's shells inherit, and
# the file is compared whole. No input is refused, and no notice says so.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: paste_start_e2e.sh VELTO_EXE WINDOW_TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin paste_start_e2e test wine xdotool Xvfb import python3
mkdir -p "$work/appdata" "$work/out"
out_w=$(winpath "$work/out")
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
pane_count() { ctl pane list | grep -c ' panel='; }

run_log=$work/run.log
wine cmd /c "set APPDATA=$(winpath "$work/appdata")&& set VP=$out_w\\p.txt&& $velto_w --log_file=$(winpath "$run_log")" \
  >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 60 window_shown || fail "no window within 60 s"
until_ok 20 log_shows "$run_log" "gui ipc server ready" || fail "no 'gui ipc server ready' in the run log"
win_pid=$(windows_pid_of "$run_log")
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the window does not take the focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
# The first tab's shell runs commands: the window is ready for the keys below.
type_line "echo ready> $out_w\\ready.txt"
until_ok 20 test -s "$work/out/ready.txt" || fail "the first shell does not run commands"
panes_before=$(pane_count)

# Each line is 21 characters and a line break: "echo L0001 abcd>>%VP%".
python3 - "$work/paste.txt" "$work/want.txt" <<'EOF'
import sys
with open(sys.argv[1], "wb") as paste, open(sys.argv[2], "wb") as want:
    for i in range(1, 3001):
        paste.write(b"echo L%04d abcd>>%%VP%%\r\n" % i)
        want.write(b"L%04d abcd\r\n" % i)
    want.write(b"typed after\r\n")
EOF
tool clipfile "$(winpath "$work/paste.txt")" || fail "could not put the 3,000 lines on the clipboard"
xdotool key ctrl+t ctrl+shift+v Return
xdotool type --delay 12 -- "echo typed after>>%VP%"
xdotool key Return
until_ok 20 log_shows "$run_log" "[paste] 3000 lines pasted into pane" ||
  fail "the question's Enter did not paste the 3,000 lines ($(grep -F '[paste]' "$run_log" | tr '\n' ' '))"
[ "$(pane_count)" = $((panes_before + 1)) ] || fail "Ctrl+T made no tab ($(pane_count) panes, $panes_before before)"
# The input a program found waiting when it started, the most of any shell (the paste,
# and the typed line when it came before the start too).
kept_at_start() {
  sed -n 's/.* started with \([0-9]*\) bytes of input written while it started.*/\1/p' "$run_log" | sort -n | tail -n 1
}
paste_waited() { [ "$(kept_at_start)" -ge 66000 ] 2>/dev/null; }
until_ok 60 paste_waited ||
  fail "the new tab's program did not start with the paste waiting for it ($(grep -F '[conpty]' "$run_log" | tail -n 3 | tr '\n' ' '))"
log "the paste was written while the new tab started; its program started with $(kept_at_start) bytes waiting"

# Every line appends to the file: the last one typed is there once all before it ran.
typed_ran() { [ -s "$work/out/p.txt" ] && grep -qF "typed after" "$work/out/p.txt"; }
until_ok 240 typed_ran || fail "the line typed after the paste did not run ($(wc -l <"$work/out/p.txt" 2>/dev/null) lines in p.txt)"
import -window root "$work/shot-pasted.png"
if ! cmp -s "$work/out/p.txt" "$work/want.txt"; then
  fail "p.txt holds $(wc -l <"$work/out/p.txt") lines, not the 3,001 in order; first difference: $(cmp "$work/out/p.txt" "$work/want.txt" 2>&1 | head -n 1)"
fi
! log_has "$run_log" "[conpty] input for pid" || fail "input was refused: $(grep -F '[conpty] input for pid' "$run_log" | head -n 2 | tr '\n' ' ')"
! log_has "$run_log" "Input not sent" || fail "a notice says input was not sent"
velto_alive || fail "velto.exe ended"
log "all 3,000 pasted lines ran in order in the new tab, then the line typed after them"

out=$(ctl quit)
[ "$out" = "OK shutting down Velto" ] || fail "[quit] $out"
velto_ended quit 30
status=0
log "PASS"
