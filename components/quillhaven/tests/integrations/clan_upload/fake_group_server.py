#!/usr/bin/env python3
"""A stand-in for the group's statistics server (127.0.0.1 only), printing its port as the first stdout line.

    fake_group_server.py --log FILE [--answers PATH=S1,S2,...]... --port N

Every POST is appended to FILE as one JSON line: {"path", "headers": [[name, value], ...] in arrival
order, "body" (text), "at" (monotonic seconds)}. The answers of a path are given in turn; the last one
repeats. A path without answers gets 200.
"""

import argparse
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
ANSWERS = {}
SEEN = {}
LOG = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with LOCK:
            entry = {
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "at": time.monotonic(),
            }
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
            answers = ANSWERS.get(self.path, [200])
            n = SEEN.get(self.path, 0)
            SEEN[self.path] = n + 1
            status = answers[min(n, len(answers) - 1)]
        reply = b"{}"
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--answers", action="append", default=[])
    args = parser.parse_args()
    LOG = args.log
    for spec in args.answers:
        path, statuses = spec.split("=", 1)
        ANSWERS[path] = [int(s) for s in statuses.split(",")]
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
