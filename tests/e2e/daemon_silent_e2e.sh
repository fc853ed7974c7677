#!/usr/bin/env bash
# End-to-end check that silent clients cannot shut others out of the session
# daemon's control pipe, under Wine: `velto.exe daemon` serves; eight clients
# connect to "\\.\pipe\Velto.SessionServer.v1" and send nothing (each would
# hold its connection for 60 s). Until the daemon's run log reports all eight
# dropped ("it sent nothing for 5 s"), `velto.exe ctl list` runs again and
# again: each must answer, never saying the daemon is busy or not running, and
# within 6 s (the limit stretched by VELTO_E2E_PATIENCE, 3 by default, as every
# limit of these checks; run with VELTO_E2E_PATIENCE=1 for the plain 6 s).
# Twice: the second eight connect after the first were dropped. Then the
# Input lane, whose limit for a frame left incomplete is shortened to 1 s
# (VELTOD_LANE_FRAME_MS): one client on one connection sends six whole frames
# 2.5 s apart (each pause longer than the limit, as a user's pause is longer
# than the default 5 s) and keeps its place, every frame reaching the shell in
# order; a client that sends half a frame is let go.
#   tests/e2e/daemon_silent_e2e.sh VELTO_EXE PIPE_TOOL_EXE
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: daemon_silent_e2e.sh VELTO_EXE PIPE_TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin daemon_silent_e2e test wine
daemon_pid=""
silent_pids=()
e2e_cleanup_extra() {
  local p
  for p in "${silent_pids[@]}"; do kill "$p" 2>/dev/null; done
  # The daemon has no stop command: it is ended by its id.
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  # It ran Wine without a display: the next check gets a fresh desktop.
  e2e_wine_reset
  return 0
}
cd "$work"
pipe='\\.\pipe\Velto.SessionServer.v1'
now_ms() { echo $(($(date +%s%N) / 1000000)); }
ctl_list() { wine "$velto_exe" ctl list >"$work/list.out" 2>"$work/list.err"; }

daemon_log=$work/veltod.log
VELTOD_LANE_FRAME_MS=1000 env -u DISPLAY wine "$velto_exe" daemon --log_file="$(winpath "$daemon_log")" >"$work/daemon.out" 2>&1 &
daemon_pid=$!
until_ok 30 grep -qs '^veltod listening on ' "$work/daemon.out" || fail "the daemon did not start: $(cat "$work/daemon.out")"
until_ok 30 ctl_list || fail "the daemon does not answer list: $(cat "$work/list.err")"
# What one list costs here with no other client, for the figures below.
t0=$(now_ms)
ctl_list || fail "[quiet] list failed: $(cat "$work/list.err")"
log "one list with no other client: $(($(now_ms) - t0)) ms"
limit_ms=$((6000 * ${VELTO_E2E_PATIENCE:-3}))
dropped() { log_count "$daemon_log" "control client dropped: it sent nothing"; }

for round in 1 2; do
  before=$(dropped)
  for i in 1 2 3 4 5 6 7 8; do
    wine "$tool_exe" silent "$pipe" 60000 >/dev/null 2>&1 &
    silent_pids+=($!)
  done
  lists=0
  slowest=0
  end=$((SECONDS + 60 * ${VELTO_E2E_PATIENCE:-3}))
  while [ "$(dropped)" -lt $((before + 8)) ]; do
    [ $SECONDS -lt $end ] || fail "[round $round] the daemon did not drop the eight silent clients (dropped $(($(dropped) - before)); $daemon_log)"
    t0=$(now_ms)
    wine "$velto_exe" ctl list >"$work/list.out" 2>"$work/list.err"
    rc=$?
    took=$(($(now_ms) - t0))
    lists=$((lists + 1))
    [ $took -gt $slowest ] && slowest=$took
    [ $rc -eq 0 ] || fail "[round $round] list $lists failed beside silent clients (exit $rc, $took ms): $(tr -d '\r' <"$work/list.err")"
    [ $took -le $limit_ms ] || fail "[round $round] list $lists answered after $took ms (limit $limit_ms ms)"
  done
  log "round $round: $lists list(s) while eight silent clients were connected; the slowest answered in $slowest ms"
done
#- The Input lane keeps a client quiet between whole frames
patience=${VELTO_E2E_PATIENCE:-3}
input_pipe='\\.\pipe\Velto.SessionServer.Input.v1'
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
out=$(ctl spawn --daemon cmd.exe) || fail "spawn exit $?: $(cat "$work/ctl.err")"
[[ "$out" =~ terminal_id=([0-9]+)$ ]] || fail "spawn: $out"
id=${BASH_REMATCH[1]}

# Six frames, 2.5 s apart, on one connection: each is taken, none is refused.
paced=$work/paced.txt
rm -f "$paced"
frames=6
paced_w=$(winpath "$paced")
# The tool reads escapes in the text: the path's backslashes are doubled.
wine "$tool_exe" pace "$input_pipe" "$id" 2500 "$frames" "echo paced# >> ${paced_w//\\/\\\\}\\r" 2>&1 | tr -d '\r' >"$work/pace.out" &
pace_pid=$!
until_ok $((40 * patience)) bash -c "grep -q -e '^kept' -e 'refused' -e 'failed' '$work/pace.out'" ||
  fail "the paced client did not finish: $(cat "$work/pace.out")"
wait "$pace_pid"
grep -qx "kept $frames" "$work/pace.out" || fail "the quiet client lost its place: $(cat "$work/pace.out"); run log: $(cat "$daemon_log")"
all_arrived() { [ "$(grep -c '^paced[0-9]' "$paced" 2>/dev/null)" -ge "$frames" ]; }
until_ok $((10 * patience)) all_arrived || fail "not every frame reached the shell: $(cat "$paced" 2>/dev/null)"
[ "$(tr -d '\r ' <"$paced" | tr '\n' ' ')" = "paced1 paced2 paced3 paced4 paced5 paced6 " ] ||
  fail "the frames arrived out of order or twice: $(cat "$paced")"
log_has "$daemon_log" "Input lane client dropped" && fail "the daemon dropped a client: $(cat "$daemon_log")"
log "a client quiet 2.5 s between frames (the limit 1 s) kept its place; all $frames frames reached the shell in order"

# Half a frame, then nothing: let go once the limit passed.
out=$(wine "$tool_exe" stall "$input_pipe" $((30000 * patience)) 2>&1 | tr -d '\r')
[ "$out" = dropped ] || fail "a half-sent frame kept its client: $out"
until_ok 10 log_has "$daemon_log" "Input lane client dropped: its frame stayed incomplete" ||
  fail "the run log does not say why: $(cat "$daemon_log")"
log "a half-sent frame on the Input lane was let go"
kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon ended"
status=0
log "PASS"
