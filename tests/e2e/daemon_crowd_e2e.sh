#!/usr/bin/env bash
# End-to-end check that crowds on the session daemon's control pipe cannot shut
# the controller out, under Wine: `velto.exe daemon` serves while
#  - fifty clients each send 7 bytes of a frame header and hold on, and then
#  - eight clients each send 1,000 List requests and never read a reply;
# during each crowd `velto.exe ctl list` runs again and again and must answer
# with its listing every time (never "daemon busy"), and the daemon must let
# every crowd client go. Afterwards the daemon still answers.
#   tests/e2e/daemon_crowd_e2e.sh VELTO_EXE PIPE_TOOL_EXE
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: daemon_crowd_e2e.sh VELTO_EXE PIPE_TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin daemon_crowd_e2e test wine
daemon_pid=""
crowd_pid=""
e2e_cleanup_extra() {
  [ -n "$crowd_pid" ] && kill "$crowd_pid" 2>/dev/null
  # The daemon has no stop command: it is ended by its id.
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  # It ran Wine without a display: the next check gets a fresh desktop.
  e2e_wine_reset
  return 0
}
cd "$work"
pipe='\\.\pipe\Velto.SessionServer.v1'
ctl_list() { wine "$velto_exe" ctl list >"$work/list.out" 2>"$work/list.err"; }
listed() { ctl_list && grep -q '^Daemon terminals (' "$work/list.out"; }

daemon_log=$work/veltod.log
env -u DISPLAY wine "$velto_exe" daemon --log_file="$(winpath "$daemon_log")" >"$work/daemon.out" 2>&1 &
daemon_pid=$!
until_ok 30 grep -qs '^veltod listening on ' "$work/daemon.out" || fail "the daemon did not start: $(cat "$work/daemon.out")"
until_ok 30 listed || fail "the daemon does not answer list: $(cat "$work/list.err")"

# Runs the crowd (the pipe tool's arguments) and lists while it holds on, from
# when the tool says every client has connected and sent its bytes; the crowd
# ends once the daemon let each client go, or after its hold of 60 s.
crowd() {  # NAME TOOL-ARGS...
  local name=$1 lists=0 end
  shift
  wine "$tool_exe" "$@" >"$work/$name.txt" 2>/dev/null &
  crowd_pid=$!
  until_ok 30 file_has "$work/$name.txt" '^holding' || fail "[$name] the crowd did not connect: $(tr -d '\r' <"$work/$name.txt")"
  # The crowd holds on 60 s at most: the ceiling, by the clock, only ends a hang.
  end=$((SECONDS + 60 * ${VELTO_E2E_PATIENCE:-3}))
  while kill -0 "$crowd_pid" 2>/dev/null || [ $lists -lt 3 ]; do
    lists=$((lists + 1))
    listed || fail "[$name] list $lists failed beside the crowd: $(tr -d '\r' <"$work/list.err")"
    [ $SECONDS -lt $end ] || fail "[$name] the crowd was never let go"
  done
  wait "$crowd_pid"
  crowd_pid=""
  local counts
  counts=$(tr -d '\r' <"$work/$name.txt" | grep '^sent=')
  log "$name: $lists list(s) answered beside the crowd ($counts)"
  [ "$counts" = "sent=$3 dropped=$3" ] || fail "[$name] the daemon did not let every client go: $counts"
}
crowd partial partial "$pipe" 50 60000
crowd greedy greedy "$pipe" 8 1000 60000
listed || fail "the daemon stopped answering after the crowds"
kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon ended"
status=0
log "PASS"
