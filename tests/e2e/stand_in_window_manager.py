#!/usr/bin/env python3
"""A stand-in window manager for end-to-end tests, on the session's X display.

It manages nothing: it only says, as a window manager does, that it takes
requests to activate a window (_NET_SUPPORTING_WM_CHECK and _NET_SUPPORTED with
_NET_ACTIVE_WINDOW), so that programs ask it to bring a window to the front
instead of doing that themselves, and it records those requests with the time
stamp they carry. It also records the launch-feedback (startup notification)
messages that programs broadcast on the root window. Each record is one JSON
line, written as it happens:

    {"activate": WINDOW, "time": TIMESTAMP}
    {"startup": "remove: ID=\"...\""}

    manager = StandInWindowManager(log_path)   # before the program starts
    manager.records()
    manager.stop()

Run as a script: stand_in_window_manager.py LOG.jsonl; prints "ready" once it is
in place, and ends on SIGTERM.
"""

import ctypes
import json
import subprocess
import sys

from child_process import start_child

PROPERTY_CHANGE_MASK = 1 << 22
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CLIENT_MESSAGE = 33
XA_ATOM = 4
XA_WINDOW = 33
PROP_MODE_REPLACE = 0


class StandInWindowManager:
    def __init__(self, log_path):
        self.log_path = log_path
        self.process = start_child([sys.executable, __file__, log_path], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.process.kill()
            raise AssertionError("the stand-in window manager did not start")

    def records(self):
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.endswith("\n")]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("size", ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return x11


def _set_property(x11, display, window, name, kind, values):
    array = (ctypes.c_ulong * len(values))(*values)
    x11.XChangeProperty(display, window, x11.XInternAtom(display, name, False), kind, 32, PROP_MODE_REPLACE,
                        array, len(values))


def serve(log_path):
    x11 = _xlib()
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    atom = lambda name: x11.XInternAtom(display, name, False)  # noqa: E731
    root = x11.XDefaultRootWindow(display)
    check = x11.XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0)
    _set_property(x11, display, check, b"_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
    _set_property(x11, display, root, b"_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
    _set_property(x11, display, root, b"_NET_SUPPORTED", XA_ATOM, [atom(b"_NET_ACTIVE_WINDOW")])
    x11.XSelectInput(display, root, PROPERTY_CHANGE_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(display, False)
    open(log_path, "w", encoding="utf-8").close()
    print("ready", flush=True)

    active_window = atom(b"_NET_ACTIVE_WINDOW")
    startup_parts = {atom(b"_NET_STARTUP_INFO_BEGIN"): True, atom(b"_NET_STARTUP_INFO"): False}
    pending = {}  # sender window -> bytes of its startup message so far
    event = _XEvent()
    with open(log_path, "a", encoding="utf-8") as log:
        while True:
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type != CLIENT_MESSAGE:
                continue
            message = event.client
            record = None
            if message.message_type == active_window:
                record = {"activate": message.window, "time": message.data[1]}
            elif message.message_type in startup_parts and message.format == 8:
                begins = startup_parts[message.message_type]
                text = pending.pop(message.window, b"") if not begins else b""
                text += ctypes.string_at(ctypes.addressof(message.data), 20)
                if b"\0" in text:
                    record = {"startup": text.split(b"\0", 1)[0].decode("utf-8")}
                else:
                    pending[message.window] = text
            if record is not None:
                log.write(json.dumps(record, ensure_ascii=False) + "\n")
                log.flush()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: stand_in_window_manager.py LOG.jsonl")
    serve(sys.argv[1])
