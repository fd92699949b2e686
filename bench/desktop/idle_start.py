#!/usr/bin/env python3
"""Start time, idle wake-ups and memory of the app beside a bare WebKitGTK window.

Runs each subject in interleaved rounds on its own Xvfb + openbox and prints medians
and the ratios to the bare window:
  bare    one GTK window with one WebKit view of a local page
  bare-hidden  the same window hidden by its close button soon after it mapped
  bare-blink  the bare window painting as the app's windows do, its page shutting a small
          element's "eyes" for 120 ms every 3.4 s as the buddy blinks: the floor under the
          shown app's wake-ups that the buddy's blink alone sets
  shown   the app, main window shown and left alone
  hidden  the app, main window closed (to the tray) soon after it mapped
  sim     the app headless (MIRN_PLATFORM=sim)
Wake-ups are the voluntary + involuntary context switches of every thread of the
process tree over the idle window, per second; "vol/s" counts the voluntary ones alone,
which a loaded machine's preemptions do not inflate. Memory is RSS and PSS from each
process's smaps_rollup, summed over the tree. Time to map comes from the X server's
MapNotify of the subject's first window; --map-rounds adds that many starts of the bare
window and the shown app, each stopped once mapped, for a steadier median of it.

  bench/desktop/idle_start.py --build build/test [--rounds 5] [--settle 10] [--window 30] [--map-rounds 20] [--first-start]
  (the app runs as on any day after its first: each run copies a home that one earlier start
  of the same program made; --first-start measures the first start after the wizard instead)
  (--mirn and --tools measure a program and helpers from elsewhere, e.g. an older build)
"""
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PAGE = "<!doctype html><meta charset=utf-8><title>bare</title><body><h1>bare</h1><p>A local page.</p>"
# Only a colour changes, so each step repaints the small element and lays nothing out.
BLINK_PAGE = (PAGE + "<style>#eyes{width:12px;height:6px;background:#333}#eyes.shut{background:#eee}</style>"
              "<div id=eyes></div><script>const eyes = document.getElementById('eyes');"
              "const shut = () => { eyes.classList.add('shut'); setTimeout(open, 120); };"
              "const open = () => { eyes.classList.remove('shut'); setTimeout(shut, 3280); };"
              "setTimeout(shut, 3280);</script>")


def tree(root):
    """The pids of root and all its descendants."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def switches(pids):
    """(pid, tid) -> (name, voluntary + involuntary context switches, voluntary ones)."""
    out = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                voluntary = int(fields["voluntary_ctxt_switches"])
                count = voluntary + int(fields["nonvoluntary_ctxt_switches"])
                with open(f"/proc/{pid}/comm") as f:
                    proc = f.read().strip()
                out[(pid, int(tid))] = (f"{proc}/{fields['Name'].strip()}", count, voluntary)
            except (OSError, KeyError, ValueError):
                continue
    return out


def memory(pids):
    """(RSS MiB, PSS MiB, threads) summed over the pids."""
    rss = pss = threads = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
            threads += len(os.listdir(f"/proc/{pid}/task"))
        except OSError:
            continue
    return rss / 1024, pss / 1024, threads


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Display:
    def __init__(self):
        self.number = None
        self.procs = []

    def __enter__(self):
        for n in range(140, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                self.number = n
                break
        xvfb = subprocess.Popen(["Xvfb", f":{self.number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        while not os.path.exists(f"/tmp/.X11-unix/X{self.number}"):
            if xvfb.poll() is not None:
                sys.exit("Xvfb did not start")
            time.sleep(0.05)
        os.environ["DISPLAY"] = f":{self.number}"
        if shutil.which("openbox"):
            self.procs.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(1)
        return self

    def __exit__(self, *_):
        for proc in reversed(self.procs):
            proc.terminate()
            proc.wait()


def user_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                XDG_CACHE_HOME=f"{home}/.cache", MIRN_LOG="warn")


def seed_home(home):
    """A user past the first-run wizard whose settings record is still the wizard's few fields."""
    app_data = os.path.join(home, "Library/Application Support/app.mirn.mac")
    os.makedirs(app_data)
    with open(os.path.join(app_data, "settings_store.json"), "w") as f:
        json.dump({"settings": {"settings_schema_version": 5, "onboarding_completed": True}}, f)


def returning_home(args, program):
    """The home of a user who has run the app before: one earlier start of the same program
    has completed its settings record and made its database and web data, as on any day
    after the first. Each run starts from a copy of it."""
    home = tempfile.mkdtemp(prefix="idle-template-")
    seed_home(home)
    watch = os.path.join(args.tools, "bench_map_watch")
    proc = subprocess.Popen([watch, "--", program], env=user_env(home), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    pid = int(proc.stdout.readline().split()[1])
    for line in proc.stdout:
        if line.startswith("mapped"):
            break
    time.sleep(3)
    os.kill(pid, signal.SIGTERM)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        for p in reversed(tree(pid)):
            os.kill(p, signal.SIGKILL)
        proc.wait()
    return home


def stop_tree(proc, pid):
    for p in reversed(tree(pid)):
        try:
            os.kill(p, signal.SIGTERM if p == pid else signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_one(args, subject, page, map_only=False):
    kind, _, program = subject.partition(":")
    home = tempfile.mkdtemp(prefix=f"idle-{kind}-")
    if not kind.startswith("bare"):
        template = args.templates.get(program)
        if template:
            shutil.rmtree(home)
            shutil.copytree(template, home, symlinks=True)
        else:
            seed_home(home)
    env = user_env(home)
    watch = os.path.join(args.tools, "bench_map_watch")
    mirn = args.programs.get(program)
    if kind == "bare":
        cmd = [watch, "--", os.path.join(args.tools, "bench_bare_webkit"), page]
    elif kind == "bare-blink":
        cmd = [watch, "--", os.path.join(args.tools, "bench_bare_webkit"), "--paint-like-app",
               os.path.join(args.build, "web-extensions"), page.replace("index.html", "blink.html")]
    elif kind == "bare-hidden":
        cmd = [watch, "--close-after-ms", str(int(args.close_after * 1000)), "--",
               os.path.join(args.tools, "bench_bare_webkit"), "--hide-on-close", page]
    elif kind == "shown":
        cmd = [watch, "--", mirn]
    elif kind == "hidden":
        cmd = [watch, "--close-after-ms", str(int(args.close_after * 1000)), "--", mirn]
    else:
        env["MIRN_PLATFORM"] = "sim"
        cmd = [watch, "--", mirn]
    started = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    pid = int(proc.stdout.readline().split()[1])
    mapped = None
    if kind != "sim":
        for line in proc.stdout:
            if line.startswith("mapped"):
                mapped = float(line.split()[1])
                break
        else:
            sys.exit(f"{kind}: exited before its window mapped")
    if map_only:
        stop_tree(proc, pid)
        shutil.rmtree(home, ignore_errors=True)
        return {"map": mapped}
    time.sleep(max(0.0, started + args.settle - time.monotonic()))
    before = switches(tree(pid))
    t0 = time.monotonic()
    time.sleep(args.window)
    pids = tree(pid)
    after = switches(pids)
    span = time.monotonic() - t0
    rss, pss, threads = memory(pids)
    per_thread = {}
    voluntary = 0.0
    for key, (name, count, willing) in after.items():
        _, count_before, willing_before = before.get(key, (name, 0, 0))
        per_thread[name] = per_thread.get(name, 0) + (count - count_before) / span
        voluntary += (willing - willing_before) / span
    stop_tree(proc, pid)
    shutil.rmtree(home, ignore_errors=True)
    return {"map": mapped, "wake": sum(per_thread.values()), "vol": voluntary, "rss": rss, "pss": pss, "threads": threads,
            "per_thread": per_thread}


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=1):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/test", help="build directory holding mirn and bench/desktop")
    parser.add_argument("--mirn", action="append", default=[],
                        help="the program to measure (default: <build>/mirn); NAME=PATH, given more than once, "
                             "measures each program's subjects in the same rounds (e.g. before=... after=...)")
    parser.add_argument("--tools", help="folder of bench_map_watch and bench_bare_webkit (default: <build>/bench/desktop)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=10.0, help="seconds from start before the idle window")
    parser.add_argument("--window", type=float, default=30.0, help="seconds of the idle window")
    parser.add_argument("--close-after", type=float, default=3.0, help="hidden: seconds after mapping to close")
    parser.add_argument("--subjects", default="bare,shown,hidden,sim")
    parser.add_argument("--map-rounds", type=int, default=0,
                        help="then this many more starts of the bare window and the shown app, each stopped once "
                             "mapped: the time to map varies from start to start more than the rest")
    parser.add_argument("--threads", action="store_true", help="print the busiest threads of each subject")
    parser.add_argument("--first-start", action="store_true",
                        help="start every app run from the wizard's settings alone (no earlier start)")
    args = parser.parse_args()
    if args.map_rounds == 1:
        parser.error("--map-rounds needs at least 2 starts for its quartiles")
    args.programs = {}
    for given in args.mirn or [os.path.join(args.build, "mirn")]:
        name, sep, path = given.partition("=")
        args.programs[name if sep else ""] = path if sep else given
    args.tools = args.tools or os.path.join(args.build, "bench/desktop")
    subjects = []
    for kind in args.subjects.split(","):
        if kind.startswith("bare"):
            subjects.append(kind)
        else:
            subjects.extend(f"{kind}:{name}" if name else kind for name in args.programs)
    results = {kind: [] for kind in subjects}
    page_dir = tempfile.mkdtemp(prefix="idle-page-")
    page = os.path.join(page_dir, "index.html")
    with open(page, "w") as f:
        f.write(PAGE)
    with open(os.path.join(page_dir, "blink.html"), "w") as f:
        f.write(BLINK_PAGE)
    print(f"load before: {load()}")
    args.templates = {}
    with Display():
        if not args.first_start:
            for name, path in args.programs.items():
                args.templates[name] = returning_home(args, path)
        for round_no in range(args.rounds):
            order = subjects[:]
            random.Random(round_no).shuffle(order)
            for kind in order:
                result = run_one(args, kind, page)
                results[kind].append(result)
                print(f"round {round_no + 1} {kind:14} map {fmt(result['map'])} ms  wake {result['wake']:.2f}/s  "
                      f"vol {result['vol']:.2f}/s  "
                      f"rss {result['rss']:.0f} pss {result['pss']:.0f} MiB  threads {result['threads']}  "
                      f"load {load()}", flush=True)
        map_subjects = ["bare"] + [k for k in subjects if k.startswith("shown")]
        maps = {kind: [] for kind in map_subjects}
        for round_no in range(args.map_rounds):
            order = map_subjects[:]
            random.Random(1000 + round_no).shuffle(order)
            for kind in order:
                maps[kind].append(run_one(args, kind, page, map_only=True)["map"])
    shutil.rmtree(page_dir, ignore_errors=True)
    for template in args.templates.values():
        shutil.rmtree(template, ignore_errors=True)

    if args.rounds:
        print_rounds(args, results)
    if args.map_rounds:
        print(f"\nstart to map, medians of {args.map_rounds} more starts each (quartiles); load after: {load()}")
        for kind, values in maps.items():
            q1, q2, q3 = statistics.quantiles(values, n=4)
            ratio = f"   {q2 / statistics.median(maps['bare']):.2f}x bare" if kind != "bare" else ""
            print(f"{kind:14} {q2:8.1f} ms  ({q1:.1f} - {q3:.1f}){ratio}")


def print_rounds(args, results):
    summary = {}
    for kind, runs in results.items():
        summary[kind] = {key: median([r[key] for r in runs]) for key in ("map", "wake", "vol", "rss", "pss", "threads")}
    bare = summary.get("bare")
    print(f"\nmedians of {args.rounds} rounds (idle window {args.settle:.0f}-{args.settle + args.window:.0f} s "
          f"after start); load after: {load()}")
    print(f"{'subject':14} {'map ms':>8} {'wake/s':>8} {'vol/s':>8} {'RSS MiB':>8} {'PSS MiB':>8} {'threads':>8}   ratios to bare")
    # A hidden app's wake-ups are set beside the hidden bare window when that was measured.
    bare_hidden = summary.get("bare-hidden")
    for kind, s in summary.items():
        ratios = ""
        if bare and kind != "bare":
            parts = []
            for key, label in (("map", "map"), ("wake", "wake"), ("rss", "rss"), ("pss", "pss")):
                ref = bare
                if key == "wake" and kind.startswith("hidden") and bare_hidden:
                    ref, label = bare_hidden, "wake (to bare-hidden)"
                if s[key] is not None and ref[key]:
                    parts.append(f"{label} {s[key] / ref[key]:.2f}x")
            ratios = "  ".join(parts)
        print(f"{kind:14} {fmt(s['map']):>8} {fmt(s['wake'], 2):>8} {fmt(s['vol'], 2):>8} {fmt(s['rss'], 0):>8} {fmt(s['pss'], 0):>8} "
              f"{fmt(s['threads'], 0):>8}   {ratios}")
    if args.threads:
        for kind, runs in results.items():
            merged = {}
            for r in runs:
                for name, rate in r["per_thread"].items():
                    merged.setdefault(name, []).append(rate)
            busiest = sorted(((statistics.median(v), n) for n, v in merged.items()), reverse=True)[:10]
            print(f"\n{kind}: busiest threads (wake-ups/s, median)")
            for rate, name in busiest:
                if rate > 0.01:
                    print(f"  {rate:7.2f}  {name}")


if __name__ == "__main__":
    main()
