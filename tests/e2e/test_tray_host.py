"""A desktop with no tray host (a bare window manager, GNOME without its tray extension) and a
tray host that comes and goes: the real tarvelle under openbox with a private session bus on
which the test owns the watcher's name, or leaves it unowned."""

import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, TrayItem, press, wait_for, window_states, x_windows  # noqa: E402
from test_desktop import DesktopCase, read_doc, write_data  # noqa: E402


class TrayHostCase(DesktopCase):
    window_manager = True

    def minimized(self):
        """The program's window, mapped by the window manager as iconified (on the taskbar)."""
        return wait_for(lambda: [w for w, state in window_states(self.display).items() if state == "Iconic"], 30,
                        what="the window minimized")

    def app_json(self):
        try:
            with open(os.path.join(self.home.data, "app.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}


class NoTrayHostTests(TrayHostCase):
    watcher = False

    def test_close_minimizes_and_a_host_coming_later_takes_the_item(self):
        write_data(self.home.data, running=True)
        running = read_doc(self.home.data)["running"]
        p = self.start("--data", self.home.data)
        self.window_shown()
        press(self.display, x_windows(self.display)[0], "alt+F4")
        self.minimized()
        self.assertEqual(x_windows(self.display), [])
        self.assertIn("tarvelle-window", self.names(), "minimized, not hidden")
        self.assertIsNone(p.poll())
        self.assertEqual(read_doc(self.home.data)["running"], running, "the run goes on")
        self.assertTrue(os.path.exists(os.path.join(self.home.data, "beat.txt")))
        self.assertEqual(self.bus.registered(), [])
        # A tray host starts: the item registers, and the window the user closed goes where a
        # close takes it from now on.
        self.bus.start_watcher()
        service = wait_for(self.bus.registered, what="the item registered")[0]
        self.wait_names(["tarvelle"])
        item = TrayItem(self.bus, service)
        item.activate()
        self.window_shown()
        press(self.display, x_windows(self.display)[0], "alt+F4")
        self.wait_names(["tarvelle"])
        self.assertIsNone(p.poll())

    def test_hidden_start_waits_minimized(self):
        p = self.start("--hidden", "--data", self.home.data)
        self.minimized()
        self.assertEqual(x_windows(self.display), [], "never in the user's way")
        self.assertIsNone(p.poll())

    def test_the_page_hears_the_host_and_its_quit_stores_the_run(self):
        bare = os.path.join(self.home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        shutil.copytree(os.path.join(os.path.dirname(__file__), "tray_ui"), os.path.join(bare, "ui"))
        write_data(self.home.data, running=True)
        p = self.start("--data", self.home.data, program=os.path.join(bare, "tarvelle"))
        seen = wait_for(lambda: "atStart" in (a := self.app_json()) and a, 30, what="the page's report")
        self.assertIs(seen["atStart"], False)
        self.bus.start_watcher()
        wait_for(lambda: self.app_json().get("heard") == [True], what="the host's arrival told")
        wait_for(self.bus.registered, what="the item registered")
        self.assertTrue(x_windows(self.display), "a shown window stays shown")
        # The host leaves; hearing it, the page quits as its Quit item does.
        self.bus.stop_watcher()
        self.assertEqual(p.wait(30), 0)
        self.assertEqual(self.app_json()["heard"], [True, False])
        doc = read_doc(self.home.data)
        self.assertIsNone(doc["running"])
        self.assertEqual(len(doc["commissions"][0]["sessions"]), 1)
        self.assertFalse(os.path.exists(os.path.join(self.home.data, "beat.txt")))
        with open(os.path.join(self.home.data, "window.txt")) as f:
            self.assertRegex(f.read(), r"^-?\d+,-?\d+,\d+,\d+,[01]$")


class TrayHostComingAndGoingTests(TrayHostCase):
    def test_a_host_that_comes_and_goes_never_leaves_the_program_unreachable(self):
        p, item = self.start_hidden()
        # Restarted at once, twice: the item comes back each time, the window stays in the tray.
        for round in (1, 2):
            self.bus.restart_watcher()
            wait_for(self.bus.registered, what="registered again, round %d" % round)
        self.wait_names(["tarvelle"])
        # Gone for a while, twice: the window waits minimized until a host is back.
        for round in (1, 2):
            self.bus.stop_watcher()
            self.minimized()
            self.bus.start_watcher()
            wait_for(self.bus.registered, what="registered again, round %d" % round)
            self.wait_names(["tarvelle"])
        # The watcher stays and its host leaves, then registers again: the same.
        self.bus.set_host(False)
        self.minimized()
        self.bus.set_host(True)
        self.wait_names(["tarvelle"])
        self.assertIsNone(p.poll())
        self.assertEqual(TrayItem(self.bus, self.bus.registered()[-1]).tooltip(), "Tarvelle")


if __name__ == "__main__":
    unittest.main()
