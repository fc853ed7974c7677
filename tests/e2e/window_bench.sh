#!/usr/bin/env bash
# Window benchmark under Wine and Xvfb (prints figures; not a test).
#   tests/e2e/window_bench.sh VELTO_EXE TOOL_EXE
# 1. Start-up: several starts with --measure_startup; the median of the
#    program's own "time to first frame", of the time from the process's
#    creation until its window was shown with its first frame (the program's
#    "[startup] window shown" line), and of the wall time from launching wine
#    until the window is mapped.
# 2. Frame times with 1, 4 and 16 panes, each pane running an endless echo loop:
#    panes are made with the split key bindings (xdotool), and the paint
#    intervals come from the run log's "[split.frame_breakdown]" lines (--splits).
#    Those lines are only written while two or more panes exist, so the 1-pane
#    case splits once and zooms the new pane (Ctrl+Shift+Z): one pane is drawn,
#    the other is idle and hidden. The "finder" case makes two sessions of 8
#    printing panes (4 columns of 2) and opens the terminal finder over them
#    (Ctrl+Alt+T): its 16 cards are drawn every frame. The "4settings" case is
#    the 2 x 2 case with the Settings overlay open over the printing panes (Ctrl+,).
# 2a. Palette (case "palette"): the 2 x 2 printing panes, then the command palette
#    opened and closed (Ctrl+Shift+P) five times each: the program's own time from the
#    key's command to the frame whose fade and scale springs are settled (the run log's
#    "[palette] open settled after N ms" and "... closed ..." lines), and the wall time
#    from the key press until that line is in the log (polled every 50 ms).
# 2b. Splits (case "split", not run by default): four splits of an idle pane; for
#    each, the longest time a frame followed a display-paced frame late
#    ("[split.gap]", logged above 100 ms) from the key until 3 s after its shell
#    started: how long the split and the pane's start held the UI thread.
# 3. The cost of the chrome (cases "chrome" and "bare", not run by default):
#    16 panels (4 x 4) of 2 tabs each (a workspace holds at most 32 panes), all
#    at their prompts (the cursor's pulse paints 20 frames a second),
#    with the tab strips and window buttons, and with both hidden; compare
#    their "draw med" (recording the frame's draw lists).
# Settings: VELTO_BENCH_ARGS (more options for the frame cases, e.g. --pixel_moves),
# VELTO_BENCH_RUNS (start-ups, default 7; 0 skips them), VELTO_BENCH_SECONDS
# (measuring time per case, default 10), VELTO_BENCH_CASES (default "1 4 4settings palette 16 finder";
# also "chrome" and "bare"), VELTO_BENCH_KEEP=1 keeps the work folder (logs, screenshots).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: window_bench.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
runs=${VELTO_BENCH_RUNS:-7}
seconds=${VELTO_BENCH_SECONDS:-10}
cases=${VELTO_BENCH_CASES:-"1 4 4settings palette 16 finder"}

source "$here/e2e_lib.sh"
e2e_begin bench bench wine xdotool import python3
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_velto APPDATA LOG STDOUT ARGS...
start_velto() {
  local appdata=$1 log=$2 out=$3
  shift 3
  until_ok 10 no_window || fail "a Velto window from an earlier start is still shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$log") $*" >"$out" 2>&1 &
  velto_pid=$!
  until_ok 30 window_shown || fail "the Velto window did not appear (log $log)"
}

# stop_velto LOG: closes the window and waits until velto.exe's own process has ended too (the
# launching `wine cmd /c` may end first, and a start while it still exits would be handed to it).
stop_velto() {
  local main
  main=$(prefix_pids "^[A-Za-z]:[^ ]*velto\.exe .*$(basename "$1")" | head -n 1)
  wine "$tool_exe" close Velto >/dev/null 2>&1
  until_ok 20 bash -c "! kill -0 $velto_pid 2>/dev/null && ! kill -0 ${main:-$velto_pid} 2>/dev/null" || {
    win_pid=$(windows_pid_of "$1")
    log "velto.exe did not end after WM_CLOSE; forcing it"
    linger_report "$1" "$velto_pid"
    timeout 10 wine taskkill /F /PID "$win_pid" >/dev/null 2>&1
  }
  wait "$velto_pid"
  local rc=$?
  velto_pid=""
  [ $rc -eq 0 ] || log "note: velto.exe ended with exit code $rc"
}

stats() {  # reads numbers, prints "median p90 p99 max n"
  python3 -c '
import sys
v = sorted(float(x) for x in sys.stdin.read().split())
if not v:
    print("- - - - 0"); sys.exit()
q = lambda p: v[min(len(v) - 1, int(round(p * (len(v) - 1))))]
print("%.2f %.2f %.2f %.2f %d" % (q(0.5), q(0.9), q(0.99), v[-1], len(v)))'
}

echo "Velto window benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs"
echo "velto.exe: $velto_exe"

#- 1. Start-up.
if [ "$runs" -gt 0 ]; then
appdata=$work/startup-appdata
mkdir -p "$appdata/Velto"
# WM_CLOSE ends each run (closing only hides to the tray by default).
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"
: >"$work/startup-in-process.txt"
: >"$work/startup-wall.txt"
: >"$work/startup-shown.txt"
for i in $(seq 1 "$runs"); do
  out=$work/startup-$i.out
  t0=$(now_ms)
  start_velto "$appdata" "$work/startup-$i.log" "$out" --measure_startup
  t1=$(now_ms)
  until_ok 10 log_has "$out" "Total startup time to first frame" || fail "no start-up total in $out"
  sed -n 's/.*Total startup time to first frame: \([0-9.]*\) ms.*/\1/p' "$out" >>"$work/startup-in-process.txt"
  sed -n 's/.*window shown with its first frame \([0-9.]*\) ms after the process was created.*/\1/p' "$out" >>"$work/startup-shown.txt"
  echo $((t1 - t0)) >>"$work/startup-wall.txt"
  sleep 0.5
  stop_velto "$work/startup-$i.log"
done
read -r med p90 p99 max n < <(stats <"$work/startup-in-process.txt")
min=$(sort -n "$work/startup-in-process.txt" | head -n 1)
echo
echo "Start-up to the first presented frame (--measure_startup, $n runs; the font scan cache of the prefix is warm after the first start):"
echo "  in-process (log set-up to first present): median $med ms, min $min ms, max $max ms"
read -r med p90 p99 max n < <(stats <"$work/startup-shown.txt")
min=$(sort -n "$work/startup-shown.txt" | head -n 1)
echo "  process created to window shown with its first frame: median $med ms, min $min ms, max $max ms"
read -r med p90 p99 max n < <(stats <"$work/startup-wall.txt")
min=$(sort -n "$work/startup-wall.txt" | head -n 1)
echo "  wall (wine launched to window mapped):     median $med ms, min $min ms, max $max ms"
echo "  run 1 marks:"
sed -n 's/^\[startup\] /    /p' "$work/startup-1.out" | tr -d '\r'
fi

#- 2. Frame times while every pane prints.
loop_cmd='for /l %i in (1,0,2) do @echo velto bench %random% %random% %random% %random%'
panes_now=1

# split KEY: one split with the bindings; the new pane is focused and prints.
split() {
  xdotool key "$1"
  panes_now=$((panes_now + 1))
  splits=$((splits + 1))
  until_ok 10 count_at_least "$log" "[split.open] pane=" $splits || fail "split $1 opened no pane ($log)"
  start_printing
}
# split_quiet KEY and more_tabs: a new panel, and one more tab in the focused
# panel; neither prints.
split_quiet() {
  xdotool key "$1"
  panes_now=$((panes_now + 1))
  until_ok 15 count_at_least "$log" "shell started" "$panes_now" || log "note: shell $panes_now not reported started"
}
more_tabs() { split_quiet ctrl+t; }
start_printing() {
  until_ok 10 count_at_least "$log" "shell started" "$panes_now" || log "note: shell $panes_now not reported started"
  sleep 0.2
  xdotool type --delay 8 -- "$loop_cmd"
  xdotool key Return
}

# palette_times: opens and closes the palette N times over the printing panes and
# prints the medians of the program's open/close-to-settled times and of the wall times.
palette_times() {
  local n=$3 i kind t0 seen
  : >"$work/palette-app-open.txt"; : >"$work/palette-app-closed.txt"
  : >"$work/palette-wall-open.txt"; : >"$work/palette-wall-closed.txt"
  for i in $(seq 1 "$n"); do
    for kind in open closed; do
      seen=$(log_count "$log" "[palette] $kind settled after")
      t0=$(now_ms)
      xdotool key "$2"
      until_ok 30 count_at_least "$log" "[palette] $kind settled after" $((seen + 1)) ||
        fail "the palette did not report being $kind and settled ($log)"
      echo $(($(now_ms) - t0)) >>"$work/palette-wall-$kind.txt"
      grep -F "[palette] $kind settled after" "$log" | tail -n 1 | sed -n 's/.*settled after \([0-9]*\) ms.*/\1/p' \
        >>"$work/palette-app-$kind.txt"
      [ "$kind" = open ] && import -window root "$work/frames-palette.png"
      sleep 0.5
    done
  done
  for kind in open closed; do
    read -r amed _ _ amax an < <(stats <"$work/palette-app-$kind.txt")
    read -r wmed _ _ wmax _ < <(stats <"$work/palette-wall-$kind.txt")
    printf '  %-26s to settled: app median %s ms (max %s, %s runs); key to log line: median %s ms (max %s)\n' \
      "palette $kind over 2 x 2" "$amed" "$amax" "$an" "$wmed" "$wmax"
  done
  echo "    (uptime:$(uptime | sed 's/.*up[^,]*,//'))"
}

echo
echo "Frame times while every pane prints continuously (paint interval dt of [split.frame_breakdown], ${seconds} s each):"
printf '  %-26s %8s %9s %7s %7s %7s %7s %9s %9s %9s %8s\n' "case" "frames/s" "mean int" "dt med" "dt p90" "dt p99" "dt max" "draw med" "pres med" "pres p90" "ovl med"
for want in $cases; do
  appdata=$work/frames-$want-appdata
  mkdir -p "$appdata/Velto"
  width=50 chrome=1
  case $want in 16|chrome) width=25 ;; bare) width=25 chrome=0 ;; esac
  # Columns of a quarter of the window let 16 panes (4 x 4) all be seen.
  printf '{\r\n  "column_width_percent": %s.0000,\r\n  "show_tabs": %s,\r\n  "show_window_controls": %s,\r\n  "background_on_close": 0\r\n}\r\n' \
    "$width" "$chrome" "$chrome" >"$appdata/Velto/config.json"
  log=$work/frames-$want.log
  start_velto "$appdata" "$log" "$work/frames-$want.out" --splits ${VELTO_BENCH_ARGS:-}
  until_ok 10 log_has "$log" "first restored frame presented" || fail "no first frame ($log)"
  timeout 5 xdotool windowfocus --sync "$(window_id)" 2>/dev/null || log "note: focusing the window timed out"
  panes_now=1
  splits=0
  if [ "$want" = split ]; then
    gaps=""
    for key in ctrl+shift+d ctrl+shift+e ctrl+shift+d ctrl+shift+e; do
      mark=$(wc -l <"$log")
      split_quiet "$key"
      sleep 3
      worst=$(tail -n +"$((mark + 1))" "$log" | sed -n 's/^\[split.gap\].*gap=\([0-9.]*\) ms.*/\1/p' | sort -n | tail -n 1)
      gaps="$gaps ${worst:-0}"
      echo "  split $key: longest late frame ${worst:-none over 100} ms"
    done
    echo "  splits: longest late frame per split (ms):$gaps (0: none over 100 ms)"
    stop_velto "$log"
    continue
  fi
  case $want in 1|chrome|bare) ;; *) start_printing ;; esac
  case $want in
    1)
      split ctrl+shift+d
      xdotool key ctrl+shift+z
      label="1 (zoomed; 1 idle hidden)"
      ;;
    4 | 4settings | palette)
      split ctrl+shift+d
      split ctrl+shift+e
      xdotool key alt+h
      split ctrl+shift+e
      label="4 (2 x 2)"
      if [ "$want" = 4settings ]; then
        sleep 0.5
        xdotool key ctrl+comma
        label="4 (2 x 2) + Settings"
      fi
      ;;
    16)
      split ctrl+shift+d
      split ctrl+shift+d
      split ctrl+shift+d
      for col in 1 2 3 4; do
        split ctrl+shift+e
        xdotool key alt+k
        split ctrl+shift+e
        xdotool key alt+j
        split ctrl+shift+e
        [ $col -lt 4 ] && xdotool key alt+h
      done
      label="16 (4 x 4)"
      ;;
    finder)
      # Two sessions of 4 columns of 2 printing panes, then the finder over them.
      for session in 1 2; do
        if [ $session = 2 ]; then
          xdotool key ctrl+alt+n
          panes_now=$((panes_now + 1))
          start_printing
        fi
        split ctrl+shift+d
        split ctrl+shift+d
        split ctrl+shift+d
        for col in 1 2 3 4; do
          split ctrl+shift+e
          [ $col -lt 4 ] && xdotool key alt+h
        done
      done
      xdotool key ctrl+alt+t
      panes_now=8
      label="finder over 2 x 8 panes"
      ;;
    chrome|bare)
      more_tabs
      for col in 1 2 3 4; do
        [ $col -gt 1 ] && { split_quiet ctrl+shift+d; more_tabs; }
        for row in 2 3 4; do split_quiet ctrl+shift+e; more_tabs; done
        [ $col -lt 4 ] && xdotool key alt+k alt+k alt+k
      done
      label="16 x 2 tabs, $([ $chrome = 1 ] && echo "chrome" || echo "no chrome")"
      ;;
    *) fail "unknown case $want" ;;
  esac
  sleep 2   # let split animations settle
  if [ "$want" = palette ]; then
    palette_times open ctrl+shift+p 5
    stop_velto "$log"
    continue
  fi
  import -window root "$work/frames-$want.png"
  mark=$(wc -l <"$log")
  sleep "$seconds"
  tail -n +"$((mark + 1))" "$log" | grep -F '[split.frame_breakdown]' | grep -F "(panes=$panes_now)" >"$work/frames-$want.txt"
  import -window root "$work/frames-$want-end.png"
  read -r med p90 p99 max n < <(sed -n 's/.*| dt=\([0-9.]*\) ms.*/\1/p' "$work/frames-$want.txt" | stats)
  read -r dmed _ _ _ _ < <(sed -n 's/.*| draw=\([0-9.]*\) ms.*/\1/p' "$work/frames-$want.txt" | stats)
  read -r vmed v90 _ _ _ < <(sed -n 's/.*| vsync=\([0-9.]*\) ms.*/\1/p' "$work/frames-$want.txt" | stats)
  omed=$(sed -n 's/.*| overlays=\([0-9.]*\) ms.*/\1/p' "$work/frames-$want.txt" | python3 -c '
import sys
v = sorted(float(x) for x in sys.stdin.read().split())
print("%.3f" % v[len(v) // 2] if v else "-")')
  fps=$(python3 -c "print('%.1f' % ($n / $seconds))")
  mean=$(python3 -c "print('%.1f' % (1000.0 * $seconds / $n) if $n else '-')")
  printf '  %-26s %8s %9s %7s %7s %7s %7s %9s %9s %9s %8s\n' "$label" "$fps" "$mean" "$med" "$p90" "$p99" "$max" "$dmed" "$vmed" "$v90" "$omed"
  echo "    (uptime:$(uptime | sed 's/.*up[^,]*,//'))"
  skipped=$(sed -n 's/^\[Log\] skipped \([0-9]*\).*/\1/p' "$log" | paste -sd+ | bc 2>/dev/null)
  [ -n "$skipped" ] && [ "$skipped" != 0 ] && echo "    (the log writer skipped $skipped records during this run; frames/s may be a little low)"
  kill -0 "$velto_pid" 2>/dev/null || fail "velto.exe ended during the $want-pane case (log $log, screenshot $work/frames-$want-end.png)"
  stop_velto "$log"
done
echo "  All times in ms. frames/s and mean int(erval) count the painted frames logged in the measuring time;"
echo "  dt is the paint interval as the frame loop reports it (snapped to display periods, capped at 100 ms);"
echo "  draw = recording the frame's draw lists (renderer frame start included); pres = Present plus frame finish"
echo "  (llvmpipe renders here); ovl = recording the overlays' draw lists (Settings, popups, picker), part of draw."
status=0
