#!/usr/bin/env bash
# End-to-end check of a plain second start made while the first window is still
# starting, under Wine and Xvfb.
#   tests/e2e/ctl_start_e2e.sh VELTO_EXE
# A window serves its pipe within a few hundred milliseconds of its main
# function's start, too soon for a second start to fall in between; so the first
# window's process is stopped (SIGSTOP) as soon as its run log has its first
# line, written there. (The window mutex is taken earlier, before the renderer's
# device is made, which takes seconds on a loaded machine: stopped before that,
# the first window would still need more than the 5 s a second start waits for
# its pipe once let go.) A controller ping then finds no pipe (exit 1): the
# window holds the mutex and is still starting. A plain second start made now
# must wait for that pipe: it is still running, with no window of its own, when
# the first window is let go (SIGCONT) as soon as its process appears, and then
# hands over with exit code 0; one window remains and answers. Last, veltoctl
# ping typed in one of its panes prints its reply in that pane's console.
# Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  echo "usage: ctl_start_e2e.sh VELTO_EXE (must exist)" >&2
  exit 2
fi
src_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
velto_exe=$src_exe
e2e_begin ctl_start_e2e test wine xdotool Xvfb pgrep import convert
mkdir -p "$work/bin" "$work/appdata"
cp "$src_exe" "$work/bin/velto.exe"
velto_exe=$work/bin/velto.exe
velto_w=$(winpath "$velto_exe")
appdata_w=$(winpath "$work/appdata")
now_ms() { echo $(($(date +%s%N) / 1000000)); }
ctl() { wine "$velto_exe" ctl "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
windows_count() { xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | wc -l; }
linux_pid=""
second_pid=""
e2e_cleanup_extra() {
  [ -n "$linux_pid" ] && kill -CONT "$linux_pid" 2>/dev/null
  # A second start that opened a window of its own is ended on the Windows side too.
  if [ -n "$second_pid" ]; then
    timeout 10 wine taskkill /F /IM velto.exe >/dev/null 2>&1
    kill "$second_pid" 2>/dev/null
  fi
  return 0
}

# start_stopped LOG: starts the first window and stops its process once LOG
# holds its first line (the main function has begun). 1 when the stop came
# after the pipe was already served.
start_stopped() {
  local run_log=$1 pattern
  wine cmd /c "set APPDATA=$appdata_w&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
  velto_pid=$!
  # The Linux process of velto.exe itself (its command line starts with the exe's path).
  pattern="^$(winpath "$velto_exe" | sed 's/[\\.]/./g') --log_file="
  linux_pid=""
  # Looked for often (it is stopped as soon as its log has a line), until a clock deadline.
  local end=$((SECONDS + 30 * ${VELTO_E2E_PATIENCE:-3}))
  until linux_pid=$(prefix_pids "$pattern" | head -n 1); [ -n "$linux_pid" ] || [ $SECONDS -ge $end ]; do
    sleep 0.005
  done
  [ -n "$linux_pid" ] || fail "the first window's process never appeared"
  end=$((SECONDS + 60))
  # Looked for as often as the process (a loop without a pause takes a core of two).
  until [ -s "$run_log" ]; do
    [ $SECONDS -ge $end ] && fail "the first window's run log never had its first line"
    sleep 0.005
  done
  kill -STOP "$linux_pid"
  # Still starting: no pipe yet, so the controller finds no window.
  local probe_start rc
  probe_start=$(now_ms)
  timeout 15 wine "$velto_exe" ctl ping >/dev/null 2>&1; rc=$?
  probe_ms=$(($(now_ms) - probe_start))
  [ $rc -eq 1 ]
}

# The first line reaches the file with the log's next flush (every quarter second), a
# good part of the time before the pipe: a stop that comes too late is staged again.
staged=0
for attempt in 1 2 3 4 5; do
  run_log=$work/run$attempt.log
  if start_stopped "$run_log"; then staged=1; break; fi
  log "attempt $attempt: the first window's process was stopped after it served its pipe; again"
  kill -CONT "$linux_pid"
  linux_pid=""
  until_ok 30 bash -c "wine '$velto_exe' ctl quit >/dev/null 2>&1" || fail "the first window of attempt $attempt does not quit"
  velto_ended "attempt $attempt" 30
done
[ $staged = 1 ] || { log "SKIP: five times the first window served its pipe before it could be stopped"; status=0; exit 77; }
log "the first window is stopped while starting: a controller ping found no pipe (exit 1 after $probe_ms ms)"

# The second start's own process (its command line is the exe's path alone): its wait
# for the pipe, 5 s long, begins after the process is there, however slowly Wine starts it.
second_process() { [ -n "$(prefix_pids "^$(winpath "$velto_exe" | sed 's/[\\.]/./g')\$")" ]; }
second_seen_or_ended() { second_process || ! kill -0 "$second_pid" 2>/dev/null; }
# Wine now and then refuses a process start on a loaded machine with its internal error
# (1359, "ShellExecuteEx failed: Internal error") before the program runs at all. That
# start, not the check, is made once more, saying so; any other end is the check's failure.
for second_try in 1 2; do
  second_start=$(now_ms)
  wine cmd /c "set APPDATA=$appdata_w&& $velto_w" >"$work/stdout2.txt" 2>&1 &
  second_pid=$!
  until_ok 30 second_seen_or_ended || fail "the second start's process never appeared"
  second_process && break
  wait "$second_pid"; rc=$?
  second_pid=""
  said=$(tr -d '\r' <"$work/stdout2.txt" | tr '\n' ' ')
  if [ $second_try = 1 ] && grep -qF "ShellExecuteEx failed: Internal error" "$work/stdout2.txt"; then
    log "Wine refused the second start with its internal error (exit code $rc: $said); starting it once more"
    mv "$work/stdout2.txt" "$work/stdout2-refused.txt"
    continue
  fi
  fail "the second start's process never appeared: its start ended with exit code $rc ($said)"
done
# The first window is let go at once: the second start's first try still finds no pipe
# (Wine is still starting it, and the first window needs a while to serve it), and the
# whole of its 5 s wait is left for the first window to get there on a loaded machine.
kill -0 "$second_pid" 2>/dev/null || { wait "$second_pid"; fail "the second start ended (exit code $?) while the first window was still starting"; }
[ "$(windows_count)" -le 1 ] || fail "the second start opened a window of its own instead of waiting"
hold_ms=$(($(now_ms) - second_start))
kill -CONT "$linux_pid"
linux_pid=""
until_ok 20 bash -c "! kill -0 $second_pid 2>/dev/null" || fail "the second start did not end once the first window served its pipe ($(windows_count) windows shown)"
wait "$second_pid"; rc=$?
second_pid=""
[ $rc -eq 0 ] || fail "the second start ended with exit code $rc"
log "the second start waited while the first window was held for $hold_ms ms, then handed over with exit code 0 after $(($(now_ms) - second_start)) ms"

until_ok 30 log_has "$run_log" "starting (PID" || fail "the first window's run log never named its process"
win_pid=$(windows_pid_of "$run_log")
until_ok 30 window_shown || fail "the first window is not shown"
# The second start has ended, so no window of its own can still appear.
[ "$(windows_count)" = 1 ] || fail "more than one Velto window after the second start"
out=$(ctl ping) || fail "the first window does not answer after the hand-over: $out"
[[ "$out" =~ ^PONG\ Velto\ v2\ GUI\ ready\ \(pid=$win_pid, ]] || fail "ping was answered by another process: $out"
# The controller typed in a pane with its output not redirected: it attaches to
# the pane's console, and its reply is drawn in the pane (OCR).
if [ $ocr = 1 ]; then
  ctl send-keys 'veltoctl ping\n' >/dev/null || fail "send-keys to the window's pane"
  pong_drawn() {
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
    import -window root "$work/shot-pong.png"
    convert "$work/shot-pong.png" -crop "${WIDTH}x$((HEIGHT - 32))+${X}+$((Y + 32))" +repage -colorspace Gray -negate \
      -scale 200% "$work/pong.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/pong.png" "$work/pong" --psm 6 >/dev/null 2>&1
    # Wine's console does not render colour escapes or UTF-8 marks, so the
    # controller prints the plain reply there; the reply itself is looked for.
    grep -q "PONG.* Velto v2 GUI ready (pid=$win_pid," "$work/pong.txt"
  }
  until_ok 40 pong_drawn || fail "veltoctl ping typed in a pane drew no reply there ($work/shot-pong.png, $work/pong.txt)"
  log "veltoctl ping typed in a pane, not redirected, printed its reply in the pane's console (OCR)"
fi
out=$(ctl quit)
[ "$out" = "OK shutting down Velto" ] || fail "[quit] $out"
velto_ended quit 30
status=0
log "PASS"
