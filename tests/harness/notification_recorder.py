#!/usr/bin/python3
"""A stand-in notification server for tests.

Owns org.freedesktop.Notifications on the session bus, accepts every
notification and writes what each Notify call carried to a JSON file: the
application name, the application icon, the summary, the body and the hints
whose values are strings. The file is rewritten whole (through a rename) after
each call, so a reader never sees half a file.

Usage: notification_recorder.py OUTPUT.json
Prints "ready" on standard output once the name is owned; ends on SIGTERM or SIGINT.
"""

import json
import os
import signal
import sys

from gi.repository import Gio, GLib

SERVER_NAME = "org.freedesktop.Notifications"
SERVER_PATH = "/org/freedesktop/Notifications"

SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


class Recorder:
    def __init__(self, output):
        self.output = output
        self.received = []

    def write(self):
        temporary = self.output + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump({"notifications": self.received}, out, ensure_ascii=False, indent=1)
        os.replace(temporary, self.output)

    def on_call(self, _connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "tests", "1", "1.2")))
        elif method == "Notify":
            app_name, _, app_icon, summary, body, _, hints, _ = parameters.unpack()
            self.received.append({
                "app_name": app_name,
                "app_icon": app_icon,
                "summary": summary,
                "body": body,
                "hints": {key: value for key, value in hints.items() if isinstance(value, str)},
            })
            self.write()
            invocation.return_value(GLib.Variant("(u)", (len(self.received),)))
        else:
            invocation.return_value(None)


def main():
    recorder = Recorder(sys.argv[1])
    recorder.write()
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(SERVER_XML)

    def on_bus(connection, _name):
        connection.register_object(SERVER_PATH, node.interfaces[0], recorder.on_call, None, None)

    def on_name(_connection, _name):
        print("ready", flush=True)

    def on_lost(_connection, _name):
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, SERVER_NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
