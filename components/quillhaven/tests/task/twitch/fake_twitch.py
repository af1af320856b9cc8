"""A fake Twitch API for the chat monitor's tests: token validation, user lookup and the chatters page.
Scripted through GET /control/...; every other request is recorded with its headers. Prints its port first."""

import json
import pathlib
import sys
import threading
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[5] / "tools" / "test-support"))
import loopback_http  # noqa: E402

lock = threading.Lock()
tokens = {}    # access token -> validation record
users = {}     # login -> id
chatters = {}  # broadcaster id -> logins
status = {}    # path -> forced status
shape = {}     # path -> "huge" or "deep"
page_size = 100
requests = []


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client refused an oversized answer

    def control(self, name, query):
        global page_size
        one = {k: v[0] for k, v in query.items()}
        with lock:
            if name == "token":
                tokens[one["access"]] = {"client_id": one["client"], "login": one["login"], "scopes": [],
                                         "user_id": one["id"], "expires_in": int(one.get("expires", "0"))}
            elif name == "drop_token":
                tokens.pop(one["access"], None)
            elif name == "user":
                users[one["login"]] = one["id"]
            elif name == "chatters":
                chatters[one["broadcaster"]] = [x for x in one.get("logins", "").split(",") if x]
            elif name == "status":
                status[one["path"]] = int(one["code"])
            elif name == "shape":
                shape[one["path"]] = one["kind"]
            elif name == "page_size":
                page_size = int(one["size"])
            elif name == "requests":
                return self.reply(200, requests)
        self.reply(200, {"ok": True})

    def bearer(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer "):
            return None
        record = tokens.get(auth[len("Bearer "):])
        if record is None or record["client_id"] != self.headers.get("Client-Id"):
            return None
        return record

    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        if url.path.startswith("/control/"):
            return self.control(url.path[len("/control/"):], query)
        with lock:
            requests.append({"path": url.path, "query": {k: v for k, v in query.items()},
                             "headers": {k.lower(): v for k, v in self.headers.items()}})
            forced = status.get(url.path)
            kind = shape.get(url.path)
        if forced:
            return self.reply(forced, {"status": forced, "message": "scripted"})
        if kind == "huge":
            return self.reply(200, b'{"data":[' + b",".join([b'{"user_login":"x"}'] * 120000) + b"]}")
        if kind == "deep":
            return self.reply(200, b'{"data":' + b"[" * 5000 + b"]" * 5000 + b"}")
        if url.path == "/oauth2/validate":
            auth = self.headers.get("Authorization", "")
            record = tokens.get(auth[len("OAuth "):]) if auth.startswith("OAuth ") else None
            if record is None:
                return self.reply(401, {"status": 401, "message": "invalid access token"})
            return self.reply(200, record)
        if self.bearer() is None:
            return self.reply(401, {"error": "Unauthorized", "status": 401, "message": "invalid token"})
        if url.path == "/helix/users":
            login = query.get("login", [""])[0]
            found = [{"id": users[login], "login": login, "display_name": login}] if login in users else []
            return self.reply(200, {"data": found})
        if url.path == "/helix/chat/chatters":
            logins = chatters.get(query.get("broadcaster_id", [""])[0], [])
            page = logins[:page_size]
            body = {"data": [{"user_id": str(i), "user_login": x, "user_name": x.upper()} for i, x in enumerate(page)],
                    "pagination": {"cursor": "next"} if len(logins) > page_size else {}, "total": len(logins)}
            return self.reply(200, body)
        self.reply(404, {"status": 404})


def main():
    loopback_http.serve_from_command_line(Handler)


if __name__ == "__main__":
    main()
