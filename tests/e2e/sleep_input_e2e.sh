#!/usr/bin/env bash
# End-to-end check that a line sent to a sleeping pane runs, under Wine and Xvfb.
#   tests/e2e/sleep_input_e2e.sh VELTO_EXE TOOL_EXE
# Three panes: the first tab, a split beside it, and a second tab in the split's
# panel, the last focused. The two unfocused panes rest at their prompts until the
# window puts their process trees to sleep (its run log says so). Then
# `send-keys N "echo ... > file\r"` to each, twice: every line runs (its file
# appears). Before the mend the woken tree went back to sleep in the next quiet
# frame, before the shell read the line, and no file came. Afterwards both panes
# rest again and sleep again: the rest rule still holds for idle panes.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: sleep_input_e2e.sh VELTO_EXE TOOL_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin sleep_input_e2e test wine xdotool Xvfb import
appdata=$work/appdata
mkdir -p "$appdata"

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
pane_id_of() { sed -n 's/.*pane_id=\([0-9]*\).*/\1/p' <<<"$1" | head -n 1; }
asleep() { count_at_least "$run_log" "[idle] pane $1 at rest: its process tree sleeps" "$2"; }
prompts() { [ "$(ctl pane list | grep -c 'pid=[1-9]')" -ge 3 ]; }

e2e_start_velto main --shell 60
first=$(ctl pane list | sed -n 's/^  \[\([0-9]*\)\].*/\1/p' | head -n 1)
[ -n "$first" ] || fail "[panes] no first pane in: $(ctl pane list)"
out=$(ctl split right) || fail "[split right] exit code $?: $out"
split=$(pane_id_of "$out")
out=$(ctl tab) || fail "[tab] exit code $?: $out"
focused=$(sed -n 's/.*tab_id=\([0-9]*\).*/\1/p' <<<"$out")
[ -n "$split" ] && [ -n "$focused" ] || fail "[panes] ids not read: split '$split', tab '$focused'"
log "panes: first tab $first, split $split, its second tab $focused (focused)"
until_ok 60 prompts || fail "[panes] not every pane has its shell: $(ctl pane list | tr '\n' ' ')"

# Each unfocused pane rests at its prompt and sleeps (20 s hidden, 30 s on screen).
for round in 1 2; do
  for id in "$first" "$split"; do
    until_ok 60 asleep "$id" "$round" || fail "[round $round] pane $id was not put to sleep: $(grep -c '\[idle\]' "$run_log") sleep lines"
  done
  import -window root "$work/asleep-$round.png" 2>/dev/null
  log "round $round: panes $first and $split sleep"
  for id in "$first" "$split"; do
    out=$(ctl send-keys "$id" "echo hi> r${round}p${id}.txt\\r") || fail "[round $round] send-keys $id: exit $?: $out"
    [[ $out == "OK sent "*" bytes to pane $id" ]] || fail "[round $round] send-keys $id: '$out'"
  done
  # A shell that has its line runs it in a moment; the ceiling only ends a hang.
  for id in "$first" "$split"; do
    until_ok 20 test -s "$work/r${round}p${id}.txt" ||
      fail "[round $round] the line sent to sleeping pane $id did not run (no r${round}p${id}.txt)"
  done
  import -window root "$work/ran-$round.png" 2>/dev/null
  log "round $round: both lines ran"
done
status=0
log "PASS"
