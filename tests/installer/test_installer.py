"""The Windows installer under Wine, in a prefix made for this run. Installers are built here
from the real script (installer/tarvelle.nsi) around a stand-in program that records its starts
and can be kept running; each is started with the updater's exact command line."""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from display import Display  # noqa: E402

HELPERS = os.environ["TARVELLE_INSTALLER_HELPERS"]
MAKENSIS = os.environ["TARVELLE_MAKENSIS"]
SCRIPT = os.environ["TARVELLE_INSTALLER_SCRIPT"]
UI = os.environ["TARVELLE_UI_DIR"]

SWITCHES = "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RUN=1"
EXIT_FOLDER, EXIT_RUNNING, EXIT_WRITE = 3, 4, 5


def win_path(path):
    """A Linux path as Windows programs see it through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


class Wine:
    """A fresh 64-bit prefix with the crash dialog off. Every command runs under a time-out;
    close() ends this prefix's server only."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tarvelle-installer-")
        self.prefix = os.path.join(self.root, "prefix")
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all", HOME=home,
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        # A display of its own, from the prefix's first program on: the interactive installer
        # shows its pages there (the silent runs show nothing).
        self.display = Display(size="1024x768x24")
        self.env["DISPLAY"] = self.display.name
        self.env.pop("WAYLAND_DISPLAY", None)
        os.makedirs(self.prefix)
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=60, check=False)
        self.run("wineboot", "-i", timeout=600)
        self.run("reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0", "/f")

    def run(self, *args, timeout=120, env=None):
        """Runs a program to its end; returns its exit code."""
        with tempfile.TemporaryFile() as out:
            return subprocess.run(["wine", *args], env=env or self.env, stdout=out, stderr=out, timeout=timeout).returncode

    def start(self, *args, env=None):
        """Starts a program in the background."""
        return subprocess.Popen(["wine", *args], env=env or self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def drive_c(self, windows_path):
        """The Linux path of a C: path of this prefix."""
        assert windows_path[:3].upper() == "C:\\"
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, check=False)
        self.display.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        cls.wine = Wine()
        cls.work = os.path.join(cls.wine.root, "work")
        os.makedirs(cls.work)
        cls.loader = os.path.join(cls.work, "WebView2Loader.dll")
        with open(cls.loader, "wb") as f:
            f.write(b"MZ stand-in loader")
        cls.loader_license = os.path.join(cls.work, "LICENSE.txt")
        with open(cls.loader_license, "w") as f:
            f.write("stand-in licence\n")
        cls.setups = {version: cls.build(version) for version in ("1.0.5", "1.0.6")}
        cls.log = os.path.join(cls.work, "started.log")
        cls.env = dict(cls.wine.env, TARVELLE_TEST_LOG=win_path(cls.log))
        print(f"prefix and installers ready in {time.monotonic() - started:.1f} s", flush=True)

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    @classmethod
    def build(cls, version):
        out = os.path.join(cls.work, f"TarvelleSetup-{version}.exe")
        subprocess.run([MAKENSIS, "-V1", f"-DVERSION={version}", f"-DPROGRAM={os.path.join(HELPERS, 'fake_program.exe')}",
                        f"-DUI={UI}", f"-DLOADER={cls.loader}", f"-DLOADER_LICENSE={cls.loader_license}", f"-DOUTFILE={out}", SCRIPT], check=True, timeout=120)
        return out

    def setUp(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    # ---- helpers

    def install(self, version, folder, extra="", env=None):
        """Runs the installer with the updater's command line; returns its exit code."""
        line = f'"{win_path(self.setups[version])}" {SWITCHES} /DIR="{folder}"{extra}'
        command = os.path.join(self.work, "command.txt")
        with open(command, "w", encoding="utf-8") as f:
            f.write(line)
        return self.wine.run(os.path.join(HELPERS, "run_exact.exe"), win_path(command), env=env or self.env)

    def install_interactively(self, version):
        """Runs the installer as a user does, on the prefix's display, taking what it offers:
        Return on its folder page installs, Return on its last page closes it."""
        xenv = dict(os.environ, DISPLAY=self.wine.display.name)
        setup = subprocess.Popen(["wine", self.setups[version]], env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)

        def press_return():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Tarvelle"], env=xenv,
                                   capture_output=True, text=True, timeout=30).stdout.split()
            if not found:
                return False
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "Return"], env=xenv, timeout=30)
            return True

        marker = lambda: glob.glob(os.path.join(self.wine.prefix, "drive_c", "**", "installed.txt"), recursive=True)
        before = {path: os.path.getmtime(path) for path in marker()}
        self.assertTrue(wait_for(press_return, 60), "no installer window")
        self.assertTrue(wait_for(lambda: any(os.path.getmtime(p) != before.get(p) for p in marker()), 60),
                        "nothing was installed")

        def closed():
            # Return on the last page once it shows (Wine may drop a key pressed too early).
            if setup.poll() is None:
                press_return()
                time.sleep(1)
            return setup.poll() is not None

        self.assertTrue(wait_for(closed, 60, step=0), "the installer stayed open")
        return setup.returncode

    def default_folder(self):
        users = [u for u in glob.glob(os.path.join(self.wine.prefix, "drive_c", "users", "*")) if not u.endswith("Public")]
        return os.path.join(users[0], "AppData", "Local", "Programs", "Tarvelle")

    def probe(self, *args):
        out = os.path.join(self.work, "probe.json")
        self.assertEqual(self.wine.run(os.path.join(HELPERS, "installer_probe.exe"), win_path(out), *args), 0)
        with open(out, encoding="utf-8") as f:
            return json.load(f)

    def starts(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8-sig") as f:
            return [line.strip() for line in f if line.strip()]

    def marker(self, folder):
        with open(os.path.join(self.wine.drive_c(folder), "installed.txt"), "rb") as f:
            return f.read()

    def failed_marker(self, folder):
        """What the installer left for the program about a failed update; None when nothing."""
        path = os.path.join(self.wine.drive_c(folder), "update-failed.txt")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def uninstall(self, folder):
        # The uninstaller runs from a copy of itself in the temporary folder: wait for its work.
        self.assertEqual(self.wine.run(self.wine.drive_c(folder + "\\Uninstall.exe"), "/S"), 0)
        self.assertTrue(wait_for(lambda: not os.path.exists(self.wine.drive_c(folder)), 30), "the folder stayed")

    def hold(self, folder):
        """Starts the installed program and keeps it running until the returned release()."""
        hold = os.path.join(self.work, "hold")
        open(hold, "w").close()
        if os.path.exists(self.log):
            os.remove(self.log)
        env = dict(self.env, TARVELLE_TEST_HOLD=win_path(hold))
        process = self.wine.start(self.wine.drive_c(folder + "\\Tarvelle.exe"), env=env)
        self.assertTrue(wait_for(lambda: len(self.starts()) > 0, 30), "the program did not start")
        os.remove(self.log)
        self.addCleanup(lambda: (os.path.exists(hold) and os.remove(hold), process.wait(timeout=60)))
        return lambda: os.path.exists(hold) and os.remove(hold)

    # ---- the tests

    def test_silent_install_then_uninstall_in_a_folder_with_spaces_and_accents(self):
        folder = r"C:\Programas de prueba í\Tarvelle"
        self.assertEqual(self.install("1.0.5", folder), 0)
        installed = self.wine.drive_c(folder)
        for name in ("Tarvelle.exe", "WebView2Loader.dll", "WebView2Loader-LICENSE.txt", "Uninstall.exe", "installed.txt"):
            self.assertTrue(os.path.isfile(os.path.join(installed, name)), name)
        for root, _, files in os.walk(UI):
            for name in files:
                relative = os.path.relpath(os.path.join(root, name), UI)
                self.assertTrue(os.path.isfile(os.path.join(installed, "ui", relative)), relative)
        self.assertEqual(self.marker(folder), "Tarvelle 1.0.5\r\n".encode("utf-16"))  # UTF-16LE, with its BOM
        self.assertIsNone(self.failed_marker(folder))

        program = folder + "\\Tarvelle.exe"
        seen = self.probe("set-run", f'"{program}" --hidden')
        self.assertEqual(seen["DisplayName"], "Tarvelle")
        self.assertEqual(seen["DisplayVersion"], "1.0.5")
        self.assertEqual(seen["InstallLocation"], folder)
        self.assertEqual(seen["DisplayIcon"], program)
        self.assertEqual(seen["UninstallString"], f'"{folder}\\Uninstall.exe"')
        self.assertEqual(seen["StartMenuShortcut"].lower(), program.lower())
        self.assertEqual(seen["DesktopShortcut"].lower(), program.lower())
        # /RUN=1: the new program was started from its folder.
        self.assertTrue(wait_for(lambda: self.starts() == [f"started {program}"], 30), self.starts())

        # A marker of an earlier failed update goes with the rest.
        with open(os.path.join(installed, "update-failed.txt"), "wb") as f:
            f.write("version=1.0.4\r\nexit=4\r\n".encode("utf-16"))
        self.uninstall(folder)
        seen = self.probe()
        for key in ("DisplayName", "UninstallString", "StartMenuShortcut", "DesktopShortcut", "Run"):
            self.assertIsNone(seen[key], key)

    def test_two_copies_leave_each_other_their_entry_shortcuts_and_autostart(self):
        first, second = r"C:\Tarvelle uno", r"C:\Tarvelle dos"
        # A silent install into a folder of its own, then an interactive one: it offers that
        # folder, so the user updates the copy instead of making a second one.
        self.assertEqual(self.install("1.0.5", first), 0)
        self.assertEqual(self.install_interactively("1.0.6"), 0)
        self.assertEqual(self.marker(first), "Tarvelle 1.0.6\r\n".encode("utf-16"))
        self.assertFalse(os.path.exists(self.default_folder()))

        # A second copy elsewhere takes over what the copies share; removing the first leaves it.
        self.assertEqual(self.install("1.0.6", second), 0)
        program = second + "\\Tarvelle.exe"
        self.probe("set-run", f'"{program}" --hidden')
        self.uninstall(first)
        seen = self.probe()
        self.assertEqual(seen["InstallLocation"], second)
        self.assertEqual(seen["StartMenuShortcut"].lower(), program.lower())
        self.assertEqual(seen["DesktopShortcut"].lower(), program.lower())
        self.assertEqual(seen["Run"], f'"{program}" --hidden')
        # Its own go with it.
        self.uninstall(second)
        seen = self.probe()
        for key in ("DisplayName", "UninstallString", "StartMenuShortcut", "DesktopShortcut", "Run"):
            self.assertIsNone(seen[key], key)

    def test_an_update_waits_for_the_running_program_then_replaces_it(self):
        folder = r"C:\Tarvelle en uso"
        self.assertEqual(self.install("1.0.5", folder), 0)
        wait_for(lambda: self.starts(), 30)
        release = self.hold(folder)
        # A stale marker from an earlier failed update: this one succeeds, so it goes.
        with open(os.path.join(self.wine.drive_c(folder), "update-failed.txt"), "wb") as f:
            f.write("version=1.0.6\r\nexit=4\r\n".encode("utf-16"))
        threading.Timer(2.0, release).start()
        started = time.monotonic()
        self.assertEqual(self.install("1.0.6", folder), 0)
        self.assertGreaterEqual(time.monotonic() - started, 1.8)  # it waited for the program
        self.assertEqual(self.marker(folder), "Tarvelle 1.0.6\r\n".encode("utf-16"))
        self.assertIsNone(self.failed_marker(folder))
        self.assertEqual(self.probe()["DisplayVersion"], "1.0.6")
        self.assertTrue(wait_for(lambda: self.starts() == [f"started {folder}\\Tarvelle.exe"], 30), self.starts())

    def test_an_update_waits_while_the_ended_programs_file_is_still_held(self):
        # The program has left the process list, but its file is let go of a moment later.
        folder = r"C:\Tarvelle saliendo"
        self.assertEqual(self.install("1.0.5", folder), 0)
        wait_for(lambda: self.starts(), 30)
        os.remove(self.log)
        hold = os.path.join(self.work, "file-hold")
        open(hold, "w").close()
        locker = self.wine.start(os.path.join(HELPERS, "lock_file.exe"), folder + r"\Tarvelle.exe", "--while",
                                 win_path(hold))
        self.addCleanup(lambda: (os.path.exists(hold) and os.remove(hold), locker.wait(timeout=60)))
        self.assertTrue(wait_for(lambda: os.path.exists(hold + ".held"), 30), "the file was not held")
        threading.Timer(5.0, lambda: os.path.exists(hold) and os.remove(hold)).start()
        started = time.monotonic()
        self.assertEqual(self.install("1.0.6", folder), 0)
        self.assertGreaterEqual(time.monotonic() - started, 4.5)  # it waited for the file
        self.assertEqual(self.marker(folder), "Tarvelle 1.0.6\r\n".encode("utf-16"))
        self.assertTrue(wait_for(lambda: self.starts() == [f"started {folder}\\Tarvelle.exe"], 30), self.starts())

    def test_a_program_that_keeps_running_fails_the_update_and_keeps_the_old_copy(self):
        folder = r"C:\Tarvelle sin cerrar"
        self.assertEqual(self.install("1.0.5", folder), 0)
        wait_for(lambda: self.starts(), 30)
        self.hold(folder)
        started = time.monotonic()
        self.assertEqual(self.install("1.0.6", folder), EXIT_RUNNING)
        self.assertGreaterEqual(time.monotonic() - started, 9.5)  # ten seconds of patience
        self.assertEqual(self.marker(folder), "Tarvelle 1.0.5\r\n".encode("utf-16"))
        # No message box may show: the program, started again, tells the user from this file.
        self.assertEqual(self.failed_marker(folder), "version=1.0.6\r\nexit=4\r\n".encode("utf-16"))
        self.assertEqual(self.probe()["DisplayVersion"], "1.0.5")
        self.assertTrue(os.path.isfile(self.wine.drive_c(folder + "\\ui\\index.html")))

    def test_a_folder_that_cannot_take_the_program_fails_with_its_exit_code(self):
        # A file where the folder should be.
        with open(self.wine.drive_c(r"C:\ocupado"), "w") as f:
            f.write("not a folder")
        self.assertEqual(self.install("1.0.5", r"C:\ocupado"), EXIT_FOLDER)
        self.assertEqual(self.starts(), [])
        self.assertTrue(os.path.isfile(self.wine.drive_c(r"C:\ocupado")))
        # A file of the copy held open by another program.
        folder = r"C:\Tarvelle bloqueada"
        self.assertEqual(self.install("1.0.5", folder), 0)
        locker = self.wine.start(os.path.join(HELPERS, "lock_file.exe"), folder + r"\ui\index.html", "20")
        self.addCleanup(lambda: (locker.kill(), locker.wait(timeout=60)))
        time.sleep(2)
        wait_for(lambda: self.starts(), 30)
        os.remove(self.log)
        self.assertEqual(self.install("1.0.6", folder), EXIT_WRITE)
        self.assertEqual(self.failed_marker(folder), "version=1.0.6\r\nexit=5\r\n".encode("utf-16"))
        # The program had quit for the update: it is started again from its folder.
        self.assertTrue(wait_for(lambda: self.starts() == [f"started {folder}\\Tarvelle.exe"], 30), self.starts())


if __name__ == "__main__":
    unittest.main()
