#!/usr/bin/env python3
"""Composes a car the way the game shows it, for looking at the art while working on it:
underglow, shell, parts, mask, wheels, gloss and wing, paintable layers tinted by multiplying
with the paint colour. Needs rsvg-convert and ImageMagick's convert.

  python3 tools/artgen/preview.py hatch --paint c41e1e --parts 0,0,0,0,0,0,0,0 --rim 0 \\
      --neon 00b4ff --out /tmp/hatch.png

--parts lists the variants in the order front bumper, rear bumper, sideskirt, hood, trunk, wing,
headlight, taillight. --drag adds the drag-tyre overlay. --blur shows the fast-spin wheels.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cars import CARS  # noqa: E402
from parts import file_name  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ORDER = ["front_bumper", "rear_bumper", "sideskirt", "hood", "trunk", "wing", "headlight",
         "taillight"]
PAINTED = {"front_bumper", "rear_bumper", "sideskirt", "trunk"}


def render(svg, png, zoom):
    subprocess.run(["rsvg-convert", "-z", str(zoom), "-o", png, svg], check=True)


def tint(png, hex_colour):
    r, g, b = (int(hex_colour[i:i + 2], 16) / 255.0 for i in (0, 2, 4))
    subprocess.run(["convert", png, "-color-matrix", f"{r} 0 0 0 {g} 0 0 0 {b}", png],
                   check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("car")
    ap.add_argument("--paint", default="ffffff")
    ap.add_argument("--neon", default="000000")
    ap.add_argument("--parts", default="0,0,0,0,0,0,0,0")
    ap.add_argument("--rim", type=int, default=0)
    ap.add_argument("--drag", action="store_true")
    ap.add_argument("--blur", action="store_true")
    ap.add_argument("--zoom", type=float, default=1.0)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    car = next(m() for m in CARS if m().name == a.car)
    art = os.path.join(ROOT, "content", "art")
    cdir = os.path.join(art, "cars", a.car)
    z = a.zoom
    picks = [int(v) for v in a.parts.split(",")]
    with tempfile.TemporaryDirectory() as tmp:
        layers = []

        def layer(svg, x, y, paint=None, scale=1.0):
            png = os.path.join(tmp, f"l{len(layers)}.png")
            render(svg, png, z * scale)
            if paint:
                tint(png, paint)
            layers.append((png, x * z, y * z))

        ground = car.front.y + car.front.radius
        layer(os.path.join(cdir, "shadow.svg"), 0, ground - 50, a.neon)
        layer(os.path.join(cdir, "body.svg"), 0, 0, a.paint)
        for part, v in zip(ORDER, picks):
            if part == "wing":
                continue
            painted = part in PAINTED or (part == "hood" and v != 2)
            layer(os.path.join(cdir, file_name(part, v)), 0, 0, a.paint if painted else None)
        layer(os.path.join(cdir, "mask.svg"), 0, 0)
        suffix = "_blur" if a.blur else ""
        for w in (car.rear, car.front):
            s = w.radius / 74.5
            layer(os.path.join(art, "rims", f"rim_{a.rim}{suffix}.svg"), w.x - 75 * s,
                  w.y - 75 * s, scale=s)
            if a.drag:
                layer(os.path.join(art, "rims", f"drag_tire{suffix}.svg"), w.x - 75 * s,
                      w.y - 75 * s, scale=s)
        layer(os.path.join(cdir, "gloss.svg"), 0, 0)
        wing = picks[ORDER.index("wing")]
        layer(os.path.join(cdir, file_name("wing", wing)), 0, 0, a.paint if wing == 0 else None)
        w, h = int(1100 * z), int(400 * z)
        cmd = ["convert", "-size", f"{w}x{h}", "gradient:#3a414c-#1d2127"]
        for png, x, y in layers:
            cmd += [png, "-geometry", f"+{int(round(x))}+{int(round(y))}", "-composite"]
        cmd += [a.out]
        subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
