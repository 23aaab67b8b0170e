"""A sign-out that the keyring refuses, in the program itself
(tests/harness/session.sh): a stored session lies in the session's real
gnome-keyring, whose collection is then locked; the unlock prompt can only be
dismissed, because the prompter is started without a display and fails. The
keyring answers the delete without an error and without deleting: the page says
the delete failed, the marker blocks resume all the same, and the entry is still
in the keyring."""

import os
import subprocess
import unittest

from desktop_driver import ControlPage, Program, data_folder, find_all, parse_e2e_options, text_of, wait_for

SERVICE, ACCOUNT = "com.morv.desktop.auth", "https-preview-refresh-v1"
# The schema under which the program keeps its entry, and so finds and deletes it.
SCHEMA = "com.morv.shell.Credential"
SIGN_OUT = "Выйти / отменить вход"
RESUME = "Восстановить вход"
RESUME_BLOCKED = "Восстановление отключено после выхода. Выполните новый вход."
SIGNED_OUT = "Вы вышли. Локальный кабинет закрыт."
NOT_DELETED = "Не удалось удалить запись из системного хранилища."

options = None


def gdbus(destination, path, method, *arguments):
    return subprocess.run(["gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                           "--method", method, *arguments], capture_output=True, text=True, check=True).stdout


def stored_items():
    """The items stored under the entry's service and account, locked or not,
    listed without unlocking anything."""
    found = gdbus("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
                  f"{{'xdg:schema': '{SCHEMA}', 'service': '{SERVICE}', 'account': '{ACCOUNT}'}}")
    return found.count("/org/freedesktop/secrets/collection/login/")


def lock_the_keyring():
    gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
          "{'DISPLAY': ''}")
    gdbus("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
          "['/org/freedesktop/secrets/collection/login']")


class LockedKeyring(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        record = ('{"origin":"https://localhost:18443","user_id":"e2e-user","refresh_token":"' + "R" * 43 +
                  '","expires":4102444800}')
        # As an earlier run of the program left it.
        subprocess.run(["secret-tool", "store", "--label=MORV", "xdg:schema", SCHEMA, "service", SERVICE,
                        "account", ACCOUNT], input=record, text=True, check=True)
        cls.program = Program(options.program, options.artifacts)
        cls.addClassCleanup(cls.program.stop)
        cls.control = ControlPage()
        # After the accessibility services have started: they take their display
        # from the same environment as the prompter.
        lock_the_keyring()

    def press_and_read_the_error_line(self, button, expected):
        find_all(self.control.page, "push button", button)[0].do_action(0)
        wait_for(f"the error line to read {expected!r}",
                 lambda: [line for line in find_all(self.control.page, "notification") if text_of(line) == expected])

    def test_the_refused_delete_is_reported_and_the_marker_still_blocks_resume(self):
        self.assertEqual(stored_items(), 1)
        self.press_and_read_the_error_line(SIGN_OUT, NOT_DELETED)
        self.control.wait_for_status(SIGNED_OUT)
        with open(os.path.join(data_folder(), "signed-out"), "rb") as marker:
            self.assertEqual(marker.read(), b"signed-out\n")
        self.assertEqual(stored_items(), 1)
        # The entry left behind is not resumed from.
        self.press_and_read_the_error_line(RESUME, RESUME_BLOCKED)


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    os.makedirs(options.artifacts, exist_ok=True)
    unittest.main(argv=argv, verbosity=2)
