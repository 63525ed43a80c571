#!/usr/bin/python3
"""The page in the real window (WebKitGTK), with a profile of 20 and one of 2,000 commissions
(bench/ui/profile.mjs): time from exec until the page is ready (its first view drawn), and
the memory of the window's processes once it has settled (the median of five samples), then
the time to open a commission's dialog (results: README.md).

  /usr/bin/python3 bench/ui/window.py [rounds] [ui folder]

Run with Debian's /usr/bin/python3 (it has python3-gi) after building into build/ (or set
TARVELLE_BUILD_DIR); the ui folder defaults to the build's."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "linux"))
from harness import BUILD, Bus, Display, Home, wait_for  # noqa: E402
from bench_desktop import smaps  # noqa: E402

# Reports once the page has drawn its first view and the frame after it is painted.
READY_JS = """(function () {
  // This script runs after the host's globals, before the page's own modules.
  var begun = performance.now();
  function check() {
    if (document.documentElement.dataset.ready !== '1') { requestAnimationFrame(check); return; }
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      window.chrome.webview.postMessage({ type: 'save', id: 'benchready', json: JSON.stringify({ ready: Date.now(), own: performance.now() - begun, nodes: document.getElementsByTagName('*').length }) });
      setTimeout(opens, 8000);
    }); });
  }
  // Once the memory has been read: the first card's dialog opened and closed five times, each
  // from the click to the second frame after it (the first one painted).
  function frames() { return new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); }); }
  async function opens() {
    var times = [];
    for (var i = 0; i < 5; i++) {
      var t0 = performance.now();
      document.querySelector('.card-open').click();
      await frames();
      times.push(performance.now() - t0);
      document.getElementById('detail').close();
      await frames();
    }
    window.chrome.webview.postMessage({ type: 'save', id: 'benchopen', json: JSON.stringify(times) });
  }
  requestAnimationFrame(check);
})();
"""


def memory(home):
    """PSS, RSS and private memory per process name, in MiB."""
    out = {}
    for pid, name in home.processes():
        try:
            s = smaps(pid)
        except OSError:  # it ended meanwhile
            continue
        m = out.setdefault(name, {"pss": 0.0, "rss": 0.0, "private": 0.0})
        m["pss"] += s.get("Pss", 0) / 1024
        m["rss"] += s.get("Rss", 0) / 1024
        m["private"] += (s.get("Private_Clean", 0) + s.get("Private_Dirty", 0)) / 1024
    return out


def profile_text(count):
    return subprocess.run(["node", os.path.join(HERE, "profile.mjs"), str(count)], capture_output=True, check=True, text=True).stdout


def one(bare, home, text):
    data = home.data
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(os.path.join(data, "profiles"))
    with open(os.path.join(data, "app.json"), "w") as f:
        json.dump({"current": "studio", "lang": "en", "tray": True, "profiles": [{"id": "studio", "name": "Studio"}]}, f)
    with open(os.path.join(data, "profiles", "studio.json"), "w") as f:
        f.write(text)
    ready_file = os.path.join(data, "profiles", "benchready.json")
    t0 = time.time() * 1000
    p = subprocess.Popen([os.path.join(bare, "tarvelle"), "--data", data], env=home.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(ready_file) and os.path.getsize(ready_file) > 0, 120, 0.01, "the page")
        with open(ready_file) as f:
            ready = json.load(f)
        time.sleep(4)  # let the web process settle (collection, caches) before measuring
        samples = []
        for _ in range(5):
            samples.append(memory(home))
            time.sleep(0.5)
        mem = {name: {k: statistics.median(s.get(name, {}).get(k, 0) for s in samples) for k in ("pss", "rss", "private")}
               for name in samples[-1]}
        open_file = os.path.join(data, "profiles", "benchopen.json")
        wait_for(lambda: os.path.exists(open_file) and os.path.getsize(open_file) > 0, 60, 0.05, "the dialog opened")
        with open(open_file) as f:
            opens = json.load(f)
    finally:
        p.terminate()
        p.wait(20)
        wait_for(lambda: home.names() == [], 20)
    return ready["ready"] - t0, ready["nodes"], mem, ready["own"], opens


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    ui_source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(BUILD, "ui")
    display, bus = Display(), Bus()
    home = Home(display, bus)
    try:
        bare = os.path.join(home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            shutil.copy2(os.path.join(BUILD, name), bare)
        ui = os.path.join(bare, "ui")
        shutil.copytree(ui_source, ui)
        with open(os.path.join(ui, "ready.js"), "w") as f:
            f.write(READY_JS)
        with open(os.path.join(ui, "index.html")) as f:
            page = f.read()
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(page.replace("</head>", '<script src="ready.js"></script></head>', 1))
        results = {}
        for count in (20, 2000):
            text = profile_text(count)
            runs = [one(bare, home, text) for _ in range(rounds + 1)][1:]  # the first warms the caches
            results[count] = runs
            times = [r[0] for r in runs]
            web = [r[2].get("WebKitWebProces", {}) for r in runs]
            tree = [sum(m["pss"] for m in r[2].values()) for r in runs]
            print(f"{count} commissions ({len(text) / 1048576:.1f} MB): ready after median {statistics.median(times):.0f} ms "
                  f"(min {min(times):.0f}, max {max(times):.0f}; the page's own part {statistics.median([r[3] for r in runs]):.0f} ms), "
                  f"{runs[0][1]} elements; "
                  f"web process PSS {statistics.median([w.get('pss', 0) for w in web]):.0f} MiB, "
                  f"RSS {statistics.median([w.get('rss', 0) for w in web]):.0f} MiB, "
                  f"private {statistics.median([w.get('private', 0) for w in web]):.0f} MiB; "
                  f"whole tree PSS {statistics.median(tree):.0f} MiB; "
                  f"a commission opened: first {statistics.median([r[4][0] for r in runs]):.0f} ms, "
                  f"again {statistics.median([t for r in runs for t in r[4][1:]]):.0f} ms")
        ratio = statistics.median([r[0] for r in results[2000]]) / statistics.median([r[0] for r in results[20]])
        own = statistics.median([r[3] for r in results[2000]]) / statistics.median([r[3] for r in results[20]])
        print(f"ready 2,000 / 20: {ratio:.2f}x; the page's own part: {own:.2f}x")
    finally:
        home.close()
        bus.close()
        display.close()


if __name__ == "__main__":
    main()
