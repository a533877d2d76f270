"""The wipe pacing of a Windows build of the program under Wine, on the X
display in $DISPLAY: the show runs in a fresh copy of the end-to-end tests'
Wine prefix with the build's demo slides (delay 3 s, scaling 100 %), its
tick trace written to a file (ZARP_TRACE_TICKS=path), for that many rounds
of the wipes, which it tells apart by the names the ticks give them. Prints
each wipe's (elapsed - pauses asked for) / pauses asked for, from the first
line drawn to the end of the last line or pause, and the worst of the
rounds against the goal.

Usage: wine_wipes.py DIST ROUNDS GOAL (DIST: dist/windows-x86 or dist/windows-x64)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wine"))
import prefix  # noqa: E402
import scriptlib  # noqa: E402
from slides import SLIDE_NAMES  # noqa: E402
from wine import Wine  # noqa: E402


def fields(line):
    return dict(item.split("=", 1) for item in line.split()[1:])


def rounds_of(lines, rounds):
    """The first lines that make that many rounds of the wipes (a round ends
    where the first tick's wipe comes again); None while there are fewer."""
    names = [fields(line).get("wipe") for line in lines]
    size = next((i for i, name in enumerate(names) if i > 0 and name == names[0]), None)
    if size is None or len(lines) < rounds * size:
        return None
    return lines[:rounds * size]


def report(lines, goal):
    names, worst = [], {}
    for line in lines:
        f = fields(line)
        name = f["wipe"]
        if name not in names:
            names.append(name)
        if f["draw-from"] == "-":
            print("  %-8s drew nothing" % name)
            worst[name] = float("inf")
            continue
        elapsed = (float(f["draw-to"]) - float(f["draw-from"])) * 1000
        paused = float(f["paused-ms"])
        ratio = (elapsed - paused) / paused
        worst[name] = max(worst.get(name, ratio), ratio)
        print("  %-8s %7.1f ms for %4d ms of pauses: ratio %6.4f   (GDI flush %5.1f ms, asleep %6.1f ms)"
              % (name, elapsed, paused, ratio, float(f["synced"]) * 1000, float(f["slept"]) * 1000))
    for name in names:
        figure = worst.get(name, float("inf"))
        print("  %-30s %8.4f   goal <= %-6s %s" % (name + " (worst of rounds)", figure, goal,
                                                     "met" if figure <= float(goal) else "MISSED"))


def main():
    dist, rounds, goal = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    display = os.environ["DISPLAY"]
    workdir = tempfile.mkdtemp(prefix="zarp-bench-wine-")
    try:
        template = prefix.template(scriptlib.cache_folder(), display, log=lambda line: print(line, file=sys.stderr))
        with Wine(template, workdir, display, "wipes", wintree=None) as wine:
            return show_and_report(wine, dist, workdir, rounds, goal)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def show_and_report(wine, dist, workdir, rounds, goal):
    """The show for that many rounds of its wipes in the prefix; their figures."""
    wine.install_saver(os.path.join(dist, "Install.exe"),
                       {name: os.path.join(dist, name) for name in SLIDE_NAMES})
    wine.store_settings(3, 100)
    trace = os.path.join(workdir, "ticks.txt")
    env = dict(wine.env, ZARP_TRACE_TICKS="Z:" + trace.replace("/", "\\"))
    show = subprocess.Popen(["wine", "C:\\windows\\zarp.scr", "/s"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.time() + 60 + 180 * rounds  # 32-bit Wine may run emulated
    taken = None
    while time.time() < deadline and show.poll() is None:
        if os.path.exists(trace):
            with open(trace) as f:
                taken = rounds_of([line for line in f if line.startswith("zarp-tick ") and line.endswith("\n")],
                                  rounds)
            if taken:
                break
        time.sleep(0.2)
    show.kill()
    show.wait()
    if not taken:
        print("  fewer than %d rounds of the wipes came" % rounds)
        return 1
    report(taken, goal)
    return 0


if __name__ == "__main__":
    sys.exit(main())
