#!/usr/bin/env bash
# Enrolment and remote panes under Wine against the loopback test server: starts
# remote_test_server.py on 127.0.0.1 (port 0), hands its invitation and control
# port to the Windows test, and stops the server by its PID.
#   usage: remote_server_check.sh WINE_RUN TEST_EXE [TEST ARGUMENTS...]
# VELTO_REMOTE_MODE picks the server's mode (wine, the default, or tls13).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
/usr/bin/python3 "$here/remote_test_server.py" --mode "${VELTO_REMOTE_MODE:-wine}" --log "$work/frames.jsonl" \
  > "$work/server.out" 2> "$work/server.err" &
for _ in $(seq 1 200); do
  [ "$(wc -l < "$work/server.out")" -ge 3 ] && break
  sleep 0.1
done
invite=$(sed -n 's/^INVITE //p' "$work/server.out")
control=$(sed -n 's/^CONTROL //p' "$work/server.out")
server_pid=$(sed -n 's/^PID //p' "$work/server.out")
if [ -z "$invite" ] || [ -z "$control" ] || [ -z "$server_pid" ]; then
  echo "the test server did not start"; cat "$work/server.err"; exit 1
fi
rc=0
VELTO_REMOTE_INVITE="$invite" VELTO_REMOTE_CONTROL="$control" "$@" || rc=$?
if [ $rc -ne 0 ]; then
  echo "--- server stderr"; tail -20 "$work/server.err"
  echo "--- last frames"; tail -40 "$work/frames.jsonl"
fi
exit $rc
