#!/usr/bin/env python3
"""Writes the environment, UI, decal and effect SVGs of the game into content/art/.

Run from anywhere: python3 tools/artgen_env/artgen_env.py [--out DIR] [--only NAME ...]
The output is deterministic (seeded randomness, fixed rounding), so re-running it on unchanged
scripts leaves the committed files byte-identical. The build never runs this script.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ads  # noqa: E402
import decals  # noqa: E402
import env  # noqa: E402
import fx  # noqa: E402
import garage  # noqa: E402
import ui  # noqa: E402

FOLDERS = {"env": {**env.ART, **garage.ART}, "ui": {**ui.ART, **ads.ART_UI}, "decals": decals.ART,
           "fx": fx.ART, "ads": ads.ART_ADS}


def main():
    repo = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(repo, "content", "art"))
    parser.add_argument("--only", nargs="*", help="file stems to write, e.g. dial sky_day")
    args = parser.parse_args()
    written = 0
    for folder, makers in FOLDERS.items():
        os.makedirs(os.path.join(args.out, folder), exist_ok=True)
        for stem, make in makers.items():
            if args.only and stem not in args.only:
                continue
            make().save(os.path.join(args.out, folder, stem + ".svg"))
            written += 1
    print(f"wrote {written} files under {args.out}")


if __name__ == "__main__":
    main()
