#!/usr/bin/env python3
"""The account service for end-to-end tests, on https://localhost:18443.

Usage: account_service.py --cert PEM --key KEY [--port 18443]

Prints "ready" once it listens on 127.0.0.1, then serves until terminated.

  GET  /desktop/authorize  checks the sign-in request and redirects the browser
                           to its redirect URI with the state and a new code
  POST /desktop/token      exchanges a code and its PKCE verifier for tokens
  POST /desktop/refresh    exchanges a refresh token for new tokens
  POST /desktop/session    a new web session for the bearer's account
  POST /desktop/revoke     ends the refresh token's session
  GET  /desktop/empty      the cabinet's first, empty page
  GET  /app/report.txt     a download
  GET  /app/...            the cabinet: links that lead out of the origin, ask
                           for a new window or a download, and a script that
                           reports each load, a heartbeat and the page being
                           left to /e2e/report

The same port also answers plain HTTP, so that a navigation to
http://localhost:18443/ that a guard fails to stop arrives and is seen.

Control, for the test:
  GET  /__e2e/log          {"requests": [...], "reports": [...], "sessions": {...}}
"""

import argparse
import base64
import hashlib
import http.server
import json
import secrets
import socket
import ssl
import sys
import threading
import urllib.parse

CLIENT_ID = "morv-desktop"
USER_ID = "e2e-user"
COOKIE_NAME = "__Host-morv_desktop_session"

EMPTY_PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>MORV</title></head>
<body style="background:#f4f1ea"></body></html>
"""

CABINET_PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Кабинет MORV</title>
<style>
  body { font: 16px sans-serif; background: #f4f1ea; color: #1d1d1b; margin: 48px; }
  h1 { font-size: 40px; } a { display: block; margin: 14px 0; font-size: 22px; }
</style></head>
<body>
  <h1 id="limits">Лимиты</h1>
  <p>Кабинет пользователя <b>e2e-user</b>: страница открыта в отдельном временном WebView.</p>
  <nav>
    <a id="other-origin" href="https://127.0.0.1:18443/app/other-origin">Другой origin</a>
    <a id="port-443" href="https://localhost/app/port-443">Порт 443</a>
    <a id="plain-http" href="http://localhost:18443/app/plain-http">Обычный http</a>
    <a id="about-blank" href="about:blank">about:blank</a>
    <a id="inside" href="/app/inside#limits">Внутри кабинета</a>
    <a id="new-window" href="/app/new-window" target="_blank">Новое окно</a>
    <a id="download" href="/app/report.txt" download>Скачать отчёт</a>
  </nav>
  <script>
    "use strict";
    const load = Math.random().toString(36).slice(2);
    const report = (event) => navigator.sendBeacon("/e2e/report", JSON.stringify({
      event, load, href: location.href, cookie: document.cookie }));
    report("loaded");
    setInterval(() => report("heartbeat"), 200);
    addEventListener("pagehide", () => report("pagehide"));
  </script>
</body></html>
"""


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def token():
    return b64url(secrets.token_bytes(32))


class Service:
    def __init__(self):
        self.lock = threading.Lock()
        self.codes = {}      # code -> (redirect_uri, challenge)
        self.sessions = {}   # refresh token -> {"access": ..., "web": ..., "user": ...}
        self.requests = []
        self.reports = []

    def tokens(self):
        answer = {"user_id": USER_ID, "access_token": token(), "refresh_token": token(),
                  "web_session": token(), "expires_in": 300, "web_expires_in": 30,
                  "refresh_expires_in": 86400}
        self.sessions[answer["refresh_token"]] = {
            "access": answer["access_token"], "web": answer["web_session"], "user": USER_ID, "revoked": False}
        return answer

    def log(self):
        with self.lock:
            return {"requests": list(self.requests), "reports": list(self.reports),
                    "sessions": dict(self.sessions)}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    @property
    def service(self):
        return self.server.service

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/__e2e/log":
            return self.send(200, "application/json", json.dumps(self.service.log()))
        with self.service.lock:
            self.service.requests.append({
                "method": self.command, "path": self.path, "tls": self.server_tls,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": body.decode("utf-8", "replace")})
        route = ROUTES.get((self.command, url.path))
        if route is None and self.command == "GET" and url.path.startswith("/app/"):
            route = Handler.cabinet
        if route is None:
            return self.send(404, "text/plain; charset=utf-8", "not found")
        return route(self, url, body)

    do_GET = do_POST = handle_any

    @property
    def server_tls(self):
        return isinstance(self.connection, ssl.SSLSocket)

    def send(self, status, content_type, text, headers=()):
        data = text.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def send_json(self, status, value):
        self.send(status, "application/json", json.dumps(value))

    def json_body(self, body):
        try:
            value = json.loads(body)
        except ValueError:
            return None
        return value if isinstance(value, dict) else None

    def bearer(self):
        header = self.headers.get("Authorization", "")
        return header[len("Bearer "):] if header.startswith("Bearer ") else None

    # --- routes ---

    def authorize(self, url, _body):
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        one = {name: values[0] for name, values in query.items() if len(values) == 1}
        redirect = one.get("redirect_uri", "")
        valid = (sorted(query) == sorted(["client_id", "redirect_uri", "code_challenge_method",
                                          "code_challenge", "state"])
                 and len(one) == 5 and one["client_id"] == CLIENT_ID
                 and one["code_challenge_method"] == "S256"
                 and redirect.startswith("http://127.0.0.1:") and redirect.endswith("/callback"))
        if not valid:
            return self.send(400, "text/plain; charset=utf-8", "bad sign-in request")
        code = token()
        with self.service.lock:
            self.service.codes[code] = (redirect, one["code_challenge"])
        target = redirect + "?" + urllib.parse.urlencode({"state": one["state"], "code": code})
        return self.send(302, "text/plain; charset=utf-8", "", headers=[("Location", target)])

    def exchange(self, _url, body):
        request = self.json_body(body) or {}
        with self.service.lock:
            issued = self.service.codes.pop(request.get("code"), None)
            verifier = request.get("code_verifier", "")
            if (issued is None or request.get("client_id") != CLIENT_ID
                    or request.get("redirect_uri") != issued[0]
                    or b64url(hashlib.sha256(verifier.encode()).digest()) != issued[1]):
                return self.send_json(400, {"error": "invalid_grant"})
            answer = self.service.tokens()
        return self.send_json(200, answer)

    def refresh(self, _url, body):
        request = self.json_body(body) or {}
        with self.service.lock:
            session = self.service.sessions.get(request.get("refresh_token"))
            if session is None or session["revoked"]:
                return self.send_json(401, {"error": "invalid_grant"})
            session["revoked"] = True
            answer = self.service.tokens()
        return self.send_json(200, answer)

    def web_session(self, _url, _body):
        access = self.bearer()
        with self.service.lock:
            session = next((s for s in self.service.sessions.values()
                            if s["access"] == access and not s["revoked"]), None)
            if session is None:
                return self.send_json(401, {"error": "invalid_token"})
            session["web"] = token()
            answer = {"user_id": session["user"], "web_session": session["web"], "web_expires_in": 30}
        return self.send_json(200, answer)

    def revoke(self, _url, body):
        request = self.json_body(body) or {}
        with self.service.lock:
            session = self.service.sessions.get(request.get("refresh_token"))
            if session is not None:
                session["revoked"] = True
        return self.send_json(200, {"revoked": True})

    def empty(self, _url, _body):
        return self.send(200, "text/html; charset=utf-8", EMPTY_PAGE)

    def cabinet(self, _url, _body):
        return self.send(200, "text/html; charset=utf-8", CABINET_PAGE)

    def attachment(self, _url, _body):
        return self.send(200, "text/plain; charset=utf-8", "limits report\n",
                         headers=[("Content-Disposition", 'attachment; filename="morv-report.txt"')])

    def report(self, _url, body):
        try:
            value = json.loads(body)
        except ValueError:
            value = {"unreadable": body.decode("utf-8", "replace")}
        value["request_cookie"] = self.headers.get("Cookie", "")
        value["tls"] = self.server_tls
        with self.service.lock:
            self.service.reports.append(value)
        return self.send(204, "text/plain", "")


ROUTES = {
    ("GET", "/desktop/authorize"): Handler.authorize,
    ("POST", "/desktop/token"): Handler.exchange,
    ("POST", "/desktop/refresh"): Handler.refresh,
    ("POST", "/desktop/session"): Handler.web_session,
    ("POST", "/desktop/revoke"): Handler.revoke,
    ("GET", "/desktop/empty"): Handler.empty,
    ("GET", "/app/report.txt"): Handler.attachment,
    ("POST", "/e2e/report"): Handler.report,
}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, tls_context):
        self.allow_reuse_address = True
        super().__init__(("127.0.0.1", port), Handler)
        self.tls_context = tls_context
        self.service = Service()

    def finish_request(self, request, client_address):
        try:
            request.settimeout(10)
            first = request.recv(1, socket.MSG_PEEK)
            connection = self.tls_context.wrap_socket(request, server_side=True) if first == b"\x16" else request
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=18443)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(args.port, context)
    print("ready", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
