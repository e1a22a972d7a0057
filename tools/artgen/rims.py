"""The wheels shared by all cars: six rim designs, each a full wheel (tyre, sidewall, rim) on a
150 x 150 px canvas (radius 0.75 world units, centre = the wheel's origin), their fast-spin
images, and the drag-tyre overlay with its fast-spin image.

A fast-spin image keeps everything that is round (tyre, lip, hub) and smears what is not
(spokes, slots, lettering) into rings whose opacity is the share of the ring they cover."""

import math

from geom import Contour, Edge, arc_segments, closed, polar, smooth_closed
from paint import chrome
from svg import Doc

C = (75.0, 75.0)
TYRE_R = 74.5
RIM_R = 52.0


def _doc():
    return Doc(150, 150)


def ring_d(r_out, r_in):
    """An annulus as one path (even-odd)."""
    def circ(r):
        return Contour([Edge(polar(C, r, 0), arc_segments(C, r, 0, 360))]).d()
    return circ(r_out) + circ(r_in)


def tyre(doc, inner=RIM_R - 1):
    rubber = doc.radial(75, 75, TYRE_R, TYRE_R, [(0.66, "#262626"), (0.82, "#1c1c1c"),
                                                  (0.95, "#141414"), (1.0, "#0a0a0a")])
    doc.path(ring_d(TYRE_R, inner), fill=rubber, fill_rule="evenodd")
    doc.circle(75, 75, TYRE_R - 1.5, fill="none", stroke="#050505", stroke_width=3)
    sheen = doc.linear(20, 10, 130, 140, [(0, "#ffffff", 0.16), (0.35, "#ffffff", 0.03),
                                          (0.65, "#ffffff", 0.0), (1, "#ffffff", 0.08)])
    doc.path(ring_d(TYRE_R - 5, inner + 2), fill=sheen, fill_rule="evenodd")
    doc.circle(75, 75, inner + 5, fill="none", stroke="#2e2e2e", stroke_width=1.2)


def barrel(doc, r=RIM_R - 2):
    doc.circle(75, 75, r, fill=doc.radial(75, 75, r, r, [(0, "#3a3c40"), (0.7, "#1e1f22"),
                                                         (1, "#0c0c0d")]))


def brake_disc(doc):
    doc.path(ring_d(40, 18), fill=doc.radial(75, 75, 40, 40, [(0.45, "#6d7075"), (0.8, "#8e9196"),
                                                              (1, "#5a5d61")]),
             fill_rule="evenodd")
    for k in range(12):
        x, y = polar(C, 32, k * 30 + 8)
        doc.circle(x, y, 1.6, fill="#3c3e42")


def lip(doc, r_out=RIM_R, r_in=RIM_R - 4.5, light="#f4f6f8", dark="#8a9098"):
    g = doc.linear(25, 20, 125, 130, [(0, light), (0.45, dark), (0.6, "#5d636b"), (1, light)])
    doc.path(ring_d(r_out, r_in), fill=g, fill_rule="evenodd", stroke="#2a2c30",
             stroke_width=0.8)


def hub(doc, r=13, cap="#2a2c30", lugs=5, lug_r=8.5, metal=None):
    metal = metal or doc.linear(62, 62, 88, 88, [(0, "#e8eaec"), (1, "#80868e")])
    doc.circle(75, 75, r, fill=metal, stroke="#2a2c30", stroke_width=1)
    for k in range(lugs):
        x, y = polar(C, lug_r, k * 360 / lugs - 90)
        doc.circle(x, y, 2.1, fill="#c8ccd0", stroke="#3a3c40", stroke_width=0.8)
    doc.circle(75, 75, 5.2, fill=cap, stroke="#111111", stroke_width=0.8)
    doc.path(closed([(72.2, 76.8), (75, 72), (77.8, 76.8)]).d(), fill="#c8ccd0")


def spoke(a, r0, r1, w0, w1, twist=0.0):
    """A tapered spoke from radius r0 to r1 at angle a (deg), widths in px, bent by twist deg."""
    def side(r, w, s):
        base = polar(C, r, a + (twist if r == r1 else 0))
        ang = math.radians(a + (twist if r == r1 else 0) + 90)
        return (base[0] + math.cos(ang) * w / 2 * s, base[1] + math.sin(ang) * w / 2 * s)
    return closed([side(r0, w0, -1), side(r1, w1, -1), side(r1, w1, 1), side(r0, w0, 1)])


def metal(doc, light="#f2f4f6", mid="#aeb4bb", dark="#6b7179"):
    return doc.linear(20, 15, 130, 135, [(0, light), (0.4, mid), (0.55, dark), (0.8, mid),
                                         (1, light)])


def spokes(doc, shapes, fill, shadow=True, outline="#30343a"):
    if shadow:
        d = "".join(s.translated(1.8, 2.2).d() for s in shapes)
        doc.path(d, fill="#000000", fill_opacity=0.45)
    doc.path("".join(s.d() for s in shapes), fill=fill, stroke=outline, stroke_width=0.9,
             stroke_linejoin="round")


# The six designs ----------------------------------------------------------------------------

def five_spoke(doc):
    barrel(doc)
    brake_disc(doc)
    shapes = [spoke(k * 72 - 90, 10, 50, 13, 19) for k in range(5)]
    spokes(doc, shapes, metal(doc))
    for k in range(5):
        a = k * 72 - 90
        doc.path(spoke(a, 16, 46, 2.4, 3.2).d(), fill="#ffffff", fill_opacity=0.55)
    lip(doc)
    hub(doc)


def mesh(doc):
    barrel(doc)
    brake_disc(doc)
    gold = metal(doc, "#fff1c2", "#d4aa4a", "#8c6a1e")
    shapes = []
    for k in range(10):
        a = k * 36
        shapes.append(spoke(a, 14, 50, 4.0, 3.4, twist=16))
        shapes.append(spoke(a, 14, 50, 4.0, 3.4, twist=-16))
    spokes(doc, shapes, gold, outline="#5a4410")
    doc.path(ring_d(20, 14), fill=gold, fill_rule="evenodd", stroke="#5a4410", stroke_width=0.8)
    lip(doc, RIM_R, RIM_R - 6)
    for k in range(20):
        x, y = polar(C, RIM_R - 3, k * 18)
        doc.circle(x, y, 0.9, fill="#5d636b")
    hub(doc, 12, cap="#c79a3a", metal=gold)


def deep_dish(doc):
    barrel(doc, 40)
    dish = doc.radial(75, 75, RIM_R, RIM_R, [(0.72, "#6f757d"), (0.8, "#eef1f4"), (0.92, "#b9bfc6"),
                                             (1, "#f8f9fa")])
    doc.path(ring_d(RIM_R, 37), fill=dish, fill_rule="evenodd", stroke="#2a2c30",
             stroke_width=0.8)
    for k in range(24):
        x, y = polar(C, 39.5, k * 15)
        doc.circle(x, y, 1.1, fill="#d8dce0", stroke="#3a3c40", stroke_width=0.5)
    shapes = [spoke(k * 45 - 90, 10, 38, 6, 8) for k in range(8)]
    spokes(doc, shapes, doc.linear(40, 40, 110, 110, [(0, "#45494f"), (1, "#16181b")]),
           outline="#0c0c0c")
    doc.circle(75, 75, RIM_R, fill="none", stroke="#ffffff", stroke_opacity=0.7, stroke_width=1)
    hub(doc, 12, cap="#b01a20")


def turbofan(doc):
    barrel(doc)
    face = doc.linear(25, 20, 125, 130, [(0, "#ffffff"), (0.5, "#d5d9de"), (1, "#9aa1a9")])
    doc.circle(75, 75, 48, fill=face, stroke="#5d636b", stroke_width=1)
    slots = []
    for k in range(12):
        a = k * 30
        p0 = polar(C, 20, a)
        p1 = polar(C, 31, a + 18)
        p2 = polar(C, 44, a + 30)
        p3 = polar(C, 44, a + 42)
        p4 = polar(C, 31, a + 29)
        p5 = polar(C, 20, a + 9)
        slots.append(smooth_closed([p0, p1, p2, p3, p4, p5], 0.3))
    doc.path("".join(s.d() for s in slots), fill="#1d1f22", stroke="#7a8088", stroke_width=0.8)
    doc.circle(75, 75, 18, fill="none", stroke="#8c939b", stroke_width=1.2)
    lip(doc)
    hub(doc, 13, cap="#2a2c30")


def split_spoke(doc):
    barrel(doc)
    brake_disc(doc)
    gun = metal(doc, "#9aa0a8", "#50555c", "#2a2d31")
    shapes = []
    for k in range(5):
        a = k * 72 - 90
        shapes.append(spoke(a, 11, 30, 12, 8))
        shapes.append(spoke(a - 1.5, 24, 50, 6, 7, twist=-10))
        shapes.append(spoke(a + 1.5, 24, 50, 6, 7, twist=10))
    spokes(doc, shapes, gun, outline="#15171a")
    for k in range(5):
        a = k * 72 - 90
        doc.path(spoke(a - 1.5, 28, 48, 1.8, 2.2, twist=-10).d(), fill="#e8ecf0",
                 fill_opacity=0.8)
        doc.path(spoke(a + 1.5, 28, 48, 1.8, 2.2, twist=10).d(), fill="#e8ecf0",
                 fill_opacity=0.8)
    lip(doc, RIM_R, RIM_R - 4, "#e0e4e8", "#6b7179")
    hub(doc, 12, cap="#16181b", metal=gun)


def steel(doc):
    disc = doc.radial(75, 75, 50, 50, [(0.3, "#5c6066"), (0.75, "#3a3d42"), (0.86, "#6a6e74"),
                                       (0.92, "#2c2f33"), (1, "#4a4e54")])
    doc.circle(75, 75, 50.5, fill=disc, stroke="#1a1c1f", stroke_width=1)
    for k in range(8):
        x, y = polar(C, 30, k * 45 + 22.5)
        doc.ellipse(x, y, 5.5, 5.5, fill="#0e0f10", stroke="#777b80", stroke_width=0.8)
    doc.circle(75, 75, 44, fill="none", stroke="#1a1c1f", stroke_width=1.4)
    doc.circle(75, 75, 20, fill=chrome(doc, 55, 95), stroke="#3a3c40", stroke_width=1)
    doc.circle(75, 75, 14, fill="none", stroke="#8a9098", stroke_width=1)
    hub(doc, 9, cap="#2a2c30", lug_r=6.2, lugs=5)


DESIGNS = [five_spoke, mesh, deep_dish, turbofan, split_spoke, steel]

# What each design looks like at speed: (inner radius, outer radius, colour, opacity) rings over
# the dark barrel, the spoke coverage turned into opacity.
BLUR = [
    [(10, 50, "#c3c8ce", 0.45), (16, 46, "#ffffff", 0.12)],
    [(14, 50, "#d4aa4a", 0.55), (14, 20, "#d4aa4a", 1.0)],
    [(10, 38, "#2a2d31", 0.6), (37, 52, "#d5d9de", 1.0)],
    [(18, 48, "#d5d9de", 0.72), (20, 44, "#1d1f22", 0.25)],
    [(11, 30, "#50555c", 0.75), (28, 50, "#50555c", 0.42)],
    [(0, 50.5, "#45484d", 1.0), (25, 35, "#0e0f10", 0.35), (0, 20, "#c8ccd0", 1.0)],
]


def rim(i):
    doc = _doc()
    tyre(doc)
    DESIGNS[i](doc)
    return doc


def rim_blur(i):
    doc = _doc()
    tyre(doc)
    if i != 5:
        barrel(doc)
        if i in (0, 1, 4):
            brake_disc(doc)
    for r0, r1, col, op in BLUR[i]:
        if r0 <= 0:
            doc.circle(75, 75, r1, fill=col, fill_opacity=op)
        else:
            g = doc.radial(75, 75, r1, r1, [(r0 / r1, col, 0.0), (min(1, r0 / r1 + 0.08), col, op),
                                            (0.92, col, op), (1, col, op * 0.6)])
            doc.path(ring_d(r1, r0), fill=g, fill_rule="evenodd")
    streaks(doc, 18, 48)
    if i == 2:
        lip(doc, RIM_R, 37)
    elif i == 5:
        doc.circle(75, 75, 44, fill="none", stroke="#1a1c1f", stroke_width=1.4)
    else:
        lip(doc, RIM_R, RIM_R - 4.5)
    hub_blur(doc, i)
    return doc


def streaks(doc, r0, r1):
    """Faint arcs that read as rotation."""
    for k, r in enumerate(range(int(r0), int(r1), 5)):
        a0 = k * 67 % 360
        doc.path(Edge(polar(C, r, a0), arc_segments(C, r, a0, a0 + 70 + (k % 3) * 25)).d(),
                 fill="none", stroke="#ffffff", stroke_opacity=0.16, stroke_width=1.4,
                 stroke_linecap="round")


def hub_blur(doc, i):
    caps = ["#2a2c30", "#c79a3a", "#b01a20", "#2a2c30", "#16181b", "#2a2c30"]
    r = 9 if i == 5 else 12.5
    doc.circle(75, 75, r, fill=doc.radial(75, 75, r, r, [(0, "#dfe2e5"), (1, "#7d838a")]),
               stroke="#2a2c30", stroke_width=1)
    doc.circle(75, 75, r * 0.68, fill="#9aa0a6", fill_opacity=0.5)
    doc.circle(75, 75, 5.2, fill=caps[i], stroke="#111111", stroke_width=0.8)


# Drag tyre ----------------------------------------------------------------------------------

DRAG_IN = 40.0


def drag_tire(blur=False):
    """A tall slick drawn over a rim: its sidewall reaches in to DRAG_IN px, the rest is open."""
    doc = _doc()
    rubber = doc.radial(75, 75, TYRE_R, TYRE_R, [(DRAG_IN / TYRE_R, "#1a1a1a"), (0.7, "#262626"),
                                                  (0.86, "#1e1e1e"), (0.96, "#121212"),
                                                  (1, "#080808")])
    doc.path(ring_d(TYRE_R, DRAG_IN), fill=rubber, fill_rule="evenodd")
    doc.circle(75, 75, TYRE_R - 1.5, fill="none", stroke="#040404", stroke_width=3)
    doc.circle(75, 75, DRAG_IN + 1.5, fill="none", stroke="#0c0c0c", stroke_width=3)
    doc.circle(75, 75, DRAG_IN + 6, fill="none", stroke="#333333", stroke_width=1)
    bulge = doc.linear(20, 10, 130, 140, [(0, "#ffffff", 0.18), (0.4, "#ffffff", 0.02),
                                          (0.7, "#ffffff", 0.0), (1, "#ffffff", 0.1)])
    doc.path(ring_d(TYRE_R - 4, DRAG_IN + 3), fill=bulge, fill_rule="evenodd")
    r_mid = (TYRE_R + DRAG_IN) / 2 + 1
    if blur:
        g = doc.radial(75, 75, r_mid + 6, r_mid + 6, [((r_mid - 6) / (r_mid + 6), "#e8e8e8", 0.0),
                                                       (0.9, "#e8e8e8", 0.22),
                                                       (1, "#e8e8e8", 0.0)])
        doc.path(ring_d(r_mid + 6, r_mid - 6), fill=g, fill_rule="evenodd")
        streaks(doc, DRAG_IN + 8, TYRE_R - 4)
        return doc
    # Sidewall marks: two arcs of blocky "lettering" and two stripes, shapes only.
    for base in (-90, 90):
        blocks = []
        for k in range(-6, 7):
            a = base + k * 7.5
            h = 5.5 if k % 3 else 8.0
            w = 5.0 if k % 2 else 3.2
            blocks.append(_block(a, r_mid, w, h))
        doc.path("".join(b.d() for b in blocks), fill="#e6e6e6")
    for base in (0, 180):
        doc.path(Edge(polar(C, r_mid, base - 30), arc_segments(C, r_mid, base - 30, base + 30)).d(),
                 fill="none", stroke="#d81e28", stroke_width=3.2, stroke_linecap="round")
    return doc


def _block(a, r, w, h):
    """A glyph-like block on the sidewall, w wide along the arc and h tall radially (px)."""
    ang = math.radians(a)
    tx, ty = -math.sin(ang), math.cos(ang)
    nx, ny = math.cos(ang), math.sin(ang)
    cx, cy = polar(C, r, a)
    pts = [(cx + tx * sx * w / 2 + nx * sy * h / 2, cy + ty * sx * w / 2 + ny * sy * h / 2)
           for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    return closed(pts)

