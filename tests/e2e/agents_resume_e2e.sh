#!/usr/bin/env bash
# End-to-end check that a restored agent pane resumes its conversation, under Wine.
#   tests/e2e/agents_resume_e2e.sh VELTO_EXE AGENT_EXE
# USERPROFILE is a folder of the check's own. Run 1: in the shell of the first pane,
# "claude" starts the stand-in agent (claude.exe on PATH), which keeps its conversation
# "conv-e2e-1" where Claude does (.claude\sessions\<pid>.json and
# .claude\projects\<folder>\conv-e2e-1.jsonl); once it is detected as Claude, quit.
# sessions.bin then holds "claude --resume conv-e2e-1". Run 2: the pane starts
# "claude --resume conv-e2e-1" (run log, and the arguments the agent was started with)
# and the agent is detected again. Its conversation's files are then deleted; run 3
# starts the agent afresh ("claude", no arguments).
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: agents_resume_e2e.sh VELTO_EXE AGENT_EXE (both must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
agent_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin agents_resume_e2e test wine xdotool Xvfb
appdata=$work/appdata
home=$work/home
data=$appdata/Velto
mkdir -p "$data" "$home" "$work/agent" "$work/proj"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$data/config.json"
cp "$agent_exe" "$work/agent/claude.exe"
args_log=$work/agent-args.log

start_velto() {
  local tag=$1
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  wine cmd /c "cd /d $(winpath "$work/proj")&& set APPDATA=$(winpath "$appdata")&& set USERPROFILE=$(winpath "$home")&& set PATH=$(winpath "$work/agent");%PATH%&& set VELTO_AGENT_SESSION_ID=conv-e2e-1&& set VELTO_AGENT_ARGS_LOG=$(winpath "$args_log")&& set VELTO_AGENT_GO=$(winpath "$work/go")&& $velto_w --log_file=$(winpath "$run_log")" \
    >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 40 window_shown || fail "[$tag] no window within 40 s"
  until_ok 20 log_shows "$run_log" "first restored frame presented" || fail "[$tag] no first frame in $run_log"
  win_pid=$(windows_pid_of "$run_log")
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the window does not take the focus"
}

stop_velto() {
  local tag=$1
  xdotool key ctrl+shift+q
  velto_ended "$tag" 30
  [ $velto_rc -eq 0 ] || fail "[$tag] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}

# args_lines: how many starts the agent logged; started_more N: more than N.
args_lines() {
  local n
  n=$(grep -c '^args:' "$args_log" 2>/dev/null)
  echo "${n:-0}"
}
started_more() { [ "$(args_lines)" -gt "$1" ]; }
detected() { grep -q "\[agents\] pane=[0-9]* agent [A-Za-z]* -> Claude" "$run_log"; }

#- Run 1: the agent started in the shell, its conversation kept under USERPROFILE.
start_velto first
until_ok 30 count_at_least "$run_log" "shell started" 1 || fail "[first] no shell started ($run_log)"
# The prompt is there once a command typed into it has run.
type_line "echo ready> $(winpath "$work/ready.txt")"
until_ok 30 file_has "$work/ready.txt" ready || fail "[first] the shell does not run commands"
type_line "claude"
until_ok 30 started_more 0 || fail "[first] the agent did not start ($args_log)"
until_ok 40 detected || fail "[first] the agent was not detected as Claude ($run_log)"
ls "$home/.claude/sessions/"*.json >/dev/null 2>&1 || fail "[first] the agent kept no session file under $home/.claude"
log "run 1: claude.exe started in the shell, detected, conversation conv-e2e-1 kept"
stop_velto first
grep -aq "claude --resume conv-e2e-1" "$data/sessions.bin" ||
  fail "sessions.bin does not hold the resume command (strings: $(strings "$data/sessions.bin" | grep -i claude | head -n 3))"
log "sessions.bin holds \"claude --resume conv-e2e-1\""

#- Run 2: the pane resumes the conversation.
before=$(args_lines)
start_velto second
until_ok 20 log_shows "$run_log" "[session.load] pane 1 starts \"claude --resume conv-e2e-1\"" ||
  fail "[second] the restored pane does not start the resume command ($run_log)"
until_ok 40 started_more "$before" || fail "[second] the agent did not start again ($args_log)"
tail -n 1 "$args_log" | tr -d '\r' | grep -qx "args: --resume conv-e2e-1" ||
  fail "[second] the agent was started with \"$(tail -n 1 "$args_log")\", not \"--resume conv-e2e-1\""
until_ok 40 detected || fail "[second] the resumed agent was not detected as Claude ($run_log)"
log "run 2: the restored pane started \"claude --resume conv-e2e-1\""
stop_velto second
grep -aq "claude --resume conv-e2e-1" "$data/sessions.bin" || fail "the second save lost the resume command"

#- Run 3: the conversation is gone; the agent starts afresh.
rm -rf "$home/.claude"
before=$(args_lines)
start_velto third
until_ok 20 log_shows "$run_log" "[session.load] pane 1: its agent conversation is gone; starts \"claude\"" ||
  fail "[third] the stale resume was not dropped ($run_log)"
until_ok 40 started_more "$before" || fail "[third] the agent did not start ($args_log)"
tail -n 1 "$args_log" | tr -d '\r' | grep -qx "args:" ||
  fail "[third] the agent was started with \"$(tail -n 1 "$args_log")\", not without arguments"
log "run 3: with its conversation gone the pane started \"claude\" afresh"
stop_velto third

status=0
log "PASS"
