# Starting and killing the window, for the checks that SIGKILL it (session_kill_e2e.sh
# and tools/session_switch_kill_check.sh). Sourced after e2e_lib.sh's e2e_begin; needs
# appdata, work and velto_w; sets tag, run_log, velto_pid and win_pid.

# The Linux process of this run's velto.exe: its own command line names its run log.
velto_linux_pid() {
  local p
  for p in $(prefix_pids "velto\.exe.*--log_file=.*run-$tag\.log"); do
    local argv0
    argv0=$(tr '\0' '\n' 2>/dev/null <"/proc/$p/cmdline" | head -n 1)
    case "$argv0" in *velto.exe) echo "$p"; return 0 ;; esac
  done
  return 1
}

no_shims() { [ -z "$(prefix_pids velto-conpty-shim)" ]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

start_velto() {
  tag=$1
  run_log=$work/run-$tag.log
  until_ok 15 no_window || fail "[$tag] a Velto window is still shown"
  launch_velto "$tag" "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" ||
    fail "[$tag] no window within 60 s"
  until_ok 15 log_shows "$run_log" "first restored frame presented" || fail "[$tag] no first frame in $run_log"
  win_pid=$(windows_pid_of "$run_log")
  until_ok 10 focus_window "$(window_id)" || fail "[$tag] the window does not take the focus"
}

kill_velto() {
  local pid
  pid=$(velto_linux_pid) || fail "[$1] cannot find the Linux process of velto.exe"
  kill -9 "$pid"
  until_ok 20 bash -c "! kill -0 $velto_pid 2>/dev/null" || fail "[$1] wine cmd did not end after the kill"
  wait "$velto_pid" 2>/dev/null
  velto_pid=""
  win_pid=""
  # The killed window's shells end once their console shim loses its pipes.
  until_ok 20 no_shims || log "$1: console shims of the killed window still run"
}
