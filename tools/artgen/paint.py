"""Shared fills: the paintable grey shading of a car, carbon weave, lens and chrome looks.

Paintable panels are light neutral greys (the game multiplies them by the paint colour), so
every paintable panel of a car uses the same user-space gradients: the shell and a part meet
without a visible step in shade.
"""

import math

from geom import clip_convex, poly_d

OUTLINE = "#555555"
SEAM = "#7a7a7a"
DARK_GREY = "#3a3a3a"
VENT = "#262626"


def paint_gradient(doc, car):
    """The car's base shading: light above the shoulder crease, darker towards the sill, with
    the gradient line tilted to stay at right angles to the crease."""
    stops = car.paint_stops
    m = car.crease_slope
    n = 1.0 / math.sqrt(1.0 + m * m)
    y0, y1 = stops[0][0], stops[-1][0]
    span = (y1 - y0) * n
    x1, yy1 = 550.0, y0
    x2, yy2 = 550.0 - m * n * span, y0 + n * span
    return doc.linear(x1, yy1, x2, yy2, [((y - y0) / (y1 - y0), c) for y, c in stops])


def end_shade(doc, car):
    """Darkening towards the nose and the tail, so the flat side reads as rounded."""
    a, b = car.tail_x, car.nose_x
    return doc.linear(a, 0, b, 0, [(0.0, "#000000", 0.30), (0.1, "#000000", 0.06),
                                   (0.2, "#000000", 0.0), (0.82, "#000000", 0.0),
                                   (0.92, "#000000", 0.06), (1.0, "#000000", 0.26)])


class Painter:
    """Draws paintable panels into one document with the car's shared gradients."""

    def __init__(self, doc, car):
        self.doc = doc
        self.car = car
        self.base = paint_gradient(doc, car)
        self.shade = end_shade(doc, car)

    def panel(self, d, rule=None, outline=True, width=2.5):
        self.doc.path(d, fill=self.base, fill_rule=rule)
        self.doc.path(d, fill=self.shade, fill_rule=rule)
        if outline:
            self.stroke(d, width)

    def stroke(self, d, width=2.5, color=OUTLINE):
        self.doc.path(d, fill="none", stroke=color, stroke_width=width, stroke_linejoin="round",
                      stroke_linecap="round")

    def dark(self, d, outline=True, top="#1c1c1c", bottom="#3c3c3c", box=None):
        """A dark opening (vent, intake) in a paintable part: near black, so paint barely shows."""
        if box:
            fill = self.doc.linear(0, box[1], 0, box[3], [(0, top), (1, bottom)])
        else:
            fill = VENT
        self.doc.path(d, fill=fill)
        if outline:
            self.stroke(d, 1.6, "#4a4a4a")

    def trim(self, d, outline=True):
        """Dark grey paintable trim (lips, splitters, diffusers): tinted, it stays dark."""
        self.doc.path(d, fill=DARK_GREY)
        if outline:
            self.stroke(d, 1.8, "#222222")


def carbon(doc, region, box, cell=8.0, outline="#0b0b0b"):
    """A carbon weave filling the polygon `region` (list of points) within `box`: a checker of
    thread bundles, each lit across its upper half, under a clear-coat sheen."""
    x0, y0, x1, y1 = box
    doc.path(poly_d(region), fill=doc.linear(0, y0, 0, y1, [(0, "#25282c"), (1, "#111214")]))
    bundles, sheen = [], []
    row = 0
    y = y0 - cell
    while y < y1 + cell:
        col = 0
        x = x0 - cell
        while x < x1 + cell:
            if (row + col) % 2 == 0:
                sq = [(x, y), (x + cell, y), (x + cell, y + cell), (x, y + cell)]
                top = [(x, y), (x + cell, y), (x + cell, y + cell * 0.4), (x, y + cell * 0.4)]
            else:
                sq = [(x, y), (x + cell, y), (x + cell, y + cell), (x, y + cell)]
                top = [(x, y), (x + cell * 0.4, y), (x + cell * 0.4, y + cell), (x, y + cell)]
            piece = clip_convex(region, sq)
            if len(piece) >= 3 and (row + col) % 2 == 0:
                bundles.append(poly_d(piece))
            lit = clip_convex(region, top)
            if len(lit) >= 3:
                sheen.append(poly_d(lit))
            col += 1
            x += cell
        row += 1
        y += cell
    doc.path("".join(bundles), fill="#3a3f46", fill_opacity=0.8)
    doc.path("".join(sheen), fill="#6a717a", fill_opacity=0.35)
    doc.path(poly_d(region), fill=doc.linear(x0, y0, x1, y1, [
        (0.0, "#ffffff", 0.0), (0.35, "#ffffff", 0.18), (0.45, "#ffffff", 0.03),
        (0.7, "#ffffff", 0.0), (0.85, "#ffffff", 0.1), (1.0, "#ffffff", 0.0)]))
    doc.path(poly_d(region), fill="none", stroke=outline, stroke_width=2.2,
             stroke_linejoin="round")


def chrome(doc, y0, y1):
    """A vertical chrome look for small trim (exhaust tips, badges, rings)."""
    return doc.linear(0, y0, 0, y1, [(0, "#f4f6f8"), (0.45, "#9aa3ad"), (0.55, "#5d646c"),
                                     (1, "#d5dadf")])
