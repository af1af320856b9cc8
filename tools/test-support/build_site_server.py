#!/usr/bin/env python3
"""A stand-in for the ship-build site's statistics service, for tests (127.0.0.1 only).

    build_site_server.py --port N

Prints the port as its first stdout line. Serves
  POST /api/match_stats   decodes the CBOR request with its own decoder; answers with the next scripted
                          answer, else with "ok" statistics for every requested player (CBOR made by hand)
Test controls (JSON bodies):
  POST /_script    [{"status": N, "headers": {..}, "body_hex": "..", "size": N (that many zero bytes)}, ...]
  GET  /_requests  [{"path", "headers": {lower-case name: value}, "request": decoded body as nested
                    [key, value] pairs, "shortest": bool}, ...]
"""

import json
import pathlib
import sys
import threading
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cbor_min  # noqa: E402
import loopback_http  # noqa: E402

LOCK = threading.Lock()
SCRIPT = []
REQUESTS = []


def default_answer(request):
    fields = dict(request)
    players = []
    for index, player in enumerate(fields.get("players", [])):
        p = dict(player)
        players.append({"account_id": p["account_id"], "region": p["region"], "ship_id": p["ship_id"],
                        "status": "ok", "battles": 1000 + index, "overall_win_rate": 50.0 + index,
                        "ship_pr": cbor_min.Single(1500.0 + index), "pr": None})
    return cbor_min.dumps({"arena_id": fields.get("arena_id", 0), "players": players})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/cbor", headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_GET(self):
        if self.path == "/_requests":
            with LOCK:
                self.reply(200, json.dumps(REQUESTS).encode(), "application/json")
            return
        with LOCK:
            REQUESTS.append({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()},
                             "request": None, "shortest": True})
        self.reply(404, b"")

    def do_POST(self):
        body = self.read_body()
        if self.path == "/_script":
            with LOCK:
                SCRIPT.extend(json.loads(body))
            self.reply(200, b"", "application/json")
            return
        try:
            request, shortest = cbor_min.loads(body)
        except Exception:  # noqa: BLE001 - an undecodable request is recorded as such
            request, shortest = None, False
        with LOCK:
            REQUESTS.append({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()},
                             "request": request, "shortest": shortest})
            scripted = SCRIPT.pop(0) if SCRIPT else None
        if self.path != "/api/match_stats":
            self.reply(404, b"")
            return
        if scripted is None:
            self.reply(200, default_answer(request or []))
            return
        if "size" in scripted:
            answer = bytes(scripted["size"])
        else:
            answer = bytes.fromhex(scripted.get("body_hex", ""))
        self.reply(scripted.get("status", 200), answer, headers=scripted.get("headers"))


def main():
    loopback_http.serve_from_command_line(Handler)


if __name__ == "__main__":
    main()
