#!/usr/bin/env bash
# End-to-end check of the controller and the window pipe under Wine and Xvfb.
#   tests/e2e/ctl_e2e.sh VELTO_EXE PIPE_TOOL_EXE
# With no window: ping fails with exit 1 and its two lines, --version and the
# help screen's layout by COLUMNS; daemon words with a bad or missing number
# refused with the cause before any pipe. With a window: ping, split right (the panes
# side by side in a screenshot, OCR) and down, focus,
# zoom, close, pane list/rename, status, workspace new/list/select/rename/next,
# long renames answered with what was stored, a session rename drawn at once,
# tab, the ERR replies with exit 1, send-keys (a file written by the shell, an
# escape counted as 3 bytes), spawn --silent (the child's environment: the
# window's VELTO_PID and pipe, PATH ending with the exe folder); a raw pipe
# client's hostile messages while other clients are answered within 1 s; the
# frame recorder on an idle window; the launchers; a second start handing over;
# a --new-window second window whose panes' veltoctl reaches it;
# quit with config.bin saved. Exit codes: 0 passed, 1 failed, 77 skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: ctl_e2e.sh VELTO_EXE PIPE_TOOL_EXE (both must exist)" >&2
  exit 2
fi
# A copy of its own, so the launchers it makes beside the executable are this run's.
src_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
pipe_tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
velto_exe=$src_exe
e2e_begin ctl_e2e test wine xdotool Xvfb import convert
mkdir -p "$work/bin" "$work/appdata"
cp "$src_exe" "$work/bin/velto.exe"
velto_exe=$work/bin/velto.exe
velto_w=$(winpath "$velto_exe")
appdata_w=$(winpath "$work/appdata")
pipe='\\.\pipe\velto-gui'
cdrive=$WINEPREFIX/drive_c

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
raw() { wine "$pipe_tool" "$@" 2>/dev/null | tr -d '\r'; }
expect_line() {  # TAG REGEX TEXT
  printf '%s\n' "$3" | head -n 1 | grep -Eq -- "$2" || fail "[$1] '$(printf '%s' "$3" | head -n 1)' does not match $2"
}

#- No window running
out=$(ctl ping); rc=$?
[ $rc -eq 1 ] || fail "[no window] ping exit code $rc, wanted 1"
grep -q "error: could not connect to Velto window via" "$work/ctl.err" && grep -q "info: ensure Velto is running" "$work/ctl.err" ||
  fail "[no window] ping's error lines: $(cat "$work/ctl.err")"
out=$(ctl --version)
[ "$out" = "Velto v0.5.0-alpha (DirectX 11 & ConPTY)" ] || fail "[version] '$out'"
# help_at COLS: the controller's help printed through cmd at that width. A loaded
# machine's Wine now and then hands cmd's output back empty: a help with no text is
# asked for again (at most three times) and said so, so a wrong layout still fails.
help_at() {
  local cols=$1 try text
  for try in 1 2 3; do
    text=$(COLUMNS=$cols WINEDEBUG=-all wine cmd /c "set COLUMNS=$cols&& $velto_w ctl --help" 2>/dev/null | tr -d '\r')
    [ -n "$text" ] && break
    log "help at $cols columns came back empty (try $try); asking again"
  done
  printf '%s\n' "$text"
}
out=$(help_at 84)
printf '%s\n' "$out" | grep -qx "    Split focused pane (right/down/left/up, -h/-v)" || fail "[help 84] descriptions not on their own line"
out=$(help_at 120)
line=$(printf '%s\n' "$out" | grep "^  zoom ")
[ "${line:40:6}" = "Toggle" ] || fail "[help 120] the description does not start in column 40: '$line'"
log "no window: ping, --version and help layout checked"
# A daemon command's numbers are read whole and in range: a bad or missing one
# is refused with its cause and exit 2 before any pipe is opened.
while IFS='|' read -r args want; do
  out=$(ctl $args); rc=$?
  [ $rc -eq 2 ] && [ -z "$out" ] && [ "$(tr -d '\r' <"$work/ctl.err")" = "$want" ] ||
    fail "[$args] exit $rc, out '$out': $(cat "$work/ctl.err")"
done <<'REFUSED'
resize 1 abc 10|error: resize: cols 'abc' is not a whole number (usage: resize <id> <cols> <rows>)
resize 1 -5 40|error: resize: cols '-5' is negative (10 to 256) (usage: resize <id> <cols> <rows>)
resize 1|error: resize: missing <cols> (usage: resize <id> <cols> <rows>)
terminate 1x|error: terminate: terminal_id '1x' is not a whole number (usage: terminate <terminal_id>)
REFUSED
log "no window: resize and terminate refuse a bad or missing number with the cause"

#- The window
run_log=$work/run.log
wine cmd /c "set APPDATA=$appdata_w&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 30 window_shown || fail "the Velto window did not appear"
until_ok 20 log_shows "$run_log" "gui ipc server ready" || fail "no 'gui ipc server ready' in the run log"
win_pid=$(windows_pid_of "$run_log")
until_ok 10 bash -c "wine '$velto_exe' ctl ping >/dev/null 2>&1" || fail "ping never answered"

out=$(ctl ping) || fail "[ping] exit code $?"
expect_line ping '^PONG Velto v2 GUI ready \(pid=[0-9]+, frame=[0-9]+\)$' "$out"
first_id=$(ctl status | sed -n 's/.*active_pane=\([0-9]*\).*/\1/p')
out=$(ctl split right) || fail "[split right] exit code $?"
expect_line "split right" "^OK split created pane_id=[0-9]+ kind=vertical cmd='' dir='[^']*' title='[^']*'$" "$out"
right_id=$(printf '%s\n' "$out" | sed -n 's/.*pane_id=\([0-9]*\).*/\1/p')
# The screenshot shows the two panes side by side: each pane echoes a word of
# its own, and OCR finds each word in its own half of the window only.
if [ $ocr = 1 ]; then
  ctl send-keys "$first_id" 'echo WESTPANE\n' >/dev/null || fail "[split right] send-keys to pane $first_id"
  ctl send-keys "$right_id" 'echo EASTPANE\n' >/dev/null || fail "[split right] send-keys to pane $right_id"
  half_reads() {  # HALF(0 left, 1 right) WORD OTHER
    convert "$work/shot-split.png" -crop "$((win_w / 2))x$((win_h - 32))+$((win_x + $1 * win_w / 2))+$((win_y + 32))" +repage \
      -colorspace Gray -negate -scale 200% "$work/half$1.png"
    OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/half$1.png" "$work/half$1" --psm 6 >/dev/null 2>&1
    # A typed line longer than the pane is wrapped onto the next row: the words are looked for
    # in the text with its line breaks and spaces taken out.
    tr -d ' \t\r\n' <"$work/half$1.txt" >"$work/half$1-flat.txt"
    grep -q "$2" "$work/half$1-flat.txt" && ! grep -q "$3" "$work/half$1-flat.txt"
  }
  side_by_side() {
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
    win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
    import -window root "$work/shot-split.png"
    half_reads 0 WESTPANE EASTPANE && half_reads 1 EASTPANE WESTPANE
  }
  until_ok 40 side_by_side || fail "[split right] the screenshot does not show the panes side by side ($work/shot-split.png, $work/half0.txt, $work/half1.txt)"
  log "split right: the screenshot shows the two panes side by side (OCR)"
fi
out=$(ctl split down) || fail "[split down] exit code $?"
expect_line "split down" "^OK split created pane_id=[0-9]+ kind=horizontal cmd='' dir='[^']*' title='[^']*'$" "$out"
while IFS='|' read -r tag regex args; do
  out=$(ctl $args) || fail "[$tag] exit code $?: $out"
  expect_line "$tag" "$regex" "$out"
done <<'CASES'
focus-left|^OK focused pane_id=[0-9]+ title='.*'$|focus left
focus-next|^OK focused pane_id=[0-9]+ title='.*'$|focus next
zoom|^OK zoomed pane_id=[0-9]+$|zoom
unzoom|^OK unzoomed pane_id=[0-9]+$|zoom
rename|^OK renamed pane 2 to 'logs'$|pane rename 2 logs
status|^Velto GUI \(pid=[0-9]+, active_pane=[0-9]+, title='.*', panes=3, pwd='.*'\)$|status
ws-new|^OK workspace created id=[0-9]+ name='Build'$|workspace new Build
ws-list|^Workspaces \(2 total\):$|workspace list
ws-select|^OK switched to workspace 0 \('.*'\)$|workspace select 0
ws-rename|^OK renamed workspace 0 to 'x'$|workspace rename x
ws-next|^OK switched to workspace 1$|workspace next
ws-prev|^OK switched to workspace 0$|workspace prev
tab|^OK spawned tab_id=[0-9]+ panel_id=[0-9]+ cmd=''$|tab
CASES
# A rename's reply names what was stored (a session's name is cut to 63 bytes,
# a tab's title to 64), and a rename of the shown session is drawn at once on a
# window at rest: the title bar, which shows its name, changes.
eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
title_bar() { import -window root png:- 2>/dev/null | convert - -crop "${win_w}x32+${win_x}+${win_y}" +repage rgb:- 2>/dev/null | md5sum; }
title_still() { local a; a=$(title_bar); sleep 1; [ "$(title_bar)" = "$a" ]; }
title_changed() { [ "$(title_bar)" != "$1" ]; }
until_ok 20 title_still || fail "[rename drawn] the title bar never held still"
bar=$(title_bar)
out=$(ctl workspace rename "$(printf 'w%.0s' $(seq 200))") || fail "[rename long] exit code $?"
[ "$out" = "OK renamed workspace 0 to '$(printf 'w%.0s' $(seq 63))'" ] || fail "[rename long] $out"
until_ok 5 title_changed "$bar" || fail "[rename drawn] the title bar did not change after the rename"
out=$(ctl pane rename 2 "$(printf 'p%.0s' $(seq 100))") || fail "[pane rename long] exit code $?"
[ "$out" = "OK renamed pane 2 to '$(printf 'p%.0s' $(seq 64))'" ] || fail "[pane rename long] $out"
log "renames answer what was stored; the session's is drawn at once"
out=$(ctl pane list) || fail "[pane list] exit code $?"
[ "$(printf '%s\n' "$out" | grep -c '^  \[[0-9]*\] \*')" = 1 ] || fail "[pane list] not one focused row: $out"
out=$(ctl focus nosuch); rc=$?
[ $rc -eq 1 ] && [ "$out" = "ERR no pane matching 'nosuch' found (use left|right|up|down|next|prev, pane id, or title)" ] ||
  fail "[focus nosuch] exit $rc: $out"
out=$(ctl close 99); rc=$?
[ $rc -eq 1 ] && [ "$out" = "ERR pane id 99 not found" ] || fail "[close 99] exit $rc: $out"
out=$(ctl remote list)
[ "$out" = "Remote servers (0 registered):" ] || fail "[remote list] $out"
# An enrolment that fails (nothing listens on port 9) is answered with its
# cause, told in the window, and leaves no server in the list nor in the file.
out=$(ctl remote add "velto://127.0.0.1:9/enroll?token=$(printf 'a%.0s' $(seq 64))&pin=$(printf 'b%.0s' $(seq 64))&server_id=77")
rc=$?
[ $rc -eq 1 ] && [[ "$out" == "ERR failed to enroll invite: Could not open TLS with the supplied pin: "?* ]] ||
  fail "[remote add, unreachable] exit $rc: $out"
out=$(ctl remote list)
[ "$out" = "Remote servers (0 registered):" ] || fail "[remote add, unreachable] the server stayed: $out"
[ "$(stat -c %s "$work/appdata/Velto/remote_servers.bin" 2>/dev/null || echo 16)" = 16 ] ||
  fail "[remote add, unreachable] the server stayed in remote_servers.bin"
until_ok 10 log_has "$run_log" "told the user: Remote server not added: 127.0.0.1:9: " ||
  fail "[remote add, unreachable] the window did not tell it"
out=$(ctl close 2) || fail "[close 2] exit code $?"
[ "$out" = "OK closed pane_id=2" ] || fail "[close 2] $out"
log "window words checked"

rm -f "$cdrive/sk.txt" "$cdrive/env.txt"
out=$(ctl send-keys 'echo sk> C:\\sk.txt\n') || fail "[send-keys] exit code $?"
expect_line send-keys '^OK sent [0-9]+ bytes to pane [0-9]+$' "$out"
until_ok 10 file_has "$cdrive/sk.txt" sk || fail "[send-keys] C:\\sk.txt does not hold sk"
out=$(ctl send-keys '\x1b[A')
expect_line send-keys-escape '^OK sent 3 bytes to pane [0-9]+$' "$out"
out=$(ctl spawn --silent cmd /c "set > C:\\env.txt") || fail "[spawn --silent] exit code $?"
expect_line spawn-silent '^OK spawned silent process pid=[0-9]+$' "$out"
until_ok 10 file_has "$cdrive/env.txt" VELTO_PID || fail "[spawn --silent] no C:\\env.txt"
tr -d '\r' <"$cdrive/env.txt" >"$work/env.txt"
grep -qx "VELTO_PID=$win_pid" "$work/env.txt" || fail "[env] VELTO_PID is not the window's $win_pid"
grep -qxF 'VELTO_WINDOW_PIPE=\\.\pipe\velto-gui' "$work/env.txt" || fail "[env] VELTO_WINDOW_PIPE"
grep -q "^PATH=.*;$(winpath "$work/bin" | sed 's/\\/\\\\/g')\$" "$work/env.txt" || fail "[env] PATH does not end with the exe folder"
log "send-keys and spawn --silent checked"
# A --dir that is not there is refused with its cause, for a tab, a silent
# process and a split alike; no pane opens.
panes_before=$(ctl pane list | head -n 1)
for args in "spawn cmd.exe" "spawn --silent cmd.exe" "split right cmd.exe"; do
  out=$(ctl $args --dir 'C:\velto-no-such-folder'); rc=$?
  [ $rc -eq 1 ] && [ "$out" = 'ERR folder not found: C:\velto-no-such-folder' ] || fail "[$args --dir missing] exit $rc: $out"
done
# An argument holding a double quote hides nothing after it.
out=$(ctl spawn cmd.exe /k echo 'a"b' --dir 'C:\velto-no-such-folder'); rc=$?
[ $rc -eq 1 ] && [ "$out" = 'ERR folder not found: C:\velto-no-such-folder' ] || fail "[quote, then --dir missing] exit $rc: $out"
[ "$(ctl pane list | head -n 1)" = "$panes_before" ] || fail "[--dir missing] a pane opened: $(ctl pane list | head -n 1)"
log "spawn and split in a missing folder are refused"
# A program that is not there is refused with the cause, as the daemon's
# spawn refuses one, and no pane opens; a program that is there still opens.
for args in "spawn nosuch.exe" "tab nosuch.exe --title x" "split right nosuch.exe" "spawn --silent nosuch.exe"; do
  word=${args%% *}
  [ "$word" = tab ] && word=spawn
  out=$(ctl $args); rc=$?
  [ $rc -eq 1 ] && [[ "$out" == "ERR $word: program not found: nosuch.exe (looked in the pane's folder and PATH)" ]] ||
    fail "[$args] exit $rc: $out"
done
[ "$(ctl pane list | head -n 1)" = "$panes_before" ] || fail "[nosuch.exe] a pane opened: $(ctl pane list | head -n 1)"
# Every window command refuses a malformed argument the same way, before it acts.
while IFS='|' read -r args want; do
  out=$(ctl $args); rc=$?
  [ $rc -eq 1 ] && [ "$out" = "$want" ] || fail "[$args] exit $rc: $out"
done <<'REFUSED'
close abc|ERR close: pane id 'abc' is not a whole number
close 1abc|ERR close: pane id '1abc' is not a whole number
close -5|ERR close: pane id '-5' is negative (1 to 4294967295)
zoom abc|ERR zoom takes no arguments (got 'abc')
send-keys 99999999999 x|ERR send-keys: pane id '99999999999' is out of range (1 to 4294967295)
workspace list x|ERR workspace list takes no arguments (got 'x')
REFUSED
[ "$(ctl pane list | head -n 1)" = "$panes_before" ] || fail "[refused] the panes changed: $(ctl pane list | head -n 1)"
out=$(ctl spawn ping -n 1 127.0.0.1) || fail "[spawn ping] exit $?: $out"
expect_line "spawn ping" "^OK spawned tab_id=[0-9]+ panel_id=[0-9]+ cmd='ping -n 1 127.0.0.1'$" "$out"
ping_tab=$(printf '%s\n' "$out" | sed -n 's/.*tab_id=\([0-9]*\).*/\1/p')
out=$(ctl close "$ping_tab") || fail "[close the ping tab] exit $?: $out"
log "a missing program and malformed arguments are refused with the cause; a program that is there opens"
# A relative --dir is below the controller's folder, as for the daemon.
mkdir -p "$work/rel/sub"
out=$(cd "$work/rel" && ctl spawn --silent cmd /c 'cd > where.txt' --dir sub) || fail "[relative --dir] exit $?: $out"
until_ok 10 file_has "$work/rel/sub/where.txt" 'rel.sub' || fail "[relative --dir] no where.txt in rel/sub"
log "a relative --dir is the controller's folder"
# A program named with a folder (".\tool.bat", ".\sub\t2.bat") is found below
# the pane's folder, as cmd finds it, for a tab and a silent process alike;
# each leaves its mark file, so it ran. A bare name still finds the same file.
mkdir -p "$work/proj/sub"
printf '@echo off\r\necho ran> "%%~dp0%%~1.ran"\r\n' >"$work/proj/tool.bat"
cp "$work/proj/tool.bat" "$work/proj/sub/t2.bat"
proj=$(winpath "$work/proj")
while IFS='|' read -r mode program mark want; do
  out=$(ctl spawn $mode --dir "$proj" "$program" "$mark"); rc=$?
  [ $rc -eq 0 ] && [[ "$out" =~ $want ]] || fail "[spawn $mode $program] exit $rc: $out"
  ran=$work/proj/$mark.ran
  [ "$program" = '.\sub\t2.bat' ] && ran=$work/proj/sub/$mark.ran
  until_ok 20 file_has "$ran" ran || fail "[spawn $mode $program] it did not run: no $ran"
  tab=$(printf '%s\n' "$out" | sed -n 's/.*tab_id=\([0-9]*\).*/\1/p')
  [ -z "$tab" ] || ctl close "$tab" >/dev/null
done <<'DOTTED'
--title=t|.\tool.bat|dot|^OK spawned tab_id=[0-9]+ panel_id=[0-9]+ cmd='.\\tool.bat dot'$
--title=t|.\sub\t2.bat|sub|^OK spawned tab_id=[0-9]+ panel_id=[0-9]+ cmd='.\\sub\\t2.bat sub'$
--silent|.\tool.bat|silent|^OK spawned silent process pid=[0-9]+$
--title=t|tool.bat|bare|^OK spawned tab_id=[0-9]+ panel_id=[0-9]+ cmd='tool.bat bare'$
DOTTED
out=$(ctl spawn --dir "$proj" '.\nosuch.bat'); rc=$?
[ $rc -eq 1 ] && [ "$out" = "ERR spawn: program not found: .\nosuch.bat (looked in the pane's folder and PATH)" ] ||
  fail "[spawn .\nosuch.bat] exit $rc: $out"
log "programs named with a folder are found below the pane's folder, silent ones too"

#- Hostile clients, while others are answered
for msg in bogus filmx exiting; do
  out=$(raw send "$pipe" "$msg\\n")
  [ "$(printf '%s\n' "$out" | head -n 1)" = "ERR unknown command '$msg' (try: ping, split, focus, close, zoom, pane, send-keys, workspace, remote, spawn, tab, status)" ] ||
    fail "[hostile] $msg: $out"
done
expect_line hostile-ping '^PONG ' "$(raw send "$pipe" 'PING  \r\n')"
[ "$(raw long "$pipe" 4000)" = "ERR request longer than 1023 bytes" ] || fail "[hostile] 4000 bytes"
raw send "$pipe" 'a\0b\xff\xfe\xc3\n' | grep -q '^ERR' || fail "[hostile] NUL and invalid UTF-8 got no reply"
# A line without its line feed (a write cut short) is refused, never run as "split ri".
[ "$(raw send "$pipe" 'split ri' | head -n 1)" = "ERR request cut short: a request ends with a line feed" ] || fail "[hostile] a line cut short ran"
# The pings below are sent once the silent and the stuck client hold their connections
# (each says so on its output, written straight to a file: a pipe through tr would hold
# it back until the tool ends), well inside their 20 s.
wine "$pipe_tool" silent "$pipe" 20000 >"$work/silent.txt" 2>/dev/null & quiet=$!
wine "$pipe_tool" noclose "$pipe" 'ping\n' 20000 >"$work/stuck.txt" 2>/dev/null & stuck=$!
raw flood "$pipe" 20 'ping\n' 'PONG ' >"$work/flood.txt" & flood=$!
until_ok 20 file_has "$work/silent.txt" connected || fail "[hostile] the silent client did not connect"
until_ok 20 file_has "$work/stuck.txt" '^PONG ' || fail "[hostile] the client that keeps its connection got no answer"
frame_before=$(raw send "$pipe" 'ping\n' | sed -n 's/.*frame=\([0-9]*\).*/\1/p')
for i in 1 2 3; do
  out=$(raw send "$pipe" 'ping\n')
  # Answered while the hostile clients hold their connections; how fast is the
  # machine's load (the tool's own time-out ends a wedged pipe).
  ms=$(printf '%s\n' "$out" | sed -n 's/^ms=//p')
  printf '%s\n' "$out" | grep -q '^PONG ' || fail "[hostile] a ping got no answer while hostile clients were connected: $out"
  log "ping answered in ${ms:-?} ms beside the hostile clients"
  sleep 0.3
done
frame_after=$(raw send "$pipe" 'ping\n' | sed -n 's/.*frame=\([0-9]*\).*/\1/p')
[ "${frame_after:-0}" -gt "${frame_before:-0}" ] || fail "[hostile] the frame count did not rise ($frame_before -> $frame_after)"
wait $flood; grep -qx "answered=20 right=20" "$work/flood.txt" || fail "[hostile] 20 pings at once: $(cat "$work/flood.txt")"
wait $quiet $stuck
log "hostile clients checked"

#- Eight clients each sending a byte every 4 s and never a line feed: a request
# must be whole within a few seconds of its first byte, and a newcomer takes the
# place of one of them, so pings are answered all along.
wine "$pipe_tool" trickle "$pipe" 8 4000 30 >"$work/trickle.txt" 2>/dev/null & trickle=$!
until_ok 30 file_has "$work/trickle.txt" '^trickling' || fail "[trickle] the eight clients did not connect"
for i in 1 2 3 4 5 6 7 8; do
  out=$(raw send "$pipe" 'ping\n')
  printf '%s\n' "$out" | grep -q '^PONG ' || fail "[trickle] ping $i got no answer beside eight trickling clients: $out"
  log "ping $i answered in $(printf '%s\n' "$out" | sed -n 's/^ms=//p') ms beside eight trickling clients"
  sleep 2
done
wait $trickle
log "trickling clients: $(grep connections= "$work/trickle.txt"), each ping answered"

#- The frame recorder on an idle window
rm -rf "$cdrive/f"
[ "$(raw send "$pipe" 'film C:\f 3 60\n' | head -n 1)" = "OK film armed frames=3 fps=60.0" ] || fail "[film] not armed"
until_ok 60 bash -c "[ \"\$(wc -l <'$cdrive/f/film.jsonl' 2>/dev/null)\" = 3 ]" || fail "[film] film.jsonl has not 3 lines"
for i in 0 1 2; do
  head=$(raw bmp "C:\\f\\f000$i.bmp")
  [[ "$head" =~ ^BM\ bpp=32\ w=[0-9]+\ h=-[0-9]+$ ]] || fail "[film] f000$i.bmp: $head"
done
python3 - "$cdrive/f/film.jsonl" <<'PY' || fail "[film] film.jsonl lines"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert [l["i"] for l in lines] == [0, 1, 2], lines
for a, b in zip(lines, lines[1:]):
    assert abs((b["t"] - a["t"]) - 0.01667) < 0.00002, (a["t"], b["t"])
PY
# The cursor a line records is the one its frame shows: the middle of its four
# corners is drawn in the cursor's orange (pulsing, so blended with the
# background) in that frame's BMP.
python3 - "$cdrive/f/film.jsonl" "$cdrive/f/f0002.bmp" <<'PY' || fail "[film] the recorded cursor is not where f0002.bmp shows it"
import json, struct, sys
line = json.loads(open(sys.argv[1]).readlines()[2])
cursor = line["cursor"]
assert cursor["vis"] == 1, cursor
xs, ys = cursor["corners"][0::2], cursor["corners"][1::2]
x, y = int(sum(xs) / 4), int(sum(ys) / 4)
data = open(sys.argv[2], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
assert height < 0 and 0 <= x < width and 0 <= y < -height, (x, y, width, height)
b, g, r = data[offset + (y * width + x) * 4:offset + (y * width + x) * 4 + 3]
assert r >= b + 50 and r >= g + 20, (cursor, (r, g, b))
PY
[ "$(raw send "$pipe" 'film status\n' | head -n 1)" = "OK film active=0 written=3 total=3" ] || fail "[film] status"
for bad in 'film C:\f 3 481' 'film C:\f 3 0.5' 'film C:\f 0'; do
  [ "$(raw send "$pipe" "$bad\\n" | head -n 1)" = "ERR usage: film <dir> <frames> [fps] | film status | film stop" ] || fail "[film] $bad"
done
rm -rf "$cdrive/g"
raw send "$pipe" 'film C:\g 2 60 nobmp\n' >/dev/null
until_ok 30 bash -c "[ \"\$(wc -l <'$cdrive/g/film.jsonl' 2>/dev/null)\" = 2 ]" || fail "[film] nobmp lines"
ls "$cdrive/g"/*.bmp >/dev/null 2>&1 && fail "[film] nobmp wrote BMP files"
log "frame recorder checked"

#- Launchers
inode=$(stat -c %i "$velto_exe")
[ "$(stat -c %i "$work/bin/veltoctl.exe")" = "$inode" ] && [ "$(stat -c %i "$work/bin/veltod.exe")" = "$inode" ] ||
  fail "[launchers] veltoctl.exe or veltod.exe is not a hard link of velto.exe"
[ "$(cat "$work/bin/velto.cmd")" = $'@echo off\r\n"%~dp0velto.exe" %*\r' ] || fail "[launchers] velto.cmd: $(od -c "$work/bin/velto.cmd" | head -3)"
cmp -s "$work/bin/velto" <(printf '#!/bin/sh\nbasedir=$(dirname "$0")\nexec "$basedir/velto.exe" "$@"\n') || fail "[launchers] velto"
cmp -s "$work/bin/veltoctl" <(printf '#!/bin/sh\nbasedir=$(dirname "$0")\nexec "$basedir/velto.exe" ctl "$@"\n') || fail "[launchers] veltoctl"
out=$(wine "$work/bin/veltoctl.exe" ping 2>/dev/null | tr -d '\r')
expect_line veltoctl.exe '^PONG ' "$out"

#- A second start hands over
start=$(date +%s%N)
# The time-out only ends a hang (a hand-over takes about a second on a quiet machine).
timeout 60 wine cmd /c "set APPDATA=$appdata_w&& $velto_w" >/dev/null 2>&1; rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ $rc -eq 0 ] || fail "[hand-over] second start exit code $rc after $ms ms"
[ "$(xdotool search --name '^Velto$' | wc -l)" = 1 ] || fail "[hand-over] more than one window"
log "hand-over in $ms ms"

#- A second window of its own: it serves \\.\pipe\velto-gui-<pid> and its panes drive it
win2_pid=""
e2e_cleanup_extra() {
  [ -n "$win2_pid" ] && timeout 10 wine taskkill /F /PID "$win2_pid" >/dev/null 2>&1
  return 0
}
windows_shown() { [ "$(xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | wc -l)" -ge "$1" ]; }
run_log2=$work/run2.log
wine cmd /c "set APPDATA=$appdata_w&& $velto_w --new-window --log_file=$(winpath "$run_log2")" >"$work/stdout2.txt" 2>&1 &
velto2_pid=$!
until_ok 30 windows_shown 2 || fail "[new-window] no second window"
until_ok 20 log_shows "$run_log2" "gui ipc server ready" || fail "[new-window] no 'gui ipc server ready' in its run log"
win2_pid=$(windows_pid_of "$run_log2")
pipe2="\\\\.\\pipe\\velto-gui-$win2_pid"
until_ok 10 bash -c "VELTO_WINDOW_PIPE='$pipe2' wine '$velto_exe' ctl ping >/dev/null 2>&1" || fail "[new-window] its pipe $pipe2 never answered"
# The first window saves the sessions of this folder: the second one tells its
# user, on screen, that it keeps nothing.
until_ok 20 log_shows "$run_log2" "told the user: Sessions not saved: Another Velto window saves them" ||
  fail "[new-window] the second window did not tell its user that its sessions are not saved"
rm -f "$cdrive/p1.txt" "$cdrive/p2.txt"
# A fresh tab in the first window: its focused pane's command line still holds
# the line recalled by the escape sent above.
out=$(ctl tab) || fail "[new-window] tab: $out"
out=$(ctl send-keys 'veltoctl ping > C:\\p1.txt\n') || fail "[new-window] send-keys to the first window: $out"
out=$(VELTO_WINDOW_PIPE=$pipe2 ctl send-keys 'veltoctl ping > C:\\p2.txt\n') || fail "[new-window] send-keys to the second window: $out"
until_ok 20 file_has "$cdrive/p1.txt" "^PONG Velto v2 GUI ready (pid=$win_pid," ||
  fail "[new-window] veltoctl ping in the first window's pane: $(cat "$cdrive/p1.txt" 2>/dev/null)"
until_ok 20 file_has "$cdrive/p2.txt" "^PONG Velto v2 GUI ready (pid=$win2_pid," ||
  fail "[new-window] veltoctl ping in the second window's pane: $(cat "$cdrive/p2.txt" 2>/dev/null)"
out=$(VELTO_WINDOW_PIPE=$pipe2 ctl quit)
[ "$out" = "OK shutting down Velto" ] || fail "[new-window] quit: $out"
until_ok 20 bash -c "! kill -0 $velto2_pid 2>/dev/null" || fail "[new-window] the second window did not end"
win2_pid=""
out=$(ctl ping) || fail "[new-window] the first window stopped answering"
log "two windows: each pane's veltoctl ping reached its own window"

#- quit
rm -f "$work/appdata/Velto/config.bin"
out=$(ctl quit)
[ "$out" = "OK shutting down Velto" ] || fail "[quit] $out"
velto_ended quit 20
[ -s "$work/appdata/Velto/config.bin" ] || fail "[quit] config.bin was not saved"
log "quit checked"
status=0
log "PASS"
