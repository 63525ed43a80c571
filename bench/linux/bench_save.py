#!/usr/bin/python3
"""Click on a timer -> its save durable on disk, in the real programs with a large profile
(2,000 commissions, 100,000 sessions, about 7 MB), against a bare write_atomic of the same
bytes on the same disk (results: README.md).

A script added to a copy of the page clicks the first timer button of the list every 2.5 s,
noting Date.now() just before the click in a small save of its own, posted after the click's.
The driver watches the profile document: the moment its file is replaced (the rename of
write_atomic; the folder's fsync follows it) is the save's arrival on disk.

  bench_save.py [ROUNDS]     (after scripts/build.sh build; TARVELLE_BUILD_DIR for another)"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import BUILD, Bus, Display, Home  # noqa: E402

COMMISSIONS, SESSIONS_EACH = 2000, 50
STAGES = ["queued", "sketch", "lineart", "colour", "review", "delivered"]
TYPES = ["illustration", "portrait", "character", "emote", "refsheet", "logo", "comic"]


def big_profile():
    """The page benchmark's profile (bench/ui/bench.mjs), made the same way."""
    now = int(time.time() * 1000)
    day = 86400000
    date = lambda ms: time.strftime("%Y-%m-%d", time.localtime(ms / 1000))  # noqa: E731
    t = now - COMMISSIONS * SESSIONS_EACH * 2 * 3600000
    clients = [{"id": f"k{k}", "name": f"Client {k}", "contact": f"client{k}@example.invalid", "notes": "",
                "currency": "EUR" if k % 5 else "USD"} for k in range(300)]
    commissions = []
    for i in range(COMMISSIONS):
        sessions = []
        for j in range(SESSIONS_EACH):
            length = 1800000 + ((i * 7 + j * 13) % 5) * 900000
            sessions.append({"start": t, "end": t + length, "stage": STAGES[j % 5]})
            t += length + 600000
        client = clients[i % len(clients)]
        done = i < COMMISSIONS * 0.9
        commissions.append({
            "id": f"c{i}", "title": f"Commission number {i}", "client": client["name"], "clientId": client["id"],
            "type": TYPES[i % len(TYPES)], "price": 50 + (i % 20) * 15, "currency": client["currency"],
            "stage": "delivered" if done else STAGES[i % 5], "deadline": date(now + ((i % 90) - 30) * day),
            "done": done, "notes": f"Notes for commission {i}", "links": [], "tags": [f"tag{i % 12}"],
            "estimateHours": 20, "revisionsIncluded": 2, "revisions": [{"stage": "sketch", "at": now - day, "note": ""}],
            "payments": [{"id": f"p{i}", "date": date(now - (i % 300) * day), "amount": 25, "kind": "deposit"}],
            "sessions": sessions, "createdAt": now - (COMMISSIONS - i) * day})
    return {"schema": 1, "name": "Studio", "stages": [{"id": s} for s in STAGES], "commissions": commissions,
            "clients": clients, "settings": {"slots": 500, "hoursPerDay": 6, "workdays": [1, 2, 3, 4, 5],
                                             "currency": "EUR"},
            "running": None, "updatedAt": now, "sync": {"dirty": False}}


CLICK_JS = """(function () {
  var rounds = %d, round = 0;
  function next() {
    var button = document.querySelector('tbody [data-action="timer"]');
    if (!button) { setTimeout(next, 200); return; }
    var t = Date.now();
    button.click();
    window.chrome.webview.postMessage({ type: "save", id: "benchclick", json: JSON.stringify({ t: t, round: round }) });
    round += 1;
    if (round < rounds) setTimeout(next, 2500);
  }
  function start() {
    if (document.documentElement.dataset.ready !== "1") { setTimeout(start, 100); return; }
    document.querySelector('[data-view="list"]').click();
    setTimeout(next, 4000);  // the page warms its caches after start, as a user's would be
  }
  start();
})();
"""


def inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None


def main(rounds):
    display, bus = Display(), Bus()
    home = Home(display, bus)
    try:
        bare = os.path.join(home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            if os.path.exists(os.path.join(BUILD, name)):
                shutil.copy2(os.path.join(BUILD, name), bare)
        ui = os.path.join(bare, "ui")
        shutil.copytree(os.path.join(BUILD, "ui"), ui)
        with open(os.path.join(ui, "click.js"), "w") as f:
            f.write(CLICK_JS % rounds)
        with open(os.path.join(ui, "index.html")) as f:
            page = f.read()
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(page.replace("</body>", '<script src="click.js"></script></body>', 1))
        profiles = os.path.join(home.data, "profiles")
        os.makedirs(profiles)
        with open(os.path.join(home.data, "app.json"), "w") as f:
            json.dump({"current": "studio", "lang": "en", "tray": True, "profiles": [{"id": "studio", "name": "Studio"}]}, f)
        doc_path = os.path.join(profiles, "studio.json")
        with open(doc_path, "w") as f:
            json.dump(big_profile(), f, separators=(",", ":"))
        click_path = os.path.join(profiles, "benchclick.json")
        p = subprocess.Popen([os.path.join(bare, "tarvelle"), "--data", home.data, "--api", "http://127.0.0.1:9/api/tl"],
                             env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        last_doc, last_click = inode(doc_path), inode(click_path)
        deadline = time.monotonic() + 60 + 4 * rounds
        clicked, stored = {}, []
        while time.monotonic() < deadline and not (len(clicked) == rounds and stored and stored[-1] > max(clicked.values())):
            now = time.time() * 1000
            ino = inode(doc_path)
            if ino is not None and ino != last_doc:
                last_doc = ino
                stored.append(now)
            ino = inode(click_path)
            if ino is not None and ino != last_click:
                last_click = ino
                with open(click_path) as f:
                    c = json.load(f)
                clicked[c["round"]] = c["t"]
            time.sleep(0.0005)
        # Each click's save is the first replacement of the document after it.
        latencies = [min(s for s in stored if s >= t) - t for t in clicked.values() if any(s >= t for s in stored)]
        size = os.path.getsize(doc_path)
        p.terminate()
        p.wait(20)
        base = subprocess.run([os.path.join(BUILD, "bench", "bench_write_atomic"), os.path.join(profiles, "base.json"),
                               doc_path, "10"], capture_output=True, text=True, check=True)
        writes = [float(v) for v in base.stdout.split()]
        med, base_med = statistics.median(latencies), statistics.median(writes)
        print(f"document {size / 1e6:.1f} MB; click -> save durable: median {med:.0f} ms "
              f"(min {min(latencies):.0f}, max {max(latencies):.0f}, {len(latencies)} clicks); "
              f"bare write_atomic of the same bytes: median {base_med:.0f} ms (min {min(writes):.0f}, "
              f"max {max(writes):.0f}); ratio {med / base_med:.2f}x")
    finally:
        home.close()
        bus.close()
        display.close()


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10)
