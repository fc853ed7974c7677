# The loopback remote session server's side of the remote checks (remote_pane_e2e.sh,
# remote_banner_e2e.sh). Sourced after e2e_lib.sh's e2e_begin; the check sets server_pid
# when it starts tests/remote/remote_test_server.py, control to its control port, and
# thumbprints to the server's "thumbprints" answer ("KIND SHA" lines) once enrolled.

server_pid=""
thumbprints=""
e2e_cleanup_extra() {
  # The issued certificate and the test CA leave the prefix's user stores.
  local kind sha
  while read -r kind sha; do
    [ -n "$sha" ] || continue
    timeout 20 wine reg delete "HKCU\\Software\\Microsoft\\SystemCertificates\\$kind\\Certificates\\$sha" /f >/dev/null 2>&1
  done <<<"$thumbprints"
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
}

# server COMMAND: the control port's answer, one line a line.
server() {
  /usr/bin/python3 - "$control" "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall((sys.argv[2] + "\n").encode())
data = b""
while not data.endswith(b"END\n"):
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
sys.stdout.write(data.decode()[:-4])
PY
}
