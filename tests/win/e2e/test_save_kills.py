"""Saves killed at random instants: the test-only copy of the program whose page is a script
saves app.json and a profile over and over, and is killed (SIGKILL) in the middle, 100 times.
After each kill both documents are there and whole, and the next start hands both to the page.
A prefix and a display of its own, so it runs beside the other end-to-end tests."""

import json
import os
import random
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import SCRIPTED, Display, Wine, wait_for, win_path  # noqa: E402

KILLS = 100
SAVES = 80  # of each document per start
PAD = 8 * 1024  # bytes of filler, so that each write takes a moment


def documents(n):
    app = {"current": "p1", "lang": "en", "tray": True, "profiles": [{"id": "p1", "name": "Personal"}], "n": n,
           "pad": "a" * PAD}
    profile = {"id": "p1", "name": "Personal", "commissions": [{"id": "c1", "client": "Ana", "sessions": []}],
               "running": None, "n": n, "pad": "p" * PAD}
    return app, profile


def read_whole(path):
    """The document's saved number; fails the test when it is missing or not a whole version."""
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    assert doc["pad"] in ("a" * PAD, "p" * PAD), path + ": another filler"
    return doc["n"]


class SavesKilled(unittest.TestCase):
    def setUp(self):
        self.display = Display(size="1280x800x24")
        self.wine = Wine(self.display)
        self.root = os.path.join(self.wine.root, "case")
        self.data = os.path.join(self.root, "data")
        os.makedirs(os.path.join(self.data, "profiles"))
        app, profile = documents(0)
        for path, doc in ((os.path.join(self.data, "app.json"), app),
                          (os.path.join(self.data, "profiles", "p1.json"), profile)):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(doc, f)
        folder = os.path.join(self.root, "program")
        os.makedirs(os.path.join(folder, "ui"))
        shutil.copy2(SCRIPTED, folder)
        with open(os.path.join(folder, "ui", "page.jsonl"), "w", encoding="utf-8") as f:
            for n in range(1, SAVES + 1):
                app, profile = documents(n)
                f.write(json.dumps({"type": "saveApp", "json": json.dumps(app)}) + "\n")
                f.write(json.dumps({"type": "save", "id": "p1", "json": json.dumps(profile)}) + "\n")
        self.program = os.path.join(folder, "Tarvelle.exe")
        self.log = os.path.join(self.data, "webview", "page-log.jsonl")

    def tearDown(self):
        self.wine.close()
        self.display.close()

    def numbers(self):
        return (read_whole(os.path.join(self.data, "app.json")),
                read_whole(os.path.join(self.data, "profiles", "p1.json")))

    def last_startup_script(self):
        with open(self.log, encoding="utf-8") as f:
            scripts = [entry["text"] for entry in map(json.loads, filter(str.strip, f)) if entry["kind"] == "script"]
        return scripts[-1] if scripts else ""

    def start(self):
        scripts_before = self.scripts_seen()
        p = self.wine.start(self.program, "--data", win_path(self.data))
        wait_for(lambda: self.scripts_seen() > scripts_before, 60, what="the page's start-up data")
        # Both documents reached the page: neither the app document nor the profile is hidden.
        script = self.last_startup_script()
        self.assertNotIn("window.__APP__=null;", script)
        self.assertNotIn("window.__DATA__=null;", script)
        return p

    def scripts_seen(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log, encoding="utf-8") as f:
            return sum(1 for line in f if '"kind":"script"' in line)

    def test_no_kill_during_saves_leaves_a_document_missing_or_broken(self):
        started = time.monotonic()
        # A whole run of saves first, to learn when the saves begin and end on this machine.
        before = self.numbers()
        p = self.start()
        began = time.monotonic()
        wait_for(lambda: self.numbers() != before, 120, step=0.01, what="the first save")
        first = time.monotonic() - began
        wait_for(lambda: self.numbers() == (SAVES, SAVES), 120, what="every save of the first run")
        storm = time.monotonic() - began
        p.kill()
        p.wait(30)

        rng = random.Random(25)
        cut = 0  # kills that found the saves half done
        before = self.numbers()
        for kill in range(KILLS):
            p = self.start()
            time.sleep(rng.uniform(first, storm))
            p.kill()
            p.wait(30)
            numbers = self.numbers()  # both there and whole, else the test fails here
            if numbers not in (before, (SAVES, SAVES)):
                cut += 1
            before = numbers
        self.start().kill()
        print("\n%d kills, %d in the middle of the saves (the saves of a start: %.1f s to %.1f s), in %.0f s"
              % (KILLS, cut, first, storm, time.monotonic() - started), file=sys.stderr)
        # Most kills must land among the saves, or the test would show nothing.
        self.assertGreater(cut, KILLS // 2)


if __name__ == "__main__":
    unittest.main()
