#!/usr/bin/env python3
"""What the roaming pet costs the app beside a bare WebKitGTK window showing the same strip.

On its own Xvfb with openbox and xcompmgr, each subject runs for --window seconds:
  app          the app with the pet out (a photo pet by default) and its main window
               iconified; each second is counted as still or walking by whether the pet's
               window moved in it, and the main process's CPU time is summed per kind
  bare         one WebKit view of a page holding only the sitting strip as the pet stage
               draws it (the shipped style sheet: strip steps plus the breathe)
  bare-walk    the same with the walking strip
  bare-smooth  the sitting strip with a smooth breathe (ease-in-out): what a smooth
               transform costs a view that has no GPU
CPU is the utime + stime of the subject's UI process (the app's main process, the bare
program), as % of one core; "web" is the same for its web processes together.

  bench/desktop/pet_idle.py --build build/test [--rounds 3] [--window 60] [--character real-golden] [--style chibi]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
X_DESKTOP = os.path.join(ROOT, "web/test/x_desktop.py")
TICK = os.sysconf("SC_CLK_TCK")

sys.path.insert(0, HERE)
from idle_start import Display, seed_home, stop_tree, tree, user_env  # noqa: E402

SMOOTH = """@keyframes preal-breathe-smooth { 50% { transform: scale(1.01, 1.018); } }
.preal-run.preal-breathe { animation: preal-step var(--dur) steps(var(--frames)) infinite,
  preal-breathe-smooth 3.6s ease-in-out infinite; }"""


def strip_page(folder, pose, frames, ms, breathe, smooth=False):
    """A page with one strip drawn as the stage draws it, 186 px square."""
    css = open(os.path.join(ROOT, "web/assets/shared.css")).read()
    image = os.path.join(ROOT, f"web/assets/real/golden-{pose}.webp")
    classes = "preal preal-run" + (" preal-breathe" if breathe else "")
    page = os.path.join(folder, f"{pose}{'-smooth' if smooth else ''}.html")
    with open(page, "w") as f:
        f.write(f"<!doctype html><meta charset=utf-8><style>{css}\n{SMOOTH if smooth else ''}</style>"
                f"<body style='background:transparent'><span class='{classes}' style='width:186px;height:186px;"
                f"background-image:url(\"file://{image}\");background-size:{frames * 100}% 100%;"
                f"--frames:{frames};--side:186px;--dur:{frames * ms}ms'></span>")
    return page


def cpu(pids):
    """utime + stime of the processes, in seconds."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            continue
    return total / TICK


def web_pids(pid):
    out = []
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().startswith("WebKitWeb"):
                    out.append(p)
        except OSError:
            continue
    return out


def clients():
    text = subprocess.run([sys.executable, X_DESKTOP, "clients"], capture_output=True, text=True).stdout
    return [json.loads(line) for line in text.splitlines() if line]


def start(args, cmd, env):
    watch = os.path.join(args.tools, "bench_map_watch")
    proc = subprocess.Popen([watch, "--", *cmd], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    pid = int(proc.stdout.readline().split()[1])
    for line in proc.stdout:
        if line.startswith("mapped"):
            break
    return proc, pid


def run_bare(args, page):
    home = tempfile.mkdtemp(prefix="pet-bare-")
    proc, pid = start(args, [os.path.join(args.tools, "bench_bare_webkit"), "--paint-like-app",
                             os.path.join(args.build, "web-extensions"), page], user_env(home))
    time.sleep(args.settle)
    web = web_pids(pid)
    before = (cpu([pid]), cpu(web), time.monotonic())
    time.sleep(args.window)
    after = (cpu([pid]), cpu(web), time.monotonic())
    stop_tree(proc, pid)
    shutil.rmtree(home, ignore_errors=True)
    span = after[2] - before[2]
    return {"still": 100 * (after[0] - before[0]) / span, "web": 100 * (after[1] - before[1]) / span}


def run_app(args):
    home = tempfile.mkdtemp(prefix="pet-app-")
    seed_home(home)
    store = os.path.join(home, "Library/Application Support/app.mirn.mac/settings_store.json")
    with open(store) as f:
        record = json.load(f)
    record["settings"]["pet_roam"] = {"enabled": True, "character": args.character, "style": args.style, "buddy": True}
    with open(store, "w") as f:
        json.dump(record, f)
    env = dict(user_env(home), MIRN_PLATFORM="linux")
    proc, pid = start(args, [args.mirn], env)
    main = None
    while main is None:
        main = next((c for c in clients() if c["viewable"] and "_NET_WM_WINDOW_TYPE_NORMAL" in c["type"]), None)
        time.sleep(0.2)
    subprocess.run([sys.executable, X_DESKTOP, "iconify", str(main["id"])], check=True)
    # The pet comes out about a minute after the start.
    limit = time.monotonic() + 180
    pet = None
    while pet is None and time.monotonic() < limit:
        pet = next((c for c in clients() if c["viewable"] and "_NET_WM_WINDOW_TYPE_UTILITY" in c["type"]), None)
        time.sleep(0.5)
    if pet is None:
        stop_tree(proc, pid)
        sys.exit("the pet never came out")
    time.sleep(args.settle)
    web = web_pids(pid)
    spent = {"still": [0.0, 0.0, 0.0], "walking": [0.0, 0.0, 0.0]}
    last = (cpu([pid]), cpu(web), time.monotonic(), (pet["x"], pet["y"]))
    end = time.monotonic() + args.window
    while time.monotonic() < end:
        time.sleep(1)
        now_pet = next((c for c in clients() if c["id"] == pet["id"]), None)
        place = (now_pet["x"], now_pet["y"]) if now_pet and now_pet["viewable"] else None
        now = (cpu([pid]), cpu(web), time.monotonic(), place)
        if place is not None and last[3] is not None:
            kind = "still" if place == last[3] else "walking"
            spent[kind][0] += now[0] - last[0]
            spent[kind][1] += now[1] - last[1]
            spent[kind][2] += now[2] - last[2]
        last = now
    stop_tree(proc, pid)
    shutil.rmtree(home, ignore_errors=True)
    out = {}
    for kind, (main_cpu, web_cpu, span) in spent.items():
        if span > 0:
            out[kind] = 100 * main_cpu / span
            out[f"{kind} web"] = 100 * web_cpu / span
            out[f"{kind} s"] = span
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/test")
    parser.add_argument("--mirn", help="the program to measure (default: <build>/mirn)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--window", type=float, default=60.0)
    parser.add_argument("--character", default="real-golden")
    parser.add_argument("--style", default="")
    parser.add_argument("--subjects", default="bare,bare-walk,bare-smooth,app")
    args = parser.parse_args()
    args.mirn = args.mirn or os.path.join(args.build, "mirn")
    args.tools = os.path.join(args.build, "bench/desktop")
    folder = tempfile.mkdtemp(prefix="pet-pages-")
    pages = {
        "bare": strip_page(folder, "sit", 16, 250, True),
        "bare-walk": strip_page(folder, "walk", 8, 110, False),
        "bare-smooth": strip_page(folder, "sit", 16, 250, True, smooth=True),
    }
    results = {}
    with Display() as display:
        display.procs.append(subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        while subprocess.run([sys.executable, X_DESKTOP, "composited"]).returncode != 0:
            time.sleep(0.1)
        for round_no in range(args.rounds):
            for subject in args.subjects.split(","):
                result = run_app(args) if subject == "app" else run_bare(args, pages[subject])
                results.setdefault(subject, []).append(result)
                shown = "  ".join(f"{k} {v:.2f}" + ("" if k.endswith(" s") else " %") for k, v in result.items())
                print(f"round {round_no + 1} {subject:12} {shown}", flush=True)
    shutil.rmtree(folder, ignore_errors=True)
    print("\nmedians (% of one core)")
    for subject, runs in results.items():
        keys = sorted({k for r in runs for k in r if not k.endswith(" s")})
        print(f"{subject:12} " + "  ".join(f"{k} {statistics.median([r[k] for r in runs if k in r]):.2f}" for k in keys))


if __name__ == "__main__":
    main()
