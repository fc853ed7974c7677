#!/usr/bin/env bash
# End-to-end check that the window pipe's answers say what the window does
# around its quit question, under Wine and Xvfb.
#   tests/e2e/quit_answers_e2e.sh VELTO_EXE
# Once the layout was written, a folder is put where sessions.bin goes, so it
# cannot be saved again. `split right` and `quit` back to back: the quit
# answers only after its own save, "OK asking the user first: the layout
# (sessions.bin) could not be saved", and the question is shown; Esc keeps the
# window. A spawn whose program lookup takes seconds (PATH leads through
# folders of many files before the one holding tool.bat), then Ctrl+Shift+Q:
# the lookup ends while the question is open and the spawn is answered then,
# once, with what it found (OK, the tab opens once the question is answered);
# Esc, and exactly one tab more opens, running the tool. Right after a failed
# retry (the next one seconds away), the folder goes: the last save failed,
# but the quit's own save writes, so `quit` answers "OK shutting down Velto"
# and the window ends without asking.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: quit_answers_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin quit_answers_e2e test wine xdotool Xvfb import
appdata=$work/appdata
data=$appdata/Velto
run_log=$work/run.log
failed_line="[session.save] not saved: sessions.bin"
question="[quit] asking: The layout could not be saved"
asking_reply="OK asking the user first: the layout (sessions.bin) could not be saved"

# Folders of many files ahead of the tool's on PATH: Wine looks for a name that
# is not there by reading the whole folder, once per folder and extension.
slow_files=${VELTO_E2E_SLOW_FILES:-40000}
slow_repeats=${VELTO_E2E_SLOW_REPEATS:-12}
mkdir -p "$work/slow" "$work/tools"
(cd "$work/slow" && seq -f 'f%06g.dat' 1 "$slow_files" | xargs touch)
printf '@echo TOOLRAN> "%s"\r\n' "$(winpath "$work/tool-ran.txt")" >"$work/tools/tool.bat"
path_add=""
for _ in $(seq "$slow_repeats"); do path_add="$path_add;$(winpath "$work/slow")"; done
path_add="$path_add;$(winpath "$work/tools")"

wine cmd /c "set APPDATA=$(winpath "$appdata")&& set PATH=%PATH%$path_add&& $velto_w --log_file=$(winpath "$run_log")" \
  >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "no window within 30 s"
win_pid=$(windows_pid_of "$run_log")
until_log 30 "$run_log" "first restored frame presented" || fail "no first frame in $run_log"

ctl() { wine "$velto_exe" ctl "$@" 2>>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
dialog_shown() { dialog=$(xdotool search --onlyvisible --name '^Quit Velto$' 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
pane_total() { ctl pane list | head -n 1 | sed -n 's/.*(\([0-9]*\) total.*/\1/p'; }
cancel_question() {  # TAG: Esc on the open question keeps the window
  until_ok 10 focus_window "$dialog" || fail "[$1] the question does not take the focus"
  xdotool key Escape
  until_log 10 "$run_log" "[quit] cancelled: the window stays" "$2" || fail "[$1] Esc on the question did not cancel the quit"
  window_shown || fail "[$1] the window went although the quit was cancelled"
}

#- A split and a quit back to back: the quit's own save fails, and the answer says the window asks.
until_log 60 "$run_log" "[session.save] written" || fail "no save at the start ($run_log)"
rm -f "$data/sessions.bin" "$data/sessions.bin.bak" && mkdir "$data/sessions.bin"
reply=$(ctl split right)
case $reply in "OK split created pane_id="*) ;; *) fail "split: $reply" ;; esac
reply=$(ctl quit); rc=$?
[ $rc -eq 0 ] && [ "$reply" = "$asking_reply" ] || fail "quit after the split: exit $rc: $reply"
until_log 30 "$run_log" "$question" || fail "the pipe's quit did not ask ($(grep -F '[quit]' "$run_log"))"
until_ok 10 dialog_shown || fail "no window titled 'Quit Velto' is shown"
import -window root "$work/quit-asks.png"
cancel_question "split, quit" 1
log "split and quit back to back: '$reply', and the question was shown ($work/quit-asks.png)"

#- A spawn whose lookup ends while the question is open.
total_before=$(pane_total)
until_ok 10 focus_window "$(window_id)" || fail "the window does not take the focus"
( ctl spawn tool.bat >"$work/spawn.out"; echo $? >"$work/spawn.rc" ) &
spawn_job=$!
until_log 30 "$run_log" "[guicmd] spawn: looking for tool.bat" || fail "the spawn's lookup did not start ($run_log)"
# The keys ask at once (a second controller would take a Wine start first).
xdotool key ctrl+shift+q
until_log 30 "$run_log" "$question" 2 || fail "Ctrl+Shift+Q did not ask ($(grep -F '[quit]' "$run_log"))"
until_ok 10 dialog_shown || fail "the second question is not shown"
spawn_answered() { [ -s "$work/spawn.rc" ]; }
until_ok 60 spawn_answered || fail "the spawn was not answered while the question was open ($run_log)"
wait "$spawn_job"
spawn_reply=$(cat "$work/spawn.out")
spawn_rc=$(cat "$work/spawn.rc")
# The run log's thread writes the settled lookup after its answer went out.
until_log 30 "$run_log" "[guicmd] spawn of tool.bat:" || fail "the spawn's answer is not in the run log ($run_log)"
opened() { [ "$(pane_total)" = $((total_before + 1)) ]; }
want='OK spawn: tool.bat was found; the tab opens once the window'"'"'s question ("The layout could not be saved") is answered, unless Velto quits then'
given_up='ERR spawn: still looking for tool.bat after 10 s; given up, nothing opens (a slow folder on PATH?)'
if [ "$spawn_rc" = 1 ] && [ "$spawn_reply" = "$given_up" ]; then
  # A machine busy enough for the lookup to outlast the controller's wait: what it was told
  # must hold as well, so nothing opens, now or after the question.
  until_log 60 "$run_log" "[guicmd] spawn of tool.bat: given up after 10 s" ||
    fail "the given-up lookup did not end as given up: $(grep -F '[guicmd]' "$run_log")"
  dialog_shown || fail "the question went before it was answered"
  cancel_question "spawn given up, quit" 2
  ! opened || fail "a tab opened for a spawn answered 'given up': $(ctl pane list)"
  [ ! -e "$work/tool-ran.txt" ] || fail "tool.bat ran although its spawn was given up"
  log "spawn during the question outlasted the controller's wait (a slow machine): '$spawn_reply', and nothing opened"
else
  [ "$spawn_rc" = 0 ] && [ "$spawn_reply" = "$want" ] || fail "spawn answered while the question was open: exit $spawn_rc: $spawn_reply"
  # The lookup must have ended while the question was open, or this checks nothing.
  asked_at=$(grep -nF "$question" "$run_log" | sed -n '2s/:.*//p')
  found_at=$(grep -nF "[guicmd] spawn of tool.bat:" "$run_log" | head -n 1 | sed 's/:.*//')
  [ -n "$found_at" ] && [ "$found_at" -gt "$asked_at" ] ||
    fail "the lookup ended before the question was shown (make PATH slower: VELTO_E2E_SLOW_REPEATS)"
  dialog_shown || fail "the question went before it was answered"
  import -window root "$work/spawn-asking.png"
  cancel_question "spawn, quit" 2
  until_ok 30 opened || fail "no tab opened after the question: $(ctl pane list)"
  until_ok 30 file_has "$work/tool-ran.txt" TOOLRAN || fail "the tab does not run tool.bat ($run_log)"
  until_log 10 "$run_log" "[guicmd] spawn of tool.bat: OK spawned tab_id=" || fail "the tab's opening is not logged"
  [ "$(log_count "$run_log" "[guicmd] spawn of tool.bat:")" = 2 ] ||
    fail "the spawn was settled other than once answered and once opened: $(grep -F '[guicmd]' "$run_log")"
  [ "$(pane_total)" = $((total_before + 1)) ] || fail "more than one tab opened: $(ctl pane list)"
  import -window root "$work/spawn-opened.png"
  log "spawn during the question: '$spawn_reply'; after Esc one tab ran the tool ($work/spawn-asking.png, $work/spawn-opened.png)"
fi

#- Writable again right after a failed retry: the quit's own save writes, so it quits at once.
until_log 60 "$run_log" "$failed_line" $(($(log_count "$run_log" "$failed_line") + 1)) || fail "no retry failed after the question"
rmdir "$data/sessions.bin"
reply=$(ctl quit); rc=$?
[ $rc -eq 0 ] && [ "$reply" = "OK shutting down Velto" ] || fail "quit with the layout writable again: exit $rc: $reply"
velto_ended writable 30
[ "$velto_rc" = 0 ] || fail "velto.exe ended with exit code $velto_rc after the quit"
[ "$(log_count "$run_log" "[quit] asking")" = 2 ] || fail "the last quit asked: $(grep -F '[quit]' "$run_log")"
[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "the quit did not write sessions.bin"
log "writable again: '$reply', and the window ended without asking"
log "passed"
status=0
