#!/usr/bin/python3
"""Benchmarks of the Linux desktop edge, each side by side in one run (results: README.md).

  bench_desktop.py memory   the tray-waiting process after --hidden and after show/hide cycles
  bench_desktop.py idle     CPU time and main-loop wake-ups over 120 s hidden with a timer running
  bench_desktop.py away     the same with the desktop's away services there, the user at the
                            keyboard or away, side by side with none
  bench_desktop.py launch   exec to the page's first paint, against a minimal GTK+WebKitGTK program
  bench_desktop.py once tarvelle|minimal   one launch to first paint, for hyperfine

Run with Debian's /usr/bin/python3 (it has python3-gi) after building into build/ (or set
TARVELLE_BUILD_DIR)."""

import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import BUILD, PROGRAM, Bus, Display, Home, TrayItem, press, wait_for, x_windows  # noqa: E402

MINUTE = 60000


def fixture(folder, running=True):
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump({"current": "p1", "lang": "en", "tray": True}, f)
    doc = {"id": "p1", "commissions": [{"id": "c1", "client": "Ana", "title": "Portrait", "sessions": []}],
           "running": {"id": "c1", "start": int(time.time() * 1000) - 5 * MINUTE} if running else None}
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f)


def smaps(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[2] == "kB":
                values[parts[0].rstrip(":")] = int(parts[1])
    return values


def maps_toolkits(pid):
    with open(f"/proc/{pid}/maps") as f:
        text = f.read()
    return sorted({lib for lib in ("libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk") if lib in text})


def main_pid(home):
    return [pid for pid, name in home.processes() if name == "tarvelle"][0]


def report_main(label, home):
    pid = main_pid(home)
    s = smaps(pid)
    tree = home.names()
    print(f"{label}: tree={tree} main Pss={s['Pss'] / 1024:.1f} MiB Anonymous={s['Anonymous'] / 1024:.1f} MiB "
          f"Rss={s['Rss'] / 1024:.1f} MiB toolkits mapped={maps_toolkits(pid) or 'none'}")
    return s["Pss"]


def memory():
    display, bus = Display(window_manager=True), Bus()
    home = Home(display, bus)
    try:
        fixture(home.data)
        home.start("--hidden", "--data", home.data)
        item = TrayItem(bus, wait_for(lambda: bus.registered() and bus.registered()[-1]))
        time.sleep(2)
        hidden_pss = report_main("after --hidden", home)
        shown_tree = 0
        for cycle in range(1, 6):
            item.activate()
            wait_for(lambda: "WebKitWebProces" in home.names() and x_windows(display), 30)
            time.sleep(2)
            shown_tree = sum(smaps(pid)["Pss"] for pid, _ in home.processes())
            press(display, x_windows(display)[0], "alt+F4")
            wait_for(lambda: home.names() == ["tarvelle"], 20)
        print(f"window shown: tree Pss={shown_tree / 1024:.1f} MiB ({len(home.names())} processes when hidden)")
        time.sleep(2)
        after_pss = report_main("after 5 show/hide cycles", home)
        print(f"main Pss / shown tree Pss: after --hidden {100 * hidden_pss / shown_tree:.1f} %, "
              f"after cycles {100 * after_pss / shown_tree:.1f} %")
    finally:
        home.close()
        bus.close()
        display.close()


def cpu_ticks(home):
    total = 0
    for pid, _ in home.processes():
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += sum(int(v) for v in fields[11:15])  # utime stime cutime cstime
        except OSError:
            pass
    return total


def count_polls(pid, seconds):
    """strace on the main thread alone: every return from poll is one wake-up of its loop."""
    return subprocess.Popen(["timeout", "-s", "INT", str(seconds), "strace", "-p", str(pid), "-e",
                             "trace=poll,ppoll,epoll_wait,epoll_pwait,select,pselect6"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def polls_from(trace):
    """Completed waits: each one is the loop waking up."""
    waits = ("poll(", "ppoll(", "epoll_wait(", "epoll_pwait(", "select(", "pselect6(", "<... ")
    return sum(1 for line in trace.splitlines() if line.startswith(waits) and ") = " in line)


def idle(seconds=120, settle=20):
    """All three programs at once, each on its own display and bus."""
    hz = os.sysconf("SC_CLK_TCK")
    runs = []
    for name, command in (("tarvelle --hidden (timer running)", None), ("gtimelog", ["gtimelog"]),
                          ("ktimetracker", ["ktimetracker"])):
        if command and not shutil.which(command[0]):
            print(f"{name}: not installed")
            continue
        display, bus = Display(), Bus()
        home = Home(display, bus)
        home.env["QT_QPA_PLATFORM"] = "xcb"
        if command is None:
            fixture(home.data)
            proc = home.start("--hidden", "--data", home.data)
        else:
            proc = subprocess.Popen(command, env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs.append((name, command, display, bus, home, proc))
    time.sleep(settle)  # start-up work (and the first update check at 15 s) is not idling
    start = {}
    for name, command, display, bus, home, proc in runs:
        alive = proc.poll() is None
        start[name] = (cpu_ticks(home), count_polls(proc.pid, seconds) if alive else None)
    time.sleep(seconds + 1)
    for name, command, display, bus, home, proc in runs:
        ticks0, tracer = start[name]
        if tracer is None or proc.poll() is not None:
            print(f"{name}: exited early (code {proc.returncode}); cannot run headless here")
        else:
            ticks = cpu_ticks(home) - ticks0
            wakeups = polls_from(tracer.communicate()[1])
            print(f"{name}: CPU {1000 * ticks / hz:.0f} ms over {seconds} s (the whole tree); "
                  f"main loop woke {wakeups} times ({wakeups * 60 / seconds:.1f} a minute)")
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        home.close()
        bus.close()
        display.close()


def away(seconds=240, settle=20):
    """Idle cost of noticing time away: four hidden programs with a timer running at once, each
    on its own display and buses; fake services answer as a desktop would."""
    from away_peers import IdleMonitor, Logind, Peers, ScreenSaver  # noqa: E402
    hz = os.sysconf("SC_CLK_TCK")
    setups = (
        ("no away services (as before)", None),
        ("idle monitor and logind, user at the keyboard", "present"),
        ("idle monitor and logind, user away (return watched)", "away"),
        ("screensaver only, user away (idle asked every tick)", "screensaver"),
    )
    runs = []
    for name, kind in setups:
        display, bus = Display(), Bus()
        home = Home(display, bus)
        peers = []
        if kind in ("present", "away"):
            session = Peers(bus.address)
            monitor = IdleMonitor(session)
            monitor.idle_ms = 0 if kind == "present" else 30 * MINUTE
            system = Peers()
            Logind(system)
            home.env["DBUS_SYSTEM_BUS_ADDRESS"] = system.address
            peers += [session, system]
        elif kind == "screensaver":
            session = Peers(bus.address)
            ScreenSaver(session).idle_ms = 30 * MINUTE
            peers.append(session)
        fixture(home.data)
        proc = home.start("--hidden", "--data", home.data)
        runs.append((name, display, bus, home, proc, peers))
    time.sleep(settle)  # start-up, the first update check and the first idle query are not idling
    start = {name: (cpu_ticks(home), count_polls(proc.pid, seconds)) for name, _, _, home, proc, _ in runs}
    time.sleep(seconds + 1)
    for name, display, bus, home, proc, peers in runs:
        ticks0, tracer = start[name]
        ticks = cpu_ticks(home) - ticks0
        wakeups = polls_from(tracer.communicate()[1])
        kept = os.path.exists(os.path.join(home.data, "away.txt"))
        print(f"{name}: CPU {1000 * ticks / hz:.0f} ms over {seconds} s; main loop woke {wakeups} times "
              f"({wakeups * 60 / seconds:.1f} a minute); away.txt {'written' if kept else 'absent'}")
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        for peer in reversed(peers):
            peer.close()
        home.close()
        bus.close()
        display.close()


PAINT_JS = """(function () {
  function done() {
    var t = Date.now();
    if (window.chrome && window.chrome.webview)
      window.chrome.webview.postMessage({ type: "save", id: "benchpaint", json: JSON.stringify({ painted: t }) });
    else if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bench)
      window.webkit.messageHandlers.bench.postMessage(String(t));
  }
  requestAnimationFrame(function () { requestAnimationFrame(done); });
})();
"""


def launch(runs=10, only=None):
    """only: "tarvelle" or "minimal" for one launch of that program (the hyperfine form)."""
    display, bus = Display(), Bus()
    home = Home(display, bus)
    if "TARVELLE_RENDERING" in os.environ:  # the rendering path to measure, for both programs
        home.env["TARVELLE_RENDERING"] = os.environ["TARVELLE_RENDERING"]
    try:
        bare = os.path.join(home.root, "bin")
        os.makedirs(bare)
        for name in ("tarvelle", "tarvelle-window", "tarvelle-webview.so"):
            if os.path.exists(os.path.join(BUILD, name)):  # builds before the module had none
                shutil.copy2(os.path.join(BUILD, name), bare)
        ui = os.path.join(bare, "ui")
        shutil.copytree(os.path.join(BUILD, "ui"), ui)
        with open(os.path.join(ui, "paint.js"), "w") as f:
            f.write(PAINT_JS)
        with open(os.path.join(ui, "index.html")) as f:
            page = f.read()
        with open(os.path.join(ui, "index.html"), "w") as f:
            f.write(page.replace("<head>", '<head><script src="paint.js"></script>', 1))
        fixture(home.data, running=False)
        minimal = os.path.join(BUILD, "bench", "bench_minimal_webkit")
        painted_file = os.path.join(home.data, "profiles", "benchpaint.json")
        results = {"tarvelle": [], "minimal GTK+WebKitGTK": []}
        if only:
            runs = 0
        for i in range(runs + 1):
            if only == "minimal":
                break
            if os.path.exists(painted_file):
                os.remove(painted_file)
            t0 = time.time() * 1000
            p = subprocess.Popen([os.path.join(bare, "tarvelle"), "--data", home.data], env=home.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: os.path.exists(painted_file) and os.path.getsize(painted_file) > 0, 30, 0.005)
            with open(painted_file) as f:
                painted = json.load(f)["painted"]
            p.send_signal(signal.SIGTERM)
            p.wait(10)
            wait_for(lambda: home.names() == [], 10)
            if only:
                return
            t1 = time.time() * 1000
            q = subprocess.Popen([minimal, os.path.join(ui, "index.html")], env=home.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
            minimal_painted = int(q.stdout.readline())
            q.wait(10)
            q.stdout.close()
            wait_for(lambda: home.names() == [], 10)
            if i == 0:
                continue  # the first of each warms the system's caches
            results["tarvelle"].append(painted - t0)
            results["minimal GTK+WebKitGTK"].append(minimal_painted - t1)
        if only == "minimal":
            q = subprocess.Popen([minimal, os.path.join(ui, "index.html")], env=home.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
            q.stdout.readline()
            q.wait(10)
            q.stdout.close()
            return
        for name, values in results.items():
            print(f"{name}: median {statistics.median(values):.0f} ms, min {min(values):.0f}, max {max(values):.0f} "
                  f"over {len(values)} runs")
        ratio = statistics.median(results["tarvelle"]) / statistics.median(results["minimal GTK+WebKitGTK"])
        print(f"ratio of medians: {ratio:.2f}x")
    finally:
        home.close()
        bus.close()
        display.close()


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "memory"
    if what == "once":
        launch(only=sys.argv[2])
    else:
        {"memory": memory, "idle": idle, "away": away, "launch": launch}[what]()
