#!/usr/bin/env python3
"""Starts a test build of the program beside the local services it is built for,
so that the whole flow can be seen on this machine (scripts/run.sh):

  - the account service with its stand-in cabinet on https://localhost:18443
    (tests/e2e/account_service.py), which confirms every sign-in at once;
  - the update channel on https://localhost:18444 (tests/support/https_stub.py),
    which offers a newer release for Windows only;
  - where the desktop has no web browser for https addresses, a stand-in browser
    (tests/e2e/stand_in_browser.py) registered for the program alone, which
    follows the sign-in's redirect back to the program.

All of them run in this process and end with it; the program is ended when this
process is, and this process ends with the program.

    local_flow.py BUILD_FOLDER
"""

import json
import os
import re
import signal
import ssl
import subprocess
import sys
import tempfile
import threading

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(SOURCE, "tests", "e2e"), os.path.join(SOURCE, "tests", "support")]

from account_service import AccountService  # noqa: E402
from https_stub import Server, Stub  # noqa: E402
from stand_in_browser import StandInBrowser  # noqa: E402

UPDATE_PORT = 18444
MANIFEST_PATH = "/updates/preview/latest.json"
MANIFEST = {
    "version": "0.7.0",
    "notes": "Локальный канал обновлений.",
    "pub_date": "2026-12-31T00:00:00Z",
    "platforms": {"windows-x86_64": {"url": f"https://localhost:{UPDATE_PORT}/morv-0.7.0.msi", "signature": ""}},
}


def say(text):
    print(f"run.sh: {text}", file=sys.stderr, flush=True)


def has_https_browser():
    """Whether the desktop knows an application for https addresses, as the program
    asks GIO for one."""
    answer = subprocess.run(["gio", "mime", "x-scheme-handler/https"], capture_output=True, text=True).stdout
    return re.search(r"\S\.desktop\b", answer) is not None


def start_update_channel(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    script = {"routes": {MANIFEST_PATH: {"headers": {"Content-Type": "application/json"},
                                         "body": json.dumps(MANIFEST, ensure_ascii=False)}}}
    server = Server(UPDATE_PORT, context, Stub(script))
    threading.Thread(target=server.serve_forever, name="update-channel", daemon=True).start()
    return server


def program_environment(folder, trust_anchor):
    """The program's environment: this one, with the stand-in browser added to the
    folders the desktop's applications are looked up in when there is no browser."""
    environment = dict(os.environ)
    if has_https_browser():
        return environment
    share = os.path.join(folder, "share")
    applications = os.path.join(share, "applications")
    StandInBrowser.register(os.path.join(folder, "browser.jsonl"), trust_anchor,
                            applications=applications, defaults=applications)
    environment["XDG_DATA_DIRS"] = share + ":" + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share")
    say("no web browser is registered for https: a stand-in browser confirms the sign-in")
    return environment


def run_program(program, environment):
    """Runs the program until it ends; a signal to this process ends it first. The
    program also gets SIGTERM should this process die without one."""
    process = subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", program], env=environment)

    def end_program(_signal, _frame):
        process.send_signal(signal.SIGTERM)

    for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(ending, end_program)
    return process.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__.rsplit("\n\n", 1)[1].strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    program = os.path.join(build, "src", "main", "morv-desktop")
    cert, key = (os.path.join(build, "test-pki", name) for name in ("server.pem", "server.key"))

    try:
        service = AccountService(cert, key).start(bind_timeout=0)
    except OSError as error:
        say(f"the account service cannot listen on 127.0.0.1:18443 ({error.strerror}); is another run going?")
        return 1
    try:
        channel = start_update_channel(cert, key)
    except OSError as error:
        service.stop()
        say(f"the update channel cannot listen on 127.0.0.1:{UPDATE_PORT} ({error.strerror})")
        return 1
    try:
        with tempfile.TemporaryDirectory(prefix="morv-run-") as folder:
            environment = program_environment(folder, cert)
            say(f"account service {service.origin}, update channel https://localhost:{UPDATE_PORT}")
            return run_program(program, environment)
    finally:
        channel.shutdown()
        channel.server_close()
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
