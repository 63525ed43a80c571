#!/usr/bin/python3
"""Tarvelle beside Debian's time trackers, in one run (results: README.md).

Every round starts each program on an X display and a session bus of its own (the end-to-end
harness: Xvfb, a private dbus-daemon with a tray watcher and a notification server), one after
the other, and times exec -> first top-level window mapped (bench_map_time). Then all of them
settle together, their whole process trees are measured shown and idle (PSS, private memory),
their CPU over the idle span is counted, and each Tarvelle is closed to the tray and measured
again. Medians over the rounds, with the spread.

  measure.py [--rounds N] [--settle S] [--idle S] [--commissions N] [NAME=BUILD_DIR[,VAR=VALUE...] ...]

Without NAME=BUILD_DIR it measures the build folder of the checkout (or TARVELLE_BUILD_DIR);
VAR=VALUE after a build folder sets an environment variable for that Tarvelle only (for
example TARVELLE_RENDERING=gpu).
Run with Debian's /usr/bin/python3 (python3-gi)."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from harness import BUILD, Bus, Display, Home, wait_for  # noqa: E402

PEERS = [
    ("ktimetracker", ["ktimetracker"]),
    ("workrave", ["workrave"]),
    ("gtimelog", ["gtimelog"]),
    ("hamster", ["hamster"]),
]
# No update check may leave the machine: the API points at a closed local port.
LOCAL_API = "http://127.0.0.1:9/api/tl"


def fixture(folder, commissions):
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)
    with open(os.path.join(folder, "app.json"), "w") as f:
        json.dump({"current": "p1", "lang": "en", "tray": True, "profiles": [{"id": "p1", "name": "Studio"}]}, f)
    now = int(time.time() * 1000)
    items = []
    for i in range(commissions):
        sessions = [{"start": now - (j + 2) * 86400000, "end": now - (j + 2) * 86400000 + 3600000} for j in range(5)]
        items.append({"id": f"c{i}", "title": f"Commission {i}", "client": f"Client {i % 7}", "stage": "sketch",
                      "deadline": "", "done": False, "sessions": sessions})
    doc = {"id": "p1", "name": "Studio", "commissions": items, "running": None, "updatedAt": now,
           "sync": {"dirty": False}}
    with open(os.path.join(folder, "profiles", "p1.json"), "w") as f:
        json.dump(doc, f)
    with open(os.path.join(folder, "tip.txt"), "w") as f:
        f.write("1")  # the one-time notice is not what is measured


def children_of(pid):
    """Every descendant of pid (the services a private bus started for a program)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
                parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
            except (OSError, ValueError):
                pass
    found, todo = set(), [pid]
    while todo:
        p = todo.pop()
        for child, parent in parents.items():
            if parent == p and child not in found:
                found.add(child)
                todo.append(child)
    return found


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


class Program:
    def __init__(self, name, command, build=None, env=None):
        self.name, self.command, self.build = name, command, build
        self.display = Display()
        self.bus = Bus()
        self.home = Home(self.display, self.bus)
        self.home.env["QT_QPA_PLATFORM"] = "xcb"
        self.home.env.update(env or {})
        self.map_ms = None

    def pids(self):
        pids = {pid for pid, _ in self.home.processes()}
        pids |= children_of(self.bus.daemon.pid)  # bus-activated services of the program
        return sorted(p for p in pids if os.path.exists(f"/proc/{p}"))

    def start(self, map_time):
        if self.build:
            fixture(self.home.data, ARGS.commissions)
            argv = [os.path.join(self.build, "tarvelle"), "--data", self.home.data, "--api", LOCAL_API]
        else:
            argv = self.command
        out = subprocess.run([map_time, "30", *argv], env=self.home.env, capture_output=True, text=True, timeout=60)
        first = out.stdout.split()
        if out.returncode == 0 and first:
            self.map_ms = float(first[0])

    def memory(self):
        """(PSS, private) of the tree in KiB, and PSS by process name."""
        pss = private = 0
        by_name = {}
        for pid in self.pids():
            values = {}
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        parts = line.split()
                        if len(parts) >= 3 and parts[2] == "kB":
                            values[parts[0].rstrip(":")] = int(parts[1])
            except OSError:
                continue
            pss += values.get("Pss", 0)
            private += values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)
            name = comm(pid)
            by_name[name] = by_name.get(name, 0) + values.get("Pss", 0)
        return pss, private, by_name

    def cpu(self):
        """utime+stime by pid, in clock ticks."""
        ticks = {}
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                ticks[pid] = (comm(pid), int(fields[11]) + int(fields[12]))
            except (OSError, ValueError, IndexError):
                pass
        return ticks

    def close_to_tray(self):
        """Alt+F4 into the window, as a user closes it; True once only the main process is left."""
        env = dict(os.environ, DISPLAY=self.display.name)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarvelle$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if not found:
            return False
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=env, capture_output=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=env, capture_output=True, timeout=10)
        try:
            wait_for(lambda: self.home.names() == ["tarvelle"], 20)
            return True
        except AssertionError:
            return False

    def close(self):
        for pid in self.pids():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        self.home.close()
        self.bus.close()
        self.display.close()


def spread(values, unit="", digits=0):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    f = f"{{:.{digits}f}}"
    return f"{f.format(statistics.median(values))}{unit} ({f.format(min(values))}–{f.format(max(values))})"


def main():
    hz = os.sysconf("SC_CLK_TCK")
    map_time = os.path.join(BUILD, "bench", "bench_map_time")
    builds = [tuple(a.split("=", 1)) for a in ARGS.builds] or [("tarvelle", BUILD)]
    entries, extra_env = [], {}
    for name, spec in builds:
        folder, *assignments = spec.split(",")
        entries.append((name, None, os.path.abspath(folder)))
        extra_env[name] = dict(a.split("=", 1) for a in assignments)
    entries += [(name, command, None) for name, command in PEERS if shutil.which(command[0])]
    missing = [name for name, command in PEERS if not shutil.which(command[0])]
    if missing:
        print("not installed (bench/peers/measure.sh installs them):", ", ".join(missing))
    results = {name: {"map": [], "pss": [], "private": [], "cpu": [], "tray_pss": [], "tray_private": [],
                      "by_name": [], "cpu_by_name": []} for name, _, _ in entries}
    for r in range(ARGS.rounds):
        programs = []
        try:
            # Rounds alternate the order of the starts, so no program always starts first.
            order = entries if r % 2 == 0 else list(reversed(entries))
            for name, command, build in order:
                p = Program(name, command, build, extra_env.get(name))
                programs.append(p)
                p.start(map_time)
                time.sleep(1)
            time.sleep(ARGS.settle)
            before = {p.name: p.cpu() for p in programs}
            time.sleep(ARGS.idle)
            for p in programs:
                res = results[p.name]
                after = p.cpu()
                spent, by_name = 0, {}
                for pid, (name, ticks) in after.items():
                    used = ticks - before[p.name].get(pid, (name, 0))[1]
                    spent += used
                    by_name[name] = by_name.get(name, 0) + used
                res["cpu"].append(1000 * spent / hz)
                res["cpu_by_name"].append({k: 1000 * v / hz for k, v in by_name.items()})
                pss, private, names = p.memory()
                res["map"].append(p.map_ms)
                res["pss"].append(pss / 1024)
                res["private"].append(private / 1024)
                res["by_name"].append({k: v / 1024 for k, v in names.items()})
            for p in programs:
                if p.build and p.close_to_tray():
                    time.sleep(2)
                    pss, private, _ = p.memory()
                    results[p.name]["tray_pss"].append(pss / 1024)
                    results[p.name]["tray_private"].append(private / 1024)
            line = ", ".join(f"{p.name} map {p.map_ms} ms pss {results[p.name]['pss'][-1]:.1f} cpu "
                             f"{results[p.name]['cpu'][-1]:.0f} ms" for p in programs)
            print(f"round {r + 1}: {line}", flush=True)
        finally:
            for p in programs:
                p.close()

    print()
    print(f"{ARGS.rounds} rounds, {ARGS.commissions} commissions in Tarvelle's profile, settle {ARGS.settle} s, "
          f"CPU over {ARGS.idle} s; medians (min–max)")
    print()
    print(f"| program | start → window mapped | shown and idle: PSS / private | CPU per {ARGS.idle} s shown and idle "
          "| closed to the tray: PSS / private |")
    print("|---|---|---|---|---|")
    for name, _, build in entries:
        res = results[name]
        tray = (f"{spread(res['tray_pss'], ' MiB', 1)} / {spread(res['tray_private'], ' MiB', 1)}"
                if build else "—")
        print(f"| {name} | {spread(res['map'], ' ms')} | {spread(res['pss'], ' MiB', 1)} / "
              f"{spread(res['private'], ' MiB', 1)} | {spread(res['cpu'], ' ms')} | {tray} |")
    print()
    for name, _, build in entries:
        if not build:
            continue
        res = results[name]
        names = sorted({k for d in res["by_name"] for k in d})
        parts = [f"{k} {statistics.median([d.get(k, 0) for d in res['by_name']]):.1f} MiB" for k in names]
        cpu = sorted({k for d in res["cpu_by_name"] for k in d})
        cparts = [f"{k} {statistics.median([d.get(k, 0) for d in res['cpu_by_name']]):.0f} ms" for k in cpu]
        print(f"{name}: PSS by process: {', '.join(parts)}; CPU by process: {', '.join(cparts)}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=20)
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--commissions", type=int, default=20)
    parser.add_argument("builds", nargs="*", help="NAME=BUILD_DIR of a Tarvelle build to measure")
    ARGS = parser.parse_args()
    main()
