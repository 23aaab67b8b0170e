"""The program itself in a private desktop session (tests/harness/session.sh)
with a stand-in tray host: start-up, the control window, its menu bar, the
second start, and a start without a display."""

import json
import os
import subprocess
import time
import unittest

from desktop_driver import (CONTROL_TITLE, Atspi, Program, children, data_folder, find_all, frame, minimum_size,
                            parse_e2e_options, run, screenshot, text_of, wait_for, x_size)
from tray_driver import Tray

SECOND_START_TIMEOUT = 15

options = None


def control_window_ids():
    return run("xdotool", "search", "--name", f"^{CONTROL_TITLE}$").split()


def extents(accessible):
    box = accessible.get_extents(Atspi.CoordType.WINDOW)
    return box.x, box.y, box.width, box.height


def accelerator(item):
    # "<mnemonic>;<sequence>;<shortcut>"
    return Atspi.Action.get_key_binding(item, 0).split(";")[-1]


# What the control page's status lines read until its first status poll answers.
PLACEHOLDERS = ("Проверяем состояние…", "Проверяем настройки…", "Проверяем канал обновлений…")


def answered_page(window):
    """The page the window shows now and its status lines, once every line shows an
    answer. The page is looked up anew each time rather than kept: a document object
    that the engine has dropped stays dropped, and find_all finds nothing below it."""
    found = find_all(window, "document web")
    if not found:
        return None
    bars = find_all(found[0], "status bar")
    texts = [text_of(bar) for bar in bars]
    return (found[0], bars) if bars and all(text and text not in PLACEHOLDERS for text in texts) else None


def log_lines():
    path = os.path.join(data_folder(), "qa-runtime.jsonl")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as log:
        return log.read().splitlines()


class ControlWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(options.artifacts, exist_ok=True)
        cls.tray = Tray(options.artifacts)
        cls.addClassCleanup(cls.tray.stop)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.window_id = wait_for("the control window", lambda: control_window_ids() and control_window_ids()[0])
        cls.frame = wait_for("the control window's accessible frame", lambda: frame(CONTROL_TITLE))
        cls.page, cls.status_bars = wait_for("the first status poll", lambda: answered_page(cls.frame))
        time.sleep(0.5)  # let the frame with the answers settle for the screenshot

    def test_first_log_line_is_the_tray_before_any_window(self):
        lines = log_lines()
        self.assertGreaterEqual(len(lines), 1)
        self.assertEqual(lines[0], json.dumps(
            {"event": "tray_created", "pid": self.program.process.pid, "tray": True, "windows": []},
            separators=(",", ":")))

    def test_control_window_has_its_title_size_and_minimum(self):
        self.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{CONTROL_TITLE}"', run("xprop", "-id", self.window_id, "_NET_WM_NAME"))
        menu_bar = find_all(self.frame, "menu bar")[0]
        menu_height = extents(menu_bar)[3]
        view = self.page.get_parent()  # the web view's scrolled area: the inner size
        self.assertEqual(extents(view)[2:], (800, 840))
        self.assertEqual(x_size(self.window_id), (800, 840 + menu_height))
        self.assertEqual(minimum_size(self.window_id), (640, 640 + menu_height))

    def test_menu_bar_shows_morv_and_edit(self):
        menu_bar = find_all(self.frame, "menu bar")[0]
        menus = children(menu_bar)
        self.assertEqual([menu.get_name() for menu in menus], ["MORV", "Edit"])
        morv = [(item.get_role_name(), item.get_name()) for item in children(menus[0])]
        self.assertEqual(morv, [("menu item", "Вход и уведомления"), ("menu item", "Выйти из аккаунта"),
                                ("separator", ""), ("menu item", "Quit")])
        self.assertEqual([accelerator(item) for item in children(menus[0])[:2]],
                         ["<Primary>l", "<Primary><Shift>l"])
        edit = [item.get_name() for item in children(menus[1])]
        self.assertEqual(edit, ["Cut", "Copy", "Paste", "Select All"])

    def test_second_start_exits_zero_and_opens_no_window(self):
        second = subprocess.run([options.program], capture_output=True, timeout=SECOND_START_TIMEOUT)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(len(control_window_ids()), 1)
        self.assertIsNone(self.program.process.poll())
        self.assertEqual(sum('"tray_created"' in line for line in log_lines()), 1)

    def test_page_shows_the_answers_of_the_status_commands(self):
        texts = [text_of(bar) for bar in self.status_bars]
        self.assertEqual(len(texts), 3)
        self.assertEqual(texts[0], "Войдите через системный браузер.")
        self.assertIn("Трей работает.", texts[1])

    def test_screenshot_of_the_control_window(self):
        path = screenshot(self.window_id, os.path.join(options.artifacts, "control-window.png"))
        self.assertGreater(os.path.getsize(path), 0)


class StartWithoutDisplay(unittest.TestCase):
    def test_a_shell_that_cannot_be_built_stops_with_101(self):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        started = subprocess.run([options.program], env=env, capture_output=True, text=True,
                                 timeout=SECOND_START_TIMEOUT)
        self.assertEqual(started.returncode, 101)
        self.assertTrue(started.stderr.startswith("Unable to start MORV Desktop QA: "), started.stderr)
        self.assertEqual(control_window_ids(), [])


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    unittest.main(argv=argv, verbosity=2)
