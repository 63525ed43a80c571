"""The real tarvelle under Xvfb with a private session bus; the test plays the tray host,
the notification server and the user's keyboard."""

import datetime
import http.server
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, PROGRAM, Bus, Display, Home, TrayItem, press, wait_for, x_windows  # noqa: E402

MINUTE = 60000
TOOLTIP_THROTTLE_MS = 2000  # the program reads the time for its tooltip at most this often


def now_ms():
    return int(time.time() * 1000)


def run_minutes(start, asked):
    """The minutes a tray text read from `asked` until now may show for a run begun at `start`."""
    return range((asked - start - TOOLTIP_THROTTLE_MS) // MINUTE, (now_ms() - start) // MINUTE + 1)


def write_data(folder, lang="en", running=False, client="Ana", commissions=None, tray=True):
    """A data folder with app.json and one profile document; a running record on demand."""
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump({"current": "p1", "lang": lang, "tray": tray, "profiles": [{"id": "p1", "name": "Personal"}]}, f)
    doc = {
        "id": "p1",
        "name": "Personal",
        "commissions": commissions if commissions is not None else [
            {"id": "c1", "client": client, "title": "Portrait", "deadline": "", "done": False, "sessions": []}],
        "running": {"id": "c1", "start": now_ms() - 10 * MINUTE - 30000} if running else None,
        "updatedAt": 1,
        "sync": {"dirty": False},
    }
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f)


def read_doc(folder):
    with open(os.path.join(folder, "profiles", "p1.json")) as f:
        return json.load(f)


class DesktopCase(unittest.TestCase):
    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.display = Display(window_manager=cls.window_manager)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.bus = Bus()
        self.home = Home(self.display, self.bus)
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(5)
            if p.stderr:
                p.stderr.close()
        self.home.close()
        self.bus.close()

    def start(self, *args, **kw):
        p = self.home.start(*args, **kw)
        self.procs.append(p)
        return p

    def start_hidden(self, data=None, *extra, **kw):
        p = self.start("--hidden", "--data", data or self.home.data, *extra, **kw)
        before = len(self.bus.registered())
        service = wait_for(lambda: self.bus.registered()[before:] and self.bus.registered()[-1], what="tray item")
        return p, TrayItem(self.bus, service)

    def names(self):
        return self.home.names()

    def wait_names(self, expected, timeout=20):
        wait_for(lambda: self.names() == expected, timeout, what="processes " + repr(expected))

    def window_shown(self):
        wait_for(lambda: "WebKitWebProces" in self.names() and x_windows(self.display), 30, what="the window")


class TrayTests(DesktopCase):
    def test_hidden_start_registers_the_item_and_starts_no_web_engine(self):
        p, item = self.start_hidden()
        self.assertEqual(item.prop("Title"), "Tarvelle")
        self.assertEqual(item.prop("Status"), "Active")
        self.assertEqual(item.tooltip(), "Tarvelle")
        pixmaps = item.prop("IconPixmap")
        sizes = sorted((w, h, len(data)) for w, h, data in pixmaps)
        self.assertEqual(sizes, [(32, 32, 32 * 32 * 4), (64, 64, 64 * 64 * 4)])
        # ARGB in network order: the drawn icon has opaque pixels, alpha comes first.
        self.assertTrue(any(pixmaps[0][2][i] == 255 for i in range(0, len(pixmaps[0][2]), 4)))
        self.assertEqual(self.bus.menu_reads, ["ok"], "the menu answers the moment the item registers")
        time.sleep(1.0)
        self.assertEqual(self.names(), ["tarvelle"])
        self.assertIsNone(p.poll())

    def test_menu_by_language_and_timer(self):
        cases = [
            ("en", False, "Ana", ["No timer running", "", "Open", "", "Quit"]),
            ("es", False, "Ana", ["Ningún timer en marcha", "", "Abrir", "", "Salir"]),
            ("en", True, "R&D_x", [r"Working: Portrait — R&D__x · {} min", "", "Open", "Pause timer", "", "Quit"]),
            ("es", True, "Ana", [r"Trabajando: Portrait — Ana · {} min", "", "Abrir", "Pausar timer", "", "Salir"]),
        ]
        for lang, running, client, expected in cases:
            with self.subTest(lang=lang, running=running):
                data = tempfile.mkdtemp(dir=self.home.root)
                write_data(data, lang=lang, running=running, client=client)
                p, item = self.start_hidden(data)
                # A run written 10 min 30 s ago: its minutes count on, however slowly the start went.
                start, asked = running and read_doc(data)["running"]["start"], now_ms()
                menu = item.menu()
                labels = [label for _, label, *_ in menu]
                if running:
                    self.assertIn(labels[0], [expected[0].format(m) for m in run_minutes(start, asked)])
                    labels[0] = expected[0]
                self.assertEqual(labels, expected)
                status, open_item = menu[0], menu[2]
                self.assertFalse(status[2], "the status line is greyed")
                self.assertEqual(menu[1][3], "separator")
                self.assertEqual(open_item[4], 1, "the default item is marked")
                if running:
                    asked = now_ms()
                    self.assertIn(item.tooltip(), ["Portrait — %s · %d min" % (client, m) for m in run_minutes(start, asked)])
                p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(10), 0)

    def test_pause_while_hidden_records_the_session_at_once(self):
        write_data(self.home.data, running=True)
        p, item = self.start_hidden()
        before = now_ms()
        item.click("Pause timer")
        doc = wait_for(lambda: (d := read_doc(self.home.data))["running"] is None and d, what="the run ended")
        session = doc["commissions"][0]["sessions"][-1]
        self.assertEqual(list(session), ["start", "end"])
        self.assertGreaterEqual(session["end"], before - 1000)
        self.assertLessEqual(session["end"], now_ms())
        self.assertTrue(doc["sync"]["dirty"])
        # The run's heartbeat file goes once the document holds the session.
        wait_for(lambda: not os.path.exists(os.path.join(self.home.data, "beat.txt")), what="the heartbeat file removed")
        self.assertEqual([label for _, label, *_ in item.menu()][0], "No timer running")
        self.assertIsNone(p.poll())

    def test_the_menu_is_current_for_a_host_that_never_announces_it(self):
        write_data(self.home.data, running=True)
        updates = self.bus.watch_signal("com.canonical.dbusmenu", "LayoutUpdated")
        p, item = self.start_hidden()
        labels = lambda: [label for _, label, *_ in item.menu(announce=False)]
        wait_for(lambda: "Pause timer" in labels(), what="the run in the menu")
        before = updates()
        item.click("Pause timer", announce=False)
        wait_for(lambda: labels() == ["No timer running", "", "Open", "", "Quit"], what="the menu without the run")
        wait_for(lambda: updates() > before, what="LayoutUpdated")
        self.assertIsNone(p.poll())

    def test_quit_and_sigterm_end_the_run_and_save_the_placement(self):
        for how in ("menu", "SIGTERM"):
            with self.subTest(how=how):
                data = tempfile.mkdtemp(dir=self.home.root)
                write_data(data, running=True)
                p, item = self.start_hidden(data)
                wait_for(lambda: os.path.exists(os.path.join(data, "beat.txt")), what="the heartbeat")
                if how == "menu":
                    item.click("Quit")
                else:
                    p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(15), 0)
                doc = read_doc(data)
                self.assertIsNone(doc["running"])
                self.assertEqual(len(doc["commissions"][0]["sessions"]), 1)
                self.assertFalse(os.path.exists(os.path.join(data, "beat.txt")))
                with open(os.path.join(data, "window.txt")) as f:
                    self.assertRegex(f.read(), r"^-?\d+,-?\d+,\d+,\d+,[01]$")

    def test_deadline_notice_at_start(self):
        today = datetime.date.today()
        day = datetime.timedelta(days=1)
        commissions = [
            {"id": "a", "client": "Ana", "deadline": (today - day).isoformat()},
            {"id": "b", "client": "Ben", "deadline": today.isoformat()},
            {"id": "c", "client": "Cy", "deadline": (today + day).isoformat()},
            {"id": "d", "client": "Di", "deadline": (today + 2 * day).isoformat()},
        ]
        write_data(self.home.data, commissions=commissions)
        self.start_hidden()
        notices = wait_for(self.bus.notices_now, what="a notice")
        app, title, body, hints = notices[0]
        self.assertEqual((app, title, body), ("Tarvelle", "Deliveries coming up", "Ana: late\nBen: due today\nCy: due tomorrow"))
        self.assertIn("image-data", hints)
        self.assertEqual(hints["desktop-entry"], "tarvelle", "the desktop ties the notice to the launcher")

    def test_notice_texts_show_as_written_on_servers_with_and_without_markup(self):
        today = datetime.date.today().isoformat()
        for capabilities, body in ((["body"], "R&D <Ana>: due today"),
                                   (["body", "body-markup"], "R&amp;D &lt;Ana&gt;: due today")):
            with self.subTest(capabilities=capabilities):
                bus = Bus(capabilities)
                try:
                    home = Home(self.display, bus)
                    write_data(home.data, commissions=[{"id": "a", "client": "R&D <Ana>", "deadline": today}])
                    p = home.start("--hidden", "--data", home.data)
                    notices = wait_for(bus.notices_now, what="a notice")
                    self.assertEqual(notices[0][2], body)
                    p.kill()
                    p.wait(5)
                    p.stderr.close()
                finally:
                    home.close()
                    bus.close()

    def test_tray_comes_back_when_the_watcher_restarts(self):
        p, item = self.start_hidden()
        self.bus.restart_watcher()
        wait_for(self.bus.registered, what="registered again")
        self.assertEqual(TrayItem(self.bus, self.bus.registered()[0]).tooltip(), "Tarvelle")

    def test_a_crashed_instance_never_blocks_the_next_start(self):
        p, item = self.start_hidden()
        p.kill()
        p.wait(5)
        sockets = [n for n in os.listdir(self.home.runtime) if n.startswith("Tarvelle-") and "." not in n]
        self.assertEqual(len(sockets), 1, "the dead instance left its socket behind")
        again, item = self.start_hidden()
        self.assertIsNone(again.poll())
        self.assertEqual(item.tooltip(), "Tarvelle")

    def test_no_display_is_one_clear_line(self):
        env = {k: v for k, v in self.home.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        r = subprocess.run([PROGRAM, "--hidden", "--data", self.home.data], env=env, capture_output=True, text=True,
                           timeout=10)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(len(r.stderr.strip().splitlines()), 1)
        self.assertIn("display", r.stderr)


    def test_the_clock_set_during_a_run_keeps_its_length(self):
        """The real program under libfaketime, its wall clock set back and forward while a run goes on."""
        for shift in ("-2h", "+3m"):
            with self.subTest(shift=shift):
                data = tempfile.mkdtemp(dir=self.home.root)
                write_data(data, running=True)  # a run of 10 min 30 s so far
                started = read_doc(data)["running"]["start"]
                clock = os.path.join(self.home.root, "faketime")
                with open(clock, "w") as f:
                    f.write("+0")
                self.home.env.update({
                    "LD_PRELOAD": "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                    "FAKETIME_TIMESTAMP_FILE": clock, "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                })
                try:
                    p, item = self.start_hidden(data)
                    shown = lambda: item.tooltip().rsplit(" · ", 1)[-1]  # noqa: E731
                    asked = now_ms()
                    self.assertIn(shown(), ["%d min" % m for m in run_minutes(started, asked)])
                    began = time.monotonic()
                    with open(clock, "w") as f:
                        f.write(shift)
                    time.sleep(1.5)
                    asked = now_ms()
                    self.assertIn(shown(), ["%d min" % m for m in run_minutes(started, asked)], "the tray's time does not jump")
                    item.click("Quit")
                    self.assertEqual(p.wait(15), 0)
                    ran = time.monotonic() - began
                finally:
                    for name in ("LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE", "FAKETIME_DONT_FAKE_MONOTONIC"):
                        self.home.env.pop(name, None)
                session = read_doc(data)["commissions"][0]["sessions"][-1]
                length = session["end"] - session["start"]
                self.assertGreater(length, 10 * MINUTE + 30000)
                self.assertLess(length, 10 * MINUTE + 30000 + (ran + 5) * 1000, "the true length, not the clock's step")
                offset = {"-2h": -120 * MINUTE, "+3m": 3 * MINUTE}[shift]
                self.assertLess(abs(session["start"] - (started + offset)), 10000, "the start moved with the clock")


class WindowTests(DesktopCase):
    window_manager = True

    def test_activate_shows_closing_hides_and_the_tip_comes_once(self):
        p, item = self.start_hidden()
        for round in (1, 2):
            item.activate()
            self.window_shown()
            self.assertIn("tarvelle-window", self.names())
            press(self.display, x_windows(self.display)[0], "alt+F4")
            self.wait_names(["tarvelle"])
            self.assertEqual(x_windows(self.display), [])
            # The notice is sent while the window is hidden, before the program's loop answers
            # anything else: a round trip to the program shows every notice of this hide.
            item.tooltip()
            tips = [n for n in self.bus.notices_now() if n[1] == "Tarvelle is still here"]  # a C.UTF-8 system: English
            self.assertEqual(len(tips), 1, "round %d" % round)
        self.assertTrue(os.path.exists(os.path.join(self.home.data, "tip.txt")))
        self.assertIsNone(p.poll())

    def test_placement_round_trips_through_window_txt(self):
        for stored in ("100,80,1000,700,0", "120,90,1000,700,1"):
            with self.subTest(stored=stored):
                data = tempfile.mkdtemp(dir=self.home.root)
                os.makedirs(data, exist_ok=True)
                with open(os.path.join(data, "window.txt"), "w") as f:
                    f.write(stored)
                p, item = self.start_hidden(data)
                item.activate()
                self.window_shown()
                window = x_windows(self.display)[0]
                wm_state = lambda: subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True,
                                                  env=dict(os.environ, DISPLAY=self.display.name)).stdout
                # The window manager maximizes the window a moment after it is mapped.
                state = wait_for(lambda: (s := wm_state()) and ("MAXIMIZED_VERT" in s) == stored.endswith("1") and s, 10,
                                 what="the window's state")
                self.assertEqual("MAXIMIZED_VERT" in state, stored.endswith("1"), state)
                press(self.display, window, "alt+F4")
                self.wait_names(["tarvelle"])
                with open(os.path.join(data, "window.txt")) as f:
                    self.assertEqual(f.read(), stored)
                p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(10), 0)

    def test_killed_window_process_loses_nothing(self):
        write_data(self.home.data, running=True)
        before = read_doc(self.home.data)
        p, item = self.start_hidden()
        item.activate()
        self.window_shown()
        window_pid = [pid for pid, name in self.home.processes() if name == "tarvelle-window"][0]
        os.kill(window_pid, signal.SIGKILL)
        self.wait_names(["tarvelle"])
        self.assertIsNone(p.poll())
        self.assertEqual(read_doc(self.home.data), before)
        # The run goes on: its minutes count on from its start, however long the steps above took.
        start, asked = before["running"]["start"], now_ms()
        tip = item.tooltip()
        minutes = range((asked - start - TOOLTIP_THROTTLE_MS) // MINUTE, (now_ms() - start) // MINUTE + 1)
        self.assertIn(tip, ["Portrait — Ana · %d min" % m for m in minutes])
        item.activate()
        self.window_shown()
        self.assertNotIn(window_pid, [pid for pid, _ in self.home.processes()])

    def test_second_start_shows_the_first_and_another_folder_runs_beside(self):
        data = os.path.join(self.home.root, "Data")
        p, item = self.start_hidden(data)
        second = self.start("--data", data.upper().replace(self.home.root.upper(), self.home.root))
        self.assertEqual(second.wait(15), 0)
        self.window_shown()
        other, other_item = self.start_hidden(os.path.join(self.home.root, "other"))
        self.assertEqual(len(self.bus.registered()), 2)
        self.assertIsNone(p.poll())
        self.assertIsNone(other.poll())


    def test_a_clock_set_while_the_window_was_closed_reaches_the_page_before_it_counts(self):
        """Under libfaketime (wall clock only): a run goes on hidden, the clock is set, the window
        opens before the next minute tick and the page stops the run with its key."""
        clock = os.path.join(self.home.root, "faketime")
        faked = {"LD_PRELOAD": "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                 "FAKETIME_TIMESTAMP_FILE": clock, "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        for shift, minutes in (("-2h", -120), ("-10m", -10), ("+3m", 3), ("+10m", 10)):
            with self.subTest(shift=shift):
                data = tempfile.mkdtemp(dir=self.home.root)
                write_data(data, running=False)
                doc = read_doc(data)
                doc["running"] = {"id": "c1", "start": now_ms() - 30000}  # running for 30 s
                with open(os.path.join(data, "profiles", "p1.json"), "w") as f:
                    json.dump(doc, f)
                with open(clock, "w") as f:
                    f.write("+0")
                self.home.env.update(faked)
                try:
                    p, item = self.start_hidden(data)
                    began = time.monotonic()
                    with open(clock, "w") as f:
                        f.write(shift)
                    item.activate()
                    self.window_shown()
                    window = x_windows(self.display)[0]
                    path = os.path.join(data, "profiles", "p1.json")
                    stored = os.stat(path).st_mtime_ns
                    # "t" stops the running timer once the page is there; pressed again only
                    # while the page has saved nothing, so it never starts a new run.
                    for _ in range(10):
                        time.sleep(1.0)
                        press(self.display, window, "t")
                        try:
                            wait_for(lambda: os.stat(path).st_mtime_ns != stored, 3, what="the page's save")
                            break
                        except AssertionError:
                            continue
                    wait_for(lambda: read_doc(data)["running"] is None, 10, what="the run stopped")
                    ran = time.monotonic() - began
                    item.click("Quit")
                    self.assertEqual(p.wait(15), 0)
                finally:
                    for name in faked:
                        self.home.env.pop(name, None)
                sessions = read_doc(data)["commissions"][0]["sessions"]
                self.assertEqual(len(sessions), 1, "the session is recorded")
                length = sessions[0]["end"] - sessions[0]["start"]
                self.assertGreater(length, 30000)
                self.assertLess(length, 30000 + (ran + 3) * 1000, "the true length, not the clock's step")
                self.assertLess(abs(sessions[0]["end"] - (now_ms() + minutes * MINUTE)), 20000, "ended now, by the clock as set")

    def test_one_instance_per_data_folder_whatever_the_environment(self):
        """Two real starts of one data folder that see different runtime and temporary folders."""
        def env(runtime, tmp):
            e = dict(self.home.env)
            if not runtime:
                e.pop("XDG_RUNTIME_DIR")
            if tmp:
                e["TMPDIR"] = os.path.join(self.home.root, tmp)
                os.makedirs(e["TMPDIR"], mode=0o700, exist_ok=True)
            return e
        cases = [
            ("the same environment", env(True, None), env(True, None)),
            ("a runtime folder, then none", env(True, "tmp-a"), env(False, "tmp-a")),
            ("none, then a runtime folder", env(False, "tmp-a"), env(True, "tmp-a")),
            ("two temporary folders", env(False, "tmp-a"), env(False, "tmp-b")),
            ("a temporary folder an earlier start left", env(True, "tmp-c"), env(False, "tmp-c")),
        ]
        os.makedirs(os.path.join(self.home.root, "tmp-c", "tarvelle-%d" % os.getuid()), mode=0o700)
        for name, first_env, second_env in cases:
            with self.subTest(name):
                data = tempfile.mkdtemp(dir=self.home.root)
                before = len(self.bus.registered())
                first = subprocess.Popen([PROGRAM, "--hidden", "--data", data], env=first_env, stdout=subprocess.DEVNULL)
                self.procs.append(first)
                wait_for(lambda: self.bus.registered()[before:], what="tray item")
                second = subprocess.Popen([PROGRAM, "--data", data], env=second_env, stdout=subprocess.DEVNULL)
                self.procs.append(second)
                self.assertEqual(second.wait(15), 0)
                self.window_shown()
                self.assertEqual(len(self.bus.registered()), before + 1, "one instance")
                first.send_signal(signal.SIGTERM)
                self.assertEqual(first.wait(15), 0)
                wait_for(lambda: not x_windows(self.display), what="the window gone")

        # The first instance's socket gone: the second cannot wake it, says so and ends.
        write_data(self.home.data)
        p, item = self.start_hidden()
        for entry in os.listdir(self.home.runtime):
            if entry.startswith("Tarvelle-") and "." not in entry:
                os.unlink(os.path.join(self.home.runtime, entry))
        second = self.start("--data", self.home.data)
        dialog = wait_for(lambda: dialogs(self.display), 30, what="the message box")[0]
        press(self.display, dialog, "Return")
        self.assertEqual(second.wait(15), 3)
        self.assertIn("is already running with the data folder " + self.home.data + ", but it does not answer",
                      second.stderr.read().decode())
        self.assertIsNone(p.poll())
        self.assertEqual(item.tooltip(), "Tarvelle")

class ShotTests(DesktopCase):
    window_manager = True
    # The shot delay counts from the web view's creation, not from the page's load: on a busy
    # machine the page can still be loading when the eval script runs, and a script run in the
    # document being replaced is lost. A run whose page was not there yet is made again with a
    # longer delay, within an overall bound; what each run must show stays the same.
    DELAYS = (2500, 8000, 20000)
    # Posted by a script that ran in the loaded page: its report reaches the disk as a profile.
    PROBE = "window.chrome.webview.postMessage({ type: 'save', id: 'probe', json: JSON.stringify(%s) });"
    READY = "document.documentElement.dataset.ready === '1'"

    def colours(self, png):
        out = subprocess.run(["identify", "-format", "%w %h %k", png], capture_output=True, text=True, check=True)
        w, h, k = (int(v) for v in out.stdout.split())
        return w, h, k

    def probe(self):
        try:
            with open(os.path.join(self.home.data, "profiles", "probe.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def shoot(self, prepare, *args, done=None):
        """Shot mode on freshly prepared data until done() (by default: the probe came) holds."""
        for delay in self.DELAYS:
            prepare()
            probe = os.path.join(self.home.data, "profiles", "probe.json")
            if os.path.exists(probe):
                os.remove(probe)
            p = self.start("--data", self.home.data, *args, "--shot-delay", str(delay))
            self.assertEqual(p.wait(60 + delay // 1000), 0)
            # The web engine's processes end after the program; on a busy machine that takes a while.
            self.wait_names([], 30)
            if done() if done else self.probe() is not None:
                return
        self.fail("the page was not loaded %d ms after the web view was made" % self.DELAYS[-1])

    def test_shot_of_a_fixture_profile_is_a_real_picture(self):
        today = datetime.date.today()
        shot = os.path.join(self.home.root, "shot.png")
        self.shoot(lambda: write_data(self.home.data, commissions=[
            {"id": "c1", "client": "Ana", "title": "Portrait of a cat", "deadline": today.isoformat(), "done": False,
             "sessions": [{"start": now_ms() - 3 * 3600000, "end": now_ms() - 2 * 3600000}]},
            {"id": "c2", "client": "Ben", "title": "Book cover", "deadline": "", "done": False, "sessions": []}]),
            "--shot", shot, done=lambda: self.colours(shot)[2] > 20)
        w, h, k = self.colours(shot)
        self.assertGreater(w, 600)
        self.assertGreater(h, 400)
        self.assertGreater(k, 20, "more than the background colour")

    def test_eval_script_runs_before_the_shot_and_a_failed_write_still_ends(self):
        shot = os.path.join(self.home.root, "eval.png")
        paint = ("if (%s) { const d = document.createElement('div');"
                 "Object.assign(d.style, {position: 'fixed', inset: '0', background: '#ff0000', zIndex: '2147483647'});"
                 "document.documentElement.append(d); %s }" % (self.READY, self.PROBE % "{}"))
        # A first start would have the page reload itself after the eval.
        self.shoot(lambda: write_data(self.home.data), "--shot", shot, "--eval", paint)
        centre = subprocess.run(["convert", shot, "-gravity", "center", "-crop", "1x1+0+0", "-depth", "8", "txt:"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("#FF0000", centre.upper())
        # A shot path that cannot be written: the run ends all the same.
        p = self.start("--data", self.home.data, "--shot", os.path.join(self.home.root, "no", "such", "x.png"),
                       "--shot-delay", "100")
        self.assertEqual(p.wait(60), 0)

    def test_the_deepest_document_handed_over_is_saved_by_the_real_window_and_a_deeper_one_kept_aside(self):
        # WebKit's JSON.stringify gives out at its own depth: the deepest document the host hands
        # over (512 levels, the object itself the first) must still be written back by the page.
        def prepare(levels):
            def write():
                write_data(self.home.data)
                for name in os.listdir(os.path.join(self.home.data, "profiles")):
                    if name != "p1.json":
                        os.remove(os.path.join(self.home.data, "profiles", name))
                path = os.path.join(self.home.data, "profiles", "p1.json")
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(text[:-1] + ',"deep":' + "[" * (levels - 1) + "]" * (levels - 1) + "}")
            return write
        start = ("if (%s) { document.querySelector('[data-action=\"timer\"][data-c=\"c1\"]').click(); %s }"
                 % (self.READY, self.PROBE % "{ banner: !!document.getElementById('save-banner') }"))
        self.shoot(prepare(512), "--shot", os.path.join(self.home.root, "deep.png"), "--eval", start)
        self.assertEqual(self.probe(), {"banner": False})
        with open(os.path.join(self.home.data, "profiles", "p1.json")) as f:
            text = f.read()
        self.assertIn('"deep":' + "[" * 511 + "]" * 511, text)
        self.assertEqual(json.loads(text)["running"]["id"], "c1", "the run the page started is stored")

        said = self.PROBE % "{ notice: (document.querySelector('[role=\"status\"]') || {}).textContent || '' }"
        self.shoot(prepare(50000), "--shot", os.path.join(self.home.root, "deeper.png"), "--eval",
                   "if (%s) { %s }" % (self.READY, said))
        kept = [n for n in os.listdir(os.path.join(self.home.data, "profiles")) if n.startswith("p1.damaged-")]
        self.assertEqual(len(kept), 1)
        self.assertIn("Opened empty; the damaged file was kept as %s" % kept[0], self.probe()["notice"])

    def test_decimal_comma_typed_in_the_real_window_is_stored_exactly(self):
        # WebKit reads typed numbers differently from Chromium, so the page's own reading of
        # "12,5" is checked in the real window too; the text goes in through the editor, as typed.
        base = {"done": False, "deadline": "", "sessions": [], "payments": [], "currency": "EUR"}
        typing = (
            "const type = (sel, text) => { const el = document.querySelector(sel); el.focus(); el.select();"
            " for (const ch of text) document.execCommand('insertText', false, ch); return el; };"
            "if (%s) {"
            " document.querySelector('[data-drag=\"c1\"] .card-open').click();"
            " type('#detail [data-field=\"price\"]', '12,5').blur();"
            " type('[data-form=\"payment-add\"] [name=\"amount\"]', '10,5').form.requestSubmit();"
            " document.querySelector('[data-drag=\"c2\"] .card-open').click();"
            " type('#detail [data-field=\"price\"]', '12,,5').blur(); %s }" % (self.READY, self.PROBE % "{}"))
        self.shoot(lambda: write_data(self.home.data, lang="es", commissions=[
            dict(base, id="c1", client="Ana", title="Retrato", price=300),
            dict(base, id="c2", client="Ben", title="Emotes", price=90)]),
            "--shot", os.path.join(self.home.root, "comma.png"), "--eval", typing)
        first, second = read_doc(self.home.data)["commissions"]
        self.assertEqual(first["price"], 12.5)
        self.assertEqual([pay["amount"] for pay in first["payments"]], [10.5])
        self.assertEqual(second["price"], 90, "an unreadable amount leaves the stored one")

    def test_list_keeps_titles_short_and_every_column_in_sight_in_the_real_window(self):
        # WebKit lays out buttons and tables its own way (a button's content ignores a line
        # clamp), so the list at the default window size is measured in the real window too.
        today = datetime.date.today().isoformat()
        long = "Portrait of Señora Ximena with her three cats in a Victorian garden at dusk"
        base = {"done": False, "deadline": today, "sessions": [], "stage": "sketch"}
        measure = (
            "const report = () => {"
            " const wrap = document.querySelector('.table-wrap'), box = (el) => el.getBoundingClientRect();"
            " const link = (id) => box(document.querySelector(`.title-cell [data-c=\"${id}\"]`));"
            " const timers = [...document.querySelectorAll('tbody .timer-btn')].map((el) => box(el).right);"
            " %s };"
            "const listed = () => (document.querySelector('#view[data-view=\"list\"] .title-cell') ? report() : setTimeout(listed, 20));"
            "if (%s) { document.querySelector('[data-view=\"list\"]').click(); listed(); }") % (self.PROBE % (
                "{ scroll: wrap.scrollWidth - wrap.clientWidth, timer: Math.max(...timers), width: innerWidth,"
                " long: link('c1').height, short: link('c2').height, column: box(document.querySelector('tbody .title-cell')).width,"
                " chip: box(document.getElementById('timer-chip')).top - box(document.getElementById('search')).top }"), self.READY)
        self.shoot(lambda: write_data(self.home.data, lang="es", running=True, commissions=[
            dict(base, id="c1", client="José María Fernández de la Peña", title=long, price=2357.5, currency="USD",
                 payments=[{"id": "p1", "date": today, "amount": 888, "kind": "deposit"}]),
            dict(base, id="c2", client="Studio Lumière", title="Logo", price=203000, currency="JPY", payments=[])]),
            "--shot", os.path.join(self.home.root, "list.png"), "--eval", measure)
        seen = self.probe()
        self.assertLessEqual(seen["scroll"], 1, seen)
        self.assertLessEqual(seen["timer"], seen["width"], seen)
        self.assertLessEqual(seen["long"], 2.5 * seen["short"], f"the long title is not cut to two lines: {seen}")
        self.assertGreaterEqual(seen["column"], 90, seen)
        self.assertLess(abs(seen["chip"]), 10, f"the top bar wraps: {seen}")

    def test_missing_page_is_reported_and_tried_again(self):
        bare = os.path.join(self.home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        p = self.start("--data", self.home.data, program=os.path.join(bare, "tarvelle"))
        for round in (1, 2):
            dialog = wait_for(lambda: dialogs(self.display), 30, what="the message box")[0]
            press(self.display, dialog, "Return")
            wait_for(lambda: not dialogs(self.display), what="the box closed")
            self.assertIsNone(p.poll())
            # The window stays; on a busy machine it may be drawn again a moment after the box goes.
            windows = wait_for(lambda: x_windows(self.display), what="the window")
            self.assertEqual(len(windows), 1)
            press(self.display, windows[0], "alt+F4")
            self.wait_names(["tarvelle"])
            if round == 1:
                item = TrayItem(self.bus, wait_for(self.bus.registered)[0])
                item.activate()
        self.assertIsNone(p.poll())


class BridgeTests(DesktopCase):
    """The page's bridge with a stand-in page that reports what it sees."""
    window_manager = True

    def test_page_bridge_scheme_navigation_and_downloads(self):
        bare = os.path.join(self.home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        shutil.copytree(os.path.join(os.path.dirname(__file__), "bridge_ui"), os.path.join(bare, "ui"))
        downloads = os.path.join(self.home.home, "Downloads")
        os.makedirs(downloads)
        with open(os.path.join(downloads, "export.csv"), "w") as f:
            f.write("older")
        write_data(self.home.data, running=True)
        p = self.start("--data", self.home.data, program=os.path.join(bare, "tarvelle"))

        def app_json():
            try:
                with open(os.path.join(self.home.data, "app.json")) as f:
                    return json.load(f)
            except (OSError, ValueError):
                return {}

        seen = wait_for(lambda: (a := app_json()).get("stayed") and a, 30, what="the page's report")
        self.assertEqual(seen["app"], "en", "the start-up script ran before the page's module")
        self.assertEqual(seen["host"], "object")
        self.assertEqual(seen["bridge"], "addEventListener,postMessage,removeEventListener")
        self.assertTrue(seen["openWindow"], "no new window opens")
        self.assertEqual(seen["stayed"], "tarvelle:", "navigation away is refused")
        # Host to page: the tray's pause reaches the page's listener while it is shown.
        item = TrayItem(self.bus, self.bus.registered()[0])
        item.click("Pause timer")
        got = wait_for(lambda: app_json().get("got"), what="the pause message")
        self.assertEqual(got, {"type": "pause"})
        profiles = sorted(os.listdir(os.path.join(self.home.data, "profiles")))
        self.assertIn("legit.json", profiles)
        with open(os.path.join(self.home.data, "profiles", "exact.json"), "rb") as f:
            self.assertEqual(f.read(), '{"a":"\0"}\n\r\u00e9\u2014\U0001F600 \\n'.encode())
        self.assertEqual([n for n in profiles if n.startswith("forged")], [], "no forged message was accepted")
        # The export: saved beside the older file, never over it, and a notice says where.
        saved = os.path.join(downloads, "export (1).csv")
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, what="the download")
        with open(saved) as f:
            self.assertEqual(f.read(), "a,b\n")
        with open(os.path.join(downloads, "export.csv")) as f:
            self.assertEqual(f.read(), "older")
        wait_for(lambda: any(n[1] == "export (1).csv" and n[2] == saved for n in self.bus.notices_now()),
                 what="the download notice")
        self.assertIsNone(p.poll())


class WindowProcessTests(DesktopCase):
    """tarvelle-window on its own, driven over its link the way the main process drives it."""

    PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>t</title><script>
requestAnimationFrame(() => requestAnimationFrame(() =>
  window.chrome.webview.postMessage({type: "painted", visibility: document.visibilityState})));
</script></head><body>painted</body></html>"""

    def test_the_window_maps_before_the_page_first_paints_and_loads_no_gl_driver(self):
        ui = os.path.join(self.home.root, "ui")
        os.makedirs(ui)
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(self.PAGE)
        ours, theirs = socket.socketpair()
        # The CPU path, whatever this machine's GPU.
        env = dict(self.home.env, TARVELLE_RENDERING="cpu")
        p = subprocess.Popen([os.path.join(BUILD, "tarvelle-window"), "--ipc-fd", str(theirs.fileno())],
                             env=env, pass_fds=[theirs.fileno()], stderr=subprocess.DEVNULL)
        self.procs.append(p)
        theirs.close()
        ours.settimeout(30)

        def send(message):
            data = json.dumps(message).encode()
            ours.sendall(struct.pack(">I", len(data)) + data)

        buffered = b""

        def receive():
            nonlocal buffered
            while len(buffered) < 4 or len(buffered) < 4 + struct.unpack(">I", buffered[:4])[0]:
                chunk = ours.recv(65536)
                self.assertTrue(chunk, "the window process ended")
                buffered += chunk
            n = struct.unpack(">I", buffered[:4])[0]
            message, buffered = json.loads(buffered[4:4 + n]), buffered[4 + n:]
            return message

        # What the main process sends for a start with the window shown, all at once.
        send({"t": "init", "title": "Tarvelle", "rect": [100, 100, 800, 600], "min": [400, 300],
              "background": 0x203040})
        send({"t": "show", "mode": "show", "seq": 1})
        send({"t": "webview_start", "gen": 1, "data": os.path.join(self.home.root, "webview"), "ui": ui,
              "background": 0x203040, "shot": False})
        order = []
        while True:
            m = receive()
            if m["t"] == "state" and m.get("mapped") and "mapped" not in order:
                order.append("mapped")
                self.assertTrue(x_windows(self.display), "the X server shows the window")
            elif m["t"] == "started":
                self.assertTrue(m["ok"], m)
                order.append("view made")
                send({"t": "navigate", "url": "tarvelle://app.tarvelle.invalid/index.html"})
            elif m["t"] == "page":
                order.append("first paint")
                self.assertEqual(json.loads(m["json"]), {"type": "painted", "visibility": "visible"})
                break
        self.assertEqual(order, ["mapped", "view made", "first paint"])
        # Drawing on the CPU, the window process never needs Mesa (with LLVM, about 20 MiB).
        with open("/proc/%d/maps" % p.pid) as f:
            loaded = {os.path.basename(line.split()[-1]) for line in f if "/" in line}
        self.assertEqual(sorted(n for n in loaded if n.startswith(("libLLVM", "libEGL_mesa", "libGLX_mesa"))
                                or n.endswith("_dri.so")), [])
        send({"t": "quit"})
        p.wait(10)


def large_profile(folder, commissions=2000, sessions_each=50):
    """A profile of 2,000 commissions and 100,000 sessions (about 7.5 MB), the page's own shape."""
    now = now_ms()
    docs = []
    for i in range(commissions):
        start = now - (i + 1) * 86400000
        docs.append({
            "id": "c%d" % i, "title": "Commission %d" % i, "client": "Client %d" % (i % 97), "type": "portrait",
            "price": 100 + i % 50, "currency": "EUR", "stage": "sketch", "deadline": "", "done": False,
            "tags": [], "revisions": [], "payments": [], "createdAt": start, "notes": "Sketch notes. " * 34,
            "sessions": [{"start": start + j * 3600000, "end": start + j * 3600000 + 1800000, "stage": "sketch"}
                         for j in range(sessions_each)],
        })
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump({"current": "p1", "lang": "en", "tray": True, "profiles": [{"id": "p1", "name": "Personal"}]}, f)
    doc = {"schema": 1, "name": "Personal",
           "stages": [{"id": s} for s in ("queued", "sketch", "lineart", "colour", "review", "delivered")],
           "commissions": docs, "clients": [], "running": None, "updatedAt": 1, "sync": {"dirty": False}}
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f, separators=(",", ":"))
    return os.path.getsize(os.path.join(folder, "profiles", "p1.json"))


class DrainTests(DesktopCase):
    """What the page sent before a quit is on disk after it, whatever the document's size."""
    window_manager = True

    def test_every_edit_before_quit_is_on_disk_with_a_large_document(self):
        size = large_profile(self.home.data)
        self.assertGreater(size, 7 * 1000 * 1000)
        bare = os.path.join(self.home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        ui = os.path.join(bare, "ui")
        shutil.copytree(os.path.join(os.path.dirname(__file__), "drain_ui"), ui)
        shutil.copy2(os.path.join(BUILD, "ui", "js", "bridge.js"), ui)
        edited = threading.Event()

        class Signal(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                edited.set()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Signal)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            api = "http://127.0.0.1:%d/api/tl" % server.server_address[1]
            p = self.start("--hidden", "--data", self.home.data, "--api", api, program=os.path.join(bare, "tarvelle"))
            service = wait_for(lambda: self.bus.registered() and self.bus.registered()[-1], what="tray item")
            item = TrayItem(self.bus, service)
            item.activate()
            self.assertTrue(edited.wait(60), "the page made its ten edits")
            item.click("Quit")
            self.assertEqual(p.wait(30), 0)
        finally:
            server.shutdown()
        titles = [c["title"] for c in read_doc(self.home.data)["commissions"]]
        self.assertEqual(titles[1:11], ["Edit %d" % n for n in range(1, 11)], "every edit made before Quit")


def dialogs(display):
    """Shown message boxes: windows of type dialog named Tarvelle."""
    found = []
    for w in x_windows(display):
        out = subprocess.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"], env=dict(os.environ, DISPLAY=display.name),
                             capture_output=True, text=True)
        if "DIALOG" in out.stdout:
            found.append(w)
    return found


if __name__ == "__main__":
    unittest.main()
