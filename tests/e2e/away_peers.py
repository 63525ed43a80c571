"""Fake desktop services that tell of the user being away, speaking their real D-Bus
interfaces: GNOME's idle monitor and the freedesktop screensaver on the session bus, and
logind on a private bus that the program is given as its system bus."""

import os
import subprocess
import threading

from gi.repository import Gio, GLib

MUTTER_XML = """<node><interface name="org.gnome.Mutter.IdleMonitor">
 <method name="GetIdletime"><arg type="t" direction="out"/></method>
 <method name="AddIdleWatch"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
 <method name="AddUserActiveWatch"><arg type="u" direction="out"/></method>
 <method name="RemoveWatch"><arg type="u" direction="in"/></method>
 <signal name="WatchFired"><arg type="u"/></signal>
</interface></node>"""

SCREENSAVER_XML = """<node><interface name="org.freedesktop.ScreenSaver">
 <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
 <method name="GetActive"><arg type="b" direction="out"/></method>
 <signal name="ActiveChanged"><arg type="b"/></signal>
</interface></node>"""

MANAGER_XML = """<node><interface name="org.freedesktop.login1.Manager">
 <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
 <method name="GetUser"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
 <method name="Inhibit">
  <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
  <arg type="h" direction="out"/>
 </method>
 <signal name="PrepareForSleep"><arg type="b"/></signal>
</interface></node>"""

SESSION_XML = """<node><interface name="org.freedesktop.login1.Session">
 <property name="LockedHint" type="b" access="read"/>
 <signal name="Lock"/><signal name="Unlock"/>
</interface></node>"""

SESSION_PATH = "/org/freedesktop/login1/session/_3"


class Peers:
    """A connection to a bus, served from a thread of its own, for the peers living on it; with
    no address given, on a dbus-daemon of its own."""

    def __init__(self, address=None):
        self.daemon = None
        if address is None:
            self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            address = self.daemon.stdout.readline().decode().strip()
        self.address = address
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        ready = threading.Event()

        def serve():
            self.context.push_thread_default()
            self.conn = self.connect()
            ready.set()
            self.loop.run()

        self.thread = threading.Thread(target=serve, daemon=True)
        self.thread.start()
        ready.wait(10)

    def connect(self):
        return Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def in_thread(self, fn):
        """Runs fn on the serving thread and waits for it."""
        done = threading.Event()
        result = []

        def call(*_):
            result.append(fn())
            done.set()
            return False

        src = GLib.idle_source_new()
        src.set_callback(call)
        src.attach(self.context)
        done.wait(10)
        return result[0] if result else None

    def own(self, name):
        self.in_thread(lambda: self.conn.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", (name, 4)), None, 0, -1, None))

    def release(self, name):
        self.in_thread(lambda: self.conn.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            GLib.Variant("(s)", (name,)), None, 0, -1, None))

    def register(self, path, xml, handler, getter=None):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.in_thread(lambda: self.conn.register_object(path, info, handler, getter, None))

    def emit(self, path, iface, name, params=None, destination=None, conn=None):
        self.in_thread(lambda: (conn or self.conn).emit_signal(destination, path, iface, name, params))

    def close(self):
        self.in_thread(lambda: self.conn.close_sync(None))
        self.loop.quit()
        self.thread.join(5)
        if self.daemon:
            self.daemon.terminate()
            self.daemon.wait(5)


class IdleMonitor:
    """org.gnome.Mutter.IdleMonitor: the idle time the test sets, user-active watches it fires."""

    def __init__(self, bus):
        self.bus = bus
        self.idle_ms = 0
        self.watches = []
        self.lock = threading.Lock()
        bus.register("/org/gnome/Mutter/IdleMonitor/Core", MUTTER_XML, self._call)
        bus.own("org.gnome.Mutter.IdleMonitor")

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "GetIdletime":
            invocation.return_value(GLib.Variant("(t)", (self.idle_ms,)))
        elif method in ("AddUserActiveWatch", "AddIdleWatch"):
            with self.lock:
                self.watches.append(len(self.watches) + 1)
                wid = self.watches[-1]
            invocation.return_value(GLib.Variant("(u)", (wid,)))
        else:
            invocation.return_value(None)

    def active_watches(self):
        with self.lock:
            return list(self.watches)

    def user_active(self):
        """The user touched the keyboard: every user-active watch fires."""
        with self.lock:
            fired, self.watches = self.watches, []
        for wid in fired:
            self.bus.emit("/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "WatchFired",
                          GLib.Variant("(u)", (wid,)))


class ScreenSaver:
    """org.freedesktop.ScreenSaver: the session idle time in milliseconds, and ActiveChanged."""

    def __init__(self, bus):
        self.bus = bus
        self.idle_ms = 0
        self.queries = 0
        bus.register("/org/freedesktop/ScreenSaver", SCREENSAVER_XML, self._call)
        bus.own("org.freedesktop.ScreenSaver")

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "GetSessionIdleTime":
            self.queries += 1
            invocation.return_value(GLib.Variant("(u)", (self.idle_ms,)))
        else:
            invocation.return_value(GLib.Variant("(b)", (False,)))

    def active(self, on):
        self.bus.emit("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                      GLib.Variant("(b)", (on,)))


class Logind:
    """org.freedesktop.login1 on the program's system bus: one session, sleep delay locks as
    pipes whose ends the test can look for among the program's descriptors."""

    def __init__(self, bus):
        self.bus = bus
        self.callers = []        # unique names that asked for their session
        self.locks = []          # inodes of the pipes handed out as delay locks
        bus.register("/org/freedesktop/login1", MANAGER_XML, self._manager)
        bus.register(SESSION_PATH, SESSION_XML, lambda *a: a[-1].return_value(None),
                     lambda *a: GLib.Variant("b", False))
        bus.own("org.freedesktop.login1")

    def _manager(self, conn, sender, path, iface, method, params, invocation):
        if method == "GetSessionByPID":
            self.callers.append(sender)
            invocation.return_value(GLib.Variant("(o)", (SESSION_PATH,)))
        elif method == "Inhibit":
            read, write = os.pipe()
            self.locks.append((os.fstat(read).st_ino, read))
            fds = Gio.UnixFDList.new_from_array([write])
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
        else:
            invocation.return_dbus_error("org.freedesktop.login1.NoSuchUser", "no such user")

    def session_signal(self, name, conn=None, destination=None):
        self.bus.emit(SESSION_PATH, "org.freedesktop.login1.Session", name, None, destination, conn)

    def locked_hint(self, on):
        self.bus.emit(SESSION_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                      GLib.Variant("(sa{sv}as)", ("org.freedesktop.login1.Session", {"LockedHint": GLib.Variant("b", on)}, [])))

    def prepare_for_sleep(self, on):
        self.bus.emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                      GLib.Variant("(b)", (on,)))


def held_pipes(pid, inodes):
    """Which of the pipes (by inode) the process holds open now."""
    held = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            for inode in inodes:
                if target == f"pipe:[{inode}]":
                    held.add(inode)
    except OSError:
        pass
    return held
