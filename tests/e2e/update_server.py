#!/usr/bin/env python3
"""Loopback HTTPS server of the update check's end-to-end test.

    update_server.py CERT KEY PORT_FILE REQUEST_LOG

Serves https://127.0.0.1:<port>/<case>/version.json (TLS 1.2 and up) and writes its
port to PORT_FILE once it listens; every request's path is appended to REQUEST_LOG.
Cases: new (v0.6.0), beta (v0.5.0-beta), old (0.4.9), big (a 70 KiB document),
chunked (v0.7.0 in three pieces), redirect (302 to an http address), missing (404),
hang (never answers), trickle (a body of a byte a second that never ends)."""
import http.server
import socketserver
import ssl
import sys
import time

cert, key, port_file, request_log = sys.argv[1:5]


def document(version, pad=0):
    return ('{"version": "%s", "versionName": "Velto %s", "releaseNotes": "%s"}'
            % (version, version, "x" * pad)).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(request_log, "a") as f:
            f.write(self.path + "\n")
        case = self.path.strip("/").split("/")[0]
        if case == "new":
            self.send_body(document("v0.6.0"))
        elif case == "beta":
            self.send_body(document("v0.5.0-beta"))
        elif case == "old":
            self.send_body(document("0.4.9"))
        elif case == "big":
            self.send_body(document("v0.6.0", pad=70 * 1024))
        elif case == "chunked":
            body = document("v0.7.0", pad=3000)
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            third = len(body) // 3
            for piece in (body[:third], body[third:2 * third], body[2 * third:]):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.2)
            self.wfile.write(b"0\r\n\r\n")
        elif case == "redirect":
            self.send_body(b"", 302, [("Location", "http://127.0.0.1:9/new/version.json")])
        elif case == "hang":
            time.sleep(600)
        elif case == "trickle":
            # Each read of the client's gets a byte within its time-out, so only
            # the client can end this request.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"1\r\n \r\n")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
        else:
            self.send_body(b"not here", 404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".part", port_file)
server.serve_forever()
