#!/usr/bin/env bash
# What an idle window costs while its saves fail, under Wine and Xvfb (prints
# figures; not a test):
#   tests/e2e/save_idle_bench.sh VELTO_EXE
# Two starts of one window with one cmd.exe pane, each left idle for
# VELTO_IDLE_SECONDS (default 20) once its first save ended: with a writable data
# folder, and with the data folder made immutable (chattr +i; as root a chmod
# would not stop a write), where every save fails and waits for its retry. For
# each: the CPU seconds (utime + stime from /proc) of the window's velto.exe, of
# every velto.exe of the prefix (the console shims too), and the frames the
# window ran (from its exit line).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: save_idle_bench.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${VELTO_IDLE_SECONDS:-20}
source "$here/e2e_lib.sh"
e2e_begin save_idle_bench bench wine xdotool chattr
e2e_cleanup_extra() { [ -n "${data:-}" ] && chattr -R -i "$data" 2>/dev/null; }
tick=$(getconf CLK_TCK)

# CPU ticks of the Linux processes running velto.exe: "window all".
velto_ticks() {
  local window=0 all=0 pid t
  for pid in $(prefix_pids '^[A-Z]:.*velto\.exe'); do
    t=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || continue
    all=$((all + t))
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "--log_file=$(winpath "$run_log")" && window=$((window + t))
  done
  echo "$window $all"
}

toasts_gone() { [ "$(log_count "$run_log" "[overlay] toast opened")" -le "$(log_count "$run_log" "[overlay] toast closed")" ]; }

# idle_case LABEL IMMUTABLE
idle_case() {
  local label=$1 immutable=$2
  appdata=$work/appdata-$label
  data=$appdata/Velto
  run_log=$work/run-$label.log
  mkdir -p "$data"
  printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$data/config.json"
  [ "$immutable" = 1 ] && { chattr +i "$data" || fail "chattr +i failed"; }
  until_ok 10 no_window || fail "a Velto window is already shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout-$label.txt" 2>&1 &
  velto_pid=$!
  until_ok 60 window_shown || fail "[$label] no window"
  win_pid=$(windows_pid_of "$run_log")
  until_ok 30 count_at_least "$run_log" "shell started" 1 || log "note: the shell was not reported started"
  if [ "$immutable" = 1 ]; then
    until_log 60 "$run_log" "[session.save] not saved" || fail "[$label] no failed save"
  else
    until_log 60 "$run_log" "[session.save] written" || fail "[$label] no save"
  fi
  # A focused window blinks its cursor, an unfocused one does not: both cases are measured
  # focused, and each line says whether the focus held, so that only like is compared with like.
  until_ok 10 focus_window "$(window_id)" || log "note: [$label] the window did not take the focus"
  # The toasts that tell a failed save (once each) have come and gone: the idle
  # window is measured, not their animation.
  sleep 3
  until_ok 60 toasts_gone || log "note: [$label] a toast was still shown"
  sleep 3
  local before after failed_before
  failed_before=$(log_count "$run_log" "[session.save] not saved")
  before=$(velto_ticks)
  sleep "$seconds"
  after=$(velto_ticks)
  local focused=no
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_id)" ] && focused=yes
  set -- $before $after
  local failed=$(( $(log_count "$run_log" "[session.save] not saved") - failed_before ))
  xdotool key ctrl+shift+q
  velto_ended "$label" 60
  local frames
  frames=$(sed -n 's/.*Exited main loop after \([0-9]*\) frames.*/\1/p' "$run_log" | tail -n 1)
  python3 -c "import sys; t=float(sys.argv[1]); print('  %-28s velto.exe %6.2f s   all velto %6.2f s   save attempts %s   frames in the run %s   focused at the end %s' % (sys.argv[2], (int(sys.argv[3]) - int(sys.argv[4])) / t, (int(sys.argv[5]) - int(sys.argv[6])) / t, sys.argv[7], sys.argv[8], sys.argv[9]))" \
    "$tick" "$label" "$3" "$1" "$4" "$2" "$failed" "${frames:-?}" "$focused"
  [ "$immutable" = 1 ] && chattr -i "$data"
}

echo "Idle window with failing saves, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "velto.exe: $velto_exe; CPU seconds over ${seconds} s idle:"
idle_case healthy 0
idle_case read-only 1
status=0
