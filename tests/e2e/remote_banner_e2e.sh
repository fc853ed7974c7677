#!/usr/bin/env bash
# End-to-end check that a remote pane's failure line can be read in a narrow
# pane, under Wine and Xvfb, against the loopback test server
# (tests/remote/remote_test_server.py):
#   tests/e2e/remote_banner_e2e.sh VELTO_EXE TOOL_EXE
# Server 7 enrolled with `ctl remote add`, the launcher's remote row "bash"
# opens a remote pane, and the window is made narrow enough that the pane has
# 47 columns. The server stops and another with a new certificate comes up on
# its port: the pane's banner says that the identity changed and, wrapped within
# the pane, how to enrol again, to its last words "add a new invitation" (OCR).
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 2 ] || [ ! -f "$1" ] || [ ! -f "$2" ]; then
  echo "usage: remote_banner_e2e.sh VELTO_EXE TOOL_EXE" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool_exe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source "$here/e2e_lib.sh"
e2e_begin remote_banner_e2e test wine xdotool Xvfb import convert tesseract
source "$here/remote_lib.sh"
/usr/bin/python3 -c "import cryptography" 2>/dev/null ||
  { log "SKIP: python3-cryptography is not installed (the test server needs it)"; status=0; exit 77; }
appdata=$work/appdata
mkdir -p "$appdata"


# start_server TAG [ARGS]: a test server whose lines go to $work/server-TAG.out.
start_server() {
  local tag=$1
  shift
  /usr/bin/python3 "$root/tests/remote/remote_test_server.py" --mode wine "$@" --log "$work/frames-$tag.jsonl" \
    >"$work/server-$tag.out" 2>"$work/server-$tag.err" &
  server_pid=$!
  ready() { [ "$(wc -l <"$work/server-$tag.out")" -ge 3 ]; }
  until_ok 20 ready || fail "the test server did not start ($work/server-$tag.err)"
}
ctl() { wine "$velto_exe" ctl "$@" 2>"$work/ctl.err" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
ocr_text() {
  import -window root "$work/shot-$1.png"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  convert "$work/shot-$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -colorspace Gray -negate -scale 200% \
    "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/ocr-$1" --psm 6 >/dev/null 2>&1
  tr -d ' \t\r\n' <"$work/ocr-$1.txt" | tr '[:lower:]' '[:upper:]'
}
# The focused pane's columns, from `pane list`.
focused_cols() {
  local id
  id=$(ctl focus | sed -n 's/^OK active pane_id=\([0-9]*\) .*/\1/p')
  ctl pane list | sed -n "s/^  \[$id\] .* size=\([0-9]*\)x.*/\1/p"
}

start_server first
invite=$(sed -n 's/^INVITE //p' "$work/server-first.out")
control=$(sed -n 's/^CONTROL //p' "$work/server-first.out")
port=$(printf '%s' "$invite" | sed -n 's|^velto://127\.0\.0\.1:\([0-9]*\)/.*|\1|p')

run_log=$work/run.log
wine cmd /c "set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log")" >"$work/stdout.txt" 2>&1 &
velto_pid=$!
until_ok 90 window_shown || fail "no window within 90 s"
until_ok 15 log_has "$run_log" "first restored frame presented" || fail "no first frame in $run_log"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "the window does not take the focus"
until_ok 15 bash -c "wine '$velto_exe' ctl ping >/dev/null 2>&1" || fail "the window pipe does not answer"
out=$(ctl remote add "$invite")
[ "$out" = "OK remote invite enrolled successfully" ] || fail "[remote add] $out"
thumbprints=$(server thumbprints)
listed_connected() { ctl remote list | grep -q "id=7 .*state=2"; }
until_ok 10 listed_connected || fail "remote list does not show server 7 Connected: $(ctl remote list)"

# The launcher's remote row opens a remote pane.
opened=$(log_mark "$run_log" "[overlay] launcher opened")
xdotool key ctrl+shift+t
until_log 10 "$run_log" "[overlay] launcher opened" $((opened + 1)) || fail "Ctrl+Shift+T opened no launcher"
xdotool type --delay 40 "bash"
xdotool key Return
attached() { server "frames 0" | grep -q '"msg":"ScreenSubscribe"'; }
until_ok 20 attached || fail "the launcher's remote row attached no pane"

# The window narrowed until the remote pane has 47 columns: each step moves the
# width by the columns still wrong times the cell width the last step showed.
eval "$(xdotool getwindowgeometry --shell "$wid")"
width=$WIDTH height=$HEIGHT
cols=$(focused_cols)
[ -n "$cols" ] || fail "no size of the focused pane: $(ctl pane list)"
cell=9
end=$((SECONDS + 60 * ${VELTO_E2E_PATIENCE:-3}))
while [ "$cols" != 47 ] && [ $SECONDS -lt $end ]; do
  new_width=$((width - (cols - 47) * cell))
  [ "$new_width" -ge 300 ] || new_width=300
  # Without a window manager Wine ignores an X resize: the window is sized from its own side.
  tool resize Velto "$new_width" "$height" >/dev/null
  before=$cols
  changed() { now=$(focused_cols); [ -n "$now" ] && [ "$now" != "$before" ]; }
  until_ok 10 changed || { log "note: $cols columns at width $new_width"; width=$new_width; continue; }
  [ "$now" != "$cols" ] && [ $((cols - now)) -ne 0 ] && cell=$(( (width - new_width) / (cols - now) ))
  [ "$cell" -ge 4 ] 2>/dev/null || cell=9
  width=$new_width cols=$now
done
[ "$cols" = 47 ] || fail "the remote pane did not come to 47 columns (it has $cols at width $width)"
log "the remote pane has 47 columns at a window $width px wide"

# Its server stops and comes back with a new certificate.
kill "$server_pid" 2>/dev/null
server_pid=""
start_server new --port "$port"
until_ok 60 log_shows "$run_log" "Could not reconnect: the server's identity changed" ||
  fail "no reconnection met the new certificate ($run_log)"
identity_shown() { ocr_text identity | grep -q "IDENTITYOF.*CHANGED"; }
until_ok 30 identity_shown || fail "the pane does not say that the server's identity changed ($work/ocr-identity.png)"
grep -q "REMOVEITINSETTINGS.*ADDANEWINVITATION" <(ocr_text identity) ||
  fail "the pane's how-to cannot be read to its end in 47 columns ($work/ocr-identity.png: $(cat "$work/ocr-identity.txt"))"
log "in 47 columns the pane says the identity changed and how to enrol again, whole ($work/shot-identity.png)"

xdotool key ctrl+shift+q
velto_ended run 20
[ "$velto_rc" = 0 ] || fail "velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
status=0
log "PASS"
exit 0
