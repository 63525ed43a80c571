"""Time away with the real tarvelle: fake idle monitor, screensaver and logind services drive
idle, lock and sleep; the notices, the tooltip, away.txt and a stand-in page show what the
program made of them."""

import json
import os
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from away_peers import SESSION_PATH, IdleMonitor, Logind, Peers, ScreenSaver, held_pipes  # noqa: E402
from harness import BUILD, Display, TrayItem, wait_for, x_windows  # noqa: E402
from test_desktop import DesktopCase  # noqa: E402

MINUTE = 60000
AWAY_UI = os.path.join(os.path.dirname(__file__), "away_ui")


def now_ms():
    return int(time.time() * 1000)


def write_run(folder, started_min_ago=40, away=None):
    """app.json (English) and a profile whose commission c1 of Ana is being timed."""
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    app = {"current": "p1", "lang": "en", "tray": True}
    if away is not None:
        app["away"] = away
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump(app, f)
    doc = {"commissions": [{"id": "c1", "client": "Ana", "title": "Dragon portrait", "sessions": []}],
           "running": {"id": "c1", "start": now_ms() - started_min_ago * MINUTE}}
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f)


class AwayTests(DesktopCase):
    window_manager = True

    def setUp(self):
        super().setUp()
        self.extra = []
        # The program and the stand-in page beside it, as an installed program has its ui.
        self.bin = os.path.join(self.home.root, "bin")
        os.makedirs(self.bin)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), self.bin)
        shutil.copytree(AWAY_UI, os.path.join(self.bin, "ui"))
        self.program = os.path.join(self.bin, "tarvelle")

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(5)
        for peer in reversed(self.extra):
            peer.close()
        super().tearDown()

    def session_peers(self):
        peers = Peers(self.bus.address)
        self.extra.append(peers)
        return peers

    def system_bus(self):
        peers = Peers()
        self.extra.append(peers)
        self.home.env["DBUS_SYSTEM_BUS_ADDRESS"] = peers.address
        return peers

    def start_hidden(self, data=None):
        before = len(self.bus.registered())
        p = self.start("--hidden", "--data", data or self.home.data, program=self.program)
        service = wait_for(lambda: self.bus.registered()[before:] and self.bus.registered()[-1], what="tray item")
        return p, TrayItem(self.bus, service)

    def away_file(self):
        try:
            with open(os.path.join(self.home.data, "away.txt")) as f:
                return [line.split(",") for line in f.read().splitlines()]
        except OSError:
            return None

    def away_notices(self):
        return [n[2] for n in self.bus.notices_now() if n[2].startswith("Away ")]

    def report(self):
        try:
            with open(os.path.join(self.home.data, "profiles", "report.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def tooltip_text(self, item):
        return item.prop("ToolTip")[3]

    def test_idle_while_hidden_is_noticed_kept_across_a_restart_and_asked_at_the_next_show(self):
        monitor = IdleMonitor(self.session_peers())
        monitor.idle_ms = 15 * MINUTE
        write_run(self.home.data)
        p, item = self.start_hidden()
        wait_for(monitor.active_watches, what="a user-active watch once idle")
        left = now_ms() - 15 * MINUTE
        line = wait_for(self.away_file, what="the open span written")
        self.assertEqual(len(line), 1)
        self.assertEqual(line[0][1:], ["", "idle"])
        self.assertAlmostEqual(int(line[0][0]), left, delta=5000)

        monitor.idle_ms = 0
        monitor.user_active()
        notice = wait_for(self.away_notices, what="the away notice")
        self.assertEqual(notice, ["Away 15 min while timing Dragon portrait — Ana — open to keep or discard"])
        span = self.away_file()
        self.assertEqual(len(span), 1)
        self.assertEqual(span[0][2], "idle")
        from_, to = int(span[0][0]), int(span[0][1])
        self.assertAlmostEqual(to, now_ms(), delta=5000)
        self.assertEqual(item.tooltip(), "Away 15 min — open to keep or discard")
        self.assertEqual(self.tooltip_text(item), "Dragon portrait — Ana · 40 min")

        # The program ends (the run with it) and starts again: the span is still waiting.
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(15), 0)
        self.assertEqual(self.away_file(), span)
        p, item = self.start_hidden()
        self.assertEqual(item.tooltip(), "Away 15 min — open to keep or discard")
        self.assertEqual(self.away_notices(), notice, "no second notice for the same span")

        item.activate()
        aways = lambda report: [m for m in report["got"] if m.get("type") == "away"]  # noqa: E731
        got = wait_for(lambda: (r := self.report()) and aways(r) and r, 30, what="the page told")
        self.assertEqual(aways(got), [{"type": "away", "from": from_, "to": to, "reason": "idle"}])
        self.assertEqual(got["host"], {"idle": True, "lock": False, "sleep": False})
        wait_for(lambda: self.away_file() is None, what="the answered span forgotten")
        self.assertEqual(item.tooltip(), "Tarvelle")
        time.sleep(0.5)
        self.assertEqual(len(aways(self.report())), 1, "one message per span")
        self.assertIsNone(p.poll())

    def test_lock_and_sleep_from_logind_and_a_forged_lock_ignored(self):
        monitor = IdleMonitor(self.session_peers())
        system = self.system_bus()
        logind = Logind(system)
        write_run(self.home.data, away={"sleepEndsRun": False})
        p, item = self.start_hidden()
        locks = lambda: held_pipes(p.pid, [inode for inode, _ in logind.locks])  # noqa: E731
        wait_for(locks, what="a sleep delay lock held while the run goes on")

        # Locked after four idle minutes: away from the last input to the unlock.
        monitor.idle_ms = 4 * MINUTE
        # The program reads the idle time when the lock reaches it, at some moment from here on.
        sent = now_ms()
        logind.session_signal("Lock")
        logind.locked_hint(True)
        wait_for(lambda: (f := self.away_file()) and f[-1][1] == ""
                 and sent - 4 * MINUTE - 1000 <= int(f[-1][0]) <= now_ms() - 4 * MINUTE + 1000,
                 what="the lock's span reaching back to the last input")
        logind.locked_hint(False)
        wait_for(self.away_notices, what="the notice at the unlock")
        logind.session_signal("Unlock")
        self.assertEqual(self.away_notices(), ["Away 4 min while timing Dragon portrait — Ana — open to keep or discard"])
        self.assertEqual([s[2] for s in self.away_file()], ["lock"])

        # A lock sent by another peer straight to the program is not logind's.
        forger = system.connect()
        before = self.away_file()
        logind.session_signal("Lock", conn=forger, destination=logind.callers[-1])
        logind.session_signal("Lock", conn=forger)
        time.sleep(1.0)
        self.assertEqual(self.away_file(), before, "no absence begun")
        forger.close_sync(None)

        # Sleep: the delay lock is let go once the start is written, and taken again after.
        monitor.idle_ms = 3 * MINUTE
        held = locks()
        sent = now_ms()
        logind.prepare_for_sleep(True)
        wait_for(lambda: not (locks() & held), what="the delay lock released for the sleep")
        # Written at once from the sleep, then from the last input once the idle time is read.
        wait_for(lambda: (f := self.away_file())[-1][1:] == ["", "sleep"]
                 and sent - 3 * MINUTE - 1000 <= int(f[-1][0]) <= now_ms() - 3 * MINUTE + 1000,
                 what="the sleep's span reaching back to the last input")
        logind.prepare_for_sleep(False)
        wait_for(lambda: len(self.away_notices()) == 2, what="the notice after the wake")
        self.assertEqual(self.away_notices()[1], "Away 3 min while timing Dragon portrait — Ana — open to keep or discard")
        wait_for(locks, what="a delay lock again")
        self.assertEqual([s[2] for s in self.away_file()], ["lock", "sleep"])
        self.assertIsNone(p.poll())

    def test_the_screensaver_tells_idle_time_and_locks_without_reporting_the_return(self):
        screensaver = ScreenSaver(self.session_peers())
        screensaver.idle_ms = 12 * MINUTE
        write_run(self.home.data)
        p, item = self.start_hidden()
        wait_for(lambda: (f := self.away_file()) and f[0][2] == "idle", what="idle noticed at the start")
        left = int(self.away_file()[0][0])
        seen_idle = now_ms()
        # The user is back: the next look (a click on the tray icon) finds the input; the span
        # ends when the user was last seen idle.
        time.sleep(1.5)
        screensaver.idle_ms = 500
        item.menu()
        wait_for(self.away_notices, what="the notice")
        span = self.away_file()[0]
        self.assertEqual(int(span[0]), left)
        self.assertGreaterEqual(int(span[1]), seen_idle - 3000)
        self.assertLess(int(span[1]), now_ms() - 1000)

        screensaver.idle_ms = 2 * MINUTE
        screensaver.active(True)
        wait_for(lambda: len(self.away_file()) == 2, what="the screensaver's lock")
        screensaver.active(False)
        wait_for(lambda: len(self.away_notices()) == 2, what="the second notice")
        self.assertEqual([s[2] for s in self.away_file()], ["idle", "lock"])
        self.assertIsNone(p.poll())

    def test_what_the_settings_are_told_with_and_without_the_x_servers_idle_time(self):
        for screensaver, expected in ((False, {"idle": False, "lock": False, "sleep": False}),
                                      (True, {"idle": True, "lock": False, "sleep": False})):
            with self.subTest(screensaver=screensaver):
                display = Display(window_manager=True, screensaver=screensaver)
                try:
                    self.home.env["DISPLAY"] = display.name
                    data = os.path.join(self.home.root, "data-%d" % screensaver)
                    write_run(data)
                    p = self.start("--data", data, program=self.program)
                    report = os.path.join(data, "profiles", "report.json")
                    wait_for(lambda: os.path.exists(report) and os.path.getsize(report) > 0, 60, what="the page")
                    with open(report) as f:
                        self.assertEqual(json.load(f)["host"], expected)
                    p.send_signal(signal.SIGTERM)
                    self.assertEqual(p.wait(15), 0)
                    with open(os.path.join(data, "profiles", "p1.json")) as f:
                        self.assertIsNone(json.load(f)["running"])
                    self.assertFalse(os.path.exists(os.path.join(data, "away.txt")), "nothing seen, nothing kept")
                finally:
                    display.close()


if __name__ == "__main__":
    unittest.main()
