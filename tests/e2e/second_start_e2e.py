"""A second start as the desktop makes one, end to end: the program itself in a
private desktop session (tests/harness/session.sh) with its tray at a stand-in
tray host and a stand-in window manager that records requests to bring a window
to the front and the launch-feedback messages. A second start of the program
and `gapplication launch` with the launcher's startup id or activation token
bring the control window to the front with the launch's time, hidden or not,
end that launch's feedback, open no window of their own and end with exit code 0.
With no instance running, the session bus starts the program for
`gapplication launch` through a service file, and the program shows its
control window."""

import os
import signal
import subprocess
import unittest

from desktop_driver import (CONTROL_TITLE, ControlPage, data_folder, parse_e2e_options, qa_log, request_close, run,
                            visible_window, wait_for)
from stand_in_window_manager import StandInWindowManager
from tray_driver import start_with_tray

APPLICATION_ID = "com.morv.desktop"
LAUNCH_TIMEOUT = 15

options = None


def log_events():
    return [line["event"] for line in qa_log()]


def launcher_environment(variables):
    env = {key: value for key, value in os.environ.items() if key not in ("DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")}
    env.update(variables)
    return env


class SecondStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(options.artifacts, exist_ok=True)
        cls.window_manager = StandInWindowManager(os.path.join(options.artifacts, "window-manager.jsonl"))
        cls.addClassCleanup(cls.window_manager.stop)
        start_with_tray(cls, options.program, options.artifacts)

    def test_a_launch_brings_the_control_window_to_the_front_with_its_token(self):
        # (what, hidden before the launch, command, the launcher's variables, token, its time)
        cases = [
            ("a second start with a startup id", True, [options.program, "--any"],
             {"DESKTOP_STARTUP_ID": "morv-e2e-second_TIME4242"}, "morv-e2e-second_TIME4242", 4242),
            ("a second start with an activation token", True, [options.program],
             {"XDG_ACTIVATION_TOKEN": "morv-e2e-token_TIME4343"}, "morv-e2e-token_TIME4343", 4343),
            ("gapplication launch with a startup id", True, ["gapplication", "launch", APPLICATION_ID],
             {"DESKTOP_STARTUP_ID": "morv-e2e-gapplication_TIME4444"}, "morv-e2e-gapplication_TIME4444", 4444),
            # No window is mapped anew, so nothing but the hand-over ends the feedback.
            ("a second start while the window is shown", False, [options.program],
             {"DESKTOP_STARTUP_ID": "morv-e2e-shown_TIME4545"}, "morv-e2e-shown_TIME4545", 4545),
        ]
        for what, hidden, command, launcher, token, time_stamp in cases:
            with self.subTest(what):
                events_before = log_events()
                records_before = len(self.window_manager.records())
                if hidden:
                    request_close(self.control.window)
                    wait_for("the control window to hide", lambda: not visible_window(CONTROL_TITLE))

                launched = subprocess.run(command, env=launcher_environment(launcher), capture_output=True,
                                          text=True, timeout=LAUNCH_TIMEOUT)
                self.assertEqual(launched.returncode, 0, launched.stderr)
                wait_for("the control window to be shown", lambda: visible_window(CONTROL_TITLE))
                self.assertEqual(run("xdotool", "search", "--name", f"^{CONTROL_TITLE}$").split(),
                                 [self.control.window])
                expected_events = ["close_to_tray", "show_control"] if hidden else ["show_control"]
                wait_for("the QA lines", lambda: len(log_events()) >= len(events_before) + len(expected_events))
                self.assertEqual(log_events()[len(events_before):], expected_events)

                ended = {"startup": f'remove: ID="{token}"'}
                activated = {"activate": int(self.control.window), "time": time_stamp}
                wait_for("the launch's feedback to end and the window to be activated with the launch's time",
                         lambda: all(r in self.window_manager.records()[records_before:] for r in (ended, activated)))
                self.assertIsNone(self.program.process.poll())

def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def end_if_running(pid):
    if process_exists(pid):
        os.kill(pid, signal.SIGTERM)


# Runs first: by name, before SecondStart, while no instance runs.
class BusActivation(unittest.TestCase):
    def test_the_bus_starts_the_program_for_a_launch_and_it_shows_its_control_window(self):
        services = os.path.join(os.environ["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        with open(os.path.join(services, APPLICATION_ID + ".service"), "w", encoding="utf-8") as service:
            service.write(f"[D-BUS Service]\nName={APPLICATION_ID}\nExec={options.program}\n")
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"], check=True,
                       capture_output=True)

        launched = subprocess.run(["gapplication", "launch", APPLICATION_ID], capture_output=True, text=True,
                                  timeout=LAUNCH_TIMEOUT)
        self.assertEqual(launched.returncode, 0, launched.stderr)
        pid = wait_for("the QA line of the start", qa_log)[0]["pid"]
        # Ended whatever happens here: left running, it would take the next class's start as a second one.
        self.addCleanup(end_if_running, pid)
        control = ControlPage()
        lines = wait_for("the QA lines of the start and the launch",
                         lambda: len(qa_log()) >= 2 and qa_log())
        self.assertEqual([line["event"] for line in lines], ["tray_created", "show_control"])
        # The bus started it: end it as its user would, by closing its window.
        request_close(control.window)
        wait_for("the started program to end", lambda: not process_exists(pid))
        os.remove(os.path.join(data_folder(), "qa-runtime.jsonl"))


if __name__ == "__main__":
    options, argv = parse_e2e_options()
    unittest.main(argv=argv, verbosity=2)
