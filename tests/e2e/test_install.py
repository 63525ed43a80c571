"""Tarvelle installed and updated the way a Linux user does it: the command line answered
before anything starts, cmake --install into a staging folder, the .deb installed with apt-get,
the per-user installer TarvelleSetup-VERSION.run with its refusals and failures, the update loop
from a server on 127.0.0.1 to the new version running, the launchers' theme icon, and the
language of a first start."""

import contextlib
import fcntl
import glob
import hashlib
import http.server
import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD, PROGRAM, TrayItem, press, wait_for, x_windows  # noqa: E402
from test_desktop import DesktopCase, write_data  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TARVELLE_SOURCE_DIR", os.path.join(HERE, "..", ".."))
PACKAGING = os.path.join(SOURCE, "packaging", "linux")
PROBE_UI = os.path.join(HERE, "probe_ui")
VERSION = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
SETUP = os.path.join(BUILD, "TarvelleSetup-%s.run" % VERSION)
NEXT_PROGRAM = os.environ.get("TARVELLE_NEXT_PROGRAM", os.path.join(BUILD, "tests", "e2e", "tarvelle-next"))
NEXT_VERSION = os.environ.get("TARVELLE_NEXT_VERSION", "")
ICON_256 = os.path.join(BUILD, "packaging", "hicolor", "256x256", "apps", "tarvelle.png")
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    return struct.unpack(">II", head[16:24])


def tree(folder):
    """Every entry below folder with what identifies it: a file's mode and digest, a link's target."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                what = "link " + os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    what = hashlib.sha256(f.read()).hexdigest()
            else:
                what = "folder"
            found[os.path.relpath(path, folder)] = (stat.S_IMODE(info.st_mode), what)
    return found


def make_setup(out, version, program, ui):
    """A per-user installer built from the given program and page, as the build makes its own."""
    subprocess.run([os.path.join(PACKAGING, "make-setup.sh"), out, version, program,
                    os.path.join(BUILD, "tarvelle-window"), os.path.join(BUILD, "tarvelle-webview.so"), ui, ICON_256,
                    os.path.join(BUILD, "tarvelle-setup-exchange")],
                   check=True, timeout=120)
    return out


def validate_entry(test, path):
    r = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    test.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""), path)


def entry_value(path, key):
    with open(path) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n")[len(key) + 1:]
    return None


class InstallCase(DesktopCase):
    """A home with a temporary folder and a desktop folder of its own, and the installer's ways."""

    def setUp(self):
        super().setUp()
        self.home.env["TMPDIR"] = os.path.join(self.home.root, "tmp")
        os.makedirs(self.home.env["TMPDIR"])
        self.desktop_dir = os.path.join(self.home.home, "Desktop")
        os.makedirs(self.desktop_dir)
        self.apps_dir = os.path.join(self.home.env["XDG_DATA_HOME"], "applications")
        self.install_dir = os.path.join(self.home.home, ".local", "opt", "tarvelle")
        self.default_data = os.path.join(self.home.env["XDG_DATA_HOME"], "Tarvelle")

    def run_setup(self, run_file, *switches, env=None, prefix=(), timeout=60):
        return subprocess.run([*prefix, run_file, *switches], env=env or self.home.env, capture_output=True,
                              text=True, timeout=timeout)

    def install(self, run_file=SETUP, folder=None, *extra):
        r = self.run_setup(run_file, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                           "/DIR=" + (folder or self.install_dir), *extra)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def launchers(self):
        return [os.path.join(self.apps_dir, "tarvelle.desktop"), os.path.join(self.desktop_dir, "tarvelle.desktop")]

    def leftovers(self, folder):
        parent = os.path.dirname(folder)
        return [n for n in os.listdir(parent) if n.startswith(".tarvelle-")] if os.path.isdir(parent) else []

    def version_in(self, folder):
        v = subprocess.run([os.path.join(folder, "tarvelle"), "--version"], capture_output=True, text=True, timeout=10)
        return v.stdout.strip()


class CommandLineTests(DesktopCase):
    def test_help_and_version_answer_at_once_with_or_without_a_display(self):
        no_display = {k: v for k, v in self.home.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for env_name, env in (("no display", no_display), ("display", self.home.env)):
            for option, first_line in (("--help", "Usage: tarvelle [OPTION]..."), ("--version", "Tarvelle " + VERSION)):
                with self.subTest(env=env_name, option=option):
                    r = subprocess.run([PROGRAM, option, "--data", self.home.data], env=env, capture_output=True,
                                       text=True, timeout=10)
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    self.assertEqual(r.stdout.splitlines()[0], first_line)
        self.assertEqual(os.listdir(self.home.home), [], "nothing was created in the home")
        self.assertFalse(os.path.exists(self.home.data))
        self.assertEqual(self.bus.registered(), [])
        self.assertEqual(self.names(), [])

    def test_an_unknown_option_is_named_and_the_program_starts(self):
        p, item = self.start_hidden(None, "--verbose")
        self.assertEqual(item.prop("Title"), "Tarvelle")
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(10), 0)
        lines = p.stderr.read().decode().splitlines()
        self.assertEqual(lines, ["tarvelle: unknown option --verbose ignored (tarvelle --help lists the options)"])


class InstallTests(DesktopCase):
    window_manager = True

    def test_staged_install_runs_from_its_prefix_and_its_files_validate(self):
        stage = os.path.join(self.home.root, "stage")
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=stage),
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        usr = os.path.join(stage, "usr")
        share = os.path.join(usr, "share")
        for path in ("bin/tarvelle", "libexec/tarvelle/tarvelle-window"):
            self.assertTrue(os.access(os.path.join(usr, path), os.X_OK), path)
        self.assertTrue(os.path.isfile(os.path.join(usr, "libexec/tarvelle/tarvelle-webview.so")))
        self.assertEqual(sorted(os.listdir(os.path.join(share, "tarvelle", "ui"))), sorted(os.listdir(os.path.join(SOURCE, "ui"))))
        validate_entry(self, os.path.join(share, "applications", "tarvelle.desktop"))
        metainfo = os.path.join(share, "metainfo", "io.github.tarvelle.tarvelle.metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^[EWIP]: ", "not even a pedantic note")
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.find("releases/release").get("version"), VERSION)
        # Each screenshot is one the repository holds (packaging/linux/screenshots.sh takes them).
        images = component.findall("screenshots/screenshot/image")
        self.assertTrue(images)
        for image in images:
            shot = os.path.join(SOURCE, "packaging", "screenshots", image.text.rsplit("/", 1)[1])
            self.assertEqual(png_size(shot), (int(image.get("width")), int(image.get("height"))), shot)
        man = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(share, "man", "man1", "tarvelle.1.gz")],
                             env=dict(os.environ, MANWIDTH="80"), capture_output=True, text=True)
        self.assertEqual((man.returncode, man.stderr), (0, ""))
        for section in ("OPTIONS", "FILES", "EXIT STATUS"):
            self.assertIn(section, man.stdout)
        icons = os.path.join(share, "icons", "hicolor")
        for size in ICON_SIZES:
            self.assertEqual(png_size(os.path.join(icons, "%dx%d" % (size, size), "apps", "tarvelle.png")), (size, size))
        self.assertSvgDrawsThePicture(os.path.join(icons, "scalable", "apps", "tarvelle.svg"),
                                      os.path.join(icons, "64x64", "apps", "tarvelle.png"))

        # The staged program finds its window program and its page from where it lies.
        p, item = self.start_hidden(None, program=os.path.join(usr, "bin", "tarvelle"))
        item.activate()
        self.window_shown()
        app = wait_for(lambda: os.path.exists(os.path.join(self.home.data, "app.json")), 30, what="the page's first save")
        self.assertTrue(app)
        press(self.display, x_windows(self.display)[0], "alt+F4")
        self.wait_names(["tarvelle"])
        self.assertIsNone(p.poll())

    def assertSvgDrawsThePicture(self, svg, png):
        # The icon theme's own loader (GdkPixbuf with librsvg) draws the SVG as the raster picture.
        script = ("import sys, gi\ngi.require_version('GdkPixbuf', '2.0')\nfrom gi.repository import GdkPixbuf\n"
                  "a = GdkPixbuf.Pixbuf.new_from_file_at_size(sys.argv[1], 64, 64)\n"
                  "b = GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])\n"
                  "d = [abs(x - y) for x, y in zip(a.get_pixels(), b.get_pixels())]\n"
                  "print(a.get_width(), a.get_height(), max(d), sum(d) / len(d))\n")
        out = subprocess.run(["/usr/bin/python3", "-c", script, svg, png], capture_output=True, text=True, check=True)
        w, h, worst, mean = out.stdout.split()
        self.assertEqual((int(w), int(h)), (64, 64))
        self.assertLess(int(worst), 64, "a pixel differs much")
        self.assertLess(float(mean), 1.0)


@contextlib.contextmanager
def machine_lock():
    """The package goes into the machine's /usr: one test run at a time, whoever runs it."""
    path = "/tmp/tarvelle-package-test.lock"  # one name for every checkout, whatever TMPDIR says
    try:
        f = open(path, "a")
    except PermissionError:  # another user's: a lock taken on a read-only file works as well
        f = open(path)
    with f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def as_root():
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


class PackageTests(DesktopCase):
    APT = ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]

    def apt(self, *args):
        return subprocess.run([*as_root(), *self.APT, *args], capture_output=True, text=True, timeout=600)

    def installed(self):
        r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tarvelle"], capture_output=True, text=True)
        return "install ok installed" in r.stdout

    def build_deb(self):
        out = os.path.join(self.home.root, "package")
        r = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=BUILD, capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        debs = glob.glob(os.path.join(out, "tarvelle_*.deb"))
        self.assertEqual(len(debs), 1, os.listdir(out))
        return debs[0]

    def test_deb_is_clean_for_lintian(self):
        deb = self.build_deb()
        # The changelog's newest entry is this version's.
        changelog = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -xO ./usr/share/doc/tarvelle/changelog.gz | gzip -d"
                                   % deb, shell=True, capture_output=True, text=True, check=True).stdout
        self.assertTrue(changelog.startswith("tarvelle (%s) " % VERSION), changelog[:80])
        # Debian's own check of a package (copyright, changelog, description, hardening, stripped
        # binaries): no errors and no warnings; notes may remain.
        lint = subprocess.run(["lintian", "--allow-root", "--no-cfg", deb], capture_output=True, text=True, timeout=600)
        self.assertEqual([line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")], [], lint.stdout + lint.stderr)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

    @unittest.skipIf(as_root() is None, "installing a package needs root or sudo without a password")
    def test_deb_builds_installs_starts_and_is_removed(self):
        deb = self.build_deb()
        fields = subprocess.run(["dpkg-deb", "-f", deb], capture_output=True, text=True, check=True).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines() if ": " in line and not line.startswith(" "))
        self.assertEqual((control["Package"], control["Version"], control["Section"]), ("tarvelle", VERSION, "utils"))
        self.assertTrue(control["Maintainer"])
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libdbusmenu-glib4", "libnotify4", "libcurl4"):
            self.assertIn(library, control["Depends"], "found by dpkg-shlibdeps")
        members = subprocess.run("dpkg-deb --ctrl-tarfile '%s' | tar -t" % deb, shell=True, capture_output=True,
                                 text=True, check=True).stdout.split()
        self.assertEqual(sorted(m for m in members if m != "./"), ["./control", "./md5sums"], "no maintainer scripts")
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
        files = [line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.startswith("d")]
        for path in ("/usr/bin/tarvelle", "/usr/libexec/tarvelle/tarvelle-window",
                     "/usr/libexec/tarvelle/tarvelle-webview.so", "/usr/share/tarvelle/ui/index.html",
                     "/usr/share/applications/tarvelle.desktop", "/usr/share/man/man1/tarvelle.1.gz",
                     "/usr/share/metainfo/io.github.tarvelle.tarvelle.metainfo.xml",
                     "/usr/share/icons/hicolor/scalable/apps/tarvelle.svg",
                     "/usr/share/doc/tarvelle/copyright", "/usr/share/doc/tarvelle/changelog.gz"):
            self.assertIn(path, files)

        with machine_lock():
            if self.installed():  # left over by an earlier run that was killed
                self.apt("purge", "tarvelle")
            r = self.apt("install", "--no-install-recommends", deb)
            try:
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(self.installed())
                v = subprocess.run(["/usr/bin/tarvelle", "--version"], capture_output=True, text=True, timeout=10)
                self.assertEqual(v.stdout, "Tarvelle %s\n" % VERSION)
                p, item = self.start_hidden(None, program="/usr/bin/tarvelle")
                self.assertEqual(item.tooltip(), "Tarvelle")
                p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(10), 0)
            finally:
                removed = self.apt("purge", "tarvelle")
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
            self.assertFalse(self.installed())
            self.assertEqual([f for f in files if os.path.lexists(f)], [], "every file of the package is gone")


class SetupTests(InstallCase):
    def test_first_install_then_a_replacement(self):
        self.install()
        self.assertEqual(sorted(os.listdir(self.install_dir)),
                         ["installed.txt", "tarvelle", "tarvelle-webview.so", "tarvelle-window", "tarvelle.png", "ui",
                          "uninstall"])
        with open(os.path.join(self.install_dir, "installed.txt")) as f:
            self.assertEqual(f.read(), "Tarvelle %s\n" % VERSION)
        self.assertEqual(stat.S_IMODE(os.stat(self.install_dir).st_mode), 0o755)
        for entry in self.launchers():
            validate_entry(self, entry)
            self.assertEqual(entry_value(entry, "Exec"), '"%s/tarvelle"' % self.install_dir)
            self.assertEqual(entry_value(entry, "Icon"), self.install_dir + "/tarvelle.png")
        self.assertEqual(stat.S_IMODE(os.stat(self.launchers()[1]).st_mode), 0o755, "a desktop launcher is executable")
        v = subprocess.run([os.path.join(self.install_dir, "tarvelle"), "--version"], capture_output=True, text=True)
        self.assertEqual(v.stdout, "Tarvelle %s\n" % VERSION)

        # A second run replaces Tarvelle's files and keeps the user's; an empty /DIR= means the
        # default folder.
        with open(os.path.join(self.install_dir, "letter.txt"), "w") as f:
            f.write("the user's")
        os.remove(os.path.join(self.install_dir, "ui", "index.html"))
        r = self.run_setup(SETUP, "/VERYSILENT", "/DIR=")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.install_dir, "letter.txt")) as f:
            self.assertEqual(f.read(), "the user's")
        self.assertTrue(os.path.isfile(os.path.join(self.install_dir, "ui", "index.html")))
        self.assertEqual(self.leftovers(self.install_dir), [])

        # A link to an installation elsewhere: the folder it names is updated, the link and the
        # user's letter in that folder stay.
        elsewhere = os.path.join(self.home.root, "elsewhere", "tarvelle")
        os.makedirs(os.path.dirname(elsewhere))
        os.rename(self.install_dir, elsewhere)
        os.symlink(elsewhere, self.install_dir)
        self.install()
        self.assertEqual(os.readlink(self.install_dir), elsewhere)
        self.assertEqual(sorted(os.listdir(elsewhere)), ["installed.txt", "letter.txt", "tarvelle", "tarvelle-webview.so",
                                                         "tarvelle-window", "tarvelle.png", "ui", "uninstall"])
        self.assertEqual(self.leftovers(elsewhere), [])

    def test_refusals_and_damaged_installers_leave_the_installation_as_it_was(self):
        self.install()
        before = tree(self.install_dir)
        work = os.path.join(self.home.root, "work")
        os.makedirs(work)
        with open(SETUP, "rb") as f:
            whole = f.read()
        truncated = os.path.join(work, "truncated.run")
        tampered = os.path.join(work, "tampered.run")
        with open(truncated, "wb") as f:
            f.write(whole[:-1000])
        with open(tampered, "wb") as f:
            f.write(whole[:-5000] + bytes([whole[-5000] ^ 0x01]) + whole[-4999:])
        for path in (truncated, tampered):
            os.chmod(path, 0o755)
        a_file = os.path.join(work, "a-file")
        with open(a_file, "w") as f:
            f.write("keep")
        others = os.path.join(work, "documents")
        os.makedirs(others)
        with open(os.path.join(others, "letter.txt"), "w") as f:
            f.write("keep")
        cases = [
            ("truncated", truncated, ["/DIR=" + self.install_dir], None),
            ("tampered", tampered, ["/DIR=" + self.install_dir], None),
            ("a file", SETUP, ["/DIR=" + a_file], 3),
            ("the root", SETUP, ["/DIR=/"], 3),
            ("the root spelled longer", SETUP, ["/DIR=/usr/.."], 3),
            ("a folder of other files", SETUP, ["/DIR=" + others], 3),
            ("the home", SETUP, ["/DIR=" + self.home.home], 3),
            ("removing from a folder of other files", SETUP, ["/UNINSTALL", "/DIR=" + others], 3),
            ("an unknown switch", SETUP, ["/DIR=" + self.install_dir, "/LANG=fr"], 6),
            ("a makeself-style flag", SETUP, ["--uninstall"], 6),
        ]
        if os.geteuid() == 0:
            foreign = os.path.join(work, "foreign")
            os.makedirs(foreign)
            os.chown(foreign, 65534, 65534)
            cases.append(("another user's folder", SETUP, ["/DIR=" + foreign], 3))
        # A refused archive leaves nothing in the temporary folder either, not even an empty one.
        watched = [self.home.home, work, self.home.env["TMPDIR"]]
        for name, run_file, switches, code in cases:
            with self.subTest(name):
                was = [tree(w) for w in watched]
                r = self.run_setup(run_file, "/VERYSILENT", *switches)
                if code is None:
                    self.assertNotEqual(r.returncode, 0)
                    self.assertRegex(r.stderr, "(?i)checksum|size")
                else:
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertIn("TarvelleSetup: ", r.stderr)
                self.assertEqual([tree(w) for w in watched], was)
        self.assertEqual(tree(self.install_dir), before)

    def test_a_running_program_is_waited_for_and_asked_to_end(self):
        self.install()
        before = tree(self.install_dir)
        p, item = self.start_hidden(None, program=os.path.join(self.install_dir, "tarvelle"))
        started = time.monotonic()
        r = self.run_setup(SETUP, "/VERYSILENT", "/DIR=" + self.install_dir)
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertGreaterEqual(time.monotonic() - started, 10)
        self.assertIsNone(p.poll(), "without /CLOSEAPPLICATIONS nobody is asked to end")
        self.assertEqual(tree(self.install_dir), before)
        r = self.run_setup(SETUP, "/VERYSILENT", "/CLOSEAPPLICATIONS", "/DIR=" + self.install_dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(p.wait(10), 0, "it ended the way it ends at log-out")

    def test_an_update_that_fails_brings_the_program_back_with_a_notice(self):
        # A copy unpacked by hand, among other files: the installer refuses to replace the folder.
        folder = os.path.join(self.home.root, "unpacked")
        os.makedirs(folder)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), folder)
        shutil.copytree(PROBE_UI, os.path.join(folder, "ui"))
        r = self.run_setup(SETUP, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/RUN=1", "/DIR=" + folder)
        self.assertEqual(r.returncode, 3, r.stderr)
        notice = wait_for(self.bus.notices_now, what="the notice")[0]
        self.assertEqual(notice[1:3], ("Tarvelle could not be updated", "The installed version stays. Try again later."))
        self.assertEqual(notice[3].get("desktop-entry"), "tarvelle")
        wait_for(self.bus.registered, what="the program started again")
        self.assertEqual([os.readlink("/proc/%d/exe" % pid) for pid, name in self.home.processes() if name == "tarvelle"],
                         [os.path.join(folder, "tarvelle")])

    def test_no_permission_and_no_space_keep_the_old_version_runnable(self):
        if os.geteuid() != 0:
            self.skipTest("a user of its own and a small file system need root here")
        # As another user (root may write anywhere): the folder is theirs, its parent is not.
        base = tempfile.mkdtemp(prefix="tarvelle-setup-")
        self.addCleanup(shutil.rmtree, base, True)
        os.chmod(base, 0o755)
        parent = os.path.join(base, "apps")
        folder = os.path.join(parent, "tarvelle")
        self.install(folder=folder)
        setup = shutil.copy(SETUP, os.path.join(base, "setup.run"))
        tmp = os.path.join(base, "tmp")
        os.makedirs(tmp)
        subprocess.run(["chown", "-R", "65534:65534", folder, tmp], check=True)
        before = tree(folder)
        env = dict(self.home.env, HOME=tmp, TMPDIR=tmp, XDG_DATA_HOME=tmp)
        r = self.run_setup(setup, "/VERYSILENT", "/DIR=" + folder, env=env,
                           prefix=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertEqual(tree(folder), before)
        self.assertEqual(self.leftovers(folder), [])

        # A file system with room for one copy of the program: the second copy cannot be made.
        size_kib = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(folder) for n in ns) // 1024
        script = ('set -e; mount -t tmpfs -o size=%dk tmpfs "$1"; "$2" /VERYSILENT "/DIR=$1/tarvelle" >/dev/null 2>&1;'
                  'set +e; "$2" /VERYSILENT "/DIR=$1/tarvelle" >/dev/null 2>&1; echo "code $?";'
                  '"$1/tarvelle/tarvelle" --version; ls -A "$1"') % (size_kib * 3 // 2)
        space = os.path.join(base, "small")
        os.makedirs(space)
        r = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", space, setup],
                           env=self.home.env, capture_output=True, text=True, timeout=120)
        if r.returncode != 0 and "mount" in r.stderr:
            self.skipTest("no file system can be mounted here: " + r.stderr.strip())
        self.assertEqual(r.stdout.splitlines(), ["code 5", "Tarvelle " + VERSION, "tarvelle"], r.stderr)


EXIT_CODES = {  # both installers' table: /? of each lists every code, and so do the README and the man page
    0: "done", 1: "/?", 2: "cancelled", 3: "folder", 4: "running", 5: "written", 6: "switch",
}


class ExitCodeTests(InstallCase):
    def test_every_code_is_listed_wherever_the_codes_are_told(self):
        r = self.run_setup(SETUP, "/?")
        self.assertEqual(r.returncode, 1, r.stderr)
        with open(os.path.join(SOURCE, "installer", "tarvelle.nsi"), encoding="utf-8") as f:
            usage = [line for line in f if line.startswith("LangString UsageText")]
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        man = subprocess.run(["man", "-E", "UTF-8", "-l", os.path.join(PACKAGING, "tarvelle.1.in")],
                             env=dict(os.environ, MANWIDTH="200"), capture_output=True, text=True).stdout
        man = man[man.index("PER-USER INSTALLATION"):man.index("EXIT STATUS")]
        readme = readme[readme.index("Exit codes of both installers"):][:1500]
        texts = {"the .run's /?": r.stdout, "the README": readme, "the man page": man}
        texts.update(("the .exe's /? (%d)" % i, text) for i, text in enumerate(usage))
        for name, text in texts.items():
            for code, word in EXIT_CODES.items():
                with self.subTest(name, code=code):
                    self.assertRegex(text, r"(?<![\w.])%d\s+\w" % code, "code %d (%s)" % (code, word))

    def test_an_interrupted_installer_ends_with_cancelled_and_leaves_nothing(self):
        self.install()
        before = tree(self.install_dir)
        marker = os.path.join(self.home.root, "paused")
        env = dict(self.home.env, TARVELLE_SETUP_TEST_PAUSE="copied:" + marker)
        p = subprocess.Popen([SETUP, "/VERYSILENT", "/DIR=" + self.install_dir], env=env, start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(marker), 60, what="the installer at its pause")
        def cmdline(pid):
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                return f.read().split(b"\0")
        # The installer script itself, not the archive around it.
        script = [pid for pid, name in self.home.processes() if name == "sh" and b"./setup.sh" in cmdline(pid)]
        self.assertEqual(len(script), 1)
        for pid in script:
            os.kill(pid, signal.SIGTERM)
        # The pause is a sleep, which the shell waits for before it handles the signal.
        for pid, name in self.home.processes():
            if name == "sleep":
                os.kill(pid, signal.SIGKILL)
        self.assertEqual(p.wait(30), 2)
        self.assertEqual(tree(self.install_dir), before)
        self.assertEqual(self.leftovers(self.install_dir), [])


class UninstallTests(InstallCase):
    def autostart(self):
        return os.path.join(self.home.env["XDG_CONFIG_HOME"], "autostart", "Tarvelle.desktop")

    def write_autostart(self, program):
        os.makedirs(os.path.dirname(self.autostart()), exist_ok=True)
        with open(self.autostart(), "w") as f:  # as the program writes it
            f.write('[Desktop Entry]\nType=Application\nVersion=1.4\nName=Tarvelle\nExec="%s" --hidden\n'
                    'Terminal=false\nX-GNOME-Autostart-enabled=true\n' % program)

    def test_removes_what_it_installed_and_says_where_the_documents_stay(self):
        os.makedirs(self.default_data)
        with open(os.path.join(self.default_data, "app.json"), "w") as f:
            f.write('{"lang":"en"}')
        cases = [
            ("the installed uninstall", [os.path.join(self.install_dir, "uninstall")], self.install_dir + "/tarvelle", False),
            ("the installer's /UNINSTALL", [SETUP, "/UNINSTALL", "/DIR=" + self.install_dir], "/opt/other/tarvelle", True),
            ("the installer after --", [SETUP, "--", "/UNINSTALL"], self.install_dir + "/tarvelle", False),
        ]
        for name, command, autostarted, autostart_stays in cases:
            with self.subTest(name):
                self.install()
                with open(os.path.join(self.install_dir, "letter.txt"), "w") as f:
                    f.write("the user's")
                self.write_autostart(autostarted)
                other = os.path.join(self.apps_dir, "other.desktop")
                shutil.copy(self.launchers()[0], other)
                with open(other, "a") as f:
                    f.write("# another program's launcher, which starts ours too\n")
                r = subprocess.run(command, env=self.home.env, capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(self.default_data, r.stdout, "it says where the documents stay")
                self.assertEqual(os.listdir(self.install_dir), ["letter.txt"])
                self.assertEqual([os.path.exists(e) for e in self.launchers()], [False, False])
                self.assertEqual(os.path.exists(self.autostart()), autostart_stays)
                self.assertTrue(os.path.exists(other), "only the installer's own launchers go")
                with open(os.path.join(self.default_data, "app.json")) as f:
                    self.assertEqual(f.read(), '{"lang":"en"}')
                os.remove(other)
                os.remove(os.path.join(self.install_dir, "letter.txt"))
        # With nothing else in it, the folder goes too.
        self.install()
        r = self.run_setup(os.path.join(self.install_dir, "uninstall"), "/VERYSILENT")
        self.assertEqual((r.returncode, r.stdout), (0, ""), r.stderr)
        self.assertFalse(os.path.lexists(self.install_dir))
        self.assertEqual(self.leftovers(self.install_dir), [])

    def test_a_running_program_or_no_installation_is_refused(self):
        r = self.run_setup(SETUP, "/UNINSTALL")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("no Tarvelle installation", r.stderr)
        self.install()
        before = tree(self.install_dir)
        p, item = self.start_hidden(None, program=os.path.join(self.install_dir, "tarvelle"))
        r = self.run_setup(os.path.join(self.install_dir, "uninstall"))
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertEqual(tree(self.install_dir), before)
        self.assertTrue(all(os.path.exists(e) for e in self.launchers()))
        r = self.run_setup(SETUP, "/UNINSTALL", "/CLOSEAPPLICATIONS")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(p.wait(10), 0, "it ended the way it ends at log-out")
        self.assertFalse(os.path.lexists(self.install_dir))


class TwoReleasesCase(InstallCase):
    """An installer of this version and one of the next, built once for the class."""
    work_prefix = "tarvelle-releases-"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix=cls.work_prefix)
        cls.current = make_setup(os.path.join(cls.work, "current.run"), VERSION, PROGRAM, PROBE_UI)
        cls.next = make_setup(os.path.join(cls.work, "next.run"), NEXT_VERSION, NEXT_PROGRAM, PROBE_UI)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()


class InterruptedSetupTests(TwoReleasesCase):
    """The installer killed at each step of replacing one version by the next, then run again."""

    work_prefix = "tarvelle-killed-"

    def letters(self):
        parent = os.path.dirname(self.install_dir)
        return [os.path.relpath(os.path.join(d, n), parent) for d, _, ns in os.walk(parent) for n in ns if n == "letter.txt"]

    def fresh_install(self):
        shutil.rmtree(os.path.dirname(self.install_dir), ignore_errors=True)
        self.install(self.current)
        with open(os.path.join(self.install_dir, "letter.txt"), "w") as f:
            f.write("the user's")

    def assertRepaired(self):
        r = self.run_setup(self.next, "/VERYSILENT", "/DIR=" + self.install_dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.version_in(self.install_dir), "Tarvelle " + NEXT_VERSION)
        self.assertEqual(self.letters(), ["tarvelle/letter.txt"])
        self.assertEqual(self.leftovers(self.install_dir), [])
        for entry in self.launchers():
            validate_entry(self, entry)

    def test_killed_at_each_step_a_whole_version_stays_and_the_next_run_repairs(self):
        versions = {"Tarvelle " + VERSION, "Tarvelle " + NEXT_VERSION}
        cases = [  # step, a file system that cannot exchange two folders
            ("copied", False), ("exchanged", False), ("discarding", False),
            ("copied", True), ("renamed", True), ("discarding", True),
        ]
        marker = os.path.join(self.home.root, "paused")
        for step, no_exchange in cases:
            with self.subTest(step, no_exchange=no_exchange):
                self.fresh_install()
                env = dict(self.home.env, TARVELLE_SETUP_TEST_PAUSE=step + ":" + marker)
                if no_exchange:
                    env["TARVELLE_SETUP_TEST_EXCHANGE"] = "0"
                p = subprocess.Popen([self.next, "/VERYSILENT", "/DIR=" + self.install_dir], env=env,
                                     start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_for(lambda: os.path.exists(marker), 60, what="the installer at " + step)
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(10)
                os.remove(marker)
                if step == "renamed":
                    # Between the two renames the installed version waits whole beside the folder.
                    old = [n for n in self.leftovers(self.install_dir) if n.startswith(".tarvelle-old.")]
                    self.assertEqual(len(old), 1)
                    self.assertEqual(self.version_in(os.path.join(os.path.dirname(self.install_dir), old[0])),
                                     "Tarvelle " + VERSION)
                else:
                    self.assertIn(self.version_in(self.install_dir), versions)
                self.assertEqual(len(self.letters()), 1, "the user's letter is in one place")
                self.assertRepaired()

    def test_what_an_earlier_installer_left_is_put_back_and_cleared(self):
        # The earlier installer's two renames, cut between them: the folder gone, the installed
        # version in .tarvelle-old.*, a half-copied new one in .tarvelle-new.*.
        self.fresh_install()
        parent = os.path.dirname(self.install_dir)
        os.rename(self.install_dir, os.path.join(parent, ".tarvelle-old.Ab3dE9"))
        os.makedirs(os.path.join(parent, ".tarvelle-new.Zz81qP", "ui"))
        shutil.copy(os.path.join(BUILD, "tarvelle"), os.path.join(parent, ".tarvelle-new.Zz81qP"))
        self.assertRepaired()


class UpdateServer:
    """The download server on 127.0.0.1: the manifest and the installer, and what was asked for."""

    def __init__(self, files):
        self.files = files
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path.split("?")[0])
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdateTests(TwoReleasesCase):
    """The installed program with a stand-in page that takes every update offered to it."""

    work_prefix = "tarvelle-update-"

    def seen(self):
        try:
            with open(os.path.join(self.default_data, "app.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def write_app(self, **members):
        os.makedirs(self.default_data, exist_ok=True)
        with open(os.path.join(self.default_data, "app.json"), "w") as f:
            json.dump({"lang": "en", **members}, f)

    def test_the_update_loop_ends_with_the_new_version_running(self):
        self.assertTrue(NEXT_VERSION and NEXT_VERSION != VERSION)
        with open(self.next, "rb") as f:
            installer = f.read()
        server = UpdateServer({
            "/tl/version.json": json.dumps({"version": NEXT_VERSION, "url": "/files/TarvelleSetup.run",
                                            "sha256": hashlib.sha256(installer).hexdigest().upper()}).encode(),
            "/files/TarvelleSetup.run": installer,
        })
        self.addCleanup(server.close)
        self.install(self.current)
        self.write_app()
        old = self.start("--api", server.origin + "/api/tl", program=os.path.join(self.install_dir, "tarvelle"))
        wait_for(lambda: self.seen().get("version") == VERSION, 30, what="the page of the installed version")

        # The first check comes 15 s after the start; the page takes the update at once.
        self.assertEqual(old.wait(90), 0, "the program quits for its installer")
        self.assertIn("/files/TarvelleSetup.run?v=" + NEXT_VERSION, server.requests)
        seen = wait_for(lambda: (s := self.seen()).get("version") == NEXT_VERSION and s, 60, what="the new version's page")
        self.assertEqual(seen["offered"], None, "the new version has nothing to offer")
        v = subprocess.run([os.path.join(self.install_dir, "tarvelle"), "--version"], capture_output=True, text=True)
        self.assertEqual(v.stdout, "Tarvelle %s\n" % NEXT_VERSION)
        with open(os.path.join(self.install_dir, "installed.txt")) as f:
            self.assertEqual(f.read(), "Tarvelle %s\n" % NEXT_VERSION)
        for entry in self.launchers():
            validate_entry(self, entry)
        self.assertEqual(self.leftovers(self.install_dir), [])
        running = [pid for pid, name in self.home.processes() if name == "tarvelle"]
        self.assertEqual([os.readlink("/proc/%d/exe" % pid) for pid in running],
                         [os.path.join(self.install_dir, "tarvelle")])

    def test_a_theme_change_repoints_only_the_launchers_icon(self):
        self.install(self.current)
        before = {}
        for entry in self.launchers():
            with open(entry) as f:
                before[entry] = f.read().splitlines()
        self.write_app(probe="theme")
        p = self.start(program=os.path.join(self.install_dir, "tarvelle"))
        icon = os.path.join(self.default_data, "icon3-336699993366fafafa.png")
        for entry in self.launchers():
            wait_for(lambda: entry_value(entry, "Icon") == icon, 30, what="the new icon in " + entry)
            with open(entry) as f:
                after = f.read().splitlines()
            self.assertEqual([i for i, (a, b) in enumerate(zip(before[entry], after)) if a != b],
                             [before[entry].index("Icon=%s/tarvelle.png" % self.install_dir)])
            self.assertEqual(len(after), len(before[entry]))
        self.assertEqual(png_size(icon), (256, 256))
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(10), 0)
        # Installing again keeps the icon the program chose.
        self.install(self.current)
        self.assertEqual([entry_value(e, "Icon") for e in self.launchers()], [icon, icon])


class LanguageTests(InstallCase):
    """A first start speaks the system's language from its first second, the page the same one;
    a language the page stored wins at once."""
    window_manager = True
    LOCALES = ("en_US", "es_ES", "es_MX", "fr_FR")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The system's locales come from the test's own folder: the machine may carry none.
        cls.locales = tempfile.mkdtemp(prefix="tarvelle-locales-")
        for name in cls.LOCALES:
            subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(cls.locales, name + ".UTF-8")],
                           check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)
        super().tearDownClass()

    def program_with(self, ui):
        bare = os.path.join(self.home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        shutil.copytree(ui, os.path.join(bare, "ui"))
        return os.path.join(bare, "tarvelle")

    def labels(self, item):
        return [label for _, label, *_ in item.menu() if label]

    def test_tray_menu_and_notice_follow_the_language_the_page_saves(self):
        self.home.env["LANG"] = "es_ES.UTF-8"
        p, item = self.start_hidden(None, program=self.program_with(PROBE_UI))
        self.assertEqual(self.labels(item), ["Ningún timer en marcha", "Abrir", "Salir"])
        item.activate()
        self.window_shown()
        wait_for(lambda: os.path.exists(os.path.join(self.home.data, "app.json")), 30, what="the page's saveApp")
        self.assertEqual(self.labels(item), ["No timer running", "Open", "Quit"])
        press(self.display, x_windows(self.display)[0], "alt+F4")
        notice = wait_for(lambda: [n for n in self.bus.notices_now() if n[1].startswith("Tarvelle")], what="the tip")
        self.assertEqual(notice[0][1], "Tarvelle is still here")
        self.assertEqual(notice[0][3].get("desktop-entry"), "tarvelle")

    def test_a_first_hidden_start_speaks_the_system_language_as_the_page_does(self):
        english, spanish = ["No timer running", "Open", "Quit"], ["Ningún timer en marcha", "Abrir", "Salir"]
        cases = [
            ({"LANG": "en_US.UTF-8"}, "en"),
            ({"LANG": "es_ES.UTF-8"}, "es"),
            ({"LANG": "es_MX.UTF-8"}, "es"),
            ({"LANG": "fr_FR.UTF-8"}, "en"),
            ({"LANG": "C.UTF-8"}, "en"),
            ({"LANG": "\x01garbage%s"}, "en"),
            ({}, "en"),
            ({"LANG": "", "LC_MESSAGES": ""}, "en"),
            ({"LANG": "en_US.UTF-8", "LC_ALL": "es_ES.UTF-8"}, "es"),
            ({"LANG": "en_US.UTF-8", "LC_MESSAGES": "es_MX.UTF-8"}, "es"),
            ({"LANG": "es_ES.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, "en"),
            ({"LANG": "es_ES.UTF-8", "LC_MESSAGES": "en_US.UTF-8", "LC_ALL": "es_MX.UTF-8"}, "es"),
        ]
        for variables, lang in cases:
            with self.subTest(**variables):
                data = tempfile.mkdtemp(dir=self.home.root)
                for name in ("LANG", "LC_ALL", "LC_MESSAGES"):
                    self.home.env.pop(name, None)
                self.home.env.update(variables, LOCPATH=self.locales)
                p, item = self.start_hidden(data)
                self.assertEqual(self.labels(item), spanish if lang == "es" else english)
                # The real page, opened under the same variables, makes the same choice.
                item.activate()
                app = os.path.join(data, "app.json")
                wait_for(lambda: os.path.exists(app) and os.path.getsize(app), 60, what="the page's first save")
                with open(app) as f:
                    self.assertEqual(json.load(f)["lang"], lang)
                self.assertEqual(self.labels(item), spanish if lang == "es" else english)
                # Quitting with the window open waits for the page's last messages first.
                p.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(30), 0)

    def test_the_interface_on_an_english_system_greets_in_english(self):
        # The real page on a first start; the web engine reports the system's language.
        self.home.env["LANG"] = "en_US.UTF-8"
        p = self.start("--data", self.home.data)
        app = os.path.join(self.home.data, "app.json")
        wait_for(lambda: os.path.exists(app), 30, what="the page's first save")
        with open(app) as f:
            self.assertEqual(json.load(f)["lang"], "en")
        item = TrayItem(self.bus, wait_for(self.bus.registered, what="the tray item")[-1])
        self.assertEqual(self.labels(item), ["No timer running", "Open", "Quit"])
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
