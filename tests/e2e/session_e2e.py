"""The session after a sign-in, end to end: the program itself in a private
desktop session (tests/harness/session.sh) with its tray registered at a
stand-in tray host, the local account service on https://localhost:18443 and
the stand-in system browser. The watchdog renews the cabinet's web session
about every 5 seconds; closing a window with the tray present hides it; the
tray's "Открыть MORV" brings the cabinet back after a fresh web session; with
notifications on, a stopped service ends the session in the background with a
notification; a second start shows the control window; the tray's
"Завершить MORV" ends the program with exit code 0.

The tests run in the order of their names, each going on from where the one
before left the program."""

import json
import os
import statistics
import subprocess
import time
import unittest

from desktop_driver import (CABINET_TITLE, CONTROL_TITLE, click, data_folder, find_all, parse_e2e_options, qa_log,
                            raise_window, request_close, screenshot, visible_window, visible_windows, wait_for,
                            window_exists)
from sign_in_e2e import SIGN_IN, SIGNED_IN, marker_exists, start_browser_and_service, stored_record
from tray_driver import start_with_tray

ROUND = 5.0  # seconds between two watchdog rounds, the round's own work aside
NOTIFICATIONS_BOX = "Уведомлять о завершении сессии в фоне"
SERVICE_GONE = "Сервер входа недоступен. Кабинет закрыт."
NOTICE_TITLE = "MORV · Desktop QA"
NOTICE_BODY = "Сессия завершена. Кабинет закрыт. Откройте MORV и войдите заново."
SECOND_START_TIMEOUT = 15

options = None


def log_events():
    return [line["event"] for line in qa_log()]


def switch_notifications_on(control):
    """Ticks the control page's notifications box, off until then, and waits for the
    program to save the setting: the page's call answered."""
    settings = os.path.join(data_folder(), "notifications")
    assert not os.path.exists(settings), "the notifications are off by default"
    box = wait_for("the notifications box", lambda: find_all(control.page, "check box", NOTIFICATIONS_BOX))
    raise_window(control.window)
    click(box[0])

    def saved():
        if not os.path.exists(settings):
            return False
        with open(settings, encoding="utf-8") as setting:
            return setting.read() == "enabled\n"
    wait_for("the setting to be saved", saved)


def dunst(*arguments):
    return subprocess.run(["dunstctl", *arguments], capture_output=True, text=True, check=True).stdout


def dunst_history():
    """The notifications the server has closed, newest first, as (summary, body)."""
    entries = json.loads(dunst("history"))["data"][0]
    return [(entry["summary"]["data"], entry["body"]["data"]) for entry in entries]


class Session(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        _, cls.service = start_browser_and_service(cls, options)
        start_with_tray(cls, options.program, options.artifacts)

        cls.control.press(SIGN_IN)
        cls.cabinet = wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))
        cls.control.wait_for_status(SIGNED_IN)
        cls.signed_in_at = time.monotonic()

    def renewals(self, since=0.0):
        return [r for r in self.service.requests_to("/desktop/session") if r["at"] >= since]

    def new_events(self, before):
        return log_events()[len(before):]

    def test_1_the_watchdog_renews_the_web_session_about_every_five_seconds(self):
        renewals = wait_for("four renewals after the sign-in",
                            lambda: len(self.renewals(self.signed_in_at)) >= 4 and self.renewals(self.signed_in_at),
                            timeout=6 * ROUND)
        gaps = [later["at"] - earlier["at"] for earlier, later in zip(renewals, renewals[1:])]
        # A round is never early; one that a busy machine delays does not move the median.
        self.assertGreaterEqual(min(gaps), ROUND - 0.2, gaps)
        self.assertLess(statistics.median(gaps), ROUND + 1.5, gaps)
        (live,) = self.service.live_sessions().values()
        for renewal in renewals:
            self.assertIn(["Authorization", "Bearer " + live["access"]], renewal["headers"])
            self.assertEqual(json.loads(renewal["body"]), {})
        self.assertEqual(self.service.requests_to("/desktop/refresh"), [])

    def test_2_closing_the_cabinet_with_the_tray_present_hides_it(self):
        before = log_events()
        request_close(self.cabinet)
        wait_for("the cabinet to hide", lambda: not visible_window(CABINET_TITLE))
        self.assertTrue(window_exists(self.cabinet))
        wait_for("the QA line", lambda: self.new_events(before))
        self.assertEqual(self.new_events(before), ["close_to_tray"])
        self.assertIsNone(self.program.process.poll())

    def test_3_open_morv_brings_the_cabinet_back_after_a_fresh_web_session(self):
        chosen_at = time.monotonic()
        self.tray.choose("Открыть MORV")
        shown = wait_for("the cabinet to come back", lambda: visible_window(CABINET_TITLE))
        shown_at = time.monotonic()
        self.assertEqual(shown, self.cabinet)
        self.assertTrue([r for r in self.renewals(chosen_at) if r["at"] <= shown_at])
        self.control.wait_for_status(SIGNED_IN)

    def test_4_switching_notifications_on_saves_the_setting(self):
        switch_notifications_on(self.control)

    def test_5_a_stopped_service_ends_the_session_in_the_background_with_a_notice(self):
        dunst("close-all")
        closed_before = len(dunst_history())
        before = log_events()
        # No window of the program is left to have the focus.
        self.tray.choose("Скрыть окна")
        wait_for("every window to hide",
                 lambda: not visible_window(CABINET_TITLE) and not visible_window(CONTROL_TITLE))

        self.service.stop()
        wait_for("the cabinet to be closed", lambda: not window_exists(self.cabinet), timeout=3 * ROUND)
        wait_for("the notice on screen", lambda: int(dunst("count", "displayed")) >= 1)
        dunst("close-all")
        history = wait_for("the notice in the server's history",
                           lambda: len(dunst_history()) > closed_before and dunst_history())
        self.assertEqual(len(history), closed_before + 1)
        self.assertEqual(history[0], (NOTICE_TITLE, NOTICE_BODY))

        self.assertIsNone(stored_record())
        self.assertTrue(marker_exists())
        self.tray.choose("Вход и уведомления")
        wait_for("the control window", lambda: visible_window(CONTROL_TITLE))
        self.control.wait_for_status(SERVICE_GONE)
        self.assertEqual(self.new_events(before), ["hide_all", "show_control"])
        time.sleep(0.5)  # let the frame with the status reach the screen
        screenshot(self.control.window, os.path.join(options.artifacts, "control-after-session-lost.png"))

    def test_6_a_second_start_while_signed_out_shows_the_control_window(self):
        before = log_events()
        # Closing the control window with the tray present only hides it.
        request_close(self.control.window)
        wait_for("the control window to hide", lambda: not visible_window(CONTROL_TITLE))
        self.assertIsNone(self.program.process.poll())

        second = subprocess.run([options.program, "--any", "argument"], capture_output=True, text=True,
                                timeout=SECOND_START_TIMEOUT)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for("the control window to come back", lambda: visible_window(CONTROL_TITLE))
        self.assertEqual(visible_windows(CONTROL_TITLE), [self.control.window])
        wait_for("the QA lines", lambda: len(self.new_events(before)) >= 2)
        self.assertEqual(self.new_events(before), ["close_to_tray", "show_control"])

    def test_7_quit_morv_ends_the_program_with_exit_code_zero(self):
        before = log_events()
        self.tray.choose("Завершить MORV")
        self.assertEqual(self.program.process.wait(timeout=15), 0)
        self.assertEqual(self.new_events(before), ["quit_requested"])


if __name__ == "__main__":
    options, argv = parse_e2e_options(with_pki=True)
    unittest.main(argv=argv, verbosity=2)
