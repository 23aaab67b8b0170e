#!/usr/bin/python3
"""A stand-in status-notifier watcher for tests.

Owns org.kde.StatusNotifierWatcher on the session bus, accepts item
registrations, and writes what it learns about each registered item to a JSON
file: its identifier, title, tool tip, icon and the entries of its menu as the
item exports them over com.canonical.dbusmenu. The file is rewritten whole
(through a rename) whenever an item registers or signals a change, so a reader
never sees half a file.

The watcher is its own tray host and says so through
IsStatusNotifierHostRegistered. With --no-host it has none: a host is
registered only by a bus name that calls RegisterStatusNotifierHost, and
stays registered while that name has an owner; the watcher signals each
host that comes (StatusNotifierHostRegistered) and goes
(StatusNotifierHostUnregistered).

Usage: sni_watcher.py [--no-host] OUTPUT.json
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
    <signal name="StatusNotifierHostUnregistered"/>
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
    def __init__(self, output, own_host):
        self.output = output
        self.own_host = own_host
        self.items = {}  # "sender/path" -> record
        self.hosts = {}  # bus name -> name watch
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
        elif method == "RegisterStatusNotifierHost":
            (service,) = params.unpack()
            invocation.return_value(None)
            if service not in self.hosts:
                self.hosts[service] = Gio.bus_watch_name_on_connection(
                    bus, service, Gio.BusNameWatcherFlags.NONE, None, self.on_host_gone)
                self.emit("StatusNotifierHostRegistered")
        else:
            invocation.return_value(None)

    def on_host_gone(self, _bus, service):
        Gio.bus_unwatch_name(self.hosts.pop(service))
        self.emit("StatusNotifierHostUnregistered")

    def emit(self, signal_name):
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, signal_name, None)

    def on_get_property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items.keys()))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.own_host or bool(self.hosts))
        return GLib.Variant("i", 0)

    def on_bus(self, bus, _name):
        self.bus = bus
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object(WATCHER_PATH, info, self.on_method, self.on_get_property, None)

    def on_name(self, _bus, _name):
        self.write()
        print("ready", flush=True)


def main():
    arguments = sys.argv[1:]
    own_host = "--no-host" not in arguments
    if not own_host:
        arguments.remove("--no-host")
    if len(arguments) != 1:
        sys.exit("usage: sni_watcher.py [--no-host] OUTPUT.json")
    watcher = Watcher(arguments[0], own_host)
    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
                     watcher.on_bus, watcher.on_name, lambda *_: loop.quit())
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
