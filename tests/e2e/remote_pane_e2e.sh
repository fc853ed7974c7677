#!/usr/bin/env bash
# End-to-end check of remote servers and a remote pane in the window, under Wine
# and Xvfb, against the loopback test server (tests/remote/remote_test_server.py).
#   tests/e2e/remote_pane_e2e.sh VELTO_EXE
# Run 1: `velto.exe ctl remote add <invitation of server 7>` answers "OK remote
# invite enrolled successfully" once enrolled, and `remote list` shows it Connected
# (state=2); the server logs Enroll 1, Hello 2 and ShellCatalog 3;
# remote_servers.bin holds the issued certificate's SHA-256; a bad invitation
# gets its exact text; the invitation's token is in no file of the data folder
# nor in the run log. The quit saves the session; its pane is then made a pane
# of server 7 whose shell is the catalogue's "zsh" (sessions.bin patched).
# Run 2: the window reconnects server 7 at start-up (Hello 1, ShellCatalog 2)
# and the restored pane attaches (Hello 1, SpawnShell 2 with the pane's size and
# the pane's shell, Lease 3, LaneBind on lanes 1 to 3,
# ScreenSubscribe 2, Resize); the server's "hello" shows in the window (OCR),
# typed text reaches the server as WriteInput from id 1000 and its echo shows.
# Faults from the server: a stale full frame and a malformed delta change
# nothing and the lane goes on; an epoch change (the server restarts, the lease
# refused 3 times) reattaches by itself with a new SpawnShell and the fourth
# Lease; the lease refused on every try shows "Remote terminal lease is held by
# another connection" in the pane until a later retry attaches; a stall
# mid-frame ends the Screen lane at its time-out while ping's frame count
# rises, and the pane reattaches. Shift+PgUp
# shows the server's history rows, fetched as pages. The
# launcher's remote row "bash" opens another remote pane (SpawnShell of the
# entry's shell), and `ctl split right` on it opens a third on the same server.
# Then the server stops: the pane keeps its last screen under "Connection to
# 127.0.0.1 lost; reconnecting… (attempt N)" within 15 s and `remote list` no
# longer shows it connected. Last, a server with a new certificate comes up on
# its port: the reconnection meets another identity, the pane says that the
# identity changed and how to enrol again (OCR), `remote list` shows state 3, a
# `ctl split right` of it is refused with that cause and leaves no pane and
# the focus where it was (zoomed or not),
# and `remote add` of the old or the new invitation answers with that reason.
# Left alone with that pane, the window's idle saves write nothing.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: remote_pane_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin remote_pane_e2e test wine xdotool Xvfb import convert
source "$here/remote_lib.sh"
/usr/bin/python3 -c "import cryptography" 2>/dev/null ||
  { log "SKIP: python3-cryptography is not installed (the test server needs it)"; status=0; exit 77; }
appdata=$work/appdata
mkdir -p "$appdata"
data=$appdata/Velto

/usr/bin/python3 "$root/tests/remote/remote_test_server.py" --mode wine --log "$work/frames.jsonl" \
  >"$work/server.out" 2>"$work/server.err" &
server_ready() { [ "$(wc -l <"$work/server.out")" -ge 3 ]; }
until_ok 20 server_ready || fail "the test server did not start ($work/server.err)"
invite=$(sed -n 's/^INVITE //p' "$work/server.out")
control=$(sed -n 's/^CONTROL //p' "$work/server.out")
server_pid=$(sed -n 's/^PID //p' "$work/server.out")
token=$(printf '%s' "$invite" | sed -n 's/.*token=\([0-9a-f]*\).*/\1/p')

# messages FROM: "Msg:id" of the frames logged from index FROM on.
messages() {
  server "frames $1" | sed -n 's/.*"msg":"\([A-Za-z]*\)","id":\([0-9]*\).*/\1:\2/p' | tr '\n' ' ' | sed 's/ $//'
}
frames_count() { server frames | wc -l; }
# spawned_shell FROM: the shell asked for by the first SpawnShell logged from index FROM on,
# once its own session's ScreenSubscribe followed (a new pane is attached then); 1 before.
# Another pane's lane may subscribe again meanwhile: only the new session's counts.
spawned_shell() {
  server "frames $1" | /usr/bin/python3 -c '
import json, sys
spawned = None
for line in sys.stdin:
    try:
        entry = json.loads(line)
    except ValueError:
        continue
    if spawned is None and entry.get("msg") == "SpawnShell" and "session" in entry:
        spawned = entry
    elif spawned and entry.get("msg") == "ScreenSubscribe" and entry.get("session") == spawned["session"]:
        print(spawned.get("name", ""))
        sys.exit(0)
sys.exit(1)'
}
new_pane_attached() { spawned_shell "$1" >/dev/null; }
messages_have() { [[ "$(messages "$1")" == *"$2"* ]]; }
# The same without the messages named $2: a lane of its own (its connection and
# thread) sends them in no order with the other lanes.
messages_except() { messages "$1" | tr ' ' '\n' | grep -v "^$2:" | tr '\n' ' ' | sed 's/ $//'; }

start_velto() {
  local tag=$1
  shift
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log") $*" \
    >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 90 window_shown || fail "[$tag] no window within 90 s"
  until_ok 15 log_has "$run_log" "first restored frame presented" || fail "[$tag] no first frame in $run_log"
  wid=$(window_id)
  until_ok 10 focus_window "$wid" || fail "[$tag] the window does not take the focus"
}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" 20
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}

ocr_text() {
  import -window root "$work/shot-$1.png"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  convert "$work/shot-$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray -negate -scale 200% \
    "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/ocr-$1" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r' <"$work/ocr-$1.txt" | tr '[:lower:]' '[:upper:]'
}
screen_shows() { ocr_text "$1" | grep -q "$2"; }

ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
listed_connected() { ctl remote list | grep -qxF "  [0] id=7 name='127.0.0.1' endpoint='127.0.0.1' state=2"; }

#- Run 1: enrolment through the controller.
mark=$(frames_count)
start_velto first
until_ok 15 bash -c "wine '$velto_exe' ctl ping >/dev/null 2>&1" || fail "the window pipe does not answer"
out=$(ctl remote add "$invite")
[ "$out" = "OK remote invite enrolled successfully" ] || fail "[remote add] $out"
until_ok 10 listed_connected || fail "remote list does not show server 7 Connected: $(ctl remote list)"
until_ok 20 messages_have "$mark" "ShellCatalog" || fail "no enrolment reached the server ($work/frames.jsonl)"
[ "$(messages "$mark")" = "Enroll:1 Hello:2 ShellCatalog:3" ] || fail "enrolment frames: $(messages "$mark")"
# The same invitation again enrols nothing: the answer says so.
out=$(ctl remote add "$invite")
[ "$out" = "OK remote server 7 already enrolled and connected" ] || fail "[remote add, enrolled] $out"
server "frames $mark" | grep '"msg":"Enroll"' | grep -q '"token_ok":true,"pin_ok":true,"signature_ok":true' ||
  fail "the server did not accept the enrolment request"
issued=$(server issued)
thumbprints=$(server thumbprints)
record_holds_issued() {
  [ "$(od -An -c -j $((16 + 429)) -N 64 "$data/remote_servers.bin" 2>/dev/null | tr -d ' \n')" = "$issued" ]
}
until_ok 10 record_holds_issued || fail "remote_servers.bin does not hold the issued certificate's SHA-256"
[ "$(stat -c %s "$data/remote_servers.bin")" = $((16 + 496)) ] || fail "remote_servers.bin is not one record long"
out=$(ctl remote add "velto:/127.0.0.1:1/enroll")
[ "$out" = "ERR failed to enroll invite: Invitation must start with velto://" ] || fail "[remote add, bad] $out"
log "run 1: ctl remote add enrolled (Enroll 1, Hello 2, ShellCatalog 3; state=2 in remote list within 10 s);"
log "remote_servers.bin holds the issued certificate's hash; a bad invitation gets its text, an enrolled one says so"
stop_velto first
for f in $(find "$data" -type f) "$work/run-first.log"; do
  grep -qi "$token" "$f" && fail "the invitation's token is in $f"
  /usr/bin/python3 -c "import sys; sys.exit(bytes.fromhex(sys.argv[1]) in open(sys.argv[2], 'rb').read())" "$token" "$f" ||
    fail "the invitation's token (binary) is in $f"
done
log "the token is in no file under the data folder and not in the run log"

# The saved pane becomes a pane of server 7 running the catalogue's second shell.
[ "$(head -c 4 "$data/sessions.bin")" = VELS ] || fail "no sessions.bin"
/usr/bin/python3 - "$data/sessions.bin" <<'PY'
import struct, sys
path = sys.argv[1]
b = bytearray(open(path, "rb").read())
tab = 16 + 1368                      # the first session's first tab (version 6 layout)
b[tab + 144:tab + 144 + 256] = b"zsh".ljust(256, b"\0")
struct.pack_into("<QQQ", b, tab + 920, 7, 0, 0)
open(path, "wb").write(b)
PY

#- Run 2: the restored remote pane.
mark=$(frames_count)
start_velto second
until_ok 30 messages_have "$mark" "ScreenSubscribe" || fail "the restored pane did not attach: $(messages "$mark")"
until_ok 10 messages_have "$mark" "Resize" || fail "no Resize after the attach: $(messages "$mark")"
seen=$(messages "$mark")
[[ "$seen" == "Hello:1 ShellCatalog:2 "* ]] || fail "no reconnection first: $seen"
# Once the lanes run, the first screen may make the window ask the history lane
# for a page before the Control lane tells the size: the attach order is the
# other lanes' own.
seen=$(messages_except "$mark" SnapshotHistoryRequest)
[[ "$seen" == *"Hello:1 SpawnShell:2 Lease:3 LaneBind:1 LaneBind:1 ScreenSubscribe:2 LaneBind:1 Resize:"* ]] ||
  fail "attach frames: $seen"
server "frames $mark" | grep '"msg":"SpawnShell"' | grep -q '"name":"zsh"' || fail "SpawnShell did not ask for zsh"
for lane in 1 2 3; do
  server "frames $mark" | grep -q "\"bind_lane\":$lane,\"tokens_ok\":true" || fail "no LaneBind on lane $lane"
done
log "run 2: reconnected at start-up and attached: $seen"
until_ok 30 screen_shows attached HELLO || fail "the server's hello is not in the window ($work/ocr-attached.png)"
log "the server's screen shows in the pane (OCR: HELLO)"
mark=$(frames_count)
type_line "typed-remote"
until_ok 10 messages_have "$mark" "WriteInput:1000" || fail "typing sent no WriteInput 1000: $(messages "$mark")"
until_ok 30 screen_shows typed "TYPED-REMOTE" || fail "the echo of the typed text is not in the window ($work/ocr-typed.png)"
log "typed text went out as WriteInput from id 1000 and its echo shows"

# Faults on the Screen lane: a stale full frame (older sequence, text "STALE")
# and a malformed delta (a surrogate cell) are dropped, and the lane goes on:
# the next delta, sent after both on the same lane, shows without the stale text.
mark=$(frames_count)
server "fault stale" >/dev/null
server "fault malformed" >/dev/null
server 'echo \r\nAFTERFAULTS' >/dev/null
until_ok 30 screen_shows faults "AFTERFAULTS" || fail "no update shows after the faulty frames ($work/ocr-faults.png)"
grep -qi stale "$work/ocr-faults.txt" && fail "the stale frame reached the window ($work/ocr-faults.png)"
server "frames $mark" | grep -q '"event":"\(closed\|connected\)"' &&
  fail "a connection closed or opened after the faulty frames: $(server "frames $mark" | grep '"event"')"
log "a stale full frame and a malformed delta change nothing in the window, and the lane goes on"

# An epoch change (the server restarts) with the lease refused 3 times: the
# pane reattaches on its own with a new SpawnShell of its shell and gets the
# lease on the fourth try (the history check below reads the new session's
# screen in the window).
server "lease_refuse 3" >/dev/null
mark=$(frames_count)
server restart >/dev/null
until_ok 40 messages_have "$mark" "ScreenSubscribe" || fail "no reattach after the epoch change: $(messages "$mark")"
server "frames $mark" | grep '"msg":"SpawnShell"' | grep -q '"name":"zsh"' ||
  fail "the epoch change did not spawn the pane's shell again: $(messages "$mark")"
leases=$(server "frames $mark" | grep -c '"msg":"Lease"')
refused=$(server "frames $mark" | grep '"msg":"Lease"' | grep -c '"refused":true')
[ "$leases" = 4 ] && [ "$refused" = 3 ] || fail "lease tries after the epoch change: $leases, refused $refused"
log "an epoch change spawned the pane's shell again; the lease came on the fourth try (3 refused)"

# The lease refused on every try: the pane shows the server's refusal, then
# attaches on a later retry once the lease is free.
server "lease_refuse 1000" >/dev/null
mark=$(frames_count)
server restart >/dev/null
lease_text="Remote terminal lease is held by another connection"
until_ok 40 log_has "$run_log" "attach failed: $lease_text" || fail "no lease refusal in $run_log"
until_ok 30 screen_shows lease "HELDBYANOTHER" ||
  fail "the lease refusal is not shown in the pane ($work/ocr-lease.png)"
server "lease_refuse 0" >/dev/null
mark=$(frames_count)
until_ok 40 messages_have "$mark" "ScreenSubscribe" || fail "no attach once the lease is free: $(messages "$mark")"
log "the lease refused 4 times shows \"$lease_text\" in the pane; a later retry attaches"

# A stall mid-frame on the Screen lane: the window goes on drawing (ping's frame
# count rises) and the lane ends at its 5 s time-out; the pane then reattaches
# to the same session.
ping_frame() { ctl ping | sed -n 's/.*frame=\([0-9]*\)).*/\1/p'; }
ping_frame_above() { [ "$(ping_frame)" -gt "$1" ] 2>/dev/null; }
mark=$(frames_count)
server "fault stall" >/dev/null
stalled_at=$SECONDS
frame=$(ping_frame)
[ -n "$frame" ] || fail "ping gave no frame count during the stall"
until_ok 20 ping_frame_above "$frame" || fail "ping's frame count stays at $frame during the stall"
until_ok 40 messages_have "$mark" "CheckSession" || fail "no reattach after the stall: $(messages "$mark")"
took=$((SECONDS - stalled_at))
# The reattach followed the lane's own time-out, not a connection the stall closed.
until_ok 10 log_shows "$run_log" "Screen lane got no byte for 5 s mid-frame" ||
  fail "the pane reattached after the stall without the Screen lane's time-out ($run_log)"
log "a stall mid-frame: ping's frame count rose past $frame, the lane ended and the pane reattached after $took s"
# Scrolling back shows the server's history rows, fetched as pages.
xdotool key shift+Prior
until_ok 30 screen_shows history "HISTORYLINE" || fail "no history rows after Shift+PgUp ($work/ocr-history.png)"
server "frames" | grep -q '"msg":"SnapshotHistoryRequest"' || fail "no history page was asked for"
log "Shift+PgUp shows the server's history rows (OCR), fetched as SnapshotHistory pages"

# The launcher's remote row, then a split of the pane it opened. The launcher lists connected
# servers only: after the stall the server is connected again before it is used.
until_ok 30 listed_connected || fail "the server is not listed as connected again after the stall: $(ctl remote list)"
mark=$(frames_count)
opened=$(log_mark "$run_log" "[overlay] launcher opened")
xdotool key ctrl+shift+t
until_log 10 "$run_log" "[overlay] launcher opened" $((opened + 1)) || fail "Ctrl+Shift+T opened no launcher"
xdotool type --delay 40 "bash"
xdotool key Return
until_ok 20 new_pane_attached "$mark" || fail "the launcher's remote row attached no pane: $(messages "$mark")"
[ "$(spawned_shell "$mark")" = /bin/bash ] ||
  fail "the launcher's pane did not ask for the entry's shell: $(server "frames $mark" | grep SpawnShell)"
log "the launcher's remote row opened a remote pane: $(messages "$mark")"
mark=$(frames_count)
out=$(ctl split right)
[[ "$out" == "OK split created pane_id="*"cmd='remote'"* ]] || fail "[split right] $out"
until_ok 20 new_pane_attached "$mark" || fail "split attached no remote pane: $(messages "$mark")"
[ "$(spawned_shell "$mark")" = /bin/bash ] ||
  fail "the split pane asked for another shell: $(server "frames $mark" | grep SpawnShell)"
[ "$(server sessions | wc -l)" -ge 3 ] || fail "the server does not hold three sessions: $(server sessions)"
log "ctl split right on it opened a third remote pane: $out"

# The server stops: the focused remote pane keeps its last screen under the
# line naming the lost connection, within 15 s, and remote list no longer
# says connected.
until_ok 30 screen_shows before-stop HELLO || fail "the split pane shows no screen before the server stops ($work/ocr-before-stop.png)"
kill "$server_pid" 2>/dev/null
server_pid=""
stopped_at=$SECONDS
lost_shown() { ocr_text lost | grep -q "CONNECTIONTO.*LOST.RECONNECTING"; }
until_ok 15 lost_shown || fail "no \"Connection to ... lost; reconnecting\" line within 15 s of the server stopping ($work/ocr-lost.png)"
grep -q "HELLO" <(tr -d ' \t\r' <"$work/ocr-lost.txt" | tr '[:lower:]' '[:upper:]') ||
  fail "the pane's last screen is gone after the server stopped ($work/ocr-lost.png)"
not_connected() { ! ctl remote list | grep -q "state=2"; }
until_ok 15 not_connected || fail "remote list still says connected: $(ctl remote list)"
log "the server stopped: within $((SECONDS - stopped_at)) s the pane kept its screen under the lost line; remote list: $(ctl remote list | tail -n 1)"

# A server on the same port with a new certificate: its identity changed. The
# reconnection stops there and the pane says so, with how to enrol again;
# remote list shows state 3, and adding either invitation gives the reason.
port=$(printf '%s' "$invite" | sed -n 's|^velto://127\.0\.0\.1:\([0-9]*\)/.*|\1|p')
/usr/bin/python3 "$root/tests/remote/remote_test_server.py" --mode wine --port "$port" --log "$work/frames-new.jsonl" \
  >"$work/server-new.out" 2>"$work/server-new.err" &
server_pid=$!
new_server_ready() { [ "$(wc -l <"$work/server-new.out")" -ge 3 ]; }
until_ok 20 new_server_ready || fail "the server with a new certificate did not start ($work/server-new.err)"
invite_new=$(sed -n 's/^INVITE //p' "$work/server-new.out")
until_ok 60 log_shows "$run_log" "Could not reconnect: the server's identity changed" ||
  fail "no reconnection met the new certificate ($run_log)"
identity_shown() { ocr_text identity | grep -q "IDENTITYOF.*CHANGED"; }
until_ok 30 identity_shown || fail "the pane does not say that the server's identity changed ($work/ocr-identity.png)"
grep -q "ADDANEWINVITATION" <(tr -d ' \t\r\n' <"$work/ocr-identity.txt" | tr '[:lower:]' '[:upper:]') ||
  fail "the pane does not say how to enrol again ($work/ocr-identity.png)"
ctl remote list | grep -qF "id=7 name='127.0.0.1' endpoint='127.0.0.1' state=3" || fail "remote list: $(ctl remote list)"
for inv in "$invite" "$invite_new"; do
  out=$(ctl remote add "$inv")
  [ "$out" = "ERR failed to enroll invite: Server identity changed: its certificate no longer matches the pin. Remove the server and add a new invitation" ] ||
    fail "remote add on a changed identity: $out"
done
! grep -q "fase" "$run_log" || fail "the run log still says 'fase': $(grep fase "$run_log" | head -n 1)"
log "a new certificate: the pane says the identity changed and how to enrol again; remote add gives the reason"
# A split of that pane cannot start a terminal on the server: it is refused
# with the cause, and no pane is left behind.
pane_total() { ctl pane list | head -n 1 | sed -n 's/.*(\([0-9]*\) total.*/\1/p'; }
# The keyboard stays where it was: the same pane focused, zoomed as it was,
# and every panel showing the tab it showed.
total_before=$(pane_total)
# From the split pane (alone in its panel), zoomed or not, and from the
# launcher's pane, the second tab of the first panel.
split_pane=$(ctl focus | sed -n 's/^OK active pane_id=\([0-9]*\) .*/\1/p')
tab_pane=$(ctl pane list | sed -n 's/^  \[\([0-9]*\)\] . panel=1 .*/\1/p' | tail -n 1)
for from in "$split_pane off" "$split_pane on" "$tab_pane off"; do
  read -r pane zoom <<<"$from"
  out=$(ctl focus "$pane")
  [[ "$out" == "OK focused pane_id=$pane "* ]] || fail "[focus $pane] $out"
  if [ "$zoom" = on ]; then
    out=$(ctl zoom)
    [[ "$out" == "OK zoomed pane_id="* ]] || fail "[zoom] $out"
  fi
  focus_before=$(ctl focus)
  list_before=$(ctl pane list)
  out=$(ctl split right); rc=$?
  [ $rc -eq 1 ] && [ "$out" = "ERR split: terminal failed to start: Server identity changed: its certificate no longer matches the pin. Remove the server and add a new invitation" ] ||
    fail "[split right, identity changed, from $pane, zoom $zoom] exit $rc: $out"
  [ "$(pane_total)" = "$total_before" ] || fail "[split right, identity changed, from $pane, zoom $zoom] a pane was left: $(ctl pane list)"
  [ "$(ctl focus)" = "$focus_before" ] ||
    fail "[split right, identity changed, from $pane, zoom $zoom] the focus moved: $focus_before, then $(ctl focus)"
  [ "$(ctl pane list | sed 's/ size=[0-9x]*//')" = "$(printf '%s\n' "$list_before" | sed 's/ size=[0-9x]*//')" ] ||
    fail "[split right, identity changed, from $pane, zoom $zoom] the panes changed: $list_before, then $(ctl pane list)"
  [ "$zoom" = off ] || ctl zoom >/dev/null
done
log "split right on it is refused with the cause, leaves no pane and keeps the focus and zoom: $focus_before"
# Left alone with the pane that cannot connect, the window's idle saves find
# their files as they are: after a save has ended, three more end unchanged and
# none of them writes (the pane keeps its last screen and its retries).
saves_ended() { [ $(($(log_mark "$run_log" "[session.save] written") + $(log_mark "$run_log" "[session.save] unchanged"))) -ge "$1" ]; }
ended=$(($(log_mark "$run_log" "[session.save] written") + $(log_mark "$run_log" "[session.save] unchanged")))
until_ok 30 saves_ended $((ended + 1)) || fail "no save ended with the failing remote pane ($run_log)"
written=$(log_mark "$run_log" "[session.save] written")
unchanged=$(log_mark "$run_log" "[session.save] unchanged")
until_log 60 "$run_log" "[session.save] unchanged" $((unchanged + 3)) ||
  fail "idle saves with the failing remote pane write again: $(($(log_mark "$run_log" "[session.save] written") - written)) written, $(($(log_mark "$run_log" "[session.save] unchanged") - unchanged)) unchanged since ($run_log)"
[ "$(log_mark "$run_log" "[session.save] written")" = "$written" ] ||
  fail "a window left alone with the failing remote pane wrote its files again: $(grep -F '[session.save]' "$run_log" | tail -n 5)"
log "left alone with the failing remote pane: three idle saves wrote nothing"
# A split naming a program from that remote pane runs the program here, looked
# for as from any pane, in a local pane: one that is not there is refused with
# its cause and leaves no pane; .\tool.bat (in the pane's folder) runs in a
# local pane with a process of its own, beside the remote one.
out=$(ctl focus "$tab_pane")
[[ "$out" == "OK focused pane_id=$tab_pane "* ]] || fail "[focus $tab_pane for the program split] $out"
total_before=$(pane_total)
out=$(ctl split down nosuch.exe); rc=$?
[ $rc -eq 1 ] && [ "$out" = "ERR split: program not found: nosuch.exe (looked in the pane's folder and PATH)" ] ||
  fail "[split down nosuch.exe from the remote pane] exit $rc: $out"
[ "$(pane_total)" = "$total_before" ] || fail "[split down nosuch.exe from the remote pane] a pane was left: $(ctl pane list)"
printf '@echo TOOLRAN> "%s"\r\n' "$(winpath "$work/tool-ran.txt")" >"$work/tool.bat"
out=$(ctl split down '.\tool.bat'); rc=$?
made=$(printf '%s' "$out" | sed -n "s/^OK split created pane_id=\([0-9]*\) kind=horizontal cmd='.\\\\tool.bat' .*/\1/p")
[ $rc -eq 0 ] && [ -n "$made" ] || fail "[split down .\\tool.bat from the remote pane] exit $rc: $out"
until_ok 30 file_has "$work/tool-ran.txt" TOOLRAN || fail "tool.bat split from the remote pane did not run ($run_log)"
made_pid() { ctl pane list | sed -n "s/^  \[$made\] [* ] panel=[0-9]* size=[0-9x]* pid=\([0-9]*\) .*/\1/p"; }
made_runs() { [ "$(made_pid)" -gt 0 ] 2>/dev/null; }
until_ok 30 made_runs || fail "the tool's pane $made lists no process of its own: $(ctl pane list)"
import -window root "$work/remote-program-split.png"
log "from the remote pane: split down nosuch.exe refused with its cause; .\\tool.bat ran in local pane $made (pid $(made_pid)) ($work/remote-program-split.png)"
stop_velto second

status=0
log "PASS"
