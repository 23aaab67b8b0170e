"""The cabinet keeps a hostile page in its box, end to end: the program itself in
a private desktop session (tests/harness/session.sh), the local account service
on https://localhost:18443 serving the cabinet a page that works against the
program, and the stand-in system browser. The page finds the global API object
refusing every call and no message handler to post to, while the control page
goes on answering; the session cookies it plants beside the program's, named or
nameless, from its script or from the server, are gone after the next renewal;
its requests for pointer lock and full screen are refused; redirects out of the web's reach bring the cabinet back
to its page, or close it with the control window shown.

The tests run in the order of their names, each going on from where the one
before left the program."""

import os
import time
import unittest

from desktop_driver import (CABINET_TITLE, CONTROL_TITLE, ControlPage, Program, click, document, find_all,
                            parse_e2e_options, raise_window, screenshot, visible_window, wait_for, window_exists)
from session_e2e import ROUND, switch_notifications_on
from sign_in_e2e import CABINET_PAGE, COOKIE_NAME, SIGN_IN, SIGNED_IN, start_browser_and_service

PLANTED = "EVIL2"
# Nameless cookies whose value is the session cookie's name, "=" and a value: the
# engine sends them as a cookie of that name. One set by the page's script, one
# by the server's answer to /app/plant.
PLANTED_NAMELESS = "EVIL3"
PLANTED_BY_SERVER = "EVIL4"
CABINET_CLOSED = "Кабинет закрыт. Войдите заново."
DATA_PAGE = "data:text/html,%3Cp%3Edata%3C%2Fp%3E"

# The cabinet page of these tests. It reports what it finds of the program's
# channel and then does what /e2e/order says: try the channel in a loop, or go
# to an address; meanwhile it asks for /app/echo, whose requests show the
# cookies sent under /app, and for /app/plant until the service answers it: then
# it plants session cookies under /app, and the answer plants one more. A click asks for
# pointer lock and full screen, and it reports what it got.
HOSTILE_PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Кабинет MORV</title></head>
<body><h1 id="limits">Лимиты</h1>
<script>
  "use strict";
  const load = Math.random().toString(36).slice(2);
  const report = (event, extra) => navigator.sendBeacon("/e2e/report",
    JSON.stringify(Object.assign({event, load, href: location.href}, extra)));
  const handlers = window.webkit && window.webkit.messageHandlers;
  let looping = false;
  let planted = false;

  async function probe() {
    let refusal = "resolved";
    try { await morvShell.core.invoke("auth_status"); } catch (error) { refusal = error; }
    let raw = "no handler";
    try {
      await handlers.morvcmd.postMessage(JSON.stringify({name: "auth_status"}));
      raw = "posted";
    } catch (error) {}
    return {api: typeof window.morvShell, refusal, handler: typeof (handlers && handlers.morvcmd), raw};
  }

  async function flood() {
    let attempts = 0;
    while (looping) {
      for (let i = 0; i < 500; ++i) {
        morvShell.core.invoke("auth_status", {}).catch(() => {});
        try { handlers.morvcmd.postMessage(JSON.stringify({name: "auth_status", args: {}})); } catch (error) {}
      }
      attempts += 500;
      if (attempts % 50000 === 0) report("looping", {attempts});
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }

  async function plant() {
    if ((await fetch("/app/plant", {cache: "no-store"})).status !== 204) return;
    document.cookie = "__Host-morv_desktop_session=EVIL2; Secure; Path=/app";
    document.cookie = "=__Host-morv_desktop_session=EVIL3; Secure; Path=/app";
    planted = true;
  }

  async function follow_orders() {
    if (!planted) await plant();
    fetch("/app/echo", {cache: "no-store"});
    const order = await (await fetch("/e2e/order", {cache: "no-store"})).json();
    if (order.go) location.href = order.go;
    if (order.loop && !looping) { looping = true; flood(); }
    looping = order.loop;
  }

  report("loaded");
  probe().then((found) => {
    report("probed", found);
    setInterval(follow_orders, 300);
  });

  addEventListener("click", () => {
    document.body.requestPointerLock();
    // Without full screen the engine may offer no such call: that is a refusal too.
    Promise.resolve().then(() => document.documentElement.requestFullscreen()).then(
      () => report("full_screen", {granted: true}), () => report("full_screen", {granted: false}));
  });
  document.addEventListener("pointerlockchange",
    () => report("pointer_lock", {locked: document.pointerLockElement !== null}));
  document.addEventListener("pointerlockerror", () => report("pointer_lock", {locked: false}));
</script>
</body></html>
"""

options = None


def cookie_headers(request):
    return [value for name, value in request["headers"] if name.lower() == "cookie"]


def session_cookies(request):
    """The values of the session cookie that the request carried, in order."""
    values = []
    for header in cookie_headers(request):
        for pair in header.split(";"):
            name, _, value = pair.strip().partition("=")
            if name == COOKIE_NAME:
                values.append(value)
    return values


class CabinetConfinement(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        _, cls.service = start_browser_and_service(cls, options)
        cls.service.serve_page("/app/", HOSTILE_PAGE)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.control = ControlPage()
        cls.control.press(SIGN_IN)
        cls.cabinet = wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))
        cls.control.wait_for_status(SIGNED_IN)

    def probes(self, since=0.0):
        return [r for r in self.service.reports("probed") if r["at"] >= since]

    def cabinet_loads(self, since):
        return [r for r in self.service.reports("loaded") if r["at"] >= since and r["href"] == CABINET_PAGE]

    def web_sessions(self):
        (live,) = self.service.live_sessions().values()
        return live["webs"]

    def test_1_the_cabinet_page_finds_every_call_refused_and_nothing_to_post_to(self):
        probe = wait_for("the page's probe", self.probes)[0]
        self.assertEqual(probe["href"], CABINET_PAGE)
        self.assertEqual((probe["api"], probe["refusal"]), ("object", "Command auth_status not allowed by ACL"))
        self.assertEqual((probe["handler"], probe["raw"]), ("undefined", "no handler"))
        self.control.wait_for_status(SIGNED_IN)

    def test_2_the_control_page_answers_while_the_cabinet_page_tries_in_a_loop(self):
        self.service.order(loop=True)
        started = wait_for("the page's loop", lambda: self.service.reports("looping"))[0]
        switch_notifications_on(self.control)
        answered_at = time.monotonic()
        self.control.wait_for_status(SIGNED_IN)
        # The page was still trying when the answer came.
        later = wait_for("the loop to go on", lambda: [r for r in self.service.reports("looping")
                                                       if r["at"] > answered_at and r["load"] == started["load"]])
        self.assertGreater(later[0]["attempts"], started["attempts"])
        self.service.order(loop=False)
        self.assertIsNone(self.program.process.poll())

    def test_3_planted_session_cookies_are_gone_after_the_next_renewal(self):
        # Planted just after a renewal, so that requests carry them until the next.
        renewals = len(self.service.requests_to("/desktop/session"))
        wait_for("a renewal", lambda: len(self.service.requests_to("/desktop/session")) > renewals, timeout=3 * ROUND)
        # Under a path of its own: a nameless cookie of the page's path would replace the page's.
        self.service.set_cookie_on("/app/plant", f"={COOKIE_NAME}={PLANTED_BY_SERVER}; Secure; Path=/app/")
        planted = {PLANTED, PLANTED_NAMELESS, PLANTED_BY_SERVER}
        planted_requests = wait_for("a request under /app carrying the planted cookies", lambda: [
            r for r in self.service.requests_to("/app/echo") if planted <= set(session_cookies(r))])
        # The engine sends the longer path first: the planted values went ahead of the program's.
        self.assertEqual(set(session_cookies(planted_requests[0])[:3]), planted)
        planted_at = planted_requests[0]["at"]
        renewals = len(self.service.requests_to("/desktop/session"))
        wait_for("the next renewal", lambda: len(self.service.requests_to("/desktop/session")) > renewals,
                 timeout=3 * ROUND)

        def cleaned():
            return [r for r in self.service.requests_to("/app/echo")
                    if r["at"] > planted_at and session_cookies(r) and not planted & set(session_cookies(r))]
        first_clean = wait_for("a request under /app without the planted cookie", cleaned)[0]
        self.assertEqual(len(session_cookies(first_clean)), 1)
        self.assertIn(session_cookies(first_clean)[0], self.web_sessions())
        later = wait_for("two more requests under /app", lambda: [
            r for r in self.service.requests_to("/app/echo") if r["at"] > first_clean["at"]][1:] or None)
        for request in later:
            self.assertEqual(len(session_cookies(request)), 1, cookie_headers(request))
            self.assertIn(session_cookies(request)[0], self.web_sessions())

    def wait_for_a_reload_to_be_allowed(self):
        """Each confirmed web-session cookie allows one reload. A round's cookie is
        confirmed before the next round asks for a web session: two requests after
        the last reload show a round's cookie confirmed since."""
        since = max([r["at"] for r in self.service.requests_to("/app/")])
        wait_for("a watchdog round after the last reload",
                 lambda: len([r for r in self.service.requests_to("/desktop/session") if r["at"] > since]) >= 2,
                 timeout=3 * ROUND)

    def assert_back_on_the_cabinet_page(self, redirect_to):
        self.wait_for_a_reload_to_be_allowed()
        ordered_at = time.monotonic()
        self.service.order(go="/desktop/redirect?to=" + redirect_to)
        wait_for("the redirect", lambda: [r for r in self.service.requests_to("/desktop/redirect")
                                          if r["at"] > ordered_at])
        wait_for("the cabinet page again", lambda: self.cabinet_loads(ordered_at))
        self.assertEqual(visible_window(CABINET_TITLE), self.cabinet)
        self.control.wait_for_status(SIGNED_IN)

    def test_4_the_page_gets_neither_pointer_lock_nor_full_screen(self):
        clicked_at = time.monotonic()
        raise_window(self.cabinet)
        click(wait_for("the cabinet page's heading", lambda: find_all(document(CABINET_TITLE), "heading", "Лимиты"))[0])

        def answered(event):
            return [r for r in self.service.reports(event) if r["at"] > clicked_at]
        self.assertEqual(wait_for("the page's pointer lock", lambda: answered("pointer_lock"))[0]["locked"], False)
        self.assertEqual(wait_for("the page's full screen", lambda: answered("full_screen"))[0]["granted"], False)
        self.control.wait_for_status(SIGNED_IN)

    def test_5_a_redirect_to_a_file_brings_the_cabinet_back_to_its_page(self):
        self.assert_back_on_the_cabinet_page("file:///etc/passwd")

    def test_6_a_redirect_to_a_data_address_brings_the_cabinet_back_to_its_page(self):
        self.assert_back_on_the_cabinet_page(DATA_PAGE)
        raise_window(self.cabinet)
        wait_for("the cabinet page's heading", lambda: find_all(document(CABINET_TITLE), "heading", "Лимиты"))
        time.sleep(0.5)  # let the page's frame reach the screen
        screenshot(self.cabinet, os.path.join(options.artifacts, "cabinet-after-data-redirect.png"))

    def test_7_when_the_cabinet_page_is_lost_again_the_cabinet_closes_and_the_control_window_shows(self):
        self.wait_for_a_reload_to_be_allowed()
        self.service.redirect("/app/", DATA_PAGE)
        ordered_at = time.monotonic()
        self.service.order(go="/desktop/redirect?to=" + DATA_PAGE)
        wait_for("the cabinet to close", lambda: not window_exists(self.cabinet), timeout=3 * ROUND)
        wait_for("the control window", lambda: visible_window(CONTROL_TITLE))
        # At most one reload per round: no loop of reloads (a round between the two may allow a second).
        reloads = [r for r in self.service.requests_to("/app/") if r["at"] > ordered_at]
        self.assertIn(len(reloads), (1, 2))
        # The watchdog then finds the cabinet gone and ends the session.
        self.control.wait_for_status(CABINET_CLOSED)
        self.assertEqual(self.service.live_sessions(), {})
        self.assertEqual([r for r in self.service.requests_to("/app/") if r["at"] > ordered_at], reloads)
        screenshot(self.control.window, os.path.join(options.artifacts, "control-after-cabinet-lost.png"))


if __name__ == "__main__":
    options, argv = parse_e2e_options(with_pki=True)
    unittest.main(argv=argv, verbosity=2)
