#!/usr/bin/env python3
"""The account service for end-to-end tests, on https://localhost:18443.

In a test:

    with AccountService(cert, key) as service:   # listens on 127.0.0.1:18443
        ...
        service.requests_to("/desktop/revoke")
        service.sessions()

or on its own: account_service.py --cert PEM --key KEY [--port 18443], which
prints "ready" once it listens and serves until terminated.

  GET  /desktop/authorize  checks the sign-in request and redirects the browser
                           to its redirect URI with the state and a new code
  POST /desktop/token      exchanges a code and its PKCE verifier for tokens
  POST /desktop/refresh    exchanges a refresh token for new tokens
  POST /desktop/session    a new web session for the bearer's account
  POST /desktop/revoke     ends the refresh token's session
  GET  /desktop/empty      the cabinet's first, empty page
  GET  /desktop/redirect   redirects to the address in its query parameter "to"
  GET  /app/report.txt     a download
  GET  /app/...            the cabinet: links that lead out of the origin, ask
                           for a new window or a download, and a script that
                           reports each load, a heartbeat and the page being
                           left to /e2e/report
  GET  /e2e/order          what a test's cabinet page is to do next (order):
                           {"loop": bool, "go": an address to go to, or null}

The same port also answers plain HTTP, so that a navigation to
http://localhost:18443/ that a guard fails to stop arrives and is seen.

A test can replace the answer of a path (answer_with, serve_page, redirect) and
the lifetimes of the tokens it issues (lifetimes).
"""

import argparse
import base64
import errno
import hashlib
import http.server
import json
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse

CLIENT_ID = "morv-desktop"
USER_ID = "e2e-user"
BIND_TIMEOUT = 120  # another test may hold the fixed port for a while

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
    for (const id of ["new-window", "download"]) {
      document.getElementById(id).addEventListener("click", () => report("clicked " + id));
    }
  </script>
</body></html>
"""


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def token():
    return b64url(secrets.token_bytes(32))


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
        self.service.record("requests", {
            "method": self.command, "path": self.path, "tls": self.server_tls, "at": time.monotonic(),
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace")})
        override = self.service.override_for(url.path)
        if override is not None:
            return override(self)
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

    @staticmethod
    def json_body(body):
        try:
            value = json.loads(body)
        except ValueError:
            return {}
        return value if isinstance(value, dict) else {}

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
        code = self.service.issue_code(redirect, one["code_challenge"])
        target = redirect + "?" + urllib.parse.urlencode({"state": one["state"], "code": code})
        return self.send(302, "text/plain; charset=utf-8", "", headers=[("Location", target)])

    def exchange(self, _url, body):
        request = self.json_body(body)
        answer = self.service.exchange_code(request.get("code"), request.get("client_id"),
                                            request.get("redirect_uri"), request.get("code_verifier", ""))
        if answer is None:
            return self.send_json(400, {"error": "invalid_grant"})
        return self.send_json(200, answer)

    def refresh(self, _url, body):
        answer = self.service.refresh(self.json_body(body).get("refresh_token"))
        if answer is None:
            return self.send_json(401, {"error": "invalid_grant"})
        return self.send_json(200, answer)

    def web_session(self, _url, _body):
        answer = self.service.renew_web_session(self.bearer())
        if answer is None:
            return self.send_json(401, {"error": "invalid_token"})
        return self.send_json(200, answer)

    def revoke(self, _url, body):
        self.service.revoke(self.json_body(body).get("refresh_token"))
        return self.send_json(200, {"revoked": True})

    def empty(self, _url, _body):
        return self.send(200, "text/html; charset=utf-8", EMPTY_PAGE)

    def redirect(self, url, _body):
        target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
        return self.send(302, "text/plain; charset=utf-8", "", headers=[("Location", target)])

    def order(self, _url, _body):
        return self.send_json(200, self.service.take_order())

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
        value["at"] = time.monotonic()
        self.service.record("reports", value)
        return self.send(204, "text/plain", "")


ROUTES = {
    ("GET", "/desktop/authorize"): Handler.authorize,
    ("POST", "/desktop/token"): Handler.exchange,
    ("POST", "/desktop/refresh"): Handler.refresh,
    ("POST", "/desktop/session"): Handler.web_session,
    ("POST", "/desktop/revoke"): Handler.revoke,
    ("GET", "/desktop/empty"): Handler.empty,
    ("GET", "/desktop/redirect"): Handler.redirect,
    ("GET", "/e2e/order"): Handler.order,
    ("GET", "/app/report.txt"): Handler.attachment,
    ("POST", "/e2e/report"): Handler.report,
}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, tls_context, service):
        self.service = service
        self.tls_context = tls_context
        super().__init__(("127.0.0.1", port), Handler)

    def finish_request(self, request, client_address):
        try:
            request.settimeout(10)
            tls = request.recv(1, socket.MSG_PEEK) == b"\x16"
            connection = self.tls_context.wrap_socket(request, server_side=True) if tls else request
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            if tls:
                connection.close()


class AccountService:
    """The service and what it has seen. Every list and record it hands out is a copy."""

    def __init__(self, cert, key, port=18443):
        self.port = port
        self.origin = f"https://localhost:{port}"
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert, key)
        self._lock = threading.Lock()
        self._codes = {}     # code -> (redirect_uri, challenge)
        self._sessions = {}  # refresh token -> {"user", "access", "web", "webs", "revoked"}
        self._log = {"requests": [], "reports": []}
        self._overrides = {}  # path -> what answers it: a function of the handler
        self._order = {"loop": False, "go": None}
        self.lifetimes = {"expires_in": 300, "web_expires_in": 30, "refresh_expires_in": 86400}
        self._server = None
        self._thread = None

    # --- running ---

    def start(self, bind_timeout=BIND_TIMEOUT):
        deadline = time.monotonic() + bind_timeout
        while True:
            try:
                self._server = Server(self.port, self._context, self)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                    raise
                time.sleep(0.5)
        self._thread = threading.Thread(target=self._server.serve_forever, name="account-service", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._thread.join()
            self._server = None

    def stop_and_keep_log(self, path):
        """Stops the service and writes what it saw to `path` as JSON."""
        with open(path, "w", encoding="utf-8") as kept:
            json.dump(self.log(), kept, ensure_ascii=False, indent=1)
        self.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *_exc):
        self.stop()

    # --- what a test looks at ---

    def log(self):
        """{"requests": [...], "reports": [...], "sessions": {...}}"""
        with self._lock:
            copied = {name: [dict(entry) for entry in entries] for name, entries in self._log.items()}
            copied["sessions"] = {refresh: dict(s, webs=list(s["webs"])) for refresh, s in self._sessions.items()}
            return copied

    def requests_to(self, path):
        """The requests whose path, without its query, is `path`."""
        return [r for r in self.log()["requests"] if r["path"].split("?")[0] == path]

    def reports(self, event=None):
        return [r for r in self.log()["reports"] if event in (None, r.get("event"))]

    def sessions(self):
        """Every session issued, by refresh token, in the order issued."""
        return self.log()["sessions"]

    def live_sessions(self):
        return {refresh: s for refresh, s in self.sessions().items() if not s["revoked"]}

    # --- what a test changes ---

    def answer_with(self, path, status, value):
        """Answers every later request to `path` with `status` and the JSON `value`."""
        self._override(path, lambda handler: handler.send_json(status, value))

    def serve_page(self, path, html):
        """Answers every later request to `path` with the HTML page."""
        self._override(path, lambda handler: handler.send(200, "text/html; charset=utf-8", html))

    def set_cookie_on(self, path, cookie):
        """Answers every later request to `path` with 204 and the Set-Cookie header `cookie`."""
        self._override(path, lambda handler: handler.send(204, "text/plain", "", headers=[("Set-Cookie", cookie)]))

    def redirect(self, path, location):
        """Answers every later request to `path` with a redirect to `location`."""
        self._override(path, lambda handler: handler.send(302, "text/plain; charset=utf-8", "",
                                                          headers=[("Location", location)]))

    def order(self, loop=None, go=None):
        """Sets what a cabinet page that asks /e2e/order does: loop or not, and go to
        the address once."""
        with self._lock:
            if loop is not None:
                self._order["loop"] = loop
            if go is not None:
                self._order["go"] = go

    def _override(self, path, answer):
        with self._lock:
            self._overrides[path] = answer

    def clear_answers(self):
        with self._lock:
            self._overrides.clear()

    # --- used by the handler ---

    def record(self, kind, entry):
        with self._lock:
            self._log[kind].append(entry)

    def override_for(self, path):
        with self._lock:
            return self._overrides.get(path)

    def take_order(self):
        with self._lock:
            order = dict(self._order)
            self._order["go"] = None
            return order

    def issue_code(self, redirect_uri, challenge):
        code = token()
        with self._lock:
            self._codes[code] = (redirect_uri, challenge)
        return code

    def exchange_code(self, code, client_id, redirect_uri, verifier):
        with self._lock:
            issued = self._codes.pop(code, None)
            if (issued is None or client_id != CLIENT_ID or redirect_uri != issued[0]
                    or b64url(hashlib.sha256(verifier.encode()).digest()) != issued[1]):
                return None
            return self._new_tokens()

    def refresh(self, refresh_token):
        with self._lock:
            session = self._sessions.get(refresh_token)
            if session is None or session["revoked"]:
                return None
            session["revoked"] = True
            return self._new_tokens()

    def renew_web_session(self, access_token):
        with self._lock:
            session = next((s for s in self._sessions.values()
                            if s["access"] == access_token and not s["revoked"]), None)
            if session is None:
                return None
            session["web"] = token()
            session["webs"].append(session["web"])
            return {"user_id": session["user"], "web_session": session["web"],
                    "web_expires_in": self.lifetimes["web_expires_in"]}

    def revoke(self, refresh_token):
        with self._lock:
            session = self._sessions.get(refresh_token)
            if session is not None:
                session["revoked"] = True

    def _new_tokens(self):
        answer = {"user_id": USER_ID, "access_token": token(), "refresh_token": token(),
                  "web_session": token(), **self.lifetimes}
        self._sessions[answer["refresh_token"]] = {
            "user": USER_ID, "access": answer["access_token"], "web": answer["web_session"],
            "webs": [answer["web_session"]], "revoked": False}
        return answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=18443)
    args = parser.parse_args()
    service = AccountService(args.cert, args.key, args.port).start()
    print("ready", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
