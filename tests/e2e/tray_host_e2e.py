"""The tray as the desktop shows it, end to end: the program itself in a private
desktop session (tests/harness/session.sh) that has no tray host at first. The
program has no tray then, and says so on its page and in the QA log; a stand-in
tray host that comes brings the tray, and it goes with the host; closing the
control window while there is no tray ends the program with exit code 0.

The tests run in the order of their names, each going on from where the one
before left the program."""

import os
import unittest

from desktop_driver import ControlPage, Program, find_all, parse_e2e_options, qa_log, request_close, text_of, wait_for
from tray_driver import Tray

NO_TRAY = "Трей недоступен. "
TRAY = "Трей работает. "

options = None


class TrayHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(options.artifacts, exist_ok=True)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.control = ControlPage()

    def desktop_line(self):
        """The page's status line of the desktop, once it has one."""
        return wait_for("the desktop status line", lambda: next(
            (text_of(bar) for bar in find_all(self.control.page, "status bar") if text_of(bar).startswith("Трей")),
            None))

    def wait_for_desktop_line(self, start):
        wait_for(f"the desktop status line to begin with {start!r}", lambda: self.desktop_line().startswith(start))

    def test_1_without_a_tray_host_there_is_no_tray(self):
        first = qa_log()[0]
        self.assertEqual(first, {"event": "tray_created", "pid": self.program.process.pid, "tray": False,
                                 "windows": []})
        self.assertTrue(self.desktop_line().startswith(NO_TRAY), self.desktop_line())

    def test_2_a_tray_host_that_comes_brings_the_tray_and_takes_it_when_it_goes(self):
        tray = Tray(options.artifacts)
        try:
            self.assertEqual(tray.item()["title"], "MORV · Desktop QA")
            self.wait_for_desktop_line(TRAY)
        finally:
            tray.stop()
        self.wait_for_desktop_line(NO_TRAY)

    def test_3_closing_the_control_window_without_a_tray_ends_the_program(self):
        before = len(qa_log())
        request_close(self.control.window)
        self.assertEqual(self.program.process.wait(timeout=15), 0)
        new = qa_log()[before:]
        self.assertEqual([line["event"] for line in new], ["quit_requested"])
        self.assertFalse(new[0]["tray"])


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    unittest.main(argv=argv, verbosity=2)
