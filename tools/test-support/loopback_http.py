"""The start of the tests' HTTP servers: a threading server on 127.0.0.1 (port 0: one the system picks) that
prints its port as its first line, for the test that started it, then serves until it is stopped."""

import argparse
from http.server import ThreadingHTTPServer


def serve(handler, port):
    server = ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


def serve_from_command_line(handler, argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args(argv)
    serve(handler, args.port)
