#!/usr/bin/env bash
# A damaged session id under Wine and Xvfb: no new session takes another's
# screen, and the session that cannot load is named.
#   tests/e2e/session_ids_e2e.sh VELTO_EXE
# Run 1: echo MARKER_ONE, Ctrl+Alt+N, echo MARKER_TWO, quit: sessions.bin holds
# sessions 1 and 2, each with its screen in snapshots. Then the second record's
# id is set to 4294967295 in sessions.bin and sessions.bin.bak. Run 2: the run
# log names the dropped session to the user ("Sessions not restored"); two
# Ctrl+Alt+N, each typed in; a save; quit. Every session id in sessions.json is
# its own and neither 0 nor 4294967295; the dropped session's screen is kept in
# snapshots.refused with its bytes, and sessions.bin as it was read in
# sessions.bin.refused. Run 3 restores three sessions and drops none.
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: session_ids_e2e.sh VELTO_EXE" >&2; exit 2; }
velto_exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$here/e2e_lib.sh"
e2e_begin session_ids_e2e test wine xdotool Xvfb python3 sha256sum
appdata=$work/appdata
mkdir -p "$appdata"
data=$appdata/Velto
patience=${VELTO_E2E_PATIENCE:-3}

stop_velto() {
  xdotool key ctrl+shift+q
  velto_ended "$1" $((20 * patience))
  [ $velto_rc -eq 0 ] || fail "[$1] velto.exe ended with exit code $velto_rc after Ctrl+Shift+Q"
}
# say WORD: the focused pane runs "echo MARKER_WORD"; a file the same line makes says it ran.
say() {
  local f=$work/said-$1 i
  for i in 1 2 3; do
    type_line "echo MARKER_$1& type nul > $(winpath "$f")"
    until_ok $((10 * patience)) test -e "$f" && return 0
  done
  fail "the pane did not run echo MARKER_$1"
}
# new_session: Ctrl+Alt+N, and the new session's shell has started.
new_session() {
  local n
  n=$(log_mark "$run_log" "shell started")
  xdotool key ctrl+alt+n
  until_log $((20 * patience)) "$run_log" "shell started" $((n + 1)) || fail "Ctrl+Alt+N started no shell"
}
# json_ids: the session ids sessions.json lists, one a line.
json_ids() {
  python3 -c 'import json, sys; print("\n".join(str(s["id"]) for s in json.load(open(sys.argv[1]))["sessions"]))' \
    "$data/sessions.json"
}

#- Run 1: two sessions, each with a screen.
e2e_start_velto one --shell $((20 * patience))
say ONE
new_session
say TWO
stop_velto one
for f in sessions.bin sessions.bin.bak snapshots/snap_1_1.bin snapshots/snap_2_1.bin; do
  [ -s "$data/$f" ] || fail "[one] no $f after the quit"
done
[ "$(json_ids | tr '\n' ' ')" = "1 2 " ] || fail "[one] sessions.json lists ids $(json_ids | tr '\n' ' ')"
two_screen=$(sha256sum <"$data/snapshots/snap_2_1.bin")

#- The damage: the record of session 2 reads 4294967295, in sessions.bin and
# in the backup when an earlier save put it there too.
for f in sessions.bin sessions.bin.bak; do
  python3 - "$data/$f" "$f" <<'PY' || fail "could not damage $f"
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
count = struct.unpack_from("<I", b, 12)[0]
assert b[:4] == b"VELS" and len(b) == 16 + count * 31576, "a version 6 file expected"
hits = [i for i in range(count) if struct.unpack_from("<I", b, 16 + i * 31576)[0] == 2]
assert hits or sys.argv[2] != "sessions.bin", "session 2 expected in sessions.bin"
for i in hits:
    struct.pack_into("<I", b, 16 + i * 31576, 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b)
PY
done
damaged=$(sha256sum <"$data/sessions.bin")

#- Run 2: the dropped session is named; two new sessions; a save; quit.
e2e_start_velto two --shell $((20 * patience))
until_log $((10 * patience)) "$run_log" "[files] told the user: Sessions not restored" ||
  fail "[two] the dropped session was not named to the user"
grep -F "Sessions not restored" "$run_log" | head -n 1 >&2
grep -qF "(id 4294967295): its saved id is damaged" "$run_log" || fail "[two] the notice does not name the id"
log_has "$run_log" "[startup] restored 1 session(s)" || fail "[two] not one session restored"
new_session
say THREE
new_session
say FOUR
n=$(log_mark "$run_log" "[session.save] written")
until_log $((30 * patience)) "$run_log" "[session.save] written" $((n + 1)) || fail "[two] no save"
stop_velto two
ids=$(json_ids)
log "session ids after run 2: $(echo $ids)"
[ "$(echo "$ids" | wc -l)" = 3 ] || fail "[two] sessions.json lists $(echo "$ids" | wc -l) sessions, not 3"
[ "$(echo "$ids" | sort -u | wc -l)" = 3 ] || fail "[two] a session id is listed twice: $(echo $ids)"
echo "$ids" | grep -qx -e 0 -e 4294967295 && fail "[two] a session id is 0 or 4294967295: $(echo $ids)"
[ "$(sha256sum <"$data/sessions.bin.refused")" = "$damaged" ] || fail "[two] sessions.bin.refused is not the file as read"
[ "$(sha256sum <"$data/snapshots.refused/snap_2_1.bin")" = "$two_screen" ] ||
  fail "[two] the dropped session's screen is not kept with its bytes"
for id in $ids; do
  [ -s "$data/snapshots/snap_${id}_1.bin" ] || fail "[two] session $id has no screen file"
done

#- Run 3: three sessions, none dropped.
e2e_start_velto three
log_has "$run_log" "[startup] restored 3 session(s)" || fail "[three] not three sessions restored"
log_has "$run_log" "dropped" && fail "[three] the load dropped something: $(grep -F dropped "$run_log" | head -n 2)"
log_has "$run_log" "not restored" && fail "[three] $(grep -F "not restored" "$run_log" | head -n 1)"
stop_velto three
log "passed"
status=0
