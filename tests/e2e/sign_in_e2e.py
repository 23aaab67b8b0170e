"""Native sign-in, end to end: the program itself in a private desktop session
(tests/harness/session.sh), the local account service on https://localhost:18443
and a stand-in system browser registered as the default https handler. The user
clicks "Войти в браузере" on the control page; the browser follows the
service's redirect to the loopback callback; the cabinet opens with its
web-session cookie and keeps to the service's origin."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ORIGIN = "https://localhost:18443"
CONTROL_TITLE = "MORV · вход и уведомления"
CABINET_TITLE = "MORV · предварительная версия"
COOKIE_NAME = "__Host-morv_desktop_session"
TIMEOUT = 30

options = None


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True).stdout


def visible_window(title):
    found = run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
    return found[0] if found else None


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def find_all(accessible, role, name=None, depth=16):
    if depth == 0 or accessible is None:
        return []
    found = [accessible] if accessible.get_role_name() == role and name in (None, accessible.get_name()) else []
    for child in children(accessible):
        found += find_all(child, role, name, depth - 1)
    return found


def frame(title):
    for application in children(Atspi.get_desktop(0)):
        for candidate in children(application):
            if candidate.get_role_name() == "frame" and candidate.get_name() == title:
                return candidate
    return None


def text_of(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def click(accessible):
    """Clicks the middle of the element with the mouse, as a user does."""
    box = accessible.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def service_log():
    import ssl
    import urllib.request
    context = ssl.create_default_context(cafile=os.path.join(options.pki, "server.pem"))
    with urllib.request.urlopen(ORIGIN + "/__e2e/log", context=context, timeout=5) as answer:
        return json.loads(answer.read())


def reports(event=None):
    return [r for r in service_log()["reports"] if event in (None, r.get("event"))]


def screenshot(window, name):
    path = os.path.join(options.artifacts, name)
    subprocess.run(["import", "-window", window, path], check=True)
    return path


class SignIn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(options.artifacts, exist_ok=True)
        cls.browser_log = os.path.join(options.artifacts, "browser.jsonl")
        cls.register_browser()
        cls.service = subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(__file__), "account_service.py"),
             "--cert", os.path.join(options.pki, "server.pem"), "--key", os.path.join(options.pki, "server.key")],
            stdout=subprocess.PIPE, text=True)
        assert cls.service.stdout.readline().strip() == "ready"

        env = dict(os.environ, MORV_E2E_TRUST_ANCHOR=os.path.join(options.pki, "server.pem"),
                   MORV_E2E_BROWSER_LOG=cls.browser_log)
        cls.stderr = open(os.path.join(options.artifacts, "program-stderr.txt"), "w")
        cls.program = subprocess.Popen([options.program], env=env, stdout=subprocess.DEVNULL, stderr=cls.stderr)
        cls.control = wait_for("the control window", lambda: visible_window(CONTROL_TITLE))
        control_frame = wait_for("the control page", lambda: frame(CONTROL_TITLE))
        cls.control_page = wait_for("the control document", lambda: find_all(control_frame, "document web"))[0]
        cls.status_line = wait_for("the status line", lambda: [
            bar for bar in find_all(cls.control_page, "status bar") if text_of(bar)])[0]

        cls.signed_in_at = time.time()
        button = wait_for("the sign-in button",
                          lambda: find_all(cls.control_page, "push button", "Войти в браузере"))[0]
        click(button)

        cls.cabinet = wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))
        cls.first_load = wait_for("the cabinet page", lambda: reports("loaded"))[0]
        cls.status_text = wait_for("the signed-in status",
                                   lambda: text_of(cls.status_line) == "Вход подтверждён." and text_of(cls.status_line))
        cabinet_frame = wait_for("the cabinet's accessible frame", lambda: frame(CABINET_TITLE))
        cls.cabinet_page = wait_for("the cabinet document", lambda: find_all(cabinet_frame, "document web"))[0]
        time.sleep(0.5)  # let both windows settle for the screenshots

    @classmethod
    def register_browser(cls):
        applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        script = os.path.join(applications, "morv-e2e-browser.py")
        shutil.copy(os.path.join(os.path.dirname(__file__), "stand_in_browser.py"), script)
        os.chmod(script, 0o755)
        with open(os.path.join(applications, "morv-e2e-browser.desktop"), "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
                        f"Exec={sys.executable} {script} %u\nMimeType=x-scheme-handler/https;\n")
        os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w", encoding="utf-8") as mime:
            mime.write("[Default Applications]\nx-scheme-handler/https=morv-e2e-browser.desktop\n")

    @classmethod
    def tearDownClass(cls):
        with open(os.path.join(options.artifacts, "account-service.json"), "w", encoding="utf-8") as kept:
            json.dump(service_log(), kept, ensure_ascii=False, indent=1)
        for process in (cls.program, cls.service):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        cls.stderr.close()

    def live_session(self):
        live = [s for s in service_log()["sessions"].values() if not s["revoked"]]
        self.assertEqual(len(live), 1, live)
        return live[0]

    def test_1_the_browser_went_through_the_service_to_the_loopback_callback(self):
        with open(self.browser_log, encoding="utf-8") as log:
            runs = [json.loads(line) for line in log]
        self.assertEqual(len(runs), 1)
        authorize, callback = runs[0]
        self.assertTrue(authorize["address"].startswith(
            ORIGIN + "/desktop/authorize?client_id=morv-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        self.assertEqual(authorize["status"], 302)
        self.assertTrue(callback["address"].startswith("http://127.0.0.1:"))
        self.assertEqual((callback["status"], callback["body"]), (200, "Вход завершён. Вернитесь в MORV."))
        exchanges = [r for r in service_log()["requests"] if r["path"] == "/desktop/token"]
        self.assertEqual(len(exchanges), 1)
        self.assertEqual(list(json.loads(exchanges[0]["body"])), ["client_id", "code", "code_verifier", "redirect_uri"])

    def test_2_the_cabinet_opens_on_the_limits_page_with_the_protected_cookie(self):
        self.assertEqual(self.first_load["href"], ORIGIN + "/app/#limits")
        self.assertTrue(self.first_load["tls"])
        web_session = self.live_session()["web"]
        self.assertIn(f"{COOKIE_NAME}={web_session}", self.first_load["request_cookie"])
        self.assertNotIn(COOKIE_NAME, self.first_load["cookie"])  # HttpOnly: the page cannot read it
        cabinet_request = [r for r in service_log()["requests"] if r["path"] == "/app/"][0]
        cookies = [value for name, value in cabinet_request["headers"] if name.lower() == "cookie"]
        self.assertEqual(cookies, [f"{COOKIE_NAME}={web_session}"])

    def test_3_the_cabinet_window_has_its_title_and_inner_size(self):
        self.assertIn(f'"{CABINET_TITLE}"', run("xprop", "-id", self.cabinet, "_NET_WM_NAME"))
        box = self.cabinet_page.get_parent().get_extents(Atspi.CoordType.WINDOW)
        self.assertEqual((box.width, box.height), (1440, 960))

    def test_4_the_status_line_confirms_the_sign_in(self):
        self.assertEqual(self.status_text, "Вход подтверждён.")

    def test_5_the_session_is_stored_and_resume_is_allowed(self):
        stored = run("secret-tool", "lookup", "service", "com.morv.desktop.auth",
                     "account", "https-preview-refresh-v1")
        record = json.loads(stored)
        self.assertEqual(list(record), ["origin", "user_id", "refresh_token", "expires"])
        self.assertEqual(record["origin"], ORIGIN)
        self.assertEqual(record["user_id"], "e2e-user")
        session = [token for token, s in service_log()["sessions"].items() if not s["revoked"]]
        self.assertEqual([record["refresh_token"]], session)
        self.assertGreaterEqual(record["expires"], int(self.signed_in_at) + 86400)
        self.assertLessEqual(record["expires"], int(time.time()) + 86400)
        marker = os.path.join(os.environ["XDG_DATA_HOME"], "com.morv.desktop", "signed-out")
        self.assertFalse(os.path.exists(marker))

    def test_6_screenshots_of_both_windows(self):
        self.assertGreater(os.path.getsize(screenshot(self.cabinet, "cabinet-window.png")), 0)
        # Both at once: the cabinet moved aside so that the control window shows beside it.
        subprocess.run(["xdotool", "windowmove", "--sync", self.cabinet, "480", "120"], check=True)
        time.sleep(1.0)
        self.assertGreater(os.path.getsize(screenshot("root", "both-windows.png")), 0)
        subprocess.run(["xdotool", "windowraise", self.control], check=True)
        time.sleep(1.0)
        self.assertGreater(os.path.getsize(screenshot(self.control, "control-window.png")), 0)
        subprocess.run(["xdotool", "windowraise", self.cabinet], check=True)
        time.sleep(1.0)

    def test_7_links_out_of_the_origin_do_not_navigate(self):
        for link_id, name in [("other-origin", "Другой origin"), ("port-443", "Порт 443"),
                              ("plain-http", "Обычный http"), ("about-blank", "about:blank")]:
            with self.subTest(link_id):
                before = len(reports())
                load = reports("loaded")[-1]["load"]
                click(find_all(self.cabinet_page, "link", name)[0])
                time.sleep(1.5)
                since = reports()[before:]
                self.assertEqual([r["event"] for r in since if r["event"] != "heartbeat"], [])
                self.assertTrue([r for r in since if r["event"] == "heartbeat" and r["load"] == load])
                self.assertFalse([r for r in service_log()["requests"] if link_id in r["path"]])
        # A link inside the origin does navigate.
        click(find_all(self.cabinet_page, "link", "Внутри кабинета")[0])
        inside = wait_for("the page inside the cabinet",
                          lambda: [r for r in reports("loaded") if r["href"] == ORIGIN + "/app/inside#limits"])
        self.assertTrue(inside)
        self.assertTrue(reports("pagehide"))

    def test_8_the_cabinet_opens_no_window_and_downloads_nothing(self):
        with open(self.browser_log, encoding="utf-8") as log:
            browser_runs = len(log.readlines())
        click(find_all(self.cabinet_page, "link", "Новое окно")[0])
        click(find_all(self.cabinet_page, "link", "Скачать отчёт")[0])
        time.sleep(2.0)
        with open(self.browser_log, encoding="utf-8") as log:
            self.assertEqual(len(log.readlines()), browser_runs)
        self.assertFalse([r for r in service_log()["requests"] if "new-window" in r["path"]])
        self.assertEqual(run("xdotool", "search", "--onlyvisible", "--name", "").split().count(self.cabinet), 1)
        downloaded = [name for _, _, files in os.walk(os.environ["HOME"]) for name in files if "morv-report" in name]
        self.assertEqual(downloaded, [])

    def test_9_signing_in_again_closes_the_cabinet_and_revokes_the_old_session_first(self):
        first_refresh = [token for token, s in service_log()["sessions"].items() if not s["revoked"]]
        subprocess.run(["xdotool", "windowraise", self.control], check=True)
        click(find_all(self.control_page, "push button", "Войти в браузере")[0])
        wait_for("the new cabinet page", lambda: len(
            [r for r in reports("loaded") if r["href"] == ORIGIN + "/app/#limits"]) == 2)
        cabinet = wait_for("the new cabinet window", lambda: visible_window(CABINET_TITLE))
        self.assertNotEqual(cabinet, self.cabinet)
        self.assertNotEqual(subprocess.run(["xwininfo", "-id", self.cabinet], capture_output=True).returncode, 0)
        wait_for("the signed-in status", lambda: text_of(self.status_line) == "Вход подтверждён.")

        log = service_log()
        sessions = log["sessions"]
        self.assertEqual(len(sessions), 2)
        self.assertTrue(sessions[first_refresh[0]]["revoked"])
        revoke_then_authorize = [r["path"].split("?")[0] for r in log["requests"]
                                 if r["path"].split("?")[0] in ("/desktop/revoke", "/desktop/authorize")]
        self.assertEqual(revoke_then_authorize, ["/desktop/authorize", "/desktop/revoke", "/desktop/authorize"])
        revoke = [r for r in log["requests"] if r["path"] == "/desktop/revoke"][0]
        self.assertEqual(json.loads(revoke["body"]), {"refresh_token": first_refresh[0]})
        stored = json.loads(run("secret-tool", "lookup", "service", "com.morv.desktop.auth",
                                "account", "https-preview-refresh-v1"))
        live = [token for token, s in sessions.items() if not s["revoked"]]
        self.assertEqual([stored["refresh_token"]], live)
        subprocess.run(["xdotool", "windowmove", "--sync", cabinet, "480", "120"], check=True)
        time.sleep(1.0)
        screenshot("root", "after-second-sign-in.png")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--pki", required=True)
    parser.add_argument("--artifacts", required=True)
    options, rest = parser.parse_known_args()
    if os.path.isdir(options.artifacts):
        shutil.rmtree(options.artifacts)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
