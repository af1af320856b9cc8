#!/usr/bin/env python3
"""A stand-in for the source host's REST API over one repository folder, for tests (127.0.0.1 only).

    github_server.py --root DIR [--owner NAME] [--repo NAME] --port N

Prints the port as its first stdout line. Serves
  GET /repos/<owner>/<repo>/contents/<path>?ref=...   the file's bytes when Accept is the raw media type,
                                                     else a directory's JSON listing (404 for what is absent)
  GET /repos/<owner>/<repo>/commits?...               DIR/commits.json
  GET /repos/<owner>/<repo>/releases/latest           DIR/release.json (404 without it)
Test controls (JSON bodies):
  POST /_faults    {"path": <repository path, "commits", "releases" or "*">, "status": N, "headers": {..}, "body": "..",
                    "chunk": N (chunked body in N-byte pieces), "cut": true (half the body, then close),
                    "stall": true (no answer until the server ends), "times": N (default: always)}
  POST /_reset     drops faults and the request log
  GET  /_requests  [{"method", "target", "headers": {lower-case name: value}}, ...] of the API requests
"""

import argparse
import json
import pathlib
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RAW = "application/vnd.github.v3.raw"


class State:
    def __init__(self, root, owner, repo):
        self.root = root.resolve()
        self.prefix = f"/repos/{owner}/{repo}/"
        self.lock = threading.Lock()
        self.faults = []
        self.requests = []
        self.ending = threading.Event()

    def take_fault(self, path):
        with self.lock:
            for fault in self.faults:
                if fault["path"] in (path, "*"):
                    times = fault.get("times")
                    if times is not None:
                        if times <= 0:
                            continue
                        fault["times"] = times - 1
                    return fault
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json", headers=None, chunk=None, cut=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if chunk:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if chunk:
            for i in range(0, len(body), chunk):
                piece = body[i:i + chunk]
                self.wfile.write(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        self.close_connection = True

    def body_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        return json.loads(self.rfile.read(length) or b"{}")

    def do_POST(self):
        state = self.state
        if self.path == "/_faults":
            fault = self.body_json()
            with state.lock:
                state.faults.append(fault)
        elif self.path == "/_reset":
            self.body_json()
            with state.lock:
                state.faults.clear()
                state.requests.clear()
        else:
            return self.send(404, b"{}")
        self.send(200, b"{}")

    def do_GET(self):
        state = self.state
        if self.path == "/_requests":
            with state.lock:
                return self.send(200, json.dumps(state.requests).encode())
        with state.lock:
            state.requests.append({"method": "GET", "target": self.path,
                                   "headers": {k.lower(): v for k, v in self.headers.items()}})
        route = urllib.parse.urlsplit(self.path).path
        if not route.startswith(state.prefix):
            return self.send(404, b'{"message": "Not Found"}')
        rest = route[len(state.prefix):]
        if rest == "commits":
            path, kind = "commits", "commits"
        elif rest == "releases/latest":
            path, kind = "releases", "releases"
        elif rest.startswith("contents/") or rest == "contents":
            path, kind = urllib.parse.unquote(rest[len("contents/"):]), "contents"
        else:
            return self.send(404, b'{"message": "Not Found"}')

        fault = state.take_fault(path) or {}
        if fault.get("stall"):
            state.ending.wait(60)
            self.close_connection = True
            return
        if "status" in fault:
            body = fault.get("body", '{"message": "fault"}').encode()
            return self.send(fault["status"], body, headers=fault.get("headers"), chunk=fault.get("chunk"),
                             cut=fault.get("cut", False))
        extra = {"chunk": fault.get("chunk"), "cut": fault.get("cut", False), "headers": fault.get("headers")}

        if kind == "commits":
            return self.send(200, (state.root / "commits.json").read_bytes(), **extra)
        if kind == "releases":
            release = state.root / "release.json"
            if not release.is_file():
                return self.send(404, b'{"message": "Not Found"}')
            return self.send(200, release.read_bytes(), **extra)
        target = (state.root / path).resolve()
        if state.root not in (target, *target.parents) or not target.exists():
            return self.send(404, b'{"message": "Not Found"}')
        if self.headers.get("Accept") == RAW:
            if not target.is_file():
                return self.send(404, b'{"message": "Not Found"}')
            return self.send(200, target.read_bytes(), content_type=RAW, **extra)
        if target.is_dir():
            entries = []
            for child in sorted(target.iterdir()):
                rel = child.relative_to(state.root).as_posix()
                entries.append({"name": child.name, "path": rel, "sha": "0" * 40,
                                "size": child.stat().st_size if child.is_file() else 0,
                                "type": "file" if child.is_file() else "dir"})
            return self.send(200, json.dumps(entries).encode(), **extra)
        meta = {"name": target.name, "path": path, "type": "file", "size": target.stat().st_size}
        return self.send(200, json.dumps(meta).encode(), **extra)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path, required=True)
    parser.add_argument("--owner", default="krev-data")
    parser.add_argument("--repo", default="krev-constants")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    Handler.state = State(args.root, args.owner, args.repo)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        Handler.state.ending.set()


if __name__ == "__main__":
    sys.exit(main())
