"""Odd files in the program's folders, in the program itself
(tests/harness/session.sh): a symbolic link to a file outside, a FIFO or a folder
stands where the program keeps a file of its own (the QA log, the notifications
setting and its temporary file, the sign-out marker, the tray's picture). Each
time the program starts and answers, writes nothing through the link, waits on no
FIFO, and says the Part's text where saving the file is what failed."""

import os
import shutil
import unittest

from desktop_driver import ControlPage, Program, data_folder, find_all, parse_e2e_options, text_of, wait_for

OUTSIDE_BYTES = b"a file outside the program's folders\n"
NOTIFICATIONS_BOX = "Уведомлять о завершении сессии в фоне"
NOTIFICATIONS_ON = "Уведомления включены. Разрешите их для MORV PoC в настройках ОС."
SETTING_NOT_SAVED = "Не удалось сохранить настройку."
SIGN_OUT = "Выйти / отменить вход"
SIGNED_OUT = "Вы вышли. Локальный кабинет закрыт."
MARKER_NOT_WRITTEN = "Не удалось заблокировать восстановление сессии."

options = None


def tray_picture():
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "morv-tray", "morv-tray.png")


def outside_file():
    return os.path.join(os.environ["MORV_SESSION_ROOT"], "outside")


def put_in_place(kind, path):
    """Puts a thing of that kind where the program keeps a file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "link":
        os.symlink(outside_file(), path)
    elif kind == "fifo":
        os.mkfifo(path)
    else:
        os.makedirs(os.path.join(path, "inside"))


def error_line(page):
    lines = find_all(page, "notification")
    return lines[0] if lines else None


def status_lines(page):
    """The sign-in's and the notifications' status lines."""
    bars = find_all(page, "status bar")
    return text_of(bars[0]), text_of(bars[1])


def switch_notifications_on(page):
    find_all(page, "check box", NOTIFICATIONS_BOX)[0].do_action(0)


def sign_out(page):
    find_all(page, "push button", SIGN_OUT)[0].do_action(0)


def outcome_on_the_page(page, expected_error, status_index, expected_status):
    """Waits until the page shows the action's outcome: the error line's text, or
    with no error, the status line that reports success."""
    if expected_error:
        return wait_for("a message on the error line", lambda: error_line(page) and text_of(error_line(page)))
    return wait_for(f"the status line to read {expected_status!r}",
                    lambda: expected_status in status_lines(page)[status_index])


class OddFiles(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(data_folder(), ignore_errors=True)
        shutil.rmtree(os.path.dirname(tray_picture()), ignore_errors=True)
        with open(outside_file(), "wb") as outside:
            outside.write(OUTSIDE_BYTES)

    def start(self, name):
        artifacts = os.path.join(options.artifacts, name)
        os.makedirs(artifacts, exist_ok=True)
        program = Program(options.program, artifacts)
        self.addCleanup(program.stop)
        return program

    def assert_outside_unchanged(self):
        with open(outside_file(), "rb") as outside:
            self.assertEqual(outside.read(), OUTSIDE_BYTES)

    def test_the_program_starts_answers_and_leaves_the_outside_file_alone(self):
        data = data_folder()
        # (file, what stands there, action, error line, or else the status line's text)
        cases = [
            ("qa-runtime.jsonl", "link", None, None, None),
            ("qa-runtime.jsonl", "fifo", None, None, None),
            ("qa-runtime.jsonl", "folder", None, None, None),
            ("notifications", "link", switch_notifications_on, None, NOTIFICATIONS_ON),
            ("notifications", "fifo", switch_notifications_on, None, NOTIFICATIONS_ON),
            ("notifications", "folder", switch_notifications_on, SETTING_NOT_SAVED, None),
            ("notifications.tmp", "link", switch_notifications_on, None, NOTIFICATIONS_ON),
            ("notifications.tmp", "fifo", switch_notifications_on, None, NOTIFICATIONS_ON),
            ("notifications.tmp", "folder", switch_notifications_on, SETTING_NOT_SAVED, None),
            ("signed-out", "link", sign_out, MARKER_NOT_WRITTEN, None),
            ("signed-out", "fifo", sign_out, MARKER_NOT_WRITTEN, None),
            ("signed-out", "folder", sign_out, MARKER_NOT_WRITTEN, None),
            ("tray picture", "link", None, None, None),
            ("tray picture", "fifo", None, None, None),
        ]
        for name, kind, action, error, status in cases:
            with self.subTest(file=name, kind=kind):
                self.setUp()
                path = tray_picture() if name == "tray picture" else os.path.join(data, name)
                put_in_place(kind, path)
                self.start(f"{name}-{kind}".replace(" ", "-"))
                control = ControlPage()
                self.assertNotIn(control.status(), ("", "Состояние входа недоступно."))
                if action:
                    action(control.page)
                    shown = outcome_on_the_page(control.page, error, 0 if action is sign_out else 1, status)
                    if error:
                        self.assertEqual(shown, error)
                    if action is sign_out:
                        control.wait_for_status(SIGNED_OUT)
                self.assert_outside_unchanged()
                if action is switch_notifications_on and not error:
                    # The setting went through a temporary file made anew, then the rename.
                    with open(os.path.join(data, "notifications"), "rb") as setting:
                        self.assertEqual(setting.read(), b"enabled\n")
                        self.assertFalse(os.path.islink(os.path.join(data, "notifications")))
                if name == "tray picture":
                    self.assertTrue(os.path.isfile(path) and not os.path.islink(path))
                    with open(path, "rb") as picture:
                        self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")
                if name != "qa-runtime.jsonl":
                    self.assertTrue(os.path.isfile(os.path.join(data, "qa-runtime.jsonl")))
                self.doCleanups()

    def test_a_folder_in_place_of_the_tray_picture_stops_the_start_with_a_message(self):
        put_in_place("folder", tray_picture())
        program = self.start("tray-picture-folder")
        self.assertEqual(program.process.wait(timeout=60), 101)
        with open(os.path.join(options.artifacts, "tray-picture-folder", "program-stderr.txt")) as stderr:
            self.assertIn("Не удалось сохранить изображение значка в трее.", stderr.read())


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=argv, verbosity=2)
