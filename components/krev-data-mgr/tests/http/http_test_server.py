"""Test server for the HTTP client: echoes request headers, sends repeated headers, stalls on demand, redirects
(/redirect?to=<url>) and counts the connections it accepted. Prints its port first."""

import json
import pathlib
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[4] / "tools" / "test-support"))
import loopback_http  # noqa: E402

lock = threading.Lock()
connections = 0
stalled = 0
release = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        global connections
        super().setup()
        with lock:
            connections += 1

    def log_message(self, *args):
        pass

    def reply(self, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        global stalled
        if self.path == "/headers":
            self.reply(json.dumps({k.lower(): v for k, v in self.headers.items()}),
                       [("X-Multi", "first"), ("X-Multi", "second"), ("Content-Type", "application/json")])
        elif self.path.startswith("/bytes/"):
            self.reply(b"x" * int(self.path.split("/")[2]))
        elif self.path == "/stall":
            with lock:
                stalled += 1
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"abc")
            self.wfile.flush()
            release.wait(60)
        elif self.path.startswith("/redirect?"):
            self.send_response(302)
            self.send_header("Location", urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/counts":
            with lock:
                self.reply(json.dumps({"connections": connections, "stalled": stalled}))
        else:
            self.send_error(404)


def main():
    loopback_http.serve_from_command_line(Handler)


if __name__ == "__main__":
    main()
