#!/usr/bin/python3
"""A stand-in status-notifier watcher for tests.

Owns org.kde.StatusNotifierWatcher on the session bus, accepts item
registrations, and writes what it learns about each registered item to a JSON
file: its identifier, title, tool tip, icon and the entries of its menu as the
item exports them over com.canonical.dbusmenu. The file is rewritten whole
(through a rename) whenever an item registers or signals a change, so a reader
never sees half a file.

Usage: sni_watcher.py OUTPUT.json
Prints "ready" on standard output once the name is owned; ends on SIGTERM or SIGINT.
"""

import json
import os
import signal
import sys

from gi.repository import Gio, GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def menu_entries(layout):
    """The children of a dbusmenu layout node, as plain records, in order."""
    _, _, children = layout
    entries = []
    for child in children:
        _, props, grandchildren = child
        if props.get("visible", True) is False:
            continue
        if props.get("type", "standard") == "separator":
            entries.append({"type": "separator"})
            continue
        entry = {
            "type": "item",
            "id": child[0],
            "label": props.get("label", ""),
            "enabled": props.get("enabled", True),
        }
        if grandchildren:
            entry["children"] = menu_entries(child)
        entries.append(entry)
    return entries


class Watcher:
    def __init__(self, output):
        self.output = output
        self.items = {}  # "sender/path" -> record
        self.bus = None

    def write(self):
        temporary = self.output + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump({"items": list(self.items.values())}, out, ensure_ascii=False, indent=1)
        os.replace(temporary, self.output)

    def property(self, sender, path, name):
        try:
            reply = self.bus.call_sync(sender, path, "org.freedesktop.DBus.Properties", "Get",
                                       GLib.Variant("(ss)", (ITEM_INTERFACE, name)),
                                       GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def describe(self, sender, path):
        record = {"service": sender, "path": path}
        for key, name in (("id", "Id"), ("title", "Title"), ("tooltip", "ToolTip"),
                          ("status", "Status"), ("category", "Category"),
                          ("icon_name", "IconName"), ("icon_theme_path", "IconThemePath"),
                          ("menu_path", "Menu")):
            record[key] = self.property(sender, path, name)
        record["menu"] = None
        if record["menu_path"]:
            try:
                reply = self.bus.call_sync(sender, record["menu_path"], MENU_INTERFACE, "GetLayout",
                                           GLib.Variant("(iias)", (0, -1, [])), None,
                                           Gio.DBusCallFlags.NONE, 5000, None)
                record["menu"] = menu_entries(reply.unpack()[1])
            except GLib.Error as error:
                record["menu_error"] = error.message
        self.items[sender + path] = record
        self.write()

    def on_item_signal(self, _bus, sender, _path, _interface, _signal, _params, key):
        # Any change signal of the item or its menu: read the item again.
        if key in self.items:
            record = self.items[key]
            self.describe(record["service"], record["path"])

    def on_method(self, bus, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            path = service if service.startswith("/") else "/StatusNotifierItem"
            owner = sender if service.startswith("/") else service
            invocation.return_value(None)
            key = owner + path
            bus.signal_subscribe(owner, None, None, None, None, Gio.DBusSignalFlags.NONE,
                                 self.on_item_signal, key)
            self.items[key] = {"service": owner, "path": path}
            self.describe(owner, path)
            bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                            GLib.Variant("(s)", (owner + path,)))
        else:
            invocation.return_value(None)

    def on_get_property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items.keys()))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_bus(self, bus, _name):
        self.bus = bus
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object(WATCHER_PATH, info, self.on_method, self.on_get_property, None)

    def on_name(self, _bus, _name):
        self.write()
        print("ready", flush=True)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: sni_watcher.py OUTPUT.json")
    watcher = Watcher(sys.argv[1])
    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
                     watcher.on_bus, watcher.on_name, lambda *_: loop.quit())
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
