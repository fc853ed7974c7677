#!/usr/bin/env bash
# End-to-end check that a save that keeps failing waits for its retry time,
# under Wine and Xvfb.
#   tests/e2e/session_save_retry_e2e.sh VELTO_EXE
# A folder stands where sessions.bin goes, so every save fails. Each failed
# attempt writes one "[session.save] not saved: sessions.bin" line; the retries
# wait 1, 2, 4, 8 s ... So when the fourth line appears, no more than a fifth
# may be there (a save tried on every frame gives hundreds by then). The
# process's CPU time between two retries is printed. While the saves fail, a
# split (through the window pipe) cannot reach sessions.bin: the pipe's quit asks
# first ("The layout could not be saved"); while the question is open ping is
# answered and status refused with the question, never timed out; Esc keeps the
# window. Then the folder goes, and the next retry writes sessions.bin. The
# folder comes back and another split fails to save: Ctrl+Shift+Q asks again,
# the folder goes while the question is open, and Retry writes the layout and
# quits without asking again. The next start brings back all three panes, and
# Ctrl+Shift+Q (nothing unsaved) quits cleanly at once.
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

# A split the saves cannot keep: a quit asks before it is lost, and the window pipe is
# answered while the question is open.
ctl() { wine "$velto_exe" ctl "$@" 2>>"$work/ctl.err" | tr -d '\r'; }
question="[quit] asking: The layout could not be saved"
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
failed=$(log_count "$run_log" "$failed_line")
reply=$(ctl split right)
case $reply in "OK split created pane_id="*) ;; *) fail "split: $reply" ;; esac
until_log 60 "$run_log" "$failed_line" $((failed + 1)) || fail "no failed save after the split"
reply=$(ctl quit)
[ "$reply" = "OK asking the user first: the layout (sessions.bin) could not be saved" ] || fail "quit: $reply"
until_log 30 "$run_log" "$question" || fail "the pipe's quit did not ask ($(grep -F '[quit]' "$run_log"))"
until_ok 10 dialog_shown || fail "no window titled 'Quit Velto' is shown"
reply=$(ctl ping)
case $reply in "PONG Velto v2 GUI ready"*) ;; *) fail "ping while the question is open: $reply" ;; esac
reply=$(ctl status)
[ "$reply" = 'ERR the window is asking a question ("The layout could not be saved"): answer it in the window first' ] ||
  fail "status while the question is open: $reply"
# The question's loop logs the answer before handing it over, but the run log's own thread
# writes the line to the file later: it is waited for, not looked for once.
until_ok 10 log_has "$run_log" "[uipipe] 'ping' answered while a question is open" ||
  fail "ping was not answered from the question's loop"
import -window root "$work/quit-layout.png"
until_ok 10 focus_window "$dialog" || fail "the question does not take the focus"
xdotool key Escape
until_log 10 "$run_log" "[quit] cancelled: the window stays" || fail "Esc on the question did not cancel the quit"
window_shown || fail "the window went although the quit was cancelled"
reply=$(ctl ping)
case $reply in "PONG Velto v2 GUI ready"*) ;; *) fail "ping after the question: $reply" ;; esac
log "the pipe's quit asked about the layout ($work/quit-layout.png); ping and status were answered meanwhile; Esc kept the window"

rmdir "$data/sessions.bin"
until_log 60 "$run_log" "[session.save] written" || fail "no save after the folder went"
[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "sessions.bin was not written"

# Unwritable again, with another split: Ctrl+Shift+Q asks; with the folder gone meanwhile,
# Retry writes the layout and quits without a second question.
rm -f "$data/sessions.bin" && mkdir "$data/sessions.bin"
failed=$(log_count "$run_log" "$failed_line")
reply=$(ctl split down)
case $reply in "OK split created pane_id="*) ;; *) fail "second split: $reply" ;; esac
until_log 60 "$run_log" "$failed_line" $((failed + 1)) || fail "no failed save after the second split"
focus_window "$(window_id)"
xdotool key ctrl+shift+q
until_log 30 "$run_log" "$question" 2 || fail "Ctrl+Shift+Q did not ask ($(grep -F '[quit]' "$run_log"))"
until_ok 10 dialog_shown || fail "the second question is not shown"
rmdir "$data/sessions.bin"
until_ok 10 focus_window "$dialog" || fail "the second question does not take the focus"
xdotool key alt+r
velto_ended retry 30
[ $velto_rc -eq 0 ] || fail "velto.exe ended with exit code $velto_rc after Retry"
[ "$(log_count "$run_log" "$question")" -eq 2 ] || fail "asked again after a Retry that wrote ($(grep -F '[quit]' "$run_log"))"
log_has "$run_log" "[quit] answer: keep" || fail "the quit did not end by Retry ($(grep -F '[quit]' "$run_log"))"
[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "Retry did not write sessions.bin"

# The next start brings back the three panes; with nothing unsaved Ctrl+Shift+Q quits at once.
run_log=$work/run2.log
wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout2.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "[second] no window within 30 s"
win_pid=$(windows_pid_of "$run_log")
until_log 30 "$run_log" "restored 1 session(s), 3 pane(s)" || fail "[second] the layout did not come back: $(grep -F '[startup] restored' "$run_log")"
focus_window "$(window_id)"
xdotool key ctrl+shift+q
velto_ended quit 30
[ $velto_rc -eq 0 ] || fail "velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
log_has "$run_log" "[quit] asking" && fail "[second] a quit with nothing unsaved asked ($(grep -F '[quit]' "$run_log"))"
log "passed"
status=0
