#!/usr/bin/env python3
"""A host and two joiners as three qh-collab-peer processes over QUIC on 127.0.0.1."""

import base64
import json
import queue
import subprocess
import sys
import tempfile
import threading
import time
import zlib

LIMIT = 60.0  # seconds for the whole test; a hung peer fails it instead of hanging CTest


class Peer:
    def __init__(self, name, args):
        self.name = name
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        # The session's log lines, apart from the JSON lines of standard output.
        self.log = queue.Queue()
        self.logged = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.log), daemon=True).start()

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.put(line.rstrip("\n"))
        lines.put(None)

    def send(self, command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()

    def wait_for(self, match, deadline):
        return self._wait(self.lines, self.seen, match, deadline)

    def wait_for_log(self, match, deadline):
        return self._wait(self.log, self.logged, match, deadline)

    def whole_log(self, deadline):
        """Every log line, once the process has closed its standard error."""
        while not self.logged or self.logged[-1] is not None:
            self.logged.append(self.log.get(timeout=max(0.1, deadline - time.monotonic())))
        return self.logged[:-1]

    def _wait(self, lines, seen, match, deadline):
        for line in seen:
            if match(line):
                return line
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"{self.name}: timed out; saw {seen}")
            try:
                line = lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError(f"{self.name}: ended early; saw {seen}")
            seen.append(line)
            if match(line):
                return line


def event(name, **fields):
    def match(line):
        try:
            value = json.loads(line)
        except json.JSONDecodeError:
            return False
        if not isinstance(value, dict) or value.get("event") != name:
            return False
        return all(value.get(k) == v for k, v in fields.items())
    return match


def token_content(token):
    text = token[len("quillhaven-"):]
    return zlib.decompress(base64.urlsafe_b64decode(text + "=" * (-len(text) % 4)))


def with_key_of(token, other):
    """`token`'s addresses under the key of `other`: the first 32 bytes are the host's key."""
    changed = token_content(other)[:32] + token_content(token)[32:]
    return "quillhaven-" + base64.urlsafe_b64encode(zlib.compress(changed, 9)).rstrip(b"=").decode()


def count(peer, name):
    return sum(1 for line in peer.seen if event(name)(line))


def main():
    tool = sys.argv[1]
    deadline = time.monotonic() + LIMIT
    with tempfile.TemporaryDirectory() as data:
        host = Peer("host", [tool, "--host", "sample.krevreplay", "--name", "Alice", "--loopback", "--data", data])
        peers = [host]
        try:
            token = host.wait_for(lambda line: line.startswith("quillhaven-"), deadline)
            bob = Peer("bob", [tool, "--join", token, "--name", "Bob", "--data", data])
            peers.append(bob)
            bob.wait_for(event("Started"), deadline)
            cara = Peer("cara", [tool, "--join", token, "--name", "Cara", "--data", data])
            peers.append(cara)
            cara.wait_for(event("Started"), deadline)
            host.wait_for(lambda line: event("UserJoined")(line) and count(host, "UserJoined") == 2, deadline)
            bob.wait_for(event("UserJoined"), deadline)

            other = Peer("other", [tool, "--host", "other.krevreplay", "--name", "Olga", "--loopback", "--data", data])
            peers.append(other)
            other_token = other.wait_for(lambda line: line.startswith("quillhaven-"), deadline)
            impostor = Peer("impostor", [tool, "--join", with_key_of(token, other_token), "--name", "Eve",
                                         "--data", data])
            peers.append(impostor)
            line = impostor.wait_for(event("Error"), deadline)
            if not json.loads(line)["text"].startswith("Failed to connect to host: "):
                raise AssertionError(f"impostor: {line}")
            if impostor.proc.wait(timeout=max(1.0, deadline - time.monotonic())) == 0:
                raise AssertionError("impostor: a failed join exited with 0")
            peers.remove(impostor)
            other.send({"cmd": "leave"})
            other.wait_for(event("Ended"), deadline)
            other.proc.stdin.close()
            other.proc.wait(timeout=max(1.0, deadline - time.monotonic()))
            peers.remove(other)

            # A joiner that speaks another application protocol: the host itself must refuse it (the joiner
            # hears the host's refusal, and the host reports it), then go on serving Bob and Cara.
            stranger = Peer("stranger", [tool, "--join", token, "--name", "Sam", "--alpn", "/other/1",
                                         "--data", data])
            peers.append(stranger)
            line = stranger.wait_for(event("Error"), deadline)
            if json.loads(line)["text"] != "Failed to connect to host: The host refused the application protocol /other/1":
                raise AssertionError(f"stranger: {line}")
            if stranger.proc.wait(timeout=max(1.0, deadline - time.monotonic())) == 0:
                raise AssertionError("stranger: a refused join exited with 0")
            peers.remove(stranger)
            host.wait_for_log(lambda line: line.endswith(
                "Failed to accept connection: Peer offered another application protocol than /quillhaven-collab/2"),
                deadline)

            bob.send({"cmd": "annotation", "id": 41})
            cara.wait_for(event("Annotations", ids=[41]), deadline)

            host.send({"cmd": "frame"})
            for joiner in (bob, cara):
                joiner.wait_for(event("Frame", replay_id=1), deadline)

            cara.send({"cmd": "ping", "x": 5, "y": 6})
            bob.wait_for(event("Ping"), deadline)

            host.send({"cmd": "leave"})
            for peer in peers:
                peer.wait_for(event("Ended"), deadline)
            for peer in peers:
                peer.proc.stdin.close()
                if peer.proc.wait(timeout=max(1.0, deadline - time.monotonic())) != 0:
                    raise AssertionError(f"{peer.name} exited with {peer.proc.returncode}")
            for peer in peers:
                if any(line.startswith("quillhaven-") for line in peer.seen if peer is not host):
                    raise AssertionError(f"{peer.name} printed the token")
            if count(host, "UserJoined") != 2:
                raise AssertionError(f"host: only Bob and Cara may have joined; saw {host.seen}")
            for peer in peers:
                log = peer.whole_log(deadline)
                if any(token in line or other_token in line for line in log):
                    raise AssertionError(f"{peer.name} logged the token: {log}")
        finally:
            for peer in peers:
                if peer.proc.poll() is None:
                    peer.proc.kill()
                    peer.proc.wait()
    print("ok")


if __name__ == "__main__":
    main()
