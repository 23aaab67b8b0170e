#!/usr/bin/env python3
"""A scriptable HTTPS server on 127.0.0.1 for tests.

Usage: https_stub.py --cert PEM --key KEY [--port N] [--script FILE]

Prints the port it listens on as the first line of stdout, then serves until
it is terminated.

A script is a JSON object:

  {"routes": {"/path": ANSWER or [ANSWER, ...], ...}, "default": ANSWER}

A route is matched on the request path without its query. A list of answers
is used in turn, one per request to that path; its last answer repeats. A path
without a route gets "default", or a 404 with an empty body.

ANSWER members, all optional:
  status               status code (200)
  reason               reason phrase (a standard one for the code)
  headers              [[name, value], ...] or {name: value}, sent in order
  body                 body text, sent as UTF-8
  body_base64          body bytes, base64
  body_size, fill      body of body_size bytes, the fill text repeated ("x")
  framing              "length" (Content-Length, the default), "chunked", or
                       "close" (no length; the connection ends the body)
  delay_before_status  seconds to wait before the status line
  drop_before_status   true: close the connection without answering
  pause_after_bytes    send this many body bytes, then wait pause_seconds
  pause_seconds        how long that pause lasts
  drop_after_bytes     send this many body bytes, then cut the connection
                       without a TLS close

Control endpoints, under a prefix that no scripted path uses:
  POST /__control/script    replace the script (the body is the script)
  GET  /__control/requests  every request so far, as a JSON array of
                            {method, path, headers: [[name, value]...],
                             body (UTF-8, invalid bytes replaced), body_base64}
  POST /__control/clear     forget the recorded requests
"""

import argparse
import base64
import http.client
import http.server
import json
import socket
import ssl
import sys
import threading
import time

CONTROL_PREFIX = "/__control/"


class Stub:
    def __init__(self, script):
        self.lock = threading.Lock()
        self.script = script
        self.served = {}
        self.requests = []

    def set_script(self, script):
        with self.lock:
            self.script = script
            self.served = {}

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def recorded(self):
        with self.lock:
            return list(self.requests)

    def clear(self):
        with self.lock:
            self.requests = []

    def answer_for(self, path):
        with self.lock:
            route = self.script.get("routes", {}).get(path)
            if route is None:
                return self.script.get("default", {"status": 404})
            if isinstance(route, list):
                count = self.served.get(path, 0)
                self.served[path] = count + 1
                return route[min(count, len(route) - 1)] if route else {"status": 404}
            return route


def body_of(answer):
    if "body_base64" in answer:
        return base64.b64decode(answer["body_base64"])
    if "body_size" in answer:
        fill = answer.get("fill", "x").encode() or b"x"
        size = int(answer["body_size"])
        return (fill * (size // len(fill) + 1))[:size]
    return answer.get("body", "").encode()


def header_list(answer):
    headers = answer.get("headers", [])
    if isinstance(headers, dict):
        return list(headers.items())
    return [(name, value) for name, value in headers]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path.split("?", 1)[0]
        if path.startswith(CONTROL_PREFIX):
            self.control(path[len(CONTROL_PREFIX):], body)
            return
        self.server.stub.record({
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "body_base64": base64.b64encode(body).decode(),
        })
        self.answer(self.server.stub.answer_for(path))

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    def control(self, command, body):
        stub = self.server.stub
        if command == "script" and self.command == "POST":
            stub.set_script(json.loads(body))
            self.answer({"status": 204})
        elif command == "requests" and self.command == "GET":
            self.answer({"status": 200, "headers": {"Content-Type": "application/json"},
                         "body": json.dumps(stub.recorded())})
        elif command == "clear" and self.command == "POST":
            stub.clear()
            self.answer({"status": 204})
        else:
            self.answer({"status": 404})

    def answer(self, answer):
        time.sleep(float(answer.get("delay_before_status", 0)))
        if answer.get("drop_before_status"):
            self.cut()
            return
        status = int(answer.get("status", 200))
        reason = answer.get("reason", http.client.responses.get(status, "Status"))
        body = body_of(answer)
        framing = answer.get("framing", "length")
        head = [f"HTTP/1.1 {status} {reason}"]
        head += [f"{name}: {value}" for name, value in header_list(answer)]
        bodiless = status < 200 or status in (204, 304)
        if framing == "chunked":
            head.append("Transfer-Encoding: chunked")
        elif framing == "close":
            head.append("Connection: close")
        elif not bodiless:
            head.append(f"Content-Length: {len(body)}")
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))

        pause_at = answer.get("pause_after_bytes")
        drop_at = answer.get("drop_after_bytes")
        sent, paused = 0, False
        for piece in split_body(body, (pause_at, drop_at)):
            if framing == "chunked" and piece:
                self.wfile.write(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
            else:
                self.wfile.write(piece)
            sent += len(piece)
            if drop_at is not None and sent >= min(int(drop_at), len(body)):
                self.cut()
                return
            if pause_at is not None and not paused and sent >= min(int(pause_at), len(body)):
                paused = True
                time.sleep(float(answer.get("pause_seconds", 0)))
        if framing == "chunked":
            self.wfile.write(b"0\r\n\r\n")
        if framing == "close":
            self.close_connection = True
            try:
                self.connection.unwrap()
            except (ssl.SSLError, OSError):
                pass

    def cut(self):
        """Ends the connection without a TLS close."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def split_body(body, offsets):
    """The body cut at the given offsets (None for an offset not used)."""
    cuts = sorted({int(offset) for offset in offsets if offset is not None})
    pieces, start = [], 0
    for cut in cuts:
        cut = min(cut, len(body))
        pieces.append(body[start:cut])
        start = cut
    pieces.append(body[start:])
    return pieces


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, tls_context, stub):
        super().__init__(("127.0.0.1", port), Handler)
        self.tls_context = tls_context
        self.stub = stub

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread.
        try:
            connection = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script")
    args = parser.parse_args()

    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as file:
            script = json.load(file)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(args.port, context, Stub(script))
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
