#!/usr/bin/env python3
"""A scripted HTTP server for tests (127.0.0.1 only), printing its port as the first stdout line.

    scripted_server.py --port N [--tls-cert PEM --tls-key PEM]

With a certificate it speaks HTTPS only.

  GET /status/<n>     answers status n (with a Location header to /bytes/1 for a 3xx)
  GET /bytes/<n>      answers n bytes of "x"
  GET /file?path=P    answers the bytes of the file P
  GET /_requests      [{"target", "user_agent"}, ...] of the other requests
"""

import argparse
import json
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
REQUESTS = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/_requests":
            with LOCK:
                return self.answer(200, json.dumps(REQUESTS).encode())
        with LOCK:
            REQUESTS.append({"target": self.path, "user_agent": self.headers.get("User-Agent", "")})
        parts = url.path.strip("/").split("/")
        if parts[0] == "status" and len(parts) == 2:
            status = int(parts[1])
            headers = {"Location": "/bytes/1"} if 300 <= status < 400 else None
            return self.answer(status, b"status", headers)
        if parts[0] == "bytes" and len(parts) == 2:
            return self.answer(200, b"x" * int(parts[1]))
        if parts[0] == "file":
            path = urllib.parse.parse_qs(url.query)["path"][0]
            with open(path, "rb") as f:
                return self.answer(200, f.read())
        return self.answer(404, b"not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
