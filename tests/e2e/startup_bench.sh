#!/usr/bin/env bash
# Start-up benchmark under Wine and Xvfb (prints figures; not a test).
#   tests/e2e/startup_bench.sh VELTO_EXE FLOOR_EXE
#   (FLOOR_EXE is built with the benchmarks: cmake --build build/windows --target bench)
# Starts, in turn and RUNS times each (warm: Wine's server and the font cache of
# the prefix stay up between starts):
#   floor      startup_floor.exe: a bare window painted with GDI
#   floor-d3d  startup_floor.exe d3d: a bare window shown after one Direct3D 11 present
#   velto      velto.exe with a fresh data folder (one new pane)
#   restored   velto.exe over a saved session of two panes with long scrollbacks
#              (made once by a first start that prints into them)
# and prints the median, min and max of:
#   shown   milliseconds from the process's creation (Windows' own clock) until its
#           window was shown with its first frame (the program's own line)
#   wall    milliseconds from launching `wine cmd /c ...` until the window is mapped on
#           the X display (Wine's loader and cmd's start included)
# and, for velto, where the time went (its "[startup]" marks, median over the runs).
# Settings: VELTO_BENCH_RUNS (default 5), VELTO_BENCH_CASES (default "floor floor-d3d velto restored"),
# VELTO_BENCH_KEEP=1 keeps the work folder (run logs), VELTO_BENCH_ARGS adds options to velto.exe.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: startup_bench.sh VELTO_EXE FLOOR_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
floor_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
runs=${VELTO_BENCH_RUNS:-5}
cases=${VELTO_BENCH_CASES:-"floor floor-d3d velto restored"}

source "$here/e2e_lib.sh"
e2e_begin startup_bench bench wine xdotool python3
now_ms() { echo $(($(date +%s%N) / 1000000)); }
floor_w=$(winpath "$floor_exe")
floor_window() { xdotool search --onlyvisible --name '^Velto floor$' 2>/dev/null | head -n 1; }

stats() {  # reads numbers, prints "median min max n"
  python3 -c '
import sys
v = sorted(float(x) for x in sys.stdin.read().split())
if not v:
    print("- - - 0"); sys.exit()
print("%.0f %.0f %.0f %d" % (v[(len(v) - 1) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2, v[0], v[-1], len(v)))'
}

# start_velto APPDATA LOG STDOUT: launches velto, waits for its mapped window.
start_velto() {
  local appdata=$1 log=$2 out=$3
  until_ok 10 no_window || fail "a Velto window from an earlier start is still shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$log") --measure_startup ${VELTO_BENCH_ARGS:-}" >"$out" 2>&1 &
  velto_pid=$!
  until_ok_exact 600 window_shown || fail "the Velto window did not appear (log $log)"
}

stop_velto() {
  local log=$1
  local pid
  pid=$(windows_pid_of "$log")
  wine cmd /c "taskkill /PID $pid" >/dev/null 2>&1 &
  until_ok 30 bash -c "! kill -0 $velto_pid 2>/dev/null" || {
    log "velto.exe did not end after WM_CLOSE; forcing it"
    linger_report "$log" "$velto_pid"
    timeout 10 wine taskkill /F /PID "$pid" >/dev/null 2>&1
  }
  wait "$velto_pid" 2>/dev/null
  velto_pid=""
}

# The saved session of the "restored" case: two panes that printed 3000 lines each.
make_restored_session() {
  local appdata=$1 log=$work/seed.log
  mkdir -p "$appdata/Velto"
  printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
  start_velto "$appdata" "$log" "$work/seed.out"
  until_ok 30 count_at_least "$log" "shell started" 1 || fail "seed: no shell started"
  local id
  id=$(window_id)
  timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool mousemove --window "$id" 400 400 click 1
  sleep 1
  type_line 'for /l %i in (1,1,3000) do @echo restored scrollback line %i of the first pane'
  xdotool key ctrl+shift+d
  until_ok 30 count_at_least "$log" "shell started" 2 || fail "seed: no second shell started"
  sleep 1
  type_line 'for /l %i in (1,1,3000) do @echo restored scrollback line %i of the second pane'
  sleep 8
  stop_velto "$log"
  [ -s "$appdata/Velto/sessions.bin" ] || ls "$appdata/Velto"/*/sessions.bin >/dev/null 2>&1 ||
    log "note: no sessions.bin found under $appdata/Velto after the seed start"
}

echo "Velto start-up benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $runs warm starts per case, $(nproc) CPUs"
echo "velto.exe: $velto_exe"

# A case listed twice runs twice as often: its runs are added to the first listing's, never
# written over them.
unique_cases=""
declare -A runs_done=()
for want in $cases; do
  if [ -z "${runs_done[$want]:-}" ]; then
    runs_done[$want]=0
    unique_cases="$unique_cases $want"
    : >"$work/$want-shown.txt"
    : >"$work/$want-wall.txt"
    : >"$work/$want-inproc.txt"
    : >"$work/$want-uptime.txt"
  fi
  case $want in
    velto)
      appdata=$work/velto-appdata
      mkdir -p "$appdata/Velto"
      printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
      ;;
    restored)
      appdata=$work/restored-appdata
      [ -d "$appdata/Velto" ] || make_restored_session "$appdata"
      ;;
  esac
  first=$((runs_done[$want] + 1))
  runs_done[$want]=$((runs_done[$want] + runs))
  for i in $(seq "$first" "${runs_done[$want]}"); do
    cut -d' ' -f1 /proc/loadavg >>"$work/$want-uptime.txt"
    out=$work/$want-$i.out
    case $want in
      floor | floor-d3d)
        arg=""
        [ "$want" = floor-d3d ] && arg=d3d
        until_ok 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Velto floor$" 2>/dev/null)" ]' ||
          fail "an earlier floor window is still shown"
        t0=$(now_ms)
        wine cmd /c "$floor_w $arg" >"$out" 2>&1 &
        floor_pid=$!
        until_ok_exact 600 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Velto floor$" 2>/dev/null)" ]' ||
          fail "the floor window did not appear"
        t1=$(now_ms)
        wait "$floor_pid"
        sed -n 's/^floor shown \([0-9.]*\) ms after the process was created.*/\1/p' "$out" | tr -d '\r' >>"$work/$want-shown.txt"
        ;;
      velto | restored)
        log_file=$work/$want-$i.log
        t0=$(now_ms)
        start_velto "$appdata" "$log_file" "$out"
        t1=$(now_ms)
        until_ok 30 log_has "$out" "Total startup time to first frame" || fail "no start-up total in $out"
        sed -n 's/.*window shown with its first frame \([0-9.]*\) ms after the process was created.*/\1/p' "$out" |
          tr -d '\r' >>"$work/$want-shown.txt"
        sed -n 's/.*Total startup time to first frame: \([0-9.]*\) ms.*/\1/p' "$out" | tr -d '\r' >>"$work/$want-inproc.txt"
        # Let the deferred work (shells, restored screens) run before the window closes.
        until_ok 30 count_at_least "$log_file" "shell started" 1 || log "note: run $i: no shell started"
        stop_velto "$log_file"
        ;;
    esac
    echo $((t1 - t0)) >>"$work/$want-wall.txt"
  done
done

echo
echo "Milliseconds, median (min-max) over the runs; load average (1 min) at each case's starts beside it:"
printf '  %-10s %-22s %-22s %-22s %s\n' case "created->shown" "wall (wine->mapped)" "in-process (velto)" "load"
for want in $unique_cases; do
  read -r smed smin smax sn < <(stats <"$work/$want-shown.txt")
  read -r wmed wmin wmax wn < <(stats <"$work/$want-wall.txt")
  read -r imed imin imax in_n < <(stats <"$work/$want-inproc.txt")
  inproc="-"
  [ "$in_n" -gt 0 ] && inproc="$imed ($imin-$imax)"
  printf '  %-10s %-22s %-22s %-22s %s\n' "$want" "$smed ($smin-$smax)" "$wmed ($wmin-$wmax)" "$inproc" \
    "$(tr '\n' ' ' <"$work/$want-uptime.txt")"
done

for want in velto restored; do
  case " $unique_cases " in *" $want "*) ;; *) continue ;; esac
  echo
  echo "$want: [startup] marks (ms after the main function's start time), median over the runs:"
  cat "$work/$want"-*.out 2>/dev/null | tr -d '\r' | sed -n 's/^\[startup\] +\s*\([0-9.]*\) ms  \(.*\)$/\2\t\1/p' |
    python3 -c '
import sys, collections
order, vals = [], collections.defaultdict(list)
for line in sys.stdin:
    name, ms = line.rstrip("\n").rsplit("\t", 1)
    if name not in vals: order.append(name)
    vals[name].append(float(ms))
for name in sorted(order, key=lambda n: sorted(vals[n])[(len(vals[n]) - 1) // 2]):
    v = sorted(vals[name])
    print("  %9.1f  %s (%d runs)" % (v[(len(v) - 1) // 2], name, len(v)))'
done
status=0
