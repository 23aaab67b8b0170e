"""A cabinet page that floods the program with requests cannot drown the shell,
end to end: the program itself in a private desktop session
(tests/harness/session.sh), the local account service on https://localhost:18443
serving the cabinet a page that, on order, makes the same request as fast as it
can for 10 s, and the stand-in system browser. Meanwhile the test toggles the
control page's notifications box once a second: every toggle is saved within
3 s of its click, and the main process grows by at most 200 MB over its size
before the flood. A flood past the shell's bound ends the cabinet's web process:
the cabinet closes, the control window shows and the session ends as the
watchdog ends it. A flood within the bound, and a page that is refused now and
then, keep their cabinet.

Each case signs in anew, with its own page as the cabinet; one that keeps its
cabinet signs out after."""

import os
import time
import unittest

from desktop_driver import (CABINET_TITLE, CONTROL_TITLE, ControlPage, Program, data_folder, find_all,
                            parse_e2e_options, raise_window, run, visible_window, wait_for, window_exists)
from gi.repository import Atspi
from session_e2e import NOTIFICATIONS_BOX, ROUND
from sign_in_e2e import SIGN_IN, SIGN_OUT, SIGNED_IN, SIGNED_OUT, start_browser_and_service

CABINET_CLOSED = "Кабинет закрыт. Войдите заново."
FLOOD_SECONDS = 10
ANSWER_BOUND = 3.0  # seconds from a click to its saved setting
GROWTH_BOUND = 200 * 1024 * 1024  # bytes of the main process over its size before the flood
# How long after the flood the main process is still watched for its answers and size.
AFTER_FLOOD = 5

# What each case's page repeats, `i` counting, in bursts of `burst` with a pause
# of `pause` ms between them, and whether that passes the shell's bound. The
# engine lets a navigation go that a later one of the same burst replaces, so a
# burst of refused navigations asks the shell once.
FLOODS = [
    ("refused_navigations", 'location.href = "https://localhost:18445/x" + i;', 500, 0, True),
    ("fragment_changes", 'location.hash = "f" + i;', 500, 0, True),
    ("download_attempts", 'download.href = "/app/report.txt?" + i; download.click();', 500, 0, True),
    # A real page's refused link: a few a second.
    ("occasional_refusals", 'location.href = "https://localhost:18445/x" + i;', 1, 250, False),
]

# The cabinet page of a case: once /e2e/order says loop, it repeats its request
# for FLOOD_SECONDS, in bursts of `burst` with a pause of `pause` ms between
# them, and reports how many it made.
FLOOD_PAGE = """<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Кабинет MORV</title></head>
<body><h1 id="limits">Лимиты</h1><a id="download" download>Скачать</a>
<script>
  "use strict";
  const report = (event, extra) => navigator.sendBeacon("/e2e/report",
    JSON.stringify(Object.assign({event, href: location.href}, extra)));
  const download = document.getElementById("download");
  let i = 0;

  function flood(until) {
    for (let n = 0; n < %(burst)d && Date.now() < until; ++n, ++i) { %(request)s }
    if (Date.now() < until) setTimeout(() => flood(until), %(pause)d);
    else report("flood_ended", {requests: i});
  }

  const waiting = setInterval(async () => {
    const order = await (await fetch("/e2e/order", {cache: "no-store"})).json();
    if (!order.loop) return;
    clearInterval(waiting);
    report("flood_started");
    flood(Date.now() + %(seconds)d * 1000);
  }, 200);
  report("loaded");
</script>
</body></html>
"""

options = None


def flood_page(request, burst, pause):
    return FLOOD_PAGE % {"request": request, "burst": burst, "pause": pause, "seconds": FLOOD_SECONDS}


def resident_bytes(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for {pid}")


def allocator_retention(pid):
    """The bytes of freed memory that the process's allocator may hold back from
    reuse: the address sanitizer's quarantine in a sanitizer build (256 MB unless
    ASAN_OPTIONS sets another), none otherwise."""
    with open(f"/proc/{pid}/maps", encoding="ascii", errors="replace") as maps:
        if "libasan" not in maps.read():
            return 0
    for option in os.environ.get("ASAN_OPTIONS", "").split(":"):
        name, _, value = option.partition("=")
        if name == "quarantine_size_mb":
            return int(value) * 2**20
    return 256 * 2**20


def setting_says(enabled):
    path = os.path.join(data_folder(), "notifications")
    try:
        with open(path, encoding="utf-8") as setting:
            return setting.read() == ("enabled\n" if enabled else "disabled\n")
    except FileNotFoundError:
        return not enabled


class Toggler:
    """Clicks the control page's notifications box and measures, from each click,
    how long the program takes to save the new setting."""

    def __init__(self, control):
        self.control = control
        box = wait_for("the notifications box", lambda: find_all(control.page, "check box", NOTIFICATIONS_BOX))[0]
        extents = box.get_extents(Atspi.CoordType.SCREEN)
        self.point = (str(extents.x + extents.width // 2), str(extents.y + extents.height // 2))
        self.enabled = setting_says(True)

    def toggle(self):
        """The seconds from the click to the saved setting."""
        raise_window(self.control.window)
        clicked = time.monotonic()
        run("xdotool", "mousemove", *self.point, "click", "1")
        self.enabled = not self.enabled
        wait_for("the setting to be saved", lambda: setting_says(self.enabled), timeout=60)
        return time.monotonic() - clicked


class CabinetFlood(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        _, cls.service = start_browser_and_service(cls, options)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.toggler = Toggler(ControlPage())
        cls.control = cls.toggler.control

    def open_cabinet_with(self, page):
        self.service.order(loop=False)
        self.service.serve_page("/app/", page)
        since = time.monotonic()
        self.control.press(SIGN_IN)
        self.control.wait_for_status(SIGNED_IN)
        wait_for("the cabinet page", lambda: [r for r in self.service.reports("loaded") if r["at"] > since])
        return wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))

    def flood_and_toggle(self, name, page):
        """Orders the flood and toggles the box once a second until AFTER_FLOOD
        seconds after it; gives the answer times, the largest growth of the main
        process and the cabinet window."""
        cabinet = self.open_cabinet_with(page)
        pid = self.program.process.pid
        before = resident_bytes(pid)
        ordered_at = time.monotonic()
        self.service.order(loop=True)
        wait_for("the flood to start", lambda: [r for r in self.service.reports("flood_started")
                                                 if r["at"] > ordered_at])
        started = time.monotonic()
        answers, growth = [], 0
        while time.monotonic() < started + FLOOD_SECONDS + AFTER_FLOOD:
            tick = time.monotonic()
            answers.append(round(self.toggler.toggle(), 3))
            growth = max(growth, resident_bytes(pid) - before)
            time.sleep(max(0.0, tick + 1 - time.monotonic()))
        ended = [r for r in self.service.reports("flood_ended") if r["at"] > ordered_at]
        requests = ended[0]["requests"] if ended else "unreported"
        print(f"\n{name}: {requests} requests, answers {answers} s, main process {before // 2**20} MB "
              f"+ {growth // 2**20} MB", flush=True)
        return answers, growth, cabinet

    def test_the_control_window_answers_every_flood_and_one_past_the_bound_ends_the_session(self):
        for name, request, burst, pause, past_the_bound in FLOODS:
            with self.subTest(name):
                answers, growth, cabinet = self.flood_and_toggle(name, flood_page(request, burst, pause))
                self.assertGreaterEqual(len(answers), FLOOD_SECONDS)
                self.assertLessEqual(max(answers), ANSWER_BOUND, answers)
                self.assertLessEqual(growth, GROWTH_BOUND + allocator_retention(self.program.process.pid))
                self.assertIsNone(self.program.process.poll())
                if past_the_bound:
                    wait_for("the cabinet to close", lambda: not window_exists(cabinet))
                    wait_for("the control window", lambda: visible_window(CONTROL_TITLE))
                    self.control.wait_for_status(CABINET_CLOSED)
                    self.assertEqual(self.service.live_sessions(), {})
                else:
                    renewals = len(self.service.requests_to("/desktop/session"))
                    wait_for("a renewal after the flood",
                             lambda: len(self.service.requests_to("/desktop/session")) > renewals, timeout=3 * ROUND)
                    self.assertEqual(visible_window(CABINET_TITLE), cabinet)
                    self.control.wait_for_status(SIGNED_IN)
                    self.control.press(SIGN_OUT)
                    self.control.wait_for_status(SIGNED_OUT)


if __name__ == "__main__":
    options, argv = parse_e2e_options(with_pki=True)
    unittest.main(argv=argv, verbosity=2)
