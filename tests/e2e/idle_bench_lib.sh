# The idle benchmarks' shared steps (sourced after e2e_lib.sh and e2e_begin, with
# velto_exe, seconds and settle set): the window's CPU time and frame counter, and
# one row of figures for a state left alone.
tick=$(getconf CLK_TCK)
ctl() { wine "$velto_exe" ctl "$@" 2>/dev/null | tr -d '\r'; }
frame_now() { ctl ping | sed -n 's/.*frame=\([0-9]*\).*/\1/p'; }
session_count() { ctl workspace list | sed -n 's/^Workspaces (\([0-9]*\) total.*/\1/p'; }

# CPU ticks of the window's velto.exe.
window_ticks() {
  local pid
  for pid in $(prefix_pids '^[A-Z]:.*velto\.exe'); do
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "--log_file=$(winpath "$run_log")" || continue
    awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null
    return 0
  done
  echo 0
}

# measure LABEL: settles, then one row of figures.
measure() {
  sleep "$settle"
  local t0 f0 t1 f1
  t0=$(window_ticks)
  f0=$(frame_now)
  sleep "$seconds"
  t1=$(window_ticks)
  f1=$(frame_now)
  python3 -c "import sys; print('  %-44s velto.exe %6.2f CPU-s   frames %6s   sessions %s' % (sys.argv[1], (int(sys.argv[3]) - int(sys.argv[2])) / float(sys.argv[4]), int(sys.argv[6] or 0) - int(sys.argv[5] or 0), sys.argv[7]))" \
    "$1" "$t0" "$t1" "$tick" "$f0" "$f1" "$(session_count)"
}

keys() { focus_window "$wid" >/dev/null 2>&1; xdotool key --delay 150 "$@"; }
