#!/usr/bin/env python3
"""Writes the car and rim art of the game, each car template's body outline and the layout
numbers in docs/art.md.

    python3 tools/artgen/artgen.py

The SVGs under content/art/cars/<car>/ and content/art/rims/ are committed; run this after
changing a shape and commit its output. It refuses a car whose layout check fails (a part in a
wheel opening, glass outside the shell...), and rewrites the layout section of docs/art.md
(between its layout markers) with wheel, exhaust and pick-box positions in world units. The
car component's "outline" in content/cars/<car>.json is the body's silhouette from here.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import carart  # noqa: E402
import outline  # noqa: E402
import parts  # noqa: E402
import rims  # noqa: E402
from cars import CARS  # noqa: E402
from carshape import validate  # noqa: E402
from geom import bbox  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOC = os.path.join(ROOT, "docs", "art.md")
BEGIN, END = "<!-- layout:begin -->", "<!-- layout:end -->"
PART_ORDER = ["front_bumper", "rear_bumper", "sideskirt", "hood", "trunk", "wing", "headlight",
              "taillight"]


def write_car(car, out):
    """Writes every file of one car; returns the drawn bounds of each part's variants (px)."""
    os.makedirs(out, exist_ok=True)
    carart.body(car).save(os.path.join(out, "body.svg"))
    carart.mask(car).save(os.path.join(out, "mask.svg"))
    carart.gloss(car).save(os.path.join(out, "gloss.svg"))
    carart.shadow(car).save(os.path.join(out, "shadow.svg"))
    bounds = {}
    for part, makers in parts.VARIANTS.items():
        boxes = []
        for i, make in enumerate(makers):
            doc = make(car)
            doc.save(os.path.join(out, parts.file_name(part, i)))
            boxes.append(doc.bounds)
        bounds[part] = boxes
    return bounds


def write_rims(out):
    os.makedirs(out, exist_ok=True)
    for i in range(len(rims.DESIGNS)):
        rims.rim(i).save(os.path.join(out, f"rim_{i}.svg"))
        rims.rim_blur(i).save(os.path.join(out, f"rim_{i}_blur.svg"))
    rims.drag_tire().save(os.path.join(out, "drag_tire.svg"))
    rims.drag_tire(blur=True).save(os.path.join(out, "drag_tire_blur.svg"))


def wx(x):
    return (x - 550.0) / 100.0


def wy(y):
    return (200.0 - y) / 100.0


def union(boxes):
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
            max(b[3] for b in boxes))


def layout_section(cars):
    """Markdown tables of the numbers the car templates and the garage need (world units)."""
    out = ["All numbers in world units, relative to the car origin, y up.", ""]
    out.append("| car | shell length | length with parts | shell height | height with parts "
               "| height with wheels | front wheel | rear wheel | wheel radius (front / rear) "
               "| rim scale (front / rear) | exhaust tip |")
    out.append("|---" * 11 + "|")
    for car, bounds in cars:
        s = bbox(car.silhouette.polygon())
        a = union([s] + [b for boxes in bounds.values() for b in boxes])
        ground = max(car.front.y + car.front.radius, car.rear.y + car.rear.radius)
        ex, ey, length, _ = car.exhausts[0]
        f, r = car.front, car.rear
        out.append(
            f"| {car.name} | {(s[2] - s[0]) / 100:.2f} | {(a[2] - a[0]) / 100:.2f} "
            f"| {(s[3] - s[1]) / 100:.2f} "
            f"| {(a[3] - a[1]) / 100:.2f} | {(ground - min(a[1], s[1])) / 100:.2f} "
            f"| ({wx(f.x):.2f}, {wy(f.y):.2f}) | ({wx(r.x):.2f}, {wy(r.y):.2f}) "
            f"| {f.radius / 100:.2f} / {r.radius / 100:.2f} "
            f"| {f.radius / rims.TYRE_R:.3f} / {r.radius / rims.TYRE_R:.3f} "
            f"| ({wx(ex - length):.2f}, {wy(ey):.2f}) |")
    out += ["", "Pick boxes, one per part, covering every variant of it: centre x, centre y, "
            "half width, half height.", ""]
    out.append("| car | " + " | ".join(p.replace("_", " ") for p in PART_ORDER) + " |")
    out.append("|---" * (len(PART_ORDER) + 1) + "|")
    for car, bounds in cars:
        cells = []
        for p in PART_ORDER:
            b = union(bounds[p])
            cells.append(f"{wx((b[0] + b[2]) / 2):.2f}, {wy((b[1] + b[3]) / 2):.2f}, "
                         f"{(b[2] - b[0]) / 200:.2f}, {(b[3] - b[1]) / 200:.2f}")
        out.append(f"| {car.name} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def update_doc(text):
    with open(DOC, encoding="utf-8") as f:
        doc = f.read()
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(DOC, "w", encoding="utf-8", newline="\n") as f:
        f.write(head + BEGIN + "\n" + text + "\n" + END + tail)


def main():
    cars = [make() for make in CARS]
    problems = [p for car in cars for p in validate(car)]
    if problems:
        raise SystemExit("\n".join(problems))
    write_rims(os.path.join(ROOT, "content", "art", "rims"))
    done = []
    for car in cars:
        done.append((car, write_car(car, os.path.join(ROOT, "content", "art", "cars", car.name))))
        outline.write_into_template(os.path.join(ROOT, "content", "cars", car.name + ".json"),
                                    outline.outline(car))
        print(f"wrote {car.name}")
    section = layout_section(done)
    if os.path.exists(DOC):
        update_doc(section)
    else:
        print(section)


if __name__ == "__main__":
    main()
