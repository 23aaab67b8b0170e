"""The program's tray icon as a desktop's tray host sees it, in the private
desktop session (tests/harness/session.sh): a stand-in status-notifier watcher
(tests/harness/sni_watcher.py) that the tray registers with, and the entries of
its menu chosen over com.canonical.dbusmenu as a click on them does.

    tray = Tray(artifacts)          # before the program starts
    tray.choose("Открыть MORV")
    tray.stop()

or, for a test class, start_with_tray(cls, program, artifacts).
"""

import json
import os
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from child_process import start_child  # noqa: E402
from desktop_driver import ControlPage, Program, wait_for  # noqa: E402

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "harness", "sni_watcher.py")
TRAY_ID = "morv-tray"


class Tray:
    def __init__(self, artifacts):
        self.report = os.path.join(artifacts, "tray-watcher.json")
        self.process = start_child([sys.executable, WATCHER, self.report], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.process.kill()
            raise AssertionError("the status-notifier watcher did not start")

    def item(self, identifier=TRAY_ID):
        """The registered item with that identifier, once the watcher has read its menu."""
        def registered():
            try:
                with open(self.report, encoding="utf-8") as report:
                    items = json.load(report)["items"]
            except (OSError, ValueError, KeyError):
                return None
            return next((item for item in items
                         if item.get("id") == identifier and isinstance(item.get("menu"), list)), None)
        return wait_for(f"the tray {identifier!r} to register", registered)

    def choose(self, label, identifier=TRAY_ID):
        """Clicks the menu entry with that label. Like a tray host, it waits for no
        reply: an entry that ends the program may end it before it answers."""
        item = self.item(identifier)
        entry = next(entry for entry in item["menu"] if entry.get("label") == label)
        event = Gio.DBusMessage.new_method_call(item["service"], item["menu_path"], "com.canonical.dbusmenu", "Event")
        event.set_body(GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0), 0)))
        event.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.send_message(event, Gio.DBusSendMessageFlags.NONE)
        bus.flush_sync(None)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def start_with_tray(test_class, program, artifacts):
    """Starts the tray host and then the program, both ended after the class's
    tests, and waits for the control page and the tray's registration. Sets the
    class's `tray`, `program` and `control`."""
    test_class.tray = Tray(artifacts)
    test_class.addClassCleanup(test_class.tray.stop)
    test_class.program = Program(program, artifacts)
    test_class.addClassCleanup(test_class.program.stop)
    test_class.control = ControlPage()
    test_class.tray.item()
