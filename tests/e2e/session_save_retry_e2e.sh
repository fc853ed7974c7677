#!/usr/bin/env bash
# End-to-end check that a save that keeps failing waits for its retry time,
# under Wine and Xvfb.
#   tests/e2e/session_save_retry_e2e.sh VELTO_EXE
# A folder stands where sessions.bin goes, so every save fails. Each failed
# attempt writes one "[session.save] not saved: sessions.bin" line; the retries
# wait 1, 2, 4, 8 s ... So when the fourth line appears, no more than a fifth
# may be there (a save tried on every frame gives hundreds by then). The
# process's CPU time between two retries is printed. Then the folder goes, and the
# next retry writes sessions.bin; Ctrl+Shift+Q quits cleanly.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: session_save_retry_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin session_save_retry_e2e test wine xdotool Xvfb pgrep
appdata=$work/appdata
data=$appdata/Velto
mkdir -p "$data/sessions.bin"
run_log=$work/run.log
failed_line="[session.save] not saved: sessions.bin"

# The CPU time (clock ticks) of the Linux processes running velto.exe.
velto_ticks() {
  local total=0 pid fields
  for pid in $(prefix_pids '^[A-Z]:.*velto\.exe'); do
    fields=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) && total=$((total + fields))
  done
  echo $total
}

wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "no window within 30 s"
win_pid=$(windows_pid_of "$run_log")
until_log 60 "$run_log" "$failed_line" || fail "no failed save in $run_log"
ticks=$(velto_ticks)
start=$SECONDS
until_log 120 "$run_log" "$failed_line" 4 || fail "the fourth attempt never came: $(log_count "$run_log" "$failed_line") attempt(s)"
attempts=$(log_count "$run_log" "$failed_line")
log "4 attempts in $((SECONDS - start + 1)) s after the first; CPU $(( $(velto_ticks) - ticks )) ticks of $(getconf CLK_TCK)/s"
[ "$attempts" -le 5 ] || fail "$attempts failed saves logged by the fourth retry: saves are not waiting for their retry time"
[ "$(log_count "$run_log" "[session.save] written")" -eq 0 ] || fail "a failed save was logged as written"
# The cost of waiting: the CPU time between the fourth attempt and the fifth (8 s later).
ticks=$(velto_ticks)
start=$SECONDS
until_log 120 "$run_log" "$failed_line" 5 || fail "the fifth attempt never came"
log "idle between retries: CPU $(( $(velto_ticks) - ticks )) ticks of $(getconf CLK_TCK)/s in $((SECONDS - start)) s"

rmdir "$data/sessions.bin"
until_log 60 "$run_log" "[session.save] written" || fail "no save after the folder went"
[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "sessions.bin was not written"
focus_window "$(window_id)"
xdotool key ctrl+shift+q
velto_ended quit 30
[ $velto_rc -eq 0 ] || fail "velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
log "passed"
status=0
