#!/usr/bin/env bash
# Figures of the session daemon under Wine (a benchmark: it prints, it checks nothing).
#   tests/e2e/daemon_bench.sh VELTO_EXE VELTOD_BENCH_EXE
#   (VELTOD_BENCH_EXE is built with the benchmarks: cmake --build build/windows --target bench)
# 1. Throughput of the data paths with a synthetic source (veltod_bench.exe):
#    the output ring, the Output lane (1, 16, 15 clients and 15 with a stalled
#    one), the Input lane and the input ring, the whole output step.
# 2. The real daemon (`velto.exe daemon`) with 16 idle cmd.exe sessions: its
#    private memory per session live and hibernated, and its CPU use with 0 and
#    16 idle sessions; the sessions' own processes (console host, Wine console
#    shim, shell) apart. Memory is the Linux process's resident anonymous memory
#    (RssAnon), which is what Wine's private commit turns into once touched;
#    Wine gives each thread about 1 MiB of it (measured here too), Windows a few
#    pages, so that share is shown apart.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: daemon_bench.sh VELTO_EXE VELTOD_BENCH_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bench_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin daemon_bench bench wine Xvfb
sessions=16
seconds=20
tck=$(getconf CLK_TCK)
daemon_pid=""
e2e_cleanup_extra() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null
  return 0
}

anon() { awk '/^RssAnon:/ {print $2}' "/proc/$1/status"; }
threads() { ls "/proc/$1/task" | wc -l; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The Linux processes of this prefix running the sessions: console hosts, the
# Wine console shim (velto.exe --velto-conpty-shim) and the shells.
session_processes() {
  local p
  for p in $(pgrep -f 'conhost.exe|--velto-conpty-shim|^cmd.exe'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
sum_of() {  # FUNCTION PIDS...
  local f=$1 total=0 p v
  shift
  for p in "$@"; do v=$($f "$p" 2>/dev/null) && total=$((total + ${v:-0})); done
  echo $total
}
pct() { awk -v t="$1" -v k="$tck" -v s="$seconds" 'BEGIN {printf "%.2f", t / k / s * 100}'; }

start_daemon() {  # LOG [QUIET_SECONDS]
  ( [ -n "${2:-}" ] && export VELTOD_QUIET_SECONDS=$2; VELTO_LOG=$(winpath "$1") exec wine "$velto_exe" daemon ) \
    >"$work/daemon.out" 2>&1 &
  daemon_pid=$!
  until_ok 30 grep -q listening "$work/daemon.out" || fail "the daemon did not start: $(cat "$work/daemon.out")"
  sleep 2
}
stop_daemon() {
  kill "$daemon_pid" 2>/dev/null
  until_ok 10 bash -c "! kill -0 $daemon_pid 2>/dev/null"
  daemon_pid=""
  sleep 1
}
spawn_sessions() {  # [COMMAND]
  local i
  for i in $(seq 1 $sessions); do
    wine "$velto_exe" ctl spawn --daemon "${1:-cmd.exe}" >/dev/null 2>&1 || fail "spawn $i failed"
  done
}
hibernated_anon() {  # LOG [COMMAND]: sets hibernated_delta (the daemon's memory once every session is
                     # hibernated, less its own at start) and hibernated_threads
  start_daemon "$1" 5
  local base=$(anon $daemon_pid)
  spawn_sessions "${2:-}"
  until_ok 120 bash -c "[ \"\$(grep -c 'hibernated to' '$1' 2>/dev/null)\" -ge $sessions ]" ||
    fail "not every session was hibernated: $(grep -c 'hibernated to' "$1") of $sessions"
  sleep 3
  hibernated_delta=$(( $(anon $daemon_pid) - base ))
  hibernated_threads=$(threads $daemon_pid)
  stop_daemon
}

echo "== throughput with a synthetic source"
wine "$bench_exe" 2>&1 | tr -d '\r' || fail "veltod_bench failed"

echo "== Wine's memory per thread"
wine "$bench_exe" threads $sessions >/dev/null 2>&1 &
probe=$!
sleep 2
before=$(anon $probe)
sleep 5
after=$(anon $probe)
wait $probe
per_thread=$(( (after - before) / sessions ))
echo "an idle thread: $per_thread KiB under Wine"

echo "== the daemon with $sessions idle cmd.exe sessions"
start_daemon "$work/live.log"
base_anon=$(anon $daemon_pid)
base_threads=$(threads $daemon_pid)
t0=$(ticks $daemon_pid); sleep $seconds; t1=$(ticks $daemon_pid)
idle0=$(pct $((t1 - t0)))
spawn_sessions
sleep 8
live_anon=$(anon $daemon_pid)
live_threads=$(threads $daemon_pid)
kids=$(session_processes)
kids_anon=$(sum_of anon $kids)
k0=$(sum_of ticks $kids)
t0=$(ticks $daemon_pid); sleep $seconds; t1=$(ticks $daemon_pid)
k1=$(sum_of ticks $kids)
idle16=$(pct $((t1 - t0)))
kids_cpu=$(pct $((k1 - k0)))
stop_daemon

hibernated_anon "$work/hibernated.log"
hib_delta=$hibernated_delta hib_threads=$hibernated_threads
# Sessions that printed 4000 lines (288 KB) before they went quiet: their
# scrollback and output ring are let go as well.
printer='cmd.exe /k for /l %i in (1,1,4000) do @echo 0123456789012345678901234567890123456789012345678901234567890123456789'
hibernated_anon "$work/printed.log" "$printer"
busy_delta=$hibernated_delta

per_live=$(( (live_anon - base_anon) / sessions ))
per_hib=$(( hib_delta / sessions ))
per_busy=$(( busy_delta / sessions ))
threads_live=$(awk -v a="$live_threads" -v b="$base_threads" -v n=$sessions 'BEGIN {printf "%.1f", (a - b) / n}')
threads_hib=$(awk -v a="$hib_threads" -v b="$base_threads" -v n=$sessions 'BEGIN {printf "%.1f", (a - b) / n}')
wine_live=$(awk -v t="$threads_live" -v p="$per_thread" 'BEGIN {printf "%d", t * p}')
wine_hib=$(awk -v t="$threads_hib" -v p="$per_thread" 'BEGIN {printf "%d", t * p}')
echo "daemon memory per idle 80x24 session, live: $per_live KiB ($threads_live threads: $wine_live KiB of it is Wine's per-thread cost; $((per_live - wine_live)) KiB without it; target <= 2048)"
echo "daemon memory per idle 80x24 session, hibernated: $per_hib KiB ($threads_hib threads: $wine_hib KiB of it is Wine's per-thread cost; $((per_hib - wine_hib)) KiB without it; target <= 512)"
echo "daemon memory per session that printed 4000 lines, hibernated: $per_busy KiB ($((per_busy - wine_hib)) KiB without Wine's per-thread cost; target <= 512)"
echo "the session's own processes (console host, console shim, shell): $((kids_anon / sessions)) KiB each, $kids_cpu% of a core for all $sessions"
echo "daemon CPU, idle: $idle0% of a core with no session, $idle16% with $sessions idle sessions (target <= 2)"
status=0
