#!/usr/bin/env bash
# End-to-end check of the update check under Wine, against a loopback HTTPS server
# (tests/e2e/update_server.py) whose certificate comes from a test CA made here with
# openssl and added to the prefix's machine Root store for the run.
#   tests/e2e/update_check_e2e.sh VELTO_EXE UPDATE_TOOL WINDOW_TOOL
# The fetch (update_tool fetch): a document is read whole, also in three chunks; a
# 70 KiB body, a 302 to http, a 404, an untrusted certificate and a server that never
# answers give nothing. The window: v0.6.0 gives one "Update: v0.6.0 Available" line;
# v0.5.0-beta nothing, even with a newer version.json in the current folder, and the
# About card's "Check updates" then makes exactly one more request; an http
# --update-endpoint makes no connection at all; the built-in endpoint without network
# shows nothing; a check answered with 404 is named on the About card; a check that never
# ends does not hold up quitting.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 3 ] || [ ! -f "$1" ] || [ ! -f "$2" ] || [ ! -f "$3" ]; then
  echo "usage: update_check_e2e.sh VELTO_EXE UPDATE_TOOL WINDOW_TOOL (all must exist)" >&2
  exit 2
fi
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
update_tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tool_exe=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")

source "$here/e2e_lib.sh"
servers=()
ca_key=""
e2e_cleanup_extra() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$ca_key" ] && wine reg delete "$ca_key" /f >/dev/null 2>&1
}
e2e_begin update_check_e2e test wine openssl python3 Xvfb xdotool
appdata=$work/appdata
mkdir -p "$appdata/Velto"
printf '{\r\n  "background_on_close": 0\r\n}\r\n' >"$appdata/Velto/config.json"

# make_ca NAME: a CA and a server certificate for "localhost" signed by it, in $work/NAME.
# (Wine's WinHTTP checks the name against DNS names only: an IP address fails with 12038.)
make_ca() {
  local d=$work/$1
  mkdir -p "$d"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$d/ca.key" -out "$d/ca.pem" -days 2 -subj "/CN=Velto Test CA $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1 &&
  openssl req -newkey rsa:2048 -nodes -keyout "$d/server.key" -out "$d/server.csr" -subj "/CN=localhost" >/dev/null 2>&1 &&
  printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >"$d/ext.cnf" &&
  openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial -out "$d/server.pem" \
    -days 2 -extfile "$d/ext.cnf" >/dev/null 2>&1 &&
  openssl x509 -in "$d/ca.pem" -outform der -out "$d/ca.der" || fail "openssl could not make the test certificates ($1)"
}
# start_server NAME: serves with NAME's certificate; sets port and requests (its request log).
start_server() {
  local d=$work/$1
  rm -f "$d/port"
  python3 "$here/update_server.py" "$d/server.pem" "$d/server.key" "$d/port" "$d/requests.log" >"$d/server.log" 2>&1 &
  servers+=($!)
  until_ok 10 test -s "$d/port" || fail "the HTTPS server did not start ($d/server.log)"
  port=$(cat "$d/port")
  requests=$d/requests.log
  touch "$requests"
}
fetch() { wine "$update_tool" fetch "$1" 2>/dev/null | tr -d '\r'; }

make_ca trusted
make_ca other
wine "$update_tool" rootca add "$(winpath "$work/trusted/ca.der")" >/dev/null 2>&1 || fail "the test CA could not be added to the Root store"
ca_key="HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$(openssl x509 -in "$work/trusted/ca.der" -inform der -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
start_server other
other_port=$port
start_server trusted
base=https://localhost:$port

#- The fetch.
[ "$(fetch "$base/new" | head -n 1)" = "body 72" ] || fail "the v0.6.0 document was not read: $(fetch "$base/new")"
chunked=$(fetch "$base/chunked" | head -n 1)
[ "$chunked" = "body 3072" ] || fail "a document sent in three chunks was not read whole: '$chunked'"
for c in big redirect missing; do
  [ "$(fetch "$base/$c")" = empty ] || fail "the '$c' case gave a body"
done
grep -q '^/9/' "$requests" && fail "the redirect to http was followed"
[ "$(fetch "https://localhost:$other_port/new")" = empty ] || fail "a certificate from an untrusted CA was accepted"
# The fetch's own time-outs end it (3 s each); the server stays silent for 10 minutes,
# and the 90 s here only ends a fetch that has none.
start=$SECONDS
hung=$(timeout 90 wine "$update_tool" fetch "$base/hang" 2>/dev/null | tr -d '\r'); rc=$?
[ $rc -ne 124 ] || fail "a server that never answers held the fetch until the 90 s ceiling"
[ "$hung" = empty ] || fail "a server that never answers gave a body"
log "fetch: a silent server ended the fetch after $((SECONDS - start)) s"
log "fetch: whole and chunked documents read; 70 KiB, redirect to http, 404, untrusted CA and a silent server give nothing"

# run_velto TAG ENDPOINT_OPTION [FOLDER]: starts velto.exe in FOLDER (default the work folder).
run_velto() {
  local tag=$1 option=$2 folder=${3:-$work}
  run_log=$work/run-$tag.log
  until_ok 10 no_window || fail "[$tag] a Velto window is already shown"
  wine cmd /c "cd /d $(winpath "$folder")&& set APPDATA=$(winpath "$appdata")&& $velto_w --log_file=$(winpath "$run_log") $option" \
    >"$work/stdout-$tag.txt" 2>&1 &
  velto_pid=$!
  until_ok 30 window_shown || fail "[$tag] no window within 30 s"
  until_ok 15 log_shows "$run_log" "first restored frame presented" || fail "[$tag] no first frame in $run_log"
  win_pid=$(windows_pid_of "$run_log")
}
close_velto() {
  wine "$tool_exe" close Velto >/dev/null 2>&1
  velto_ended "$1" "${2:-15}"
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc"
}
requests_for() { grep -c "^/$1/" "$requests"; }

#- The window finds v0.6.0 and says so once.
run_velto new "--update-endpoint=$base/new"
until_ok 20 log_has "$run_log" "[update] Update: v0.6.0 Available" || fail "[new] no update line in $run_log"
# Counted once the window has ended: nothing can be posted or asked after that.
close_velto new
[ "$(log_count "$run_log" "[update] Update:")" = 1 ] || fail "[new] the update was posted more than once"
[ "$(requests_for new)" = 2 ] || fail "[new] expected one request of the window (after the tool's), saw $(($(requests_for new) - 1))"
log "window: v0.6.0 posted once"

#- A pre-release of the same version is not newer; a version.json in the current folder is ignored.
mkdir -p "$work/cwd"
printf '{"version": "v9.9.9"}' >"$work/cwd/version.json"
before=$(requests_for beta)
run_velto beta "--update-endpoint=$base/beta" "$work/cwd"
until_ok 20 bash -c "[ \$(grep -c '^/beta/' '$requests') -gt $before ]" || fail "[beta] the window made no request"
not_newer="[update] v0.5.0-beta is not newer than this build"
until_log 20 "$run_log" "$not_newer" || fail "[beta] the check did not end with the document read ($run_log)"
log_has "$run_log" "[update] Update:" && fail "[beta] an update was posted: $(grep -F '[update]' "$run_log")"
# The About card's "Check updates" (opened from the command palette) asks once more. The card is
# centred in the 1380 x 850 window, its buttons start at x 350: Check updates spans about x 434..538,
# y 553..581 at scale 1, or x 510..614 when the build has a source address (a GitHub button before it).
before=$(requests_for beta)
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "[beta] the window does not take the focus"
palette=$(log_mark "$run_log" "[overlay] palette opened")
xdotool key ctrl+shift+p
until_log 10 "$run_log" "[overlay] palette opened" $((palette + 1)) || fail "[beta] Ctrl+Shift+P opened no palette"
xdotool type --delay 30 "About Velto"
xdotool key Return
until_log 10 "$run_log" "[overlay] about settled" || fail "[beta] the palette's About Velto showed no About card"
check_x=486
[ -n "${VELTO_E2E_SOURCE_URL:-}" ] && check_x=562
xdotool mousemove --window "$wid" $check_x 567 click 1
until_ok 20 bash -c "[ \$(grep -c '^/beta/' '$requests') -gt $before ]" || fail "[beta] Check updates made no request"
until_log 20 "$run_log" "$not_newer" 2 || fail "[beta] the second check did not end ($run_log)"
close_velto beta
[ "$(requests_for beta)" = $((before + 1)) ] || fail "[beta] Check updates made $(($(requests_for beta) - before)) requests"
log "window: v0.5.0-beta and a local version.json post nothing; About's Check updates asks once more"

#- A check that fails names its cause on the About card (here the server's 404).
run_velto missing "--update-endpoint=$base/missing"
until_ok 20 log_has "$run_log" "[update] no version document: the endpoint answered status 404" ||
  fail "[missing] the check did not end with the 404 ($run_log)"
wid=$(window_id)
until_ok 10 focus_window "$wid" || fail "[missing] the window does not take the focus"
palette=$(log_mark "$run_log" "[overlay] palette opened")
xdotool key ctrl+shift+p
until_log 10 "$run_log" "[overlay] palette opened" $((palette + 1)) || fail "[missing] Ctrl+Shift+P opened no palette"
xdotool type --delay 30 "About Velto"
xdotool key Return
until_log 10 "$run_log" "[about] update check: The update server answered with status 404." ||
  fail "[missing] the About card does not name the failure: $(grep -F '[about]' "$run_log")"
close_velto missing
log "window: a failed check is named on the About card"

#- An http endpoint is refused: no connection at all.
lines_before=$(wc -l <"$requests")
run_velto http "--update-endpoint=http://localhost:$port/new"
until_log 20 "$run_log" "--update-endpoint is not an https address" || fail "[http] the refusal is not logged"
until_log 20 "$run_log" "[update] no update endpoint is configured; no update check is made" ||
  fail "[http] the window did not settle on making no check ($run_log)"
close_velto http
[ "$(wc -l <"$requests")" = "$lines_before" ] || fail "[http] the server saw a request"
log "window: an http endpoint is refused and no check is made"

#- The built-in endpoint without network (this machine resolves no names): start-up shows nothing,
#  and the failed check writes one run-log line.
if getent hosts velto.dev >/dev/null 2>&1; then
  log "note: velto.dev resolves here: the start-up without network is not checked"
else
  run_velto builtin ""
  until_ok 20 log_has "$run_log" "[update] asking https://velto.dev" || fail "[builtin] no check of the built-in endpoint"
  until_ok 20 log_has "$run_log" "[update] no version document" || fail "[builtin] the check did not end ($run_log)"
  close_velto builtin
  log_has "$run_log" "[update] Update:" && fail "[builtin] an update was posted: $(grep -F '[update]' "$run_log")"
  # Besides the line that names the endpoint asked, the failure is one line.
  failures=$(grep -F "[update]" "$run_log" | grep -vcF "[update] asking")
  [ "$failures" = 1 ] || fail "[builtin] the failed check wrote $failures lines: $(grep -F '[update]' "$run_log")"
  log "window: the built-in endpoint without network shows nothing and logs one line"
fi

#- A check that never ends does not hold up quitting: the server sends a byte a second
#  for ten minutes, so a quit that waited for the check would not end within the ceiling.
before=$(requests_for trickle)
run_velto trickle "--update-endpoint=$base/trickle"
until_ok 20 bash -c "[ \$(grep -c '^/trickle/' '$requests') -gt $before ]" || fail "[trickle] the window made no request"
start=$SECONDS
close_velto trickle 15
log_has "$run_log" "[update] no version document" && fail "[trickle] the check ended before the window did: $(grep -F '[update]' "$run_log")"
log "window: quitting with a check that never ends took $((SECONDS - start)) s"

status=0
log "PASS"
