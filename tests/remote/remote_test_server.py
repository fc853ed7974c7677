#!/usr/bin/python3
"""A loopback remote session server for Velto's remote pane tests.

Speaks the VLR2 wire over TLS on 127.0.0.1: enrolment (token, pin and the
request's signature checked, a client certificate issued by its own CA),
Hello, the shell catalogue, spawning, checking and listing sessions, leases,
resizes, detaches and input (echoed into a small screen model), lane binds
checked against the Hello tokens, screen subscriptions with a full frame and
deltas, session ends and history pages. Faults are scripted over a plain-text
control port. Every frame received is logged as one JSON line.

On start it prints, one per line and flushed:
    INVITE velto://127.0.0.1:<port>/enroll?token=<hex>&pin=<hex>&server_id=<id>
    CONTROL <port>
    PID <pid>
and runs until it is killed.

Modes: `wine` (TLS 1.2 or 1.3, a client certificate optional) and `tls13`
(TLS 1.3 only, a client certificate required on every connection but the
enrolment's, session tickets sent).

Control port: one command per line; each answer ends with the line "END".
    ping                      pong
    frames [FROM]             logged frames from index FROM (JSON lines), each
                              with at_ms, when it was read (monotonic clock)
    issued                    SHA-256 of the last client certificate issued
    thumbprints               "MY <sha1>" of the last issued certificate, "CA <sha1>"
                              of the CA (to remove them from a Windows store)
    caps N                    capability bits of later HelloReplies
    lease_refuse N            refuse the next N Lease requests
    history N                 history rows a new session starts with
    next_cert other           the next TLS connection shows another certificate
    next_tls 1.1              the next TLS connection offers TLS 1.1 only
    echo TEXT                 TEXT appears on every session's screen (\\r and
                              \\n stand for carriage return and line feed)
    fault KIND                on every subscribed Screen lane: stale,
                              duplicate, malformed, oversize, badmagic, stall,
                              end (SessionEnded), drop (close the lane)
    restart                   a new epoch: sessions gone, connections closed
    sessions                  one line per session
"""
import argparse
import datetime
import hashlib
import json
import os
import secrets
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
import warnings

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

MAGIC = b"VLR2"
HEADER = struct.Struct("<4sHHHHIQ")

HELLO, HELLO_REPLY, SUBSCRIBE, CONTROL, CONTROL_REPLY = 1, 2, 4, 5, 6
HISTORY_REQUEST, HISTORY_REPLY, SESSION_ENDED, SCREEN_UPDATE = 13, 14, 15, 16
ENROLL, ENROLL_REPLY, LANE_BIND, LANE_BIND_REPLY = 18, 19, 21, 22
TYPE_NAMES = {HELLO: "Hello", SUBSCRIBE: "ScreenSubscribe", CONTROL: "ControlRequest",
              HISTORY_REQUEST: "SnapshotHistoryRequest", ENROLL: "Enroll", LANE_BIND: "LaneBind"}
OP_NAMES = {1: "ListSessions", 3: "CheckSession", 4: "WriteInput", 5: "Resize", 6: "Detach", 7: "Lease",
            9: "ShellCatalog", 10: "SpawnShell"}
CATALOG = [("bash", "/bin/bash"), ("zsh", "/bin/zsh")]


def frame(msg_type, lane, request_id, payload):
    return HEADER.pack(MAGIC, 3, msg_type, lane << 8, 0, len(payload), request_id) + payload


def control_reply(op, status, body=b""):
    return struct.pack("<HH", op, status) + body


def cell(ch):
    return struct.pack("<6IHH", ord(ch), 0, 0, 0, 0, 0, 0, 0)


def make_cert(subject_cn, public_key, issuer_cn, issuer_key, ca=False):
    now = datetime.datetime.utcnow()
    builder = (x509.CertificateBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject_cn)]))
               .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer_cn)]))
               .public_key(public_key)
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=365))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if not ca:
        builder = builder.add_extension(
            x509.SubjectAlternativeName([x509.DNSName("velto-remote"), x509.DNSName("velto-enroll")]), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


class Screen:
    """A session's screen: rows of characters, a cursor, and the rows that
    scrolled off the top (its history)."""

    def __init__(self, cols, rows, history_rows):
        self.cols, self.rows = max(1, min(cols, 512)), max(1, min(rows, 256))
        self.grid = [[" "] * self.cols for _ in range(self.rows)]
        self.history = ["history line %d" % i for i in range(history_rows)]
        self.x = self.y = 0
        self.generation, self.sequence = 1, 1
        self.write("hello")

    def write(self, text):
        changed = set()
        for ch in text:
            if ch == "\r":
                self.x = 0
            elif ch == "\n":
                self.newline(changed)
            elif " " <= ch <= "~":
                if self.x >= self.cols:
                    self.x = 0
                    self.newline(changed)
                self.grid[self.y][self.x] = ch
                changed.add(self.y)
                self.x += 1
        return changed

    def newline(self, changed):
        if self.y + 1 < self.rows:
            self.y += 1
            return
        self.history.append("".join(self.grid[0]).rstrip())
        self.grid = self.grid[1:] + [[" "] * self.cols]
        changed.update(range(self.rows))

    def resize(self, cols, rows):
        cols, rows = max(1, min(cols, 512)), max(1, min(rows, 256))
        grid = [[" "] * cols for _ in range(rows)]
        for r in range(min(rows, self.rows)):
            for c in range(min(cols, self.cols)):
                grid[r][c] = self.grid[r][c]
        self.cols, self.rows, self.grid = cols, rows, grid
        self.x, self.y = min(self.x, cols - 1), min(self.y, rows - 1)
        self.generation += 1
        self.sequence = 1

    def header(self, ids, base, sequence, full, runs, generation=None):
        server_id, session_id, epoch = ids
        return struct.pack("<6Q7I", server_id, session_id, epoch, generation or self.generation, base, sequence,
                           self.cols, self.rows, min(self.x, self.cols - 1), self.y, 1, 1 if full else 0, runs)

    def row_cells(self, r, text=None):
        chars = self.grid[r] if text is None else (list(text) + [" "] * self.cols)[:self.cols]
        return b"".join(cell(ch) for ch in chars)

    def full(self, ids, text=None, sequence=None):
        body = self.header(ids, 0, sequence or self.sequence, True, self.rows)
        for r in range(self.rows):
            body += struct.pack("<3I", r, 0, self.cols) + self.row_cells(r, text)
        return body

    def delta(self, ids, rows):
        base = self.sequence
        self.sequence += 1
        body = self.header(ids, base, self.sequence, False, len(rows))
        for r in sorted(rows):
            body += struct.pack("<3I", r, 0, self.cols) + self.row_cells(r)
        return body


class Session:
    def __init__(self, session_id, cols, rows, shell, history_rows):
        self.id, self.shell = session_id, shell
        self.screen = Screen(cols, rows, history_rows)
        self.ended = False
        self.lanes = []          # subscribed Screen lane connections
        self.lock = threading.Lock()


class Conn:
    def __init__(self, server, number, tls):
        self.server, self.number, self.tls = server, number, tls
        self.send_lock = threading.Lock()
        self.bound_lane = None

    def send(self, data):
        with self.send_lock:
            self.tls.sendall(data)

    def close(self):
        try:
            self.tls.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.tls.close()
        except OSError:
            pass


class Server:
    def __init__(self, args):
        self.args = args
        self.server_id = args.server_id
        self.epoch = 1000 + secrets.randbelow(1000)
        self.caps = args.caps
        self.lease_refusals = 0
        self.history_rows = args.history
        self.token = secrets.token_hex(32)
        self.sessions = {}
        self.next_session = 100
        self.tokens = set()
        self.conns = []
        self.frames = []
        self.issued = ""
        self.issued_sha1 = ""
        self.next_cert = None
        self.next_tls = None
        self.lock = threading.RLock()
        self.conn_number = 0
        self.log_file = open(args.log, "a", buffering=1) if args.log else None
        self.make_contexts()

    # Certificates and TLS contexts.
    def make_contexts(self):
        folder = tempfile.mkdtemp(prefix="velto_remote_server_")
        self.ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.ca_cert = make_cert("Velto Test CA", self.ca_key.public_key(), "Velto Test CA", self.ca_key, ca=True)
        ca_path = os.path.join(folder, "ca.pem")
        with open(ca_path, "wb") as f:
            f.write(self.ca_cert.public_bytes(serialization.Encoding.PEM))
        self.contexts = {}
        for name in ("main", "other"):
            key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            cert = make_cert("127.0.0.1", key.public_key(), "Velto Test CA", self.ca_key)
            der = cert.public_bytes(serialization.Encoding.DER)
            if name == "main":
                self.pin = hashlib.sha256(der).hexdigest()
            cert_path, key_path = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
            with open(cert_path, "wb") as f:
                f.write(cert.public_bytes(serialization.Encoding.PEM))
            with open(key_path, "wb") as f:
                f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
            for proto in ("normal", "1.1"):
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(cert_path, key_path)
                if proto == "1.1":
                    warnings.simplefilter("ignore", DeprecationWarning)
                    ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
                    ctx.minimum_version = ssl.TLSVersion.TLSv1_1
                    ctx.maximum_version = ssl.TLSVersion.TLSv1_1
                elif self.args.mode == "tls13":
                    ctx.minimum_version = ssl.TLSVersion.TLSv1_3
                    ctx.num_tickets = 2
                else:
                    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
                ctx.load_verify_locations(ca_path)
                ctx.verify_mode = ssl.CERT_OPTIONAL
                self.contexts[(name, proto)] = ctx

    def log(self, entry):
        # When the frame was read, on the machine's monotonic clock (ms): the
        # Windows tests check the client's waits between frames by it.
        entry = dict(entry, at_ms=round(time.monotonic() * 1000, 3))
        line = json.dumps(entry, separators=(",", ":"))
        with self.lock:
            self.frames.append(line)
        if self.log_file:
            self.log_file.write(line + "\n")

    # Connections.
    def serve(self, listener):
        while True:
            raw, _ = listener.accept()
            threading.Thread(target=self.connection, args=(raw,), daemon=True).start()

    def connection(self, raw):
        with self.lock:
            self.conn_number += 1
            number = self.conn_number
            cert_name, self.next_cert = self.next_cert or "main", None
            proto, self.next_tls = self.next_tls or "normal", None
        raw.settimeout(30)
        try:
            tls = self.contexts[(cert_name, proto)].wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.log({"conn": number, "event": "handshake_failed", "cert": cert_name, "tls": proto, "error": str(e)})
            raw.close()
            return
        tls.settimeout(None)
        conn = Conn(self, number, tls)
        with self.lock:
            self.conns.append(conn)
        self.log({"conn": number, "event": "connected", "version": tls.version(), "cert": cert_name,
                  "client_cert": tls.getpeercert(binary_form=True) is not None})
        try:
            while True:
                head = self.read_exact(tls, HEADER.size)
                if head is None:
                    break
                magic, version, msg_type, flags, reserved, length, request_id = HEADER.unpack(head)
                if magic != MAGIC or version != 3 or reserved != 0 or length > (1 << 20):
                    self.log({"conn": number, "event": "bad_header"})
                    break
                payload = self.read_exact(tls, length)
                if payload is None:
                    break
                if not self.handle(conn, msg_type, flags >> 8, request_id, payload):
                    break
        except (OSError, ssl.SSLError, struct.error) as e:
            self.log({"conn": number, "event": "error", "error": str(e)})
        finally:
            self.log({"conn": number, "event": "closed"})
            with self.lock:
                if conn in self.conns:
                    self.conns.remove(conn)
                for s in self.sessions.values():
                    if conn in s.lanes:
                        s.lanes.remove(conn)
            conn.close()

    @staticmethod
    def read_exact(tls, n):
        data = b""
        while len(data) < n:
            chunk = tls.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    # Frames.
    def handle(self, conn, msg_type, lane, request_id, payload):
        entry = {"conn": conn.number, "lane": lane, "msg": TYPE_NAMES.get(msg_type, str(msg_type)), "id": request_id,
                 "length": len(payload)}
        if msg_type == CONTROL and len(payload) >= 2:
            entry["msg"] = OP_NAMES.get(struct.unpack_from("<H", payload)[0], "op?")
        reply = None
        needs_cert = self.args.mode == "tls13" and msg_type != ENROLL
        if needs_cert and conn.tls.getpeercert(binary_form=True) is None:
            entry["refused"] = "no client certificate"
            self.log(entry)
            return False
        if msg_type == ENROLL:
            body = self.enroll(payload, entry)
            reply = frame(ENROLL_REPLY, lane, request_id, body) if body is not None else None
        elif msg_type == HELLO:
            token_a, token_b = secrets.token_bytes(16), secrets.token_bytes(16)
            with self.lock:
                self.tokens.add(token_a + token_b)
                caps = self.caps
            reply = frame(HELLO_REPLY, lane, request_id,
                          struct.pack("<QQII", self.server_id, self.epoch, 0, caps) + token_a + token_b)
        elif msg_type == LANE_BIND:
            bind_lane = struct.unpack_from("<I", payload)[0] if len(payload) == 36 else None
            ok = bind_lane is not None and payload[4:36] in self.tokens
            entry.update({"bind_lane": bind_lane, "tokens_ok": ok})
            if not ok:
                self.log(entry)
                return False
            conn.bound_lane = bind_lane
            reply = frame(LANE_BIND_REPLY, lane, request_id, b"")
        elif msg_type == SUBSCRIBE:
            session_id, epoch = struct.unpack_from("<QQ", payload)
            entry.update({"session": session_id, "epoch": epoch})
            self.log(entry)
            return self.subscribe(conn, lane, request_id, session_id, epoch)
        elif msg_type == HISTORY_REQUEST:
            reply = self.history(conn, lane, request_id, payload, entry)
        elif msg_type == CONTROL:
            body = self.control(payload, entry)
            if body is not None:
                reply = frame(CONTROL_REPLY, lane, request_id, body)
        self.log(entry)
        if reply is None:
            return False
        conn.send(reply)
        return True

    def enroll(self, payload, entry):
        try:
            token_length = struct.unpack_from("<H", payload)[0]
            token = payload[2:66].decode("ascii")
            pin = payload[66:98].hex()
            n = struct.unpack_from("<I", payload, 98)[0]
            der = payload[102:102 + n]
            csr = x509.load_der_x509_csr(der)
            signature_ok = csr.is_signature_valid
        except (ValueError, struct.error, UnicodeDecodeError):
            entry["refused"] = "unreadable request"
            return None
        entry.update({"token_ok": token_length == 64 and token == self.token, "pin_ok": pin == self.pin,
                      "signature_ok": signature_ok, "subject": csr.subject.rfc4514_string()})
        if not (entry["token_ok"] and entry["pin_ok"] and signature_ok and len(payload) == 102 + n):
            return None
        cert = make_cert("Velto Remote Client", csr.public_key(), "Velto Test CA", self.ca_key)
        cert_der = cert.public_bytes(serialization.Encoding.DER)
        ca_der = self.ca_cert.public_bytes(serialization.Encoding.DER)
        with self.lock:
            self.issued = hashlib.sha256(cert_der).hexdigest()
            self.issued_sha1 = hashlib.sha1(cert_der).hexdigest().upper()
        return (struct.pack("<Q", self.server_id) + bytes.fromhex(self.pin) + struct.pack("<I", len(cert_der)) +
                cert_der + struct.pack("<I", len(ca_der)) + ca_der)

    def control(self, payload, entry):
        op = struct.unpack_from("<H", payload)[0]
        with self.lock:
            if op == 9:
                body = struct.pack("<I", len(CATALOG))
                for name, value in CATALOG:
                    body += struct.pack("<HHH", len(name), len(value), 0) + name.encode() + value.encode()
                return control_reply(9, 0, body)
            if op == 10:
                cols, rows, name_length = struct.unpack_from("<IIH", payload, 2)
                name = payload[12:12 + name_length].decode("utf-8", "replace")
                entry.update({"cols": cols, "rows": rows, "name": name})
                session_id = self.next_session
                self.next_session += 1
                self.sessions[session_id] = Session(session_id, cols, rows, name, self.history_rows)
                entry["session"] = session_id
                return control_reply(10, 0, struct.pack("<Q", session_id))
            if op == 1:
                body = struct.pack("<I", len(self.sessions))
                for s in self.sessions.values():
                    body += struct.pack("<Q12sI8s", s.id, b"", 1 if s.ended else 0, b"")
                return control_reply(1, 0, body)
            session_id = struct.unpack_from("<Q", payload, 2)[0] if len(payload) >= 10 else 0
            entry["session"] = session_id
            session = self.sessions.get(session_id)
            if op == 3:
                return control_reply(3, 0 if session and not session.ended else 1)
            if op == 7:
                if self.lease_refusals > 0:
                    self.lease_refusals -= 1
                    entry["refused"] = True
                    return control_reply(7, 1)
                return control_reply(7, 0 if session else 1)
            if op == 6:
                return control_reply(6, 0)
            if op == 5:
                cols, rows = struct.unpack_from("<II", payload, 10)
                entry.update({"cols": cols, "rows": rows})
                if not session:
                    return control_reply(5, 1)
                if (cols, rows) != (session.screen.cols, session.screen.rows):
                    session.screen.resize(cols, rows)
                    self.broadcast(session, session.screen.full(self.ids(session)))
                return control_reply(5, 0)
            if op == 4:
                length = struct.unpack_from("<I", payload, 10)[0]
                data = payload[14:14 + length]
                entry["bytes"] = length
                if not session or length != len(data) or length > 4096:
                    return control_reply(4, 1)
                self.show(session, data.decode("latin-1"))
                return control_reply(4, 0)
        return control_reply(op, 1)

    def ids(self, session):
        return (self.server_id, session.id, self.epoch)

    def show(self, session, text):
        changed = session.screen.write(text)
        if changed:
            self.broadcast(session, session.screen.delta(self.ids(session), changed))

    def broadcast(self, session, body, msg_type=SCREEN_UPDATE):
        for conn in list(session.lanes):
            try:
                conn.send(frame(msg_type, 2, 0, body))
            except OSError:
                pass

    def subscribe(self, conn, lane, request_id, session_id, epoch):
        with self.lock:
            session = self.sessions.get(session_id)
            if not session or epoch != self.epoch:
                conn.send(frame(CONTROL_REPLY, lane, request_id, control_reply(0, 1)))
                return False
            conn.send(frame(CONTROL_REPLY, lane, request_id, control_reply(0, 0)))
            session.lanes.append(conn)
            conn.send(frame(SCREEN_UPDATE, 2, 0, session.screen.full(self.ids(session))))
        return True

    def history(self, conn, lane, request_id, payload, entry):
        server_id, session_id, epoch, generation, start, count = struct.unpack_from("<4QII", payload)
        mode = struct.unpack_from("<I", payload, 40)[0] if len(payload) >= 44 else 0
        entry.update({"session": session_id, "generation": generation, "start": start, "count": count, "mode": mode})
        with self.lock:
            session = self.sessions.get(session_id)
            if not session or epoch != self.epoch or generation != session.screen.generation:
                return frame(CONTROL_REPLY, lane, request_id, control_reply(0, 1))
            screen = session.screen
            total = len(screen.history)
            if start == 0xFFFFFFFF:
                start = max(0, total - count)
            start = min(start, total)
            rows = min(count, total - start)
            body = struct.pack("<4Q4I", server_id, session_id, epoch, generation, total, start, rows, screen.cols)
            for r in range(start, start + rows):
                body += screen.row_cells(0, screen.history[r])
            if mode == 1:
                body += struct.pack("<QQ", total + 1, screen.sequence)
        return frame(HISTORY_REPLY, lane, request_id, body)

    # Faults.
    def fault(self, kind):
        with self.lock:
            for session in self.sessions.values():
                ids = self.ids(session)
                screen = session.screen
                for conn in list(session.lanes):
                    if kind == "stale":
                        conn.send(frame(SCREEN_UPDATE, 2, 0, screen.full(ids, "STALE", max(1, screen.sequence - 1))))
                    elif kind == "duplicate":
                        conn.send(frame(SCREEN_UPDATE, 2, 0, screen.full(ids)))
                    elif kind == "malformed":
                        body = screen.header(ids, screen.sequence, screen.sequence + 1, False, 1)
                        body += struct.pack("<3I", 0, 0, 1) + struct.pack("<6IHH", 0xD800, 0, 0, 0, 0, 0, 0, 0)
                        conn.send(frame(SCREEN_UPDATE, 2, 0, body))
                    elif kind == "oversize":
                        conn.send(HEADER.pack(MAGIC, 3, SCREEN_UPDATE, 2 << 8, 0, 16 * 1024 * 1024 + 1, 0))
                    elif kind == "badmagic":
                        conn.send(HEADER.pack(b"VLR3", 3, SCREEN_UPDATE, 2 << 8, 0, 0, 0))
                    elif kind == "stall":
                        data = frame(SCREEN_UPDATE, 2, 0, screen.full(ids))
                        conn.send(data[:len(data) // 2])
                        session.lanes.remove(conn)
                    elif kind == "end":
                        session.ended = True
                        conn.send(frame(SESSION_ENDED, 2, 0, b""))
                    elif kind == "drop":
                        session.lanes.remove(conn)
                        conn.close()

    def restart(self):
        with self.lock:
            self.epoch += 1
            self.sessions = {}
            self.tokens = set()
            conns, self.conns = self.conns, []
        for conn in conns:
            conn.close()

    # Control port.
    def control_port(self, listener):
        while True:
            raw, _ = listener.accept()
            threading.Thread(target=self.control_client, args=(raw,), daemon=True).start()

    def control_client(self, raw):
        reader = raw.makefile("r", encoding="utf-8", newline="\n")
        for line in reader:
            words = line.strip().split(" ", 1)
            command, rest = words[0], (words[1] if len(words) > 1 else "")
            out = []
            if command == "ping":
                out.append("pong")
            elif command == "frames":
                with self.lock:
                    out.extend(self.frames[int(rest or 0):])
            elif command == "issued":
                out.append(self.issued)
            elif command == "thumbprints":
                ca_der = self.ca_cert.public_bytes(serialization.Encoding.DER)
                out.append("MY " + self.issued_sha1)
                out.append("CA " + hashlib.sha1(ca_der).hexdigest().upper())
            elif command == "caps":
                self.caps = int(rest)
            elif command == "lease_refuse":
                self.lease_refusals = int(rest)
            elif command == "history":
                self.history_rows = int(rest)
            elif command == "next_cert":
                self.next_cert = rest
            elif command == "next_tls":
                self.next_tls = rest
            elif command == "echo":
                text = rest.replace("\\r", "\r").replace("\\n", "\n")
                with self.lock:
                    for session in self.sessions.values():
                        self.show(session, text)
            elif command == "fault":
                self.fault(rest)
            elif command == "restart":
                self.restart()
            elif command == "sessions":
                with self.lock:
                    for s in self.sessions.values():
                        out.append("%d %s %dx%d generation=%d sequence=%d lanes=%d ended=%d" % (
                            s.id, s.shell, s.screen.cols, s.screen.rows, s.screen.generation, s.screen.sequence,
                            len(s.lanes), s.ended))
            else:
                out.append("unknown command")
            raw.sendall(("".join(o + "\n" for o in out) + "END\n").encode())
        raw.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("wine", "tls13"), default="wine")
    parser.add_argument("--server-id", type=int, default=7)
    parser.add_argument("--caps", type=int, default=1 | 8 | 32)
    parser.add_argument("--history", type=int, default=300)
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0, help="the TLS port (0: any free one)")
    args = parser.parse_args()
    server = Server(args)
    listener = socket.create_server(("127.0.0.1", args.port))
    control = socket.create_server(("127.0.0.1", 0))
    port, control_port = listener.getsockname()[1], control.getsockname()[1]
    print("INVITE velto://127.0.0.1:%d/enroll?token=%s&pin=%s&server_id=%d" % (port, server.token, server.pin,
                                                                              args.server_id))
    print("CONTROL %d" % control_port)
    print("PID %d" % os.getpid())
    sys.stdout.flush()
    threading.Thread(target=server.control_port, args=(control,), daemon=True).start()
    server.serve(listener)


if __name__ == "__main__":
    main()
