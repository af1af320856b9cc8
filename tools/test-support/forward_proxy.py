#!/usr/bin/env python3
"""A forward HTTP proxy for tests (127.0.0.1 only) that records the targets it was asked for, printing its
port as the first stdout line. Plain-http requests in absolute form only.

    forward_proxy.py --port N

  GET http://host:port/path   fetched from the target and passed back
  GET /_targets               ["http://host:port/path", ...] in arrival order
"""

import http.client
import json
import pathlib
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import loopback_http  # noqa: E402

LOCK = threading.Lock()
TARGETS = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            if name.lower() not in ("content-length", "transfer-encoding", "connection"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/_targets":
            with LOCK:
                return self.answer(200, json.dumps(TARGETS).encode())
        with LOCK:
            TARGETS.append(self.path)
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or url.hostname != "127.0.0.1":
            return self.answer(502, b"refused")
        connection = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        forwarded = {k: v for k, v in self.headers.items() if k.lower() not in ("proxy-connection", "connection")}
        connection.request("GET", url.path + ("?" + url.query if url.query else ""), headers=forwarded)
        reply = connection.getresponse()
        body = reply.read()
        self.answer(reply.status, body, reply.getheaders())


def main():
    loopback_http.serve_from_command_line(Handler)


if __name__ == "__main__":
    sys.exit(main())
