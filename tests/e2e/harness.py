"""The desktop's peers for the end-to-end tests: an X display, a private session bus, a
StatusNotifierWatcher and a notification server speaking their real protocols, and the
program under test started with a fresh home of its own."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import gi

from display import Display, wait_for  # noqa: F401  (the tests import them from here)

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUILD = os.environ.get("TARVELLE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
PROGRAM = os.path.join(BUILD, "tarvelle")

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
 <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
 <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
 <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
 <property name="ProtocolVersion" type="i" access="read"/>
 <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 <signal name="StatusNotifierHostRegistered"/>
 <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""

NOTIFY_XML = """<node><interface name="org.freedesktop.Notifications">
 <method name="Notify">
  <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
  <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
  <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
 </method>
 <method name="GetCapabilities"><arg type="as" direction="out"/></method>
 <method name="GetServerInformation">
  <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
 </method>
 <method name="CloseNotification"><arg type="u" direction="in"/></method>
 <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""


class Bus:
    """A private dbus-daemon --session and the peers living on it, served from a thread."""

    def __init__(self, capabilities=("body",), watcher=True):
        self.capabilities = list(capabilities)  # what the notification server announces
        self.host = True  # what the watcher says of a tray host showing items
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.daemon.stdout.readline().decode().strip()
        self.items = []          # services registered with the watcher
        self.menu_reads = []     # what reading the item's menu gave the moment it registered
        self.notices = []        # (app_name, summary, body, {hint: value, or True for a picture})
        self.lock = threading.Lock()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        self._ready = threading.Event()
        self.watcher_owner = None
        self._start_with_watcher = watcher
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        self._ready.wait(10)
        # The test's own calls go over a connection of their own.
        self.client = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    # -- served in the peer thread

    def _serve(self):
        self.context.push_thread_default()
        self.conn = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        notify = Gio.DBusNodeInfo.new_for_xml(NOTIFY_XML).interfaces[0]
        self.conn.register_object("/StatusNotifierWatcher", watcher, self._watcher_call, self._watcher_get, None)
        self.conn.register_object("/org/freedesktop/Notifications", notify, self._notify_call, None, None)
        self._own("org.freedesktop.Notifications")
        if self._start_with_watcher:
            self.watcher_owner = self._own("org.kde.StatusNotifierWatcher")
        self._ready.set()
        self.loop.run()

    def _own(self, name):
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", GLib.Variant("(su)", (name, 4)), None, 0, -1, None)
        return reply

    def _watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            invocation.return_value(None)
            # A host may read the menu as soon as an item registers.
            try:
                conn.call_sync(sender, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), None, 0, 5000, None)
                read = "ok"
            except GLib.Error as error:
                read = error.message
            with self.lock:
                self.menu_reads.append(read)
                self.items.append(service if not service.startswith("/") else sender)
            return
        invocation.return_value(None)

    def _watcher_get(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            with self.lock:
                return GLib.Variant("as", list(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)

    def _notify_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app, _, icon, summary, body, actions, hints, timeout = params.unpack()
            with self.lock:
                simple = {k: v if isinstance(v, (str, int, bool)) else True for k, v in hints.items()}
                self.notices.append((app, summary, body, simple))
                n = len(self.notices)
            invocation.return_value(GLib.Variant("(u)", (n,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("peer", "tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    def restart_watcher(self):
        """The tray host goes away and comes back (the Linux form of a shell restart)."""
        done = threading.Event()

        def cycle(*_):
            self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "ReleaseName", GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), None, 0, -1, None)
            self._own("org.kde.StatusNotifierWatcher")
            done.set()
            return False

        with self.lock:
            self.items.clear()
        src = GLib.idle_source_new()
        src.set_callback(cycle)
        src.attach(self.context)
        done.wait(10)

    def _in_peer_thread(self, work):
        done = threading.Event()

        def run(*_):
            work()
            done.set()
            return False

        src = GLib.idle_source_new()
        src.set_callback(run)
        src.attach(self.context)
        done.wait(10)

    def start_watcher(self):
        """A tray host comes up: the watcher's name is owned."""
        self._in_peer_thread(lambda: self._own("org.kde.StatusNotifierWatcher"))

    def stop_watcher(self):
        """The tray host goes away and stays away."""
        with self.lock:
            self.items.clear()
        self._in_peer_thread(lambda: self.conn.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), None, 0, -1, None))

    def set_host(self, registered):
        """The watcher stays; a host registers with it or leaves, and the watcher says so."""
        def change():
            self.host = registered
            self.conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered" if registered else "StatusNotifierHostUnregistered",
                                  None)
        self._in_peer_thread(change)

    def watch_signal(self, interface, member):
        """Counts the signals a peer would hear (subscribed in the peer thread); returns a reader."""
        seen = []
        done = threading.Event()

        def subscribe(*_):
            self.conn.signal_subscribe(None, interface, member, None, None, Gio.DBusSignalFlags.NONE,
                                       lambda *args: seen.append(args[5]))
            done.set()
            return False

        src = GLib.idle_source_new()
        src.set_callback(subscribe)
        src.attach(self.context)
        done.wait(10)
        return lambda: len(seen)

    # -- the test's side

    def registered(self):
        with self.lock:
            return list(self.items)

    def notices_now(self):
        with self.lock:
            return list(self.notices)

    def call(self, name, path, iface, method, params=None, reply=None):
        result = self.client.call_sync(name, path, iface, method, params, reply, Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result is not None else None

    def get(self, name, path, iface, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (iface, prop)))[0]

    def close(self):
        self.loop.quit()
        self.thread.join(5)
        self.daemon.terminate()
        self.daemon.wait(5)


SNI = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class TrayItem:
    """The program's StatusNotifierItem as a tray host sees it."""

    def __init__(self, bus, service):
        self.bus = bus
        self.service = service

    def prop(self, name):
        return self.bus.get(self.service, "/StatusNotifierItem", SNI, name)

    def tooltip(self):
        return self.prop("ToolTip")[2]

    def activate(self):
        self.bus.call(self.service, "/StatusNotifierItem", SNI, "Activate", GLib.Variant("(ii)", (0, 0)))

    def menu_path(self):
        return self.prop("Menu")

    def menu(self, announce=True):
        """[(id, label, enabled, type, toggle, properties)] of the menu as it is about to show;
        without announce, read as a host may at any time (AboutToShow is optional)."""
        path = self.menu_path()
        if announce:
            self.bus.call(self.service, path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)))
        revision, layout = self.bus.call(self.service, path, MENU, "GetLayout",
                                         GLib.Variant("(iias)", (0, -1, [])))
        items = []
        for child in layout[2]:
            cid, props, _ = child
            items.append((cid, props.get("label", ""), props.get("enabled", True), props.get("type", "standard"),
                          props.get("toggle-state", 0), props))
        return items

    def click(self, label, announce=True):
        for cid, text, *_ in self.menu(announce):
            if text == label:
                self.bus.call(self.service, self.menu_path(), MENU, "Event",
                              GLib.Variant("(isvu)", (cid, "clicked", GLib.Variant("i", 0), 0)))
                return
        raise AssertionError("no menu item " + label)


class Home:
    """A fresh home with its XDG folders, and the environment the program runs in."""

    def __init__(self, display, bus):
        self.root = tempfile.mkdtemp(prefix="tarvelle-e2e-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        for d in (self.home, self.runtime):
            os.makedirs(d, mode=0o700)
        self.data = os.path.join(self.root, "data")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "DISPLAY": display.name,
            "DBUS_SESSION_BUS_ADDRESS": bus.address,
            # Never the machine's own system bus: a test that plays logind gives its own.
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-system-bus"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
            "TARVELLE_E2E_MARK": self.root,  # finds every process of this test, whoever its parent
            "NO_AT_BRIDGE": "1",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def start(self, *args, program=PROGRAM):
        return subprocess.Popen([program, *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def processes(self):
        """Every live process started under this home: (pid, name)."""
        found = []
        mark = ("TARVELLE_E2E_MARK=" + self.root).encode()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mark not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
                if stat[stat.rindex(")") + 2] == "Z":
                    continue
                with open(f"/proc/{pid}/comm") as f:
                    found.append((int(pid), f.read().strip()))
            except OSError:
                continue
        return found

    def names(self):
        return sorted(name for _, name in self.processes())

    def close(self):
        for pid, _ in self.processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


def x_windows(display, name="Tarvelle"):
    """Visible top-level windows with this name, as xdotool finds them."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                         env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True)
    return [w for w in out.stdout.split() if w]


def window_states(display, name="Tarvelle"):
    """{window: ICCCM state ("Normal", "Iconic", ...)} of the managed windows with this name,
    shown or not."""
    env = dict(os.environ, DISPLAY=display.name)
    out = subprocess.run(["xdotool", "search", "--name", "^" + name + "$"], env=env, capture_output=True, text=True)
    states = {}
    for w in out.stdout.split():
        prop = subprocess.run(["xprop", "-id", w, "WM_STATE"], env=env, capture_output=True, text=True).stdout
        for line in prop.splitlines():
            if "window state:" in line:
                states[w] = line.split(":", 1)[1].strip()
    return states


def press(display, window, keys):
    """A real key press into the window, as a user's keyboard makes it."""
    env = dict(os.environ, DISPLAY=display.name)
    subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, capture_output=True, timeout=10)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, capture_output=True, timeout=10)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=env, capture_output=True, timeout=10)
