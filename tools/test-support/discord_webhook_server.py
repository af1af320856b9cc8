#!/usr/bin/env python3
"""A stand-in for a Discord webhook, for tests (127.0.0.1 only).

    discord_webhook_server.py --port N

Prints the port as its first stdout line. Every POST other than /_script is recorded and answered with the
next scripted status (204 when none is left). A multipart body is read back with Python's email parser.
Test controls:
  POST /_script    [status, ...]   (JSON)
  GET  /_requests  [{"path", "headers": {lower-case name: value}, "content_type",
                     "parts": [{"name", "filename", "content_type", "size", "text" (non-file parts)}],
                     "json": the body of an application/json request}, ...]
"""

import email.parser
import email.policy
import json
import pathlib
import sys
import threading
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import loopback_http  # noqa: E402

LOCK = threading.Lock()
SCRIPT = []
REQUESTS = []


def multipart_parts(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        filename = part.get_filename()
        entry = {"name": part.get_param("name", header="content-disposition"), "filename": filename,
                 "content_type": part.get_content_type() if part.get("Content-Type") else None,
                 "size": len(data)}
        if filename is None:
            entry["text"] = data.decode("utf-8")
        parts.append(entry)
    return parts


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/_requests":
            with LOCK:
                self.reply(200, json.dumps(REQUESTS).encode())
            return
        self.reply(404)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/_script":
            with LOCK:
                SCRIPT.extend(json.loads(body))
            self.reply(200)
            return
        content_type = self.headers.get("Content-Type", "")
        record = {"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()},
                  "content_type": content_type, "parts": None, "json": None}
        if content_type.startswith("multipart/form-data"):
            record["parts"] = multipart_parts(content_type, body)
        elif content_type == "application/json":
            record["json"] = json.loads(body.decode("utf-8"))
        with LOCK:
            REQUESTS.append(record)
            status = SCRIPT.pop(0) if SCRIPT else 204
        self.reply(status, b"" if status == 204 else b'{"message": "scripted"}')


def main():
    loopback_http.serve_from_command_line(Handler)


if __name__ == "__main__":
    main()
