#!/usr/bin/env python3
"""Measures how long the game takes from the start of its process until its first screen after
the boot scene takes input (the program's --time-start), headless and in a window.

  python3 tools/measure_start.py build/release/src/app/dragrace [--runs 10]

The window run needs a display: run the script under xvfb-run -a for one without a screen.
Each run uses a profile and settings of its own in a temporary folder, as a new player would,
but with the keyboard help already seen, so that the screen timed is the garage's main menu.
The runs share a cache folder of their own there: the first start checks every scene and keeps
the record of the checked content, as a player's first start after an install does; the others
start on that record. The first start is told apart.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(program, headless, folder, index, cache):
    settings = os.path.join(folder, f"s{index}.json")
    with open(settings, "w", encoding="utf-8") as out:
        out.write('{"keyboardHelpSeen": true}\n')
    args = [program, "--time-start", "--profile", os.path.join(folder, f"p{index}.db"),
            "--settings", settings]
    if headless:
        args.append("--headless")
    env = dict(os.environ)
    env["XDG_CACHE_HOME"] = cache
    env.setdefault("ALSOFT_DRIVERS", "null")
    if headless:
        env.setdefault("SDL_VIDEODRIVER", "dummy")
    start = time.monotonic()
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                          text=True) as game:
        for line in game.stdout:
            if "interactive after" in line:
                return time.monotonic() - start
    raise RuntimeError("the game ended without reaching an interactive screen")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    modes = [("headless", True)]
    if os.environ.get("DISPLAY"):
        modes.append(("window", False))
    with tempfile.TemporaryDirectory(prefix="dragrace_start_") as folder:
        for name, headless in modes:
            cache = os.path.join(folder, f"cache_{name}")
            first = one_run(args.program, headless, folder, f"{name}first", cache)
            times = [one_run(args.program, headless, folder, f"{name}{i}", cache)
                     for i in range(args.runs)]
            print(f"{name}: median {statistics.median(times) * 1000:.0f} ms, "
                  f"best {min(times) * 1000:.0f} ms, worst {max(times) * 1000:.0f} ms "
                  f"over {len(times)} runs; the first start, checking every scene, "
                  f"{first * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
