"""Native sign-in, end to end: the program itself in a private desktop session
(tests/harness/session.sh), the local account service on https://localhost:18443
and a stand-in system browser registered as the default https handler. The user
clicks "Войти в браузере" on the control page; the browser follows the
service's redirect to the loopback callback; the cabinet opens with its
web-session cookie and keeps to the service's origin; signing in again replaces
the session; signing out closes the cabinet and revokes the session.

The tests run in the order of their names, each going on from where the one
before left the program."""

import json
import os
import time
import unittest

from account_service import AccountService
from desktop_driver import (CABINET_TITLE, ControlPage, Program, click, data_folder, document, find_all,
                            keyring_secret, minimum_size, move_window, parse_e2e_options, raise_window, run,
                            screenshot, size_of, visible_window, visible_windows, wait_for, window_exists, x_size)
from stand_in_browser import StandInBrowser

ORIGIN = "https://localhost:18443"
COOKIE_NAME = "__Host-morv_desktop_session"
CREDENTIAL = ("com.morv.desktop.auth", "https-preview-refresh-v1")
SIGN_IN = "Войти в браузере"
SIGN_OUT = "Выйти / отменить вход"
SIGNED_IN = "Вход подтверждён."
SIGNED_OUT = "Вы вышли. Локальный кабинет закрыт."
CABINET_PAGE = ORIGIN + "/app/#limits"
# How long a refused navigation is watched for a sign that it happened after all.
GUARD_WATCH = 1.5

options = None


def cabinet_loads(service, href=CABINET_PAGE):
    return [r for r in service.reports("loaded") if r["href"] == href]


def start_browser_and_service(test_class, options):
    """Registers the stand-in browser and starts the account service for the test
    class, whose clean-up keeps the service's log in the artifacts folder."""
    os.makedirs(options.artifacts, exist_ok=True)
    pem = os.path.join(options.pki, "server.pem")
    browser = StandInBrowser.register(os.path.join(options.artifacts, "browser.jsonl"), pem)
    service = AccountService(pem, os.path.join(options.pki, "server.key")).start()
    test_class.addClassCleanup(service.stop_and_keep_log, os.path.join(options.artifacts, "account-service.json"))
    return browser, service


def stored_record():
    secret = keyring_secret(*CREDENTIAL)
    return json.loads(secret) if secret else None


def marker_exists():
    return os.path.exists(os.path.join(data_folder(), "signed-out"))


class SignIn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser, cls.service = start_browser_and_service(cls, options)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.control = ControlPage()
        cls.status_before = cls.control.status()

        cls.signed_in_at = time.time()
        cls.control.press(SIGN_IN)
        cls.cabinet = wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))
        cls.first_load = wait_for("the cabinet page", lambda: cabinet_loads(cls.service))[0]
        wait_for("the cabinet's page in the accessibility tree", lambda: document(CABINET_TITLE))

    def live_session(self):
        live = self.service.live_sessions()
        self.assertEqual(len(live), 1, live)
        return next(iter(live.items()))

    def cabinet_link(self, name):
        return wait_for(f"the cabinet's link {name!r}",
                        lambda: find_all(document(CABINET_TITLE), "link", name))[0]

    def test_01_the_browser_went_through_the_service_to_the_loopback_callback(self):
        self.assertEqual(self.status_before, "Войдите через системный браузер.")
        runs = self.browser.runs()
        self.assertEqual(len(runs), 1)
        authorize, callback = runs[0]
        self.assertTrue(authorize["address"].startswith(
            ORIGIN + "/desktop/authorize?client_id=morv-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A"),
            authorize["address"])
        self.assertIn("%2Fcallback&code_challenge_method=S256&code_challenge=", authorize["address"])
        self.assertEqual(authorize["status"], 302)
        self.assertTrue(callback["address"].startswith("http://127.0.0.1:"))
        self.assertEqual((callback["status"], callback["body"]), (200, "Вход завершён. Вернитесь в MORV."))
        exchanges = self.service.requests_to("/desktop/token")
        self.assertEqual(len(exchanges), 1)
        self.assertEqual(list(json.loads(exchanges[0]["body"])),
                         ["client_id", "code", "code_verifier", "redirect_uri"])

    def test_02_the_cabinet_opens_on_the_limits_page_with_the_protected_cookie(self):
        self.assertEqual(self.first_load["href"], CABINET_PAGE)
        self.assertTrue(self.first_load["tls"])
        _, session = self.live_session()
        # The first web session, issued with the tokens; a watchdog round may have renewed it since.
        cookie = f"{COOKIE_NAME}={session['webs'][0]}"
        cabinet_request = [r for r in self.service.requests_to("/app/") if r["tls"]][0]
        self.assertEqual([value for name, value in cabinet_request["headers"] if name.lower() == "cookie"], [cookie])
        self.assertIn(cookie, self.first_load["request_cookie"])
        # HttpOnly: the page's script cannot read it.
        self.assertNotIn(COOKIE_NAME, self.first_load["cookie"])

    def test_03_the_cabinet_window_has_its_title_and_sizes(self):
        self.assertIn(f'"{CABINET_TITLE}"', run("xprop", "-id", self.cabinet, "_NET_WM_NAME"))
        # The web view's scrolled area has the inner size; a menu bar, if any, adds to the window's height.
        inner = size_of(document(CABINET_TITLE).get_parent())
        self.assertEqual(inner, (1440, 960))
        menu_height = x_size(self.cabinet)[1] - inner[1]
        self.assertEqual(minimum_size(self.cabinet), (960, 640 + menu_height))

    def test_04_the_status_line_confirms_the_sign_in(self):
        self.control.wait_for_status(SIGNED_IN)

    def test_05_the_session_is_stored_and_resume_is_allowed(self):
        record = stored_record()
        self.assertEqual(list(record), ["origin", "user_id", "refresh_token", "expires"])
        self.assertEqual(record["origin"], ORIGIN)
        self.assertEqual(record["user_id"], "e2e-user")
        refresh, _ = self.live_session()
        self.assertEqual(record["refresh_token"], refresh)
        self.assertGreaterEqual(record["expires"], int(self.signed_in_at) + 86400)
        self.assertLessEqual(record["expires"], int(time.time()) + 86400)
        self.assertFalse(marker_exists())

    def test_06_screenshots_of_both_windows(self):
        wait_for("the cabinet page's heading", lambda: find_all(document(CABINET_TITLE), "heading", "Лимиты"))
        time.sleep(0.5)  # let the page's first frame reach the screen
        self.assertGreater(os.path.getsize(screenshot(self.cabinet, self.artifact("cabinet-window.png"))), 0)
        # Both at once: the cabinet moved aside so that the control window shows beside it.
        move_window(self.cabinet, 480, 120)
        raise_window(self.control.window)
        time.sleep(1.0)
        self.assertGreater(os.path.getsize(screenshot("root", self.artifact("both-windows.png"))), 0)
        raise_window(self.cabinet)
        time.sleep(0.5)

    def test_07_links_out_of_the_origin_do_not_navigate(self):
        for link_id, name in [("other-origin", "Другой origin"), ("port-443", "Порт 443"),
                              ("plain-http", "Обычный http"), ("about-blank", "about:blank")]:
            with self.subTest(link_id):
                log = self.service.log()
                load = [r for r in log["reports"] if r["event"] == "loaded"][-1]["load"]
                clicked_at = time.monotonic()
                click(self.cabinet_link(name))
                time.sleep(GUARD_WATCH)
                after = self.service.log()
                since = after["reports"][len(log["reports"]):]
                # The page stays: no other page loaded, this one not left and still alive after the watch.
                self.assertEqual([r["event"] for r in since if r["event"] != "heartbeat"], [])
                watched_until = clicked_at + GUARD_WATCH
                wait_for("a heartbeat of the same page after the watch",
                         lambda: [r for r in self.service.reports("heartbeat")
                                  if r.get("load") == load and r["at"] > watched_until])
                # No request for the link reached the service.
                self.assertFalse([r for r in after["requests"] if link_id in r["path"]])
        # A link inside the origin does navigate.
        click(self.cabinet_link("Внутри кабинета"))
        wait_for("the page inside the cabinet", lambda: cabinet_loads(self.service, ORIGIN + "/app/inside#limits"))
        self.assertTrue(self.service.reports("pagehide"))

    def test_08_the_cabinet_opens_no_window_and_downloads_nothing(self):
        browser_runs = len(self.browser.runs())
        windows = run("xdotool", "search", "--onlyvisible", "--name", "").split()
        load = self.service.reports("loaded")[-1]["load"]
        click(self.cabinet_link("Новое окно"))
        click(self.cabinet_link("Скачать отчёт"))
        # The page took both clicks. The cabinet refuses the download as it starts,
        # which may be before the engine has sent its request.
        wait_for("the page's reports of the clicks", lambda: self.service.reports("clicked new-window")
                 and self.service.reports("clicked download"))
        time.sleep(GUARD_WATCH)
        self.assertEqual(len(self.browser.runs()), browser_runs)
        self.assertFalse(self.service.requests_to("/app/new-window"))
        self.assertEqual(run("xdotool", "search", "--onlyvisible", "--name", "").split(), windows)
        self.assertEqual([r["event"] for r in self.service.reports() if r["load"] == load][-1], "heartbeat")
        downloaded = [name for _, _, files in os.walk(os.environ["HOME"]) for name in files if "morv-report" in name]
        self.assertEqual(downloaded, [])

    def test_09_signing_in_again_closes_the_cabinet_and_revokes_the_old_session_first(self):
        first_refresh, first = self.live_session()
        self.control.press(SIGN_IN)
        wait_for("the new cabinet page", lambda: len(cabinet_loads(self.service)) == 2)
        cabinet = wait_for("the new cabinet window", lambda: visible_window(CABINET_TITLE))
        self.control.wait_for_status(SIGNED_IN)
        self.assertNotEqual(cabinet, self.cabinet)
        self.assertFalse(window_exists(self.cabinet))
        self.assertEqual(len(visible_windows(CABINET_TITLE)), 1)

        sessions = self.service.sessions()
        self.assertEqual(len(sessions), 2)
        self.assertTrue(sessions[first_refresh]["revoked"])
        order = [r["path"].split("?")[0] for r in self.service.log()["requests"]
                 if r["path"].split("?")[0] in ("/desktop/revoke", "/desktop/authorize")]
        self.assertEqual(order, ["/desktop/authorize", "/desktop/revoke", "/desktop/authorize"])
        revoke = self.service.requests_to("/desktop/revoke")[0]
        self.assertEqual(json.loads(revoke["body"]), {"refresh_token": first_refresh})
        self.assertIn(["Authorization", "Bearer " + first["access"]], revoke["headers"])
        live_refresh, _ = self.live_session()
        self.assertEqual(stored_record()["refresh_token"], live_refresh)
        SignIn.cabinet = cabinet
        move_window(cabinet, 480, 120)
        raise_window(self.control.window)
        time.sleep(1.0)
        screenshot("root", self.artifact("after-second-sign-in.png"))

    def test_10_signing_out_closes_the_cabinet_and_revokes_the_session(self):
        refresh, session = self.live_session()
        revokes_before = len(self.service.requests_to("/desktop/revoke"))
        self.control.press(SIGN_OUT)
        self.control.wait_for_status(SIGNED_OUT)
        wait_for("the cabinet window to go", lambda: not window_exists(self.cabinet))
        self.assertEqual(visible_windows(CABINET_TITLE), [])

        # The status reads signed out before the revocation is sent.
        wait_for("the session's revocation", lambda: self.service.live_sessions() == {})
        revokes = self.service.requests_to("/desktop/revoke")[revokes_before:]
        self.assertEqual(len(revokes), 1)
        self.assertEqual(json.loads(revokes[0]["body"]), {"refresh_token": refresh})
        self.assertIn(["Authorization", "Bearer " + session["access"]], revokes[0]["headers"])
        self.assertIsNone(stored_record())
        self.assertTrue(marker_exists())
        screenshot(self.control.window, self.artifact("control-after-sign-out.png"))

    @staticmethod
    def artifact(name):
        return os.path.join(options.artifacts, name)


if __name__ == "__main__":
    options, argv = parse_e2e_options(with_pki=True)
    unittest.main(argv=argv, verbosity=2)
