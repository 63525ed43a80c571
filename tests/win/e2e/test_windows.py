"""Tarvelle.exe under Wine on Xvfb, in a Wine prefix made for this run. The test plays the user
(clicks and keys in Wine's notification area, menus and message boxes) and the program's peers:
a second start, a Discord client on its named pipe, the download server on 127.0.0.1 and the
installer it serves. Where only the page can ask for something (autostart, presence, theme,
saving documents), the test-only copy of the program with a scripted page plays the page."""

import glob
import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import (BUILD, DESKTOP_TESTS, DISCORD_PEER, HELPERS, PROGRAM, RECORDING_INSTALLER, SCRIPTED,  # noqa: E402
                  Display, Screen, Wine, wait_for, win_path)

MINUTE = 60000
WEBVIEW2_DOWNLOAD = "https://developer.microsoft.com/microsoft-edge/webview2/"
UPDATE_PROBE = os.path.join(HELPERS, "update_probe.exe")
RUN_EXACT = os.path.join(BUILD, "tests", "installer", "run_exact.exe")
INSTALLER_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "installer", "tarvelle.nsi")


def now_ms():
    return int(time.time() * 1000)


def write_data(folder, lang="en", running=False, tray=True):
    """app.json and one profile document with a commission; a running record on demand."""
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump({"current": "p1", "lang": lang, "tray": tray, "profiles": [{"id": "p1", "name": "Personal"}]}, f)
    doc = {"id": "p1", "name": "Personal",
           "commissions": [{"id": "c1", "client": "Ana", "title": "Portrait", "deadline": "", "done": False,
                            "sessions": []}],
           "running": {"id": "c1", "start": now_ms() - 10 * MINUTE} if running else None,
           "updatedAt": 1, "sync": {"dirty": False}}
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class UpdateServer:
    """The download server: the manifest and one installer, and every request it was sent."""

    def __init__(self, installer, version="1.0.6"):
        self.installer = installer
        self.version = version
        self.digest = hashlib.sha256(installer).hexdigest()
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                if self.path.startswith("/tl/version.json?t="):
                    body = json.dumps({"version": server.version, "url": "/files/TarvelleSetup.exe",
                                       "sha256": server.digest.upper()}).encode()
                elif self.path == "/files/TarvelleSetup.exe?v=" + server.version:
                    body = server.installer
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.api = "http://127.0.0.1:%d/api/tl" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


WORLD = {}


def setUpModule():
    # One prefix and one display for the whole run: a fresh prefix costs about 20 seconds.
    WORLD["display"] = Display(size="1920x1080x24")
    WORLD["wine"] = Wine(WORLD["display"])
    print("\nfresh Wine prefix in %.1f s" % WORLD["wine"].boot_seconds, file=sys.stderr)


def tearDownModule():
    WORLD.pop("wine").close()
    WORLD.pop("display").close()


class WindowsCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WORLD["wine"]
        cls.screen = Screen(WORLD["display"])

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="case-", dir=self.wine.root)
        self.data = os.path.join(self.root, "data")
        self.procs = []
        self.lingering = []  # programs started by others (an installer), ended by their file

    def tearDown(self):
        killed = False
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(10)
                killed = True
        for program in self.lingering:
            if self.wine.run(UPDATE_PROBE, "end", program, check=False).returncode == 0:
                killed = True
        if self.failed():
            # What the display showed, for the reader of a failed run.
            shot = os.path.join(BUILD, "e2e-windows-%s.png" % self._testMethodName)
            subprocess.run(["import", "-window", "root", shot], env=self.screen.env, timeout=30)
            print("\nthe screen at the failure: " + shot, file=sys.stderr)
        if killed:
            self.screen.prune_tray()
        # Nothing of a case may linger on the display for the next one.
        wait_for(lambda: not self.screen.windows("^Tarvelle$"), 15, what="no Tarvelle window left")
        self.assertEqual(self.wine.crashes(), [])

    def failed(self):
        result = self._outcome.result
        return any(test is self for test, _ in result.failures + result.errors)

    def start(self, *args, program=PROGRAM, env=None):
        p = self.wine.start(program, *args, env=env)
        self.procs.append(p)
        return p

    def start_hidden(self, *extra, program=PROGRAM, env=None):
        p = self.start("--hidden", "--data", win_path(self.data), *extra, program=program, env=env)
        self.screen.tray_icon_point()
        wait_for(lambda: os.path.exists(os.path.join(self.data, "profiles")), what="the data folder")
        time.sleep(0.5)  # the icon is added after the window exists
        return p

    def quit_from_tray(self, p):
        self.screen.tray_menu(0)  # the last item is Quit
        self.assertEqual(p.wait(20), 0)

    def installed_copy(self, program, page=None, folder_name="Tarvelle \u00cdcaro"):
        """The program in a folder of its own (a space and a non-ASCII letter in its name), with
        the page script its ui folder holds."""
        folder = os.path.join(self.root, folder_name)
        os.makedirs(os.path.join(folder, "ui"))
        shutil.copy2(program, folder)
        if page is not None:
            with open(os.path.join(folder, "ui", "page.jsonl"), "w", encoding="utf-8") as f:
                for message in page:
                    f.write(json.dumps(message, ensure_ascii=False) + "\n")
        return os.path.join(folder, "Tarvelle.exe")

    def box_texts(self):
        result = self.wine.run(os.path.join(HELPERS, "box_text.exe"), timeout=60)
        return json.loads(result.stdout.decode("utf-8"))

    def page_log(self):
        path = os.path.join(self.data, "webview", "page-log.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]


class DesktopTests(WindowsCase):
    def test_the_win32_desktops_own_tests_pass_on_this_display(self):
        result = self.wine.run(DESKTOP_TESTS, "--gtest_color=no", timeout=300, check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:] + result.stderr.decode(errors="replace")[-2000:])
        self.assertIn("[  PASSED  ]", out)


class TrayTests(WindowsCase):
    def test_hidden_start_click_gives_the_box_closing_hides_and_it_keeps_running(self):
        write_data(self.data)
        p = self.start_hidden()
        self.assertEqual(self.screen.windows("^Tarvelle$"), [], "started hidden")
        tip = os.path.join(self.data, "tip.txt")
        for round in (1, 2):
            self.screen.click_tray(1)
            main = wait_for(lambda: self.screen.windows("^Tarvelle$"), 30, what="the window")
            # Without a web view runtime the loader is missing: each show tries again, and the
            # box says so with the system's reason.
            box = wait_for(lambda: self.box_texts()["boxes"], 30, what="the message box's text")
            # With the SDK's loader beside the program it loads and finds no runtime.
            reason = "file_not_found" if os.path.exists(os.path.join(BUILD, "WebView2Loader.dll")) else "module_not_found"
            self.assertEqual(box, ["Could not open the interface. Is Microsoft Edge WebView2 installed?\n\n"
                                   + self.box_texts()[reason]])
            self.screen.close_message_box(main[:1])
            self.assertIsNone(p.poll(), "round %d" % round)
            self.assertEqual(self.screen.windows("^Tarvelle$"), main[:1], "the window stays, without a page")
            # It says on its background what is missing and where to get it: the words, and the
            # link (its control's text is its markup).
            self.assertEqual(wait_for(lambda: self.box_texts()["window"], 15, what="the window's words"), [
                "The interface needs the Microsoft Edge WebView2 Runtime, which this computer lacks. "
                "It is free to download here:", '<a href="%s">%s</a>' % (WEBVIEW2_DOWNLOAD, WEBVIEW2_DOWNLOAD)])
            # Closing the window hides it to the tray; the first time ever leaves tip.txt.
            self.screen.press(main[0], "alt+F4")
            wait_for(lambda: not self.screen.windows("^Tarvelle$"), 15, what="the window hidden")
            self.assertIsNone(p.poll())
            with open(tip) as f:
                self.assertEqual(f.read(), "1")
        self.quit_from_tray(p)
        with open(os.path.join(self.data, "window.txt")) as f:
            self.assertRegex(f.read(), r"^-?\d+,-?\d+,\d+,\d+,[01]$")

    def test_second_start_wakes_the_first_and_exits_0_whatever_its_environment(self):
        """The instance's mutex comes from the data folder alone: another letter case or other
        temporary folders are still the same instance."""
        other_case = win_path(self.data).upper()
        self.assertNotEqual(other_case, win_path(self.data))
        cases = [
            ("another letter case", other_case, None),
            ("other temporary folders", win_path(self.data), {"TEMP": "C:\\elsewhere", "TMP": "C:\\elsewhere"}),
        ]
        for name, folder, env in cases:
            with self.subTest(name):
                first = self.start_hidden()
                second = self.start("--data", folder, env=env)
                self.assertEqual(second.wait(20), 0)
                main = wait_for(lambda: self.screen.windows("^Tarvelle$"), 30, what="the first instance's window")
                self.screen.close_message_box(main[:1])
                self.assertIsNone(first.poll())
                self.quit_from_tray(first)

    def test_a_run_is_ended_at_quit_and_the_session_recorded(self):
        write_data(self.data, running=True)
        p = self.start_hidden()
        beat = os.path.join(self.data, "beat.txt")
        wait_for(lambda: os.path.exists(beat), what="the heartbeat")
        with open(beat) as f:
            self.assertLessEqual(abs(int(f.read()) - now_ms()), 60000)
        before = now_ms()
        self.quit_from_tray(p)
        doc = read_json(os.path.join(self.data, "profiles", "p1.json"))
        self.assertIsNone(doc["running"])
        session = doc["commissions"][0]["sessions"][-1]
        self.assertEqual(list(session), ["start", "end"])
        self.assertGreaterEqual(session["end"], before - 1000)
        self.assertLessEqual(session["end"], now_ms())
        self.assertTrue(os.path.exists(os.path.join(self.data, "profiles", "p1.json.bak")), "the old version kept")
        self.assertFalse(os.path.exists(beat))
        self.assertTrue(os.path.exists(os.path.join(self.data, "window.txt")))


class UpdateTests(WindowsCase):
    def test_update_offered_in_the_menu_is_verified_then_installed_with_the_right_command_line(self):
        with open(RECORDING_INSTALLER, "rb") as f:
            installer = f.read()
        record = os.path.join(self.root, "installer-run")
        os.makedirs(record)
        server = UpdateServer(installer)
        self.addCleanup(server.close)
        for old in glob.glob(os.path.join(self.wine.temp_folder(), "TarvelleSetup-*")):
            os.remove(old)
        program = self.installed_copy(PROGRAM)
        # The installer inherits the program's environment, and with it where to record.
        p = self.start_hidden("--api", server.api, program=program, env={"TARVELLE_TEST_RECORD": win_path(record)})
        wait_for(lambda: any(r.startswith("/tl/version.json?t=") for r in server.requests), 60, what="the update check")
        time.sleep(1.0)

        # A download that is not what the manifest announced is refused before anything is written.
        server.installer = installer + b"tampered"
        self.screen.tray_menu(1)  # "Update to 1.0.6", above the separator before Quit
        wait_for(lambda: "/files/TarvelleSetup.exe?v=1.0.6" in server.requests, 30, what="the download")
        time.sleep(2.0)
        self.assertIsNone(p.poll(), "a failed update keeps the program running")
        self.assertEqual(glob.glob(os.path.join(self.wine.temp_folder(), "TarvelleSetup-*")), [])

        server.installer = installer
        self.screen.tray_menu(1)
        self.assertEqual(p.wait(30), 0, "the program quits for the installer")
        setup = os.path.join(self.wine.temp_folder(), "TarvelleSetup-1.0.6.exe")
        wait_for(lambda: os.path.exists(os.path.join(record, "args")), 30, what="the installer's record")
        with open(os.path.join(record, "args"), encoding="utf-8") as f:
            command_line = f.read()
        with open(os.path.join(record, "cwd"), encoding="utf-8") as f:
            folder = f.read()
        setup_win = self.windows_temp_path("TarvelleSetup-1.0.6.exe")
        program_folder = win_path(os.path.dirname(program))
        self.assertEqual(command_line, '"%s" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1 /DIR="%s"'
                         % (setup_win, program_folder))
        self.assertEqual(folder.rstrip("\\").lower(), self.windows_temp_path("").rstrip("\\").lower())
        with open(setup, "rb") as f:
            self.assertEqual(f.read(), installer)

    def test_the_next_release_replaces_the_running_program_and_starts_from_its_folder(self):
        # The release the server offers: built here from the installer script around the program
        # once more with the next version number.
        current = self.probe("version", win_path(PROGRAM))
        nxt = self.probe("version", win_path(os.path.join(BUILD, "next", "Tarvelle.exe")))
        self.assertNotEqual(current, nxt)
        release = os.path.join(self.root, "TarvelleSetup-%s.exe" % nxt)
        shipped = os.path.join(self.root, "Tarvelle.exe")  # without its debugging information, as released
        subprocess.run(["x86_64-w64-mingw32-strip", "--strip-debug", "-o", shipped,
                        os.path.join(BUILD, "next", "Tarvelle.exe")], check=True, timeout=120)
        subprocess.run([shutil.which("makensis"), "-V1", "-DVERSION=" + nxt,
                        "-DPROGRAM=" + shipped, "-DUI=" + os.path.join(BUILD, "ui"),
                        "-DOUTFILE=" + release, INSTALLER_SCRIPT], check=True, timeout=300)
        with open(release, "rb") as f:
            server = UpdateServer(f.read(), version=nxt)
        self.addCleanup(server.close)

        # This release, installed as a user would, in a folder with a space and an accent.
        folder = "C:\\Programas\\Tarvelle \u00ed"
        program = folder + "\\Tarvelle.exe"
        command = os.path.join(self.root, "command.txt")
        with open(command, "w", encoding="utf-8") as f:
            f.write('"%s" /VERYSILENT /SUPPRESSMSGBOXES /DIR="%s"'
                    % (win_path(os.path.join(BUILD, "TarvelleSetup-%s.exe" % current)), folder))
        self.assertEqual(self.wine.run(RUN_EXACT, win_path(command), timeout=120).returncode, 0)
        installed = os.path.join(self.wine.prefix, "drive_c", "Programas", "Tarvelle \u00ed")

        p = self.start_hidden("--api", server.api, program=os.path.join(installed, "Tarvelle.exe"))
        self.lingering.append(program)
        wait_for(lambda: any(r.startswith("/tl/version.json?t=") for r in server.requests), 60, what="the update check")
        time.sleep(1.0)
        self.screen.tray_menu(1)  # "Update to <next>"
        self.assertEqual(p.wait(60), 0, "the old program quits for the installer")

        # The installer waited for it, replaced it, and started the new one from the same folder.
        wait_for(lambda: self.probe("version", program, check=False) == nxt, 60, what="the new program file")
        wait_for(lambda: self.wine.run(UPDATE_PROBE, "running", program, check=False).returncode == 0, 60,
                 what="the new program running")
        # The installer starts it last, once the marker is written.
        with open(os.path.join(installed, "installed.txt"), "rb") as f:
            self.assertEqual(f.read(), ("Tarvelle %s\r\n" % nxt).encode("utf-16"))
        # It opens its window, which says there is no web view; then it quits from its menu.
        main = wait_for(lambda: self.screen.windows("^Tarvelle$"), 60, what="the new program's window")
        self.screen.close_message_box(main[:1])
        self.screen.tray_menu(0)
        wait_for(lambda: self.wine.run(UPDATE_PROBE, "running", program, check=False).returncode == 1, 30,
                 what="the new program ended")

    def probe(self, *args, check=True):
        result = self.wine.run(UPDATE_PROBE, *args, check=check, timeout=60)
        return result.stdout.decode("utf-8").strip()

    def windows_temp_path(self, name):
        user = os.path.basename(self.wine.user_folder())
        return "C:\\users\\%s\\Temp\\%s" % (user, name)


class ScriptedPageTests(WindowsCase):
    """The test-only copy of the program whose page is a script: what the page asks for."""

    def start_shown(self, program, *extra):
        p = self.start("--data", win_path(self.data), *extra, program=program)
        wait_for(lambda: self.screen.windows("^Tarvelle$"), 30, what="the window")
        self.screen.tray_icon_point()
        return p

    def test_documents_the_page_saves_and_the_run_ended_at_quit(self):
        run_start = now_ms() - 5 * MINUTE
        doc = {"id": "p1", "name": "Personal", "commissions": [{"id": "c1", "client": "B\u00e9a", "sessions": []}],
               "running": {"id": "c1", "start": run_start}, "sync": {"dirty": False}}
        app = {"current": "p1", "lang": "es", "tray": True, "profiles": [{"id": "p1", "name": "Personal"}]}
        program = self.installed_copy(SCRIPTED, page=[
            {"type": "saveApp", "json": json.dumps(app)},
            {"type": "reload"},
            {"type": "save", "id": "p1", "json": json.dumps(doc), "run": {"name": "B\u00e9a", "start": run_start, "base": 0}},
        ])
        p = self.start_shown(program)
        beat = os.path.join(self.data, "beat.txt")
        wait_for(lambda: os.path.exists(beat), what="the heartbeat of the saved run")
        self.assertEqual(read_json(os.path.join(self.data, "app.json")), app)
        self.assertEqual(read_json(os.path.join(self.data, "profiles", "p1.json"))["running"]["start"], run_start)
        self.quit_from_tray(p)
        saved = read_json(os.path.join(self.data, "profiles", "p1.json"))
        self.assertIsNone(saved["running"])
        self.assertEqual(saved["commissions"][0]["sessions"][0]["start"], run_start)
        self.assertFalse(os.path.exists(beat))
        with open(os.path.join(self.data, "window.txt")) as f:
            self.assertRegex(f.read(), r"^-?\d+,-?\d+,\d+,\d+,[01]$")
        kinds = [entry["kind"] for entry in self.page_log()]
        self.assertEqual(kinds[:3], ["start", "background", "script"])
        self.assertIn("navigate", kinds)

    def test_autostart_round_trip_through_the_run_key(self):
        program = self.installed_copy(SCRIPTED, page=[{"type": "autostart", "on": True}])
        p = self.start_shown(program)
        expected = '"%s" --hidden' % win_path(program)
        wait_for(lambda: self.run_value() is not None, 30, what="the Run value")
        self.assertEqual(self.run_value(), expected)
        self.quit_from_tray(p)

        with open(os.path.join(os.path.dirname(program), "ui", "page.jsonl"), "w") as f:
            f.write(json.dumps({"type": "autostart", "on": False}) + "\n")
        os.remove(os.path.join(self.data, "webview", "page-log.jsonl"))
        p = self.start_shown(program)
        wait_for(lambda: self.run_value() is None, 30, what="the Run value removed")
        script = [e for e in self.page_log() if e["kind"] == "script"][0]["text"]
        self.assertIn('"autostart":true', script, "the page was told autostart is on")
        self.quit_from_tray(p)

    def run_value(self):
        result = self.wine.run(os.path.join(HELPERS, "shell_tool.exe"), "run-value", "Tarvelle", check=False)
        return result.stdout.decode("utf-8").rstrip("\r\n") if result.returncode == 0 else None

    def test_presence_reaches_a_discord_peer_on_the_named_pipe(self):
        frames_folder = os.path.join(self.root, "discord")
        os.makedirs(frames_folder)
        peer = self.start(r"\\.\pipe\discord-ipc-0", win_path(frames_folder), program=DISCORD_PEER)
        wait_for(lambda: os.path.exists(os.path.join(frames_folder, "listening")), 30, what="the Discord peer")
        start = 1700000000000
        program = self.installed_copy(SCRIPTED, page=[
            {"type": "presence", "presence": {"details": "Retrato de B\u00e9a", "state": "Ilustraci\u00f3n",
                                              "start": start}}])
        p = self.start_shown(program)

        def frames():
            got = []
            while os.path.exists(os.path.join(frames_folder, "frame%d" % len(got))):
                with open(os.path.join(frames_folder, "frame%d" % len(got)), encoding="utf-8") as f:
                    got.append(f.read().split(" ", 1))
            return got

        got = wait_for(lambda: len(frames()) >= 2 and frames(), 30, what="the handshake and the activity")
        self.assertEqual(got[0][0], "0")
        self.assertRegex(got[0][1], r'^\{"v":1,"client_id":"\d{15,22}"\}$')
        self.assertEqual(got[1][0], "1")
        command = json.loads(got[1][1])
        self.assertEqual(list(command), ["cmd", "args", "nonce"])
        self.assertEqual(command["cmd"], "SET_ACTIVITY")
        self.assertIsInstance(command["args"]["pid"], int)
        self.assertRegex(command["nonce"], r"^\d+$")
        activity = command["args"]["activity"]
        self.assertEqual((activity["details"], activity["state"]), ("Retrato de B\u00e9a", "Ilustraci\u00f3n"))
        self.assertEqual(activity["timestamps"], {"start": start // 1000})
        self.quit_from_tray(p)
        self.assertEqual(peer.wait(20), 0, "the peer ends when the program closes the pipe")

    def test_theme_draws_the_icon_file_and_points_the_shortcuts_at_it(self):
        program = self.installed_copy(SCRIPTED, page=[
            {"type": "theme", "color": "#101820", "accent": "#f2aa4c", "accent2": "#e0533d", "on": "#101820",
             "dark": True}])
        with open(os.path.join(os.path.dirname(program), "installed.txt"), "w") as f:
            f.write("1")
        tool = os.path.join(HELPERS, "shell_tool.exe")
        links = [os.path.join(self.wine.start_menu_programs(), "Tarvelle.lnk"),
                 os.path.join(self.wine.desktop_folder(), "Tarvelle.lnk")]
        elsewhere = os.path.join(self.root, "Other", "Tarvelle.exe")
        for link, target in zip(links, [program, elsewhere]):
            os.makedirs(os.path.dirname(link), exist_ok=True)
            self.wine.run(tool, "create", win_path(link), win_path(target))
        # A leftover of an earlier theme goes; other files stay.
        os.makedirs(self.data)
        for name in ("Icon-old.ICO", "iconic.txt"):
            open(os.path.join(self.data, name), "w").close()
        p = self.start_shown(program)
        icon = os.path.join(self.data, "icon3-f2aa4ce0533d101820.ico")
        wait_for(lambda: os.path.exists(icon), 30, what="the icon file")
        time.sleep(0.5)
        with open(icon, "rb") as f:
            header = f.read(6)
        self.assertEqual(header, b"\x00\x00\x01\x00\x06\x00", "an icon file of six images")
        shown = self.wine.run(tool, "show", win_path(links[0])).stdout.decode("utf-8").splitlines()
        self.assertEqual(shown[0].lower(), win_path(program).lower())
        self.assertEqual(shown[1].lower(), win_path(icon).lower())
        other = self.wine.run(tool, "show", win_path(links[1])).stdout.decode("utf-8").splitlines()
        self.assertEqual(other[1], "", "a shortcut to another copy is left alone")
        self.assertEqual(sorted(os.listdir(self.data)).count("Icon-old.ICO"), 0)
        self.assertIn("iconic.txt", os.listdir(self.data))
        with open(os.path.join(self.data, "theme.txt")) as f:
            self.assertIn("#101820", f.read())
        self.quit_from_tray(p)
        for link in links:
            os.remove(link)


if __name__ == "__main__":
    unittest.main()
