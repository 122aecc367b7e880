#!/usr/bin/env python3
"""The scoreboard's server, on 127.0.0.1 only.

    python3 server.py          serves on port 8080 until Ctrl-C
    python3 server.py FOLDER   serves on a free port, writes it to FOLDER/port
                               and stops by itself after two minutes (tests)

GET /scores.json   the table, as JSON
GET /broken.json   a body that is not JSON (the game shows why)
anything else      404
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCORES = [
    {"name": "Ada", "score": 3120},
    {"name": "Grace", "score": 2980},
    {"name": "Linus", "score": 2410},
    {"name": "Barbara", "score": 1875},
    {"name": "Ken", "score": 1200},
    {"name": "Margaret", "score": 990},
]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write("server: " + (fmt % args) + "\n")

    def do_GET(self):
        if self.path == "/scores.json":
            status, body = 200, json.dumps({"scores": SCORES}).encode()
        elif self.path == "/broken.json":
            status, body = 200, b'{"scores": [ {"name": "Ada", '
        else:
            status, body = 404, b'{"error": "not found"}'
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else None
    server = ThreadingHTTPServer(("127.0.0.1", 0 if folder else 8080), Handler)
    if folder:
        with open(os.path.join(folder, "port.tmp"), "w") as f:
            f.write(str(server.server_address[1]))
        os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
        threading.Timer(120, server.shutdown).start()
    else:
        print("scoreboard server on http://127.0.0.1:8080/scores.json")
    server.serve_forever()


if __name__ == "__main__":
    main()
