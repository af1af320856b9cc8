#!/usr/bin/env python3
"""A stand-in for the source-hosting service of the data repository, for tests, on 127.0.0.1 only.

    repo_server.py --root DIR [--owner O] [--repository R] [--tip FILE] --port N

Serves DIR as the raw-content host at /raw/<owner>/<repository>/main/<path> and the tip commit answer
(FILE, default DIR/tip.json) at /api/repos/<owner>/<repository>/commits/main. Prints the port it listens
on as its first line. The test steers it through GET requests below /_control/:

    fault?path=P|prefix=P&kind=K[&times=N]  queue a fault for one path or every path under a prefix, for
                                            N requests (default: all). K is 404, 429, 500, 403 (a spent
                                            rate limit), redirect (a loop), stall (the body never
                                            finishes), cut (the body breaks off), corrupt (one byte
                                            changed), drop (the connection closes unanswered),
                                            cut404 (a 404 whose body breaks off), endless (a body
                                            without a length that never ends), redirect_http (a
                                            redirect to an absolute http:// address below
                                            /_elsewhere/, which answers bytes that are not P's)
    answer?path=P&status=S&body=B[&times=N] answer P with status S and body B (percent-encoded bytes)
    delay?ms=M                              wait M ms before answering each request
    gather?count=N&ms=M                     hold each answer until N requests have been in flight at
                                            once (then answer all) or M ms have passed
    release                                 let every stalled answer end
    reset                                   clear faults, answers, the delay and the counters
    counters                                JSON: requests (all), by_path, peak_connections,
                                            peak_in_flight, last_headers (by path, lower-case names)

Control requests are not counted. Faults and answers of one path are used in the order they were
queued; the first one with requests left applies.
"""

import argparse
import json
import pathlib
import posixpath
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, root, tip, raw_prefix, tip_path):
        self.root = root
        self.tip = tip
        self.raw_prefix = raw_prefix
        self.tip_path = tip_path
        self.lock = threading.Lock()
        self.release = threading.Event()
        self.gathered = threading.Condition(self.lock)
        self.reset()

    def reset(self):
        with self.lock:
            self.rules = []  # [match, value, times left (-1: always), action]
            self.delay = 0.0
            self.gather = 0
            self.gather_timeout = 0.0
            self.requests = 0
            self.by_path = {}
            self.connections = 0
            self.peak_connections = 0
            self.in_flight = 0
            self.peak_in_flight = 0
            self.last_headers = {}
        self.release.set()
        self.release = threading.Event()

    def take_rule(self, path):
        with self.lock:
            for rule in self.rules:
                match, value, left, action = rule
                hit = path == value if match == "path" else path.startswith(value)
                if hit and left != 0:
                    if left > 0:
                        rule[2] -= 1
                    return action
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None  # set in main
    # Headers and body go out as separate writes; without this a kept-alive connection waits for the
    # client's delayed acknowledgement before the body.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        with self.state.lock:
            self.state.connections += 1
            self.state.peak_connections = max(self.state.peak_connections, self.state.connections)

    def finish(self):
        try:
            super().finish()
        finally:
            with self.state.lock:
                self.state.connections -= 1

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/octet-stream", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        # The client may send its next request as soon as the body arrives: leave the count first.
        self.leave()
        self.wfile.write(body)

    def leave(self):
        if getattr(self, "counted", False):
            self.counted = False
            with self.state.lock:
                self.state.in_flight -= 1

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if path.startswith("/_control/"):
            # Latin-1 keeps every percent-encoded byte of an answer's body as it is.
            self.control(path[len("/_control/"):],
                         urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="latin-1"))
            return
        state = self.state
        with state.lock:
            state.requests += 1
            state.by_path[path] = state.by_path.get(path, 0) + 1
            state.last_headers[path] = {k.lower(): v for k, v in self.headers.items()}
            state.in_flight += 1
            state.peak_in_flight = max(state.peak_in_flight, state.in_flight)
            delay = state.delay
            if state.gather:
                if state.in_flight >= state.gather:
                    state.gather = 0
                    state.gathered.notify_all()
                else:
                    state.gathered.wait_for(lambda: state.gather == 0, state.gather_timeout)
        self.counted = True
        try:
            if delay:
                time.sleep(delay)
            self.answer(path, url.path)
        finally:
            self.leave()

    def content_of(self, path):
        """The bytes a path stands for, or None."""
        state = self.state
        if path == state.tip_path:
            return state.tip.read_bytes() if state.tip.is_file() else None
        if not path.startswith(state.raw_prefix + "/"):
            return None
        relative = posixpath.normpath(path[len(state.raw_prefix) + 1:])
        if relative.startswith("..") or relative.startswith("/"):
            return None
        file = state.root / relative
        return file.read_bytes() if file.is_file() else None

    def answer(self, path, raw_path):
        action = self.state.take_rule(path)
        kind = action.get("kind") if action else None
        if kind == "answer":
            self.send_body(action["status"], action["body"])
            return
        if kind == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "cut404":
            self.send_response(404)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"404: Not")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "404":
            self.send_body(404, b"404: Not Found", "text/plain")
            return
        if kind == "500":
            self.send_body(500, b"500: Internal Server Error", "text/plain")
            return
        if kind == "429":
            self.send_body(429, b"429: Too Many Requests", "text/plain", [("Retry-After", "1")])
            return
        if kind == "403":
            reset = str(int(time.time()) + 3600)
            self.send_body(403, json.dumps({"message": "API rate limit exceeded"}).encode(), "application/json",
                           [("X-RateLimit-Limit", "60"), ("X-RateLimit-Remaining", "0"),
                            ("X-RateLimit-Reset", reset)])
            return
        if kind == "redirect_http":
            host, port = self.server.server_address[:2]
            self.send_response(302)
            self.send_header("Location", f"http://{host}:{port}/_elsewhere{raw_path}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            piece = b"\x00" * 65536
            release = self.state.release
            try:
                # Until the client hangs up; a release, or 4 GiB, ends it in any case.
                for _ in range(65536):
                    if release.is_set():
                        break
                    self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if kind == "redirect":
            self.send_response(302)
            self.send_header("Location", raw_path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b"not the bytes that were asked for" if path.startswith("/_elsewhere/") else self.content_of(path)
        if body is None:
            self.send_body(404, b"404: Not Found", "text/plain")
            return
        content_type = "application/json" if path == self.state.tip_path else "application/octet-stream"
        if kind == "corrupt":
            body = bytes([body[0] ^ 0xFF]) + body[1:] if body else b"x"
        if kind in ("stall", "cut"):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body) + 1))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if kind == "stall":
                self.state.release.wait(120)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_body(200, body, content_type)

    def control(self, command, query):
        state = self.state
        # A client's next request then opens a new connection, so a dropped answer is never taken for a
        # stale kept-alive connection (which clients silently try again).
        self.close_connection = True

        def one(name, default=None):
            values = query.get(name)
            return values[0] if values else default

        if command == "fault" or command == "answer":
            match, value = ("path", one("path")) if one("path") is not None else ("prefix", one("prefix"))
            if value is None:
                self.send_body(400, b"path or prefix needed", "text/plain")
                return
            if command == "fault":
                action = {"kind": one("kind")}
            else:
                action = {"kind": "answer", "status": int(one("status", "200")),
                          "body": one("body", "").encode("latin-1")}
            with state.lock:
                state.rules.append([match, value, int(one("times", "-1")), action])
        elif command == "delay":
            with state.lock:
                state.delay = int(one("ms", "0")) / 1000.0
        elif command == "gather":
            with state.lock:
                state.gather = int(one("count", "0"))
                state.gather_timeout = int(one("ms", "0")) / 1000.0
        elif command == "release":
            state.release.set()
        elif command == "reset":
            state.reset()
        elif command == "counters":
            with state.lock:
                data = {"requests": state.requests, "by_path": state.by_path,
                        "peak_connections": state.peak_connections, "peak_in_flight": state.peak_in_flight,
                        "last_headers": state.last_headers}
            self.send_body(200, json.dumps(data).encode(), "application/json")
            return
        else:
            self.send_body(404, b"unknown control", "text/plain")
            return
        self.send_body(200, b"ok", "text/plain")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, required=True)
    parser.add_argument("--owner", default="krev-data")
    parser.add_argument("--repository", default="krev-replay-data")
    parser.add_argument("--tip", type=pathlib.Path)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args(argv)
    base = f"/{args.owner}/{args.repository}"
    Handler.state = State(args.root.resolve(), args.tip or args.root / "tip.json", "/raw" + base + "/main",
                          "/api/repos" + base + "/commits/main")
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.request_queue_size = 64
    print(server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
