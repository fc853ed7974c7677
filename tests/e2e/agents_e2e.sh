#!/usr/bin/env bash
# End-to-end check of agent awareness, the sidebar and the diff view under Wine.
#   tests/e2e/agents_e2e.sh VELTO_EXE TOOL_EXE AGENT_EXE GIT_STANDIN_EXE
# A test repository is made with Debian's git (branch feature/x; a.txt +3 -1 in three
# hunks, its changed line holding CJK and emoji, an empty b.txt deleted, 中文.txt
# untracked) and Debian git's answers to what the
# git jobs ask are recorded for the stand-in git.exe (tests/agents/git_record.py), which
# velto.exe finds on PATH. A stand-in agent named claude.exe runs in the repository in a
# tab behind another: it works ("esc to interrupt") for at least 5 s and until 3.5 s after
# it was detected, then asks "Do you want to
# proceed?" with "enter to confirm". Checked on screen (OCR of screenshots): the toast
# "Claude" / "Do you want to proceed?", gone after about 6 s; Ctrl+Shift+N lists the
# alert unread with "now", "feature/x" and "3 files +3 -1" (counted as the Changes tab counts); Enter focuses the agent's
# pane and marks the alert read; Ctrl+Shift+G shows the repository, "feature/x",
# "3 changed files" and the status words, and the CJK name comes from a fallback font
# (the run log names it); Enter opens the diff ("Before", "After", "-1", "+3"; its
# CJK and emoji in $work/diff.png); N moves to the next change; a click outside closes it and neither the
# click nor its release reaches the agent. Agents in hidden sessions alert with their toasts;
# one that finishes while the sidebar shows Changes gets its toast once Escape closes the sidebar.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 4 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ ! -f "$3" ] || [ ! -f "$4" ]; then
  echo "usage: agents_e2e.sh VELTO_EXE TOOL_EXE AGENT_EXE GIT_STANDIN_EXE (all must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
agent_exe=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
standin_exe=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")

source "$here/e2e_lib.sh"
e2e_begin agents_e2e test wine xdotool Xvfb xdpyinfo import convert compare tesseract git python3
appdata=$work/appdata
mkdir -p "$appdata/Velto" "$work/agent" "$work/gitbin"
# A large UI font: the sidebar's and the card's text reads well, and the diff of
# a.txt is longer than the card so that N can move it.
printf '{\r\n  "background_on_close": 0,\r\n  "font_size": 26\r\n}\r\n' >"$appdata/Velto/config.json"

#- The repository and git's recorded answers.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
repo=$work/proj
git init -q -b main "$repo" && git -C "$repo" config user.name t && git -C "$repo" config user.email t@t
seq 1 220 | sed 's/^/line /' >"$repo/a.txt"
: >"$repo/b.txt"
git -C "$repo" add . && git -C "$repo" commit -qm one && git -C "$repo" checkout -qb feature/x ||
  fail "could not make the test repository"
sed -i -e '2s/.*/line two, "こんにちは  "); 中文 ✅ 😀 changed/' -e '100a added at 100' -e '200a added at 200' "$repo/a.txt"
rm "$repo/b.txt"
printf '中文\nx ✅\n' >"$repo/中文.txt"
python3 "$root/tests/agents/git_record.py" "$work/standin" "$repo" || fail "recording git's answers failed"
cp "$standin_exe" "$work/gitbin/git.exe"
cp "$agent_exe" "$work/agent/claude.exe"
input_log=$work/agent-input.log

#- Screens.
shot() { import -window root "$work/$1.png"; }
# The window logs "[overlay] NAME opened|settled|closed"; overlay_next waits for the one after BEFORE of them.
overlay_count() { log_count "$run_log" "[overlay] $1 $2"; }
overlay_next() { until_log 20 "$run_log" "[overlay] $1 $2" $(($3 + 1)); }
# shot_reads NAME X Y W H WORD...: the screenshot NAME, taken again until OCR of that part reads every WORD.
shot_reads() {
  local name=$1 x=$2 y=$3 w=$4 h=$5
  shift 5
  shot "$name"
  ocr_region "$name" "$x" "$y" "$w" "$h"
  reads "$name" "$@"
}
# ocr_region NAME X Y W H: the text tesseract reads off that part of the last
# screenshot NAME (window coordinates), at two scales, in $work/NAME-ocr.txt.
ocr_region() {
  local name=$1 scale
  convert "$work/$name.png" -crop "$4x$5+$((win_x + $2))+$((win_y + $3))" +repage "$work/$name-crop.png"
  : >"$work/$name-ocr.txt"
  for scale in 100% 200%; do
    # Each pixel's brightest channel: red and green text reads as well as white.
    convert "$work/$name-crop.png" -separate -evaluate-sequence max -negate -scale "$scale" "$work/ocr-in.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-in.png" "$work/ocr-out" --psm 6 >/dev/null 2>&1
    cat "$work/ocr-out.txt" >>"$work/$name-ocr.txt" 2>/dev/null
  done
}
# reads NAME WORD...: every word is in NAME's OCR text (case ignored, blanks ignored).
reads() {
  local name=$1 w
  shift
  for w in "$@"; do
    tr -d ' \t' <"$work/$name-ocr.txt" | grep -qiF -- "${w// /}" || return 1
  done
}

#- Start: the agent's tab, then a shell tab in front of it.
run_log=$work/run.log
wine cmd /c "cd /d $(winpath "$work")&& set APPDATA=$(winpath "$appdata")&& set PATH=$(winpath "$work/gitbin");%PATH%&& set VELTO_GIT_STANDIN=$(winpath "$work/standin")&& set VELTO_AGENT_INPUT_LOG=$(winpath "$input_log")&& set VELTO_AGENT_GO=$(winpath "$work/go")&& $velto_w --log_file=$(winpath "$run_log") --shell=$(winpath "$work/agent/claude.exe") --dir=$(winpath "$repo")" \
  >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "no window within 30 s"
until_ok 15 log_shows "$run_log" "first restored frame presented" || fail "no first frame in $run_log"
win_pid=$(windows_pid_of "$run_log")
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the Velto window does not take the X input focus"
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
xdotool key ctrl+t
until_ok 20 grep -q "\[agents\] pane=[0-9]* agent [A-Za-z]* -> Claude" "$run_log" || fail "the stand-in agent was not detected as Claude ($run_log)"
agent_pane=$(sed -n 's/.*\[agents\] pane=\([0-9]*\) agent [A-Za-z]* -> Claude.*/\1/p' "$run_log" | head -n 1)
log "claude.exe detected in pane $agent_pane, behind a shell tab"
# No waiting alert comes within 3 s of detection by the window's clock: the question waits
# until 3.5 s of wall time have passed since the detection line was read. This pause is
# the rule's own lower bound: a loaded machine only lengthens it, and nothing is raced.
sleep 3.5
touch "$work/go"

#- The toast.
until_ok 25 log_has "$run_log" "[agents] alert pane=$agent_pane kind=1" || fail "no waiting alert from pane $agent_pane ($run_log)"
# The toast at the top right: 720 x 176 px at this scale, 32 px in from the right edge. It is read
# while it shows and again once the window logs it gone (it lives six seconds by the window's clock;
# that span is the sidebar's native tests' to check, as a screenshot's moment is not exact here).
toast() { ocr_region "$1" $((win_w - 760)) 80 760 220; }
overlay_next toast settled 0 || fail "the alert showed no toast (run log $run_log)"
until_ok 20 shot_reads toast-shown $((win_w - 760)) 80 760 220 "Claude" "Do you want to proceed" ||
  fail "no toast \"Claude\" / \"Do you want to proceed?\" after the alert (OCR: $work/toast-shown-ocr.txt, $work/toast-shown.png)"
overlay_next toast closed 0 || fail "the toast never went away (run log $run_log)"
shot toast-gone
toast toast-gone
reads toast-gone "proceed" && fail "the toast is still shown after the window logged it gone ($work/toast-gone.png)"
# The title bar's sidebar button carries the unread dot (yellow) at this scale:
# 10 px right of and 12 px above the button's centre, the button 80 px wide, fourth from the right.
dot_shown() {
  local yellow
  yellow=$(convert "$work/$1.png" -crop "12x12+$((win_x + win_w - 276))+$((win_y + 14))" +repage \
    -format '%[fx:int(255*(mean.r-mean.b))]' info:)
  [ "${yellow:-0}" -gt 60 ]
}
dot_shown toast-gone || fail "no unread dot on the title bar's sidebar button ($work/toast-gone.png)"
log "toast \"Claude\" / \"Do you want to proceed?\" shown after the alert, then gone; the unread dot stays"

#- The Alerts tab: unread, now, the branch and the change summary.
sidebar_ocr() { ocr_region "$1" $((win_w - 768)) 0 768 $((win_h - 80)); }
xdotool key ctrl+shift+n
overlay_next sidebar settled 0 || fail "Ctrl+Shift+N opened no sidebar (run log $run_log)"
# The alert's age reads "now" for its first minute, then "1m" (OCR may read "Im"): a loaded
# machine can take that long to get here.
aged() { grep -qiE '(^|[^a-z])(now|[0-9Il]m)([^a-z]|$)' "$work/$1-ocr.txt"; }
alerts_listed() {
  shot_reads alerts $((win_w - 768)) 0 768 $((win_h - 80)) "1 unread" "feature/x" "3 files" "+3" "-1" && aged alerts
}
until_ok 20 alerts_listed ||
  fail "the Alerts tab lacks '1 unread', its age, 'feature/x' or '3 files +3 -1' (OCR: $work/alerts-ocr.txt, $work/alerts.png)"
log "Alerts: the alert listed unread, with its age, feature/x, 3 files +3 -1"
xdotool key Return
until_ok 5 log_has "$run_log" "[agents] activated alert" || fail "Enter did not activate the alert ($run_log)"
log_has "$run_log" "[agents] activated alert" && grep -q "activated alert id=[0-9]* pane=$agent_pane" "$run_log" ||
  fail "the activated alert is not the agent pane's"
overlay_next sidebar closed 0 || fail "Enter on the alert left the sidebar open (run log $run_log)"
until_ok 20 shot_reads focused 0 40 $((win_w - 10)) $((win_h - 60)) "Do you want to proceed" || fail "the agent's pane is not in front after Enter (OCR: $work/focused-ocr.txt)"
xdotool key ctrl+shift+n
overlay_next sidebar settled 1 || fail "Ctrl+Shift+N did not open the sidebar again (run log $run_log)"
until_ok 20 shot_reads alerts-read $((win_w - 768)) 0 768 $((win_h - 80)) "0 unread" || fail "the alert is still unread after Enter (OCR: $work/alerts-read-ocr.txt)"
xdotool key Escape
overlay_next sidebar closed 1 || fail "Escape did not close the sidebar (run log $run_log)"
shot read-closed
dot_shown read-closed && fail "the unread dot stays on the title bar after the alert was read ($work/read-closed.png)"
log "Enter focused the agent's pane and marked the alert read; the title bar's unread dot came and went"

#- Changes: the repository of the focused pane (read again until git's answers are listed).
xdotool key ctrl+shift+g
overlay_next sidebar settled 2 || fail "Ctrl+Shift+G opened no sidebar (run log $run_log)"
until_ok 30 shot_reads changes $((win_w - 768)) 0 768 $((win_h - 80)) "proj" "feature/x" "3 changed files" "Modified" "Deleted" "Untracked" ||
  fail "the Changes tab lacks the repository, branch, '3 changed files' or a status word (OCR: $work/changes-ocr.txt, $work/changes.png)"
# The interface's font lacks CJK: 中文.txt's name is drawn in an installed font that has it.
until_ok 10 log_has "$run_log" "[font] fallback font for U+" ||
  fail "the Changes tab's CJK name found no fallback font (run log $run_log; $work/changes.png)"
log "Changes: proj, feature/x, 3 changed files, Modified/Deleted/Untracked; $(grep -m1 -F '[font] fallback font for U+' "$run_log")"

#- The diff view of a.txt (the card rests once its diff is read).
xdotool key Return
overlay_next preview settled 0 || fail "Enter on a.txt opened no diff view (run log $run_log)"
# The window is too narrow to keep the card beside the sidebar: it lies over it.
card_w=$win_w
until_ok 20 shot_reads diff 0 0 "$card_w" "$win_h" "Before" "After" "+3" || fail "the diff view lacks 'Before', 'After', '-1' or '+3' (OCR: $work/diff-ocr.txt, $work/diff.png)"
cp "$work/diff.png" "$work/diff-head.png"
ocr_region diff-head 50 45 500 90
reads diff-head "a.txt" || fail "the diff view's header does not name a.txt (OCR: $work/diff-head-ocr.txt)"
grep -qE -- '[-−–]1' "$work/diff-ocr.txt" || fail "the diff view lacks the deleted count -1 (OCR: $work/diff-ocr.txt)"
log "diff view: a.txt, Before -1, After +3"
rows_crop="$((card_w - 80))x400+$((win_x + 40))+$((win_y + 200))"
convert "$work/diff.png" -crop "$rows_crop" +repage "$work/diff-rows-before.png"
xdotool key n
# rows_moved: a fresh screenshot's rows differ from those before N in more than 500 pixels.
rows_moved() {
  shot diff-next
  convert "$work/diff-next.png" -crop "$rows_crop" +repage "$work/diff-rows-after.png"
  changed=$(compare -metric AE "$work/diff-rows-before.png" "$work/diff-rows-after.png" null: 2>&1 | cut -d' ' -f1)
  [ "${changed:-0}" -gt 500 ]
}
until_ok 10 rows_moved || fail "N did not move the rows ($changed pixels changed; $work/diff.png, $work/diff-next.png)"
log "N moved to the next change ($changed pixels changed)"

#- A click outside the card closes it; neither the click nor its release reaches the agent.
mouse_lines() { grep -c '^mouse' "$input_log" 2>/dev/null || true; }
before=$(mouse_lines)
xdotool mousemove $((win_x + 12)) $((win_y + win_h - 40)) click 1
overlay_next preview closed 0 || fail "the diff view is still open after a click outside (run log $run_log)"
# The closed line comes with the frame that dropped the card; X may show that frame a moment later.
shot_lacks_before() { shot diff-closed; ocr_region diff-closed 0 0 "$card_w" "$win_h"; ! reads diff-closed "Before"; }
until_ok 10 shot_lacks_before || fail "the diff view is still open after a click outside ($work/diff-closed.png)"
after=$(mouse_lines)
[ "${after:-0}" = "${before:-0}" ] || fail "the click that closed the diff view reached the agent ($input_log)"
# The same click with nothing open does reach it: the check above can see a leak.
sidebars=$(overlay_count sidebar closed)
xdotool key Escape
[ "$(overlay_count sidebar opened)" = "$sidebars" ] || overlay_next sidebar closed "$sidebars" ||
  fail "Escape did not close the sidebar (run log $run_log)"
xdotool mousemove $((win_x + 12)) $((win_y + win_h - 40)) click 1
if until_ok_exact 5 bash -c "[ \$(grep -c '^mouse' '$input_log' 2>/dev/null) -gt ${after:-0} ]"; then
  log "a click outside closed the diff view; neither it nor its release reached the agent (a plain click does)"
else
  # Velto writes no mouse reports to Wine's console host (README), so here no click reaches
  # the agent either way; the diff view's own tests check that the release is taken.
  log "note: under Wine no mouse report reaches a console program; checked here: the click outside closed the card"
fi

#- Agents the user cannot see alert, also in the front tab of a session that is not shown;
# one in the shown session's front tab does not. Pane ids are per session: each run-log
# line names the session, the controller's replies name the new session and tab.
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
main_session=$(sed -n 's/.*\[agents\] pane=[0-9]* agent [A-Za-z]* -> Claude session=\([0-9]*\).*/\1/p' "$run_log" | head -n 1)
[ -n "$main_session" ] || fail "the run log's agent lines name no session ($run_log)"
# start_agent NAME ARGS...: the stand-in in a new front tab of the shown session, working
# until $work/go-NAME exists (touched 3.5 s after the window detected it: no alert may come
# sooner, the rule's own lower bound); sets pane.
start_agent() {
  local name=$1 out
  shift
  out=$(ctl spawn "$(winpath "$work/agent/claude.exe")" --go "$(winpath "$work/go-$name")" "$@" --dir "$(winpath "$repo")") ||
    fail "[$name] spawn: $out $(cat "$work/ctl.err")"
  pane=$(printf '%s\n' "$out" | sed -n 's/^OK spawned tab_id=\([0-9]*\).*/\1/p')
  [ -n "$pane" ] || fail "[$name] spawn answered '$out'"
}
detected_in() { grep -qE "\[agents\] pane=$1 agent [A-Za-z]* -> Claude session=$2\b" "$run_log"; }
logged() { grep -qE "$1" "$run_log"; }
# hidden_agent NAME KIND ARGS...: an agent in the front tab of a new session, which is then
# left for session 0; once it asks or finishes it alerts with kind KIND and shows its toast.
hidden_agent() {
  local name=$1 kind=$2 out session toasts
  shift 2
  out=$(ctl workspace new "$name") || fail "[$name] workspace new: $out"
  session=$(printf '%s\n' "$out" | sed -n 's/^OK workspace created id=\([0-9]*\).*/\1/p')
  start_agent "$name" "$@"
  out=$(ctl workspace select 0) || fail "[$name] workspace select 0: $out"
  until_ok 20 detected_in "$pane" "$session" || fail "[$name] pane $pane of session $session was not detected as Claude ($run_log)"
  sleep 3.5
  toasts=$(overlay_count toast settled)
  touch "$work/go-$name"
  until_ok 25 logged "\[agents\] alert pane=$pane kind=$kind .* session=$session\b" ||
    fail "[$name] no alert of kind $kind from pane $pane in the front tab of hidden session $session ($run_log)"
  # The toast lives six seconds by the window's clock, less than OCR can take here: the window's
  # line says it was drawn at rest; its text is read off the Alerts tab below, which keeps it.
  overlay_next toast settled "$toasts" || fail "[$name] the alert of the hidden session showed no toast (run log $run_log)"
  shot "toast-$name"
  log "[$name] the agent in the front tab of hidden session $session alerted (kind $kind) with its toast ($work/toast-$name.png)"
}
hidden_agent bg-ask 1
hidden_agent bg-done 2 --finish
xdotool key ctrl+shift+n
overlay_next sidebar settled 3 || fail "Ctrl+Shift+N opened no sidebar (run log $run_log)"
until_ok 20 shot_reads alerts-hidden $((win_w - 768)) 0 768 $((win_h - 80)) "2 unread" "Done" ||
  fail "the Alerts tab lacks the hidden sessions' alerts (OCR: $work/alerts-hidden-ocr.txt, $work/alerts-hidden.png)"
xdotool key Escape
overlay_next sidebar closed 3 || fail "Escape did not close the sidebar (run log $run_log)"
log "the Alerts tab lists both unread, the finished one with its \"Done.\""
#- An agent that finishes in a hidden session while the sidebar shows Changes: its toast waits
# for the sidebar, and shows once Escape has closed it.
out=$(ctl workspace new bg-changes) || fail "[bg-changes] workspace new: $out"
session=$(printf '%s\n' "$out" | sed -n 's/^OK workspace created id=\([0-9]*\).*/\1/p')
start_agent bg-changes --finish
out=$(ctl workspace select 0) || fail "[bg-changes] workspace select 0: $out"
until_ok 20 detected_in "$pane" "$session" || fail "[bg-changes] pane $pane of session $session was not detected as Claude ($run_log)"
sleep 3.5
settled=$(overlay_count sidebar settled)
xdotool key ctrl+shift+g
overlay_next sidebar settled "$settled" || fail "[bg-changes] Ctrl+Shift+G opened no sidebar (run log $run_log)"
touch "$work/go-bg-changes"
until_ok 25 logged "\[agents\] alert pane=$pane kind=2 .* session=$session\b" ||
  fail "[bg-changes] no finished alert from pane $pane of hidden session $session ($run_log)"
alert_id=$(sed -n "s/.*\[agents\] alert pane=$pane kind=2 .* id=\([0-9]*\) session=$session\b.*/\1/p" "$run_log" | tail -n 1)
shot changes-open
before_close=$(wc -l <"$run_log")
closed=$(overlay_count sidebar closed)
toasts=$(overlay_count toast settled)
xdotool key Escape
overlay_next sidebar closed "$closed" || fail "[bg-changes] Escape did not close the sidebar (run log $run_log)"
until_log 20 "$run_log" "[agents] toast alert id=$alert_id " ||
  fail "[bg-changes] alert $alert_id, raised while the Changes tab showed, got no toast after the sidebar closed ($run_log)"
toast_line=$(grep -nF "[agents] toast alert id=$alert_id " "$run_log" | head -n 1 | cut -d: -f1)
[ "$toast_line" -gt "$before_close" ] || fail "[bg-changes] the toast of alert $alert_id came while the sidebar was open ($run_log)"
overlay_next toast settled "$toasts" || fail "[bg-changes] the toast was not drawn ($run_log)"
shot toast-bg-changes
log "[bg-changes] the alert raised under the Changes tab showed its toast once Escape closed the sidebar ($work/toast-bg-changes.png)"
# shown_agent NAME STATE ARGS...: an agent in the shown session's front tab reaches STATE in view, unalerted.
shown_agent() {
  local name=$1 state=$2
  shift 2
  start_agent "$name" "$@"
  until_ok 20 detected_in "$pane" "$main_session" || fail "[$name] pane $pane was not detected as Claude ($run_log)"
  sleep 3.5
  touch "$work/go-$name"
  until_ok 25 logged "\[agents\] pane=$pane state 1 -> $state in view session=$main_session\b" ||
    fail "[$name] pane $pane in the shown front tab did not reach state $state in view ($run_log)"
  # The alert would be raised in the tick that changed the state, before its line is read.
  logged "\[agents\] alert pane=$pane kind=[12] .* session=$main_session\b" &&
    fail "[$name] pane $pane alerted while it was the shown front tab ($run_log)"
  log "[$name] the agent in the shown front tab reached state $state without an alert"
}
shown_agent fg-ask 2
shown_agent fg-done 0 --finish

wine "$tool_exe" close Velto >/dev/null 2>&1
velto_ended close 15
status=0
log "PASS"
