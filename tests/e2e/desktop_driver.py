"""Driving the program in the private desktop session (tests/harness/session.sh)
as a user does: its windows through X (xdotool, xprop, xwininfo, import), what
its pages show through the accessibility tree (AT-SPI), and clicks with the
mouse. Every wait polls its condition until a time-out."""

import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from child_process import start_child  # noqa: E402

CONTROL_TITLE = "MORV · вход и уведомления"
CABINET_TITLE = "MORV · предварительная версия"
STATUS_BEFORE_POLL = "Проверяем состояние…"
TIMEOUT = 30


def parse_e2e_options(with_pki=False):
    """The options of an end-to-end script, with its artifacts folder emptied, and
    the arguments left for unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    if with_pki:
        parser.add_argument("--pki", required=True)
    return parse_with_artifacts(parser)


def parse_with_artifacts(parser):
    """The options of `parser` and --artifacts, with the artifacts folder emptied,
    and the arguments left for unittest."""
    parser.add_argument("--artifacts", required=True)
    parsed, rest = parser.parse_known_args()
    if os.path.isdir(parsed.artifacts):
        shutil.rmtree(parsed.artifacts)
    os.makedirs(parsed.artifacts)
    return parsed, [sys.argv[0]] + rest


def wait_for(what, probe, timeout=TIMEOUT):
    """The first true answer of `probe`, asked every 100 ms; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True).stdout


def visible_windows(title):
    return run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()


def visible_window(title):
    found = visible_windows(title)
    return found[0] if found else None


def window_exists(window_id):
    return subprocess.run(["xwininfo", "-id", window_id], capture_output=True).returncode == 0


def raise_window(window_id):
    subprocess.run(["xdotool", "windowraise", window_id], check=True)


def move_window(window_id, x, y):
    subprocess.run(["xdotool", "windowmove", "--sync", window_id, str(x), str(y)], check=True)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("size", ctypes.c_long * 24)]


def request_close(window_id):
    """Asks the window to close as a window manager's close button does, with the
    WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol; the session has no window
    manager of its own."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display")
    try:
        event = _XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = int(window_id)
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        if not x11.XSendEvent(display, int(window_id), False, 0, ctypes.byref(event)):
            raise AssertionError(f"the close request to {window_id} was not sent")
    finally:
        x11.XCloseDisplay(display)  # flushes the request


def x_size(window_id):
    info = run("xwininfo", "-id", window_id)
    values = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    return int(values["Width"]), int(values["Height"])


def minimum_size(window_id):
    hints = run("xprop", "-id", window_id, "WM_NORMAL_HINTS")
    for line in hints.splitlines():
        line = line.strip()
        if line.startswith("program specified minimum size:"):
            width, _, height = line.split(":", 1)[1].split()
            return int(width), int(height)
    raise AssertionError(f"no minimum size in {hints!r}")


def screenshot(window, path):
    """`window` is an X window id, or "root" for the whole screen."""
    subprocess.run(["import", "-window", window, path], check=True)
    return path


def children(accessible):
    """The accessible's children; one that has gone while the tree is walked (a page
    being replaced) has none."""
    try:
        return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]
    except GLib.GError:
        return []


def find_all(accessible, role, name=None, depth=16):
    if depth == 0 or accessible is None:
        return []
    try:
        found = [accessible] if accessible.get_role_name() == role and name in (None, accessible.get_name()) else []
        kids = children(accessible)
    except GLib.GError:
        return []  # the page replaced this object while the tree was walked: it is no longer there
    for child in kids:
        found += find_all(child, role, name, depth - 1)
    return found


def frame(title):
    for application in children(Atspi.get_desktop(0)):
        for candidate in children(application):
            if candidate.get_role_name() == "frame" and candidate.get_name() == title:
                return candidate
    return None


def document(title):
    """The web page that the window of that title shows now."""
    found = find_all(frame(title), "document web")
    return found[0] if found else None


def size_of(accessible):
    box = accessible.get_extents(Atspi.CoordType.WINDOW)
    return box.width, box.height


def text_of(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def click(accessible):
    """Clicks the middle of the element with the mouse."""
    box = accessible.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def keyring_secret(service, account):
    """The secret stored under that service and account, or None."""
    found = subprocess.run(["secret-tool", "lookup", "service", service, "account", account],
                           capture_output=True, text=True)
    return found.stdout if found.returncode == 0 else None


def data_folder():
    return os.path.join(os.environ["XDG_DATA_HOME"], "com.morv.desktop")


def qa_log():
    """The lines of the program's QA runtime log so far, read as JSON."""
    path = os.path.join(data_folder(), "qa-runtime.jsonl")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as log:
        # A line without its end is still being written.
        return [json.loads(line) for line in log if line.endswith("\n")]


class Program:
    """The program under test, its standard error kept in the artifacts folder."""

    def __init__(self, path, artifacts):
        self.stderr = open(os.path.join(artifacts, "program-stderr.txt"), "w")
        self.process = start_child([path], stdout=subprocess.DEVNULL, stderr=self.stderr)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stderr.close()


class ControlPage:
    """The control window and its page, once the page has answered its first status poll."""

    def __init__(self):
        self.window = wait_for("the control window", lambda: visible_window(CONTROL_TITLE))
        # Looked up anew each time: the document found first may be the window's
        # empty one, which its own page replaces.
        self.page, self.status_line = wait_for("the first status poll", self._answered_page)

    @staticmethod
    def _answered_page():
        page = document(CONTROL_TITLE)
        # The first of the page's three status lines is the sign-in's; it reads its
        # placeholder until the first poll is answered.
        lines = [line for line in find_all(page, "status bar") if text_of(line)]
        return (page, lines[0]) if lines and text_of(lines[0]) != STATUS_BEFORE_POLL else None

    def status(self):
        return text_of(self.status_line)

    def wait_for_status(self, text):
        return wait_for(f"the status line to read {text!r}", lambda: self.status() == text)

    def press(self, name):
        """Brings the window to the front and clicks the button of that name."""
        raise_window(self.window)
        click(wait_for(f"the button {name!r}", lambda: find_all(self.page, "push button", name))[0])
