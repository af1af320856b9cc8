"""Fake ship-build site for the build and replay uploads: answers each POST with the next status of --statuses (the last one repeats) and
appends what it received as one JSON line to --log. Prints its port first."""

import argparse
import hashlib
import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
statuses = []
served = 0
log_path = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        global served
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with lock:
            status = statuses[min(served, len(statuses) - 1)]
            served += 1
            entry = {
                "path": self.path,
                "content_type": self.headers.get("Content-Type"),
                "api_key": self.headers.get("X-Api-Key"),
                "length": len(body),
                "sha256": hashlib.sha256(body).hexdigest(),
            }
            if entry["content_type"] == "application/json":
                # Keys in the order they arrived.
                entry["keys"] = list(json.loads(body.decode("utf-8")).keys())
                entry["json"] = json.loads(body.decode("utf-8"))
            with open(log_path, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")
        answer = b'{"ok":true}'
        self.send_response(status)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


def main():
    global statuses, log_path
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--statuses", default="200")
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    statuses = [int(s) for s in args.statuses.split(",")]
    log_path = args.log
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
