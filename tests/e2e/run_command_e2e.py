"""The run command of the README, `scripts/run.sh`, in the private desktop session
(tests/harness/session.sh), which has no web browser: it builds the program with
the test settings, starts it beside the local account service and update channel
and registers a stand-in browser for it. A user signs in, sees the cabinet,
checks for an update and signs out; closing the control window (the session has
no tray) ends the program and with it everything the command started. Killed
outright, the command takes the program along.

The first start builds the preset `local`, which may take minutes.

The tests run in the order of their names, each going on from where the one
before left the program."""

import argparse
import os
import signal
import socket
import subprocess
import unittest

from desktop_driver import (CABINET_TITLE, CONTROL_TITLE, Atspi, ControlPage, document, find_all,
                            parse_with_artifacts, request_close, screenshot, text_of, visible_window, wait_for,
                            window_exists)
from error_line_e2e import share_in_colour
from sign_in_e2e import SIGN_IN, SIGN_OUT, SIGNED_IN, SIGNED_OUT
NO_UPDATE_PLATFORM = "Платформа обновлений не поддерживается."
PORTS = (18443, 18444)
CABINET_TEXT_COLOUR = "#1d1d1b"  # of the stand-in cabinet's page
# Building the program from nothing on a busy machine.
BUILD_TIMEOUT = 1800

options = None


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the source folder, whose scripts/run.sh is started")
    return parse_with_artifacts(parser)


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as listed:
            return [int(child) for child in listed.read().split()]
    except FileNotFoundError:
        return []


def alive(pid):
    """Whether the process is there and not a zombie waiting to be collected."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class RunCommand:
    """`scripts/run.sh` started from the source folder as the README says, its
    output kept in the artifacts folder, its temporary files in a folder of its own."""

    def __init__(self, name):
        self.temporary = os.path.join(os.environ["MORV_SESSION_ROOT"], "tmp-" + name)
        os.makedirs(self.temporary)
        self.output = open(os.path.join(options.artifacts, name + "-output.txt"), "w", encoding="utf-8")
        self.process = subprocess.Popen(["scripts/run.sh"], cwd=options.source, stdout=self.output,
                                        stderr=subprocess.STDOUT, env=dict(os.environ, TMPDIR=self.temporary))

    def control_window(self):
        """The control window once it shows; fails at once should the command end first."""
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"scripts/run.sh ended with {self.process.returncode} before the window showed")
            return visible_window(CONTROL_TITLE)
        return wait_for("the control window", shown, timeout=BUILD_TIMEOUT)

    def program(self):
        """The program's process: the one child of the command, once it has built."""
        return wait_for("the program's process", lambda: children(self.process.pid))[0]

    def wait(self):
        try:
            return self.process.wait(timeout=60)
        finally:
            self.output.close()

    def read_output(self):
        with open(self.output.name, encoding="utf-8") as output:
            return output.read()


class LocalFlow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for port in PORTS:
            assert not listening(port), f"port {port} is taken before the run command starts"
        cls.command = RunCommand("run")
        cls.window = cls.command.control_window()
        cls.program = cls.command.program()
        cls.control = ControlPage()

    def test_1_signing_in_opens_the_cabinet(self):
        self.control.wait_for_status("Войдите через системный браузер.")
        self.control.press(SIGN_IN)
        wait_for("the cabinet window", lambda: visible_window(CABINET_TITLE))
        heading = wait_for("the cabinet page's heading",
                           lambda: find_all(document(CABINET_TITLE), "heading", "Лимиты"))[0]
        self.control.wait_for_status(SIGNED_IN)
        picture = os.path.join(options.artifacts, "signed-in.png")
        place = Atspi.Text.get_range_extents(heading, 0, len(text_of(heading)), Atspi.CoordType.SCREEN)
        wait_for("the heading painted", lambda: share_in_colour(screenshot("root", picture), (
            place.x, place.y, place.width, place.height), CABINET_TEXT_COLOUR) >= 0.05)
        self.assertIn("a stand-in browser confirms the sign-in", self.command.read_output())

    def test_2_the_update_check_reaches_the_local_channel(self):
        def enabled_check_button():
            buttons = find_all(self.control.page, "push button", "Проверить")
            return [b for b in buttons if b.get_state_set().contains(Atspi.StateType.ENABLED)]

        # Through its accessible action, as a click would: the button may lie below the window's edge.
        wait_for("the update check button", enabled_check_button)[0].do_action(0)
        line = wait_for("a message on the error line",
                        lambda: [line for line in find_all(self.control.page, "notification") if text_of(line)])[0]
        self.assertEqual(text_of(line), NO_UPDATE_PLATFORM)

    def test_3_signing_out_closes_the_cabinet(self):
        cabinet = visible_window(CABINET_TITLE)
        self.control.press(SIGN_OUT)
        self.control.wait_for_status(SIGNED_OUT)
        wait_for("the cabinet window to go", lambda: not window_exists(cabinet))

    def test_4_closing_the_control_window_ends_the_program_and_all_the_command_started(self):
        request_close(self.window)
        self.assertEqual(self.command.wait(), 0, self.command.read_output())
        self.assertFalse(alive(self.program))
        self.assertEqual([port for port in PORTS if listening(port)], [])
        self.assertEqual(os.listdir(self.command.temporary), [])


class KilledOutright(unittest.TestCase):
    def test_the_program_ends_with_the_command(self):
        command = RunCommand("killed")
        command.control_window()
        program = command.program()
        command.process.send_signal(signal.SIGKILL)
        command.wait()
        wait_for("the program to end", lambda: not alive(program))
        self.assertEqual([port for port in PORTS if listening(port)], [])


if __name__ == "__main__":
    options, argv = parse_options()
    unittest.main(argv=argv, verbosity=2)
