"""The Windows program's world for the end-to-end tests: a Wine prefix made fresh for the run,
on a virtual display of its own, and what a user does there (clicks in Wine's notification
area, keys into its popup menus and message boxes)."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "e2e"))
from display import Display, wait_for  # noqa: E402,F401

BUILD = os.environ.get("TARVELLE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "build-win"))
PROGRAM = os.path.join(BUILD, "Tarvelle.exe")
SCRIPTED = os.path.join(BUILD, "scripted", "Tarvelle.exe")
HELPERS = os.path.join(BUILD, "helpers")
# The unit tests' stand-ins: a Discord client on a pipe, an installer that records its start.
DISCORD_PEER = os.path.join(BUILD, "tests", "discord_peer.exe")
RECORDING_INSTALLER = os.path.join(BUILD, "tests", "record_command_line.exe")
DESKTOP_TESTS = os.path.join(BUILD, "tests", "win", "test_win_desktop.exe")

# Wine's notification area: a row of 20-pixel icon cells, 160 pixels wide, at the bottom of its
# window (which has Wine's own caption and border around it, or not, as X reports it).
TRAY_CELL = 20
TRAY_ROW_WIDTH = 160
# Wine's popup menus: text items 17 pixels high, separators 9, a border of 3.
MENU_ITEM = 17
MENU_SEPARATOR = 9
MENU_BORDER = 3
# A point of the bare desktop, away from every window the tests open.
NEUTRAL = (1900, 1070)

# What a crash under Wine prints; with the debugger's dialog off it ends the program at once.
CRASH_MARKS = ("Unhandled exception", "Unhandled page fault", "wine: Unhandled")


def win_path(path):
    """A Linux path as the program sees it through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A fresh 64-bit prefix with the crash dialog off and unmanaged windows; every Wine
    command runs under a time-out, and close() ends this prefix's server only."""

    def __init__(self, display):
        self.display = display
        self.root = tempfile.mkdtemp(prefix="tarvelle-wine-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.prefix = os.path.join(self.root, "prefix")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "USER": os.environ.get("USER", "tester"),
            "DISPLAY": display.name,
            "WINEPREFIX": self.prefix,
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "LANG": "C.UTF-8",
        }
        self.logs = []
        started = time.monotonic()
        # One server for the whole run, up before the prefix is made: a program then starts in
        # a fraction of a second.
        os.makedirs(self.prefix)
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=30)
        self.run("wineboot", "-i", timeout=600)
        self.reg_add(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0")
        self.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N")
        self.boot_seconds = time.monotonic() - started

    def run(self, *args, timeout=60, check=True):
        # Output through files, not pipes: a Wine service a program starts (the desktop process)
        # inherits them and would hold a pipe open long after the program ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(["wine", *args], env=self.env, stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(args, code, out.read(), err.read())
        if check and result.returncode != 0:
            raise AssertionError("wine %s failed (%d): %s" % (" ".join(args), result.returncode,
                                                             result.stderr.decode(errors="replace")[-2000:]))
        return result

    def reg_add(self, key, name, kind, data):
        self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f")

    def start(self, exe, *args, env=None):
        """A program of the prefix, its standard error kept for the crash check; env adds to
        the environment it starts with."""
        log = open(os.path.join(self.root, "stderr-%d.txt" % len(self.logs)), "w+b")
        self.logs.append(log)
        return subprocess.Popen(["wine", exe, *args], env=dict(self.env, **(env or {})), stdout=subprocess.DEVNULL,
                                stderr=log)

    def crashes(self):
        found = []
        for log in self.logs:
            log.flush()
            with open(log.name, "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
            found += [line for line in text.splitlines() if any(mark in line for mark in CRASH_MARKS)]
        return found

    def user_folder(self):
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*")) if not u.endswith("Public")]
        return users[0]

    def temp_folder(self):
        return os.path.join(self.user_folder(), "Temp")

    def start_menu_programs(self):
        return os.path.join(self.user_folder(), "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")

    def desktop_folder(self):
        return os.path.join(self.user_folder(), "Desktop")

    def close(self):
        for log in self.logs:
            log.close()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        shutil.rmtree(self.root, ignore_errors=True)


class Screen:
    """The user's hands on the virtual display: xdotool, each call under a time-out."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display.name)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=15).stdout

    def windows(self, name=None, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", name if name is not None else ""]
        return [w for w in self.xdotool(*args).split() if w]

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def tray_icon_point(self, index=0):
        tray = wait_for(lambda: self.windows("^Wine System Tray$"), 30, what="Wine's notification area")[0]
        x, y, width, height = self.geometry(tray)
        left = x + (width - TRAY_ROW_WIDTH) // 2
        return left + TRAY_CELL // 2 + TRAY_CELL * index, y + height - TRAY_CELL // 2

    def click_tray(self, button, index=0):
        x, y = self.tray_icon_point(index)
        # Off the icon first: a click while Wine's tooltip for it is up can go astray, and the
        # tooltip waits half a second of rest on the icon before it shows.
        self.xdotool("mousemove", str(NEUTRAL[0]), str(NEUTRAL[1]))
        time.sleep(0.3)
        self.xdotool("mousemove", str(x), str(y))
        self.xdotool("click", str(button))

    def prune_tray(self):
        """Passes the pointer over the icon places: the shell drops an icon whose program is gone
        when it finds no window to tell, which a test's next icon would otherwise sit behind."""
        tray = self.windows("^Wine System Tray$")
        if not tray:
            return
        for index in range(4):
            x, y = self.tray_icon_point(index)
            self.xdotool("mousemove", str(x), str(y))
            time.sleep(0.2)
        self.xdotool("mousemove", str(NEUTRAL[0]), str(NEUTRAL[1]))

    def tray_menu(self, above_last=0):
        """Opens the icon's menu with a right click and clicks one of its items, counted from the
        last one up (0: the last item; 1: the item above the separator before it). A popup menu
        has no name: it is the window that appears at the pointer."""
        before = set(self.windows())
        point = self.tray_icon_point()

        def opened():
            # A tooltip may appear beside the menu.
            return [w for w in set(self.windows()) - before if self.geometry(w)[:2] == point]

        self.click_tray(3)
        try:
            menu = wait_for(opened, 5, what="the tray menu")[0]
        except AssertionError:
            # Wine drops the first click after a modal box now and then: a click on the bare
            # desktop settles it, and the second try opens the menu.
            self.xdotool("mousemove", str(NEUTRAL[0]), str(NEUTRAL[1]), "click", "1")
            time.sleep(0.5)
            self.click_tray(3)
            menu = wait_for(opened, 10, what="the tray menu")[0]
        x, y, width, height = self.geometry(menu)
        bottom = y + height - MENU_BORDER
        if above_last == 0:
            item_y = bottom - MENU_ITEM // 2
        else:
            item_y = bottom - MENU_ITEM - MENU_SEPARATOR - MENU_ITEM * (above_last - 1) - MENU_ITEM // 2
        self.xdotool("mousemove", str(x + width // 2), str(item_y))
        time.sleep(0.3)
        self.xdotool("click", "1")
        wait_for(lambda: menu not in self.windows(), 15, what="the menu closed")

    def press(self, window, keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", keys)

    def close_message_box(self, main_windows):
        """Presses Return in the one new window named Tarvelle: the modal message box."""
        box = wait_for(lambda: sorted(set(self.windows("^Tarvelle$")) - set(main_windows)), 30,
                       what="the message box")[0]
        self.press(box, "Return")
        wait_for(lambda: box not in self.windows(), 15, what="the message box closed")
        return box
