"""Stickers for the decal editor: invented graphics in their own colours, 1 to 2 world units wide
(100 to 220 px at 100 px per unit). A car faces +x, so anything with motion streams to the left.
"""

import math

from svgkit import Svg, circle_path, poly_path, polar, rounded_rect_path


def _flame_tongues(base_x, anchor_y, scale_x, scale_y, tongues):
    d = ""
    for yc, half, length, wave, tip_dy in tongues:
        def p(x, y):
            return (base_x + (x - base_x) * scale_x, anchor_y + (y - anchor_y) * scale_y)
        b = 196
        pts = [p(b, yc - half), p(b - length * 0.35, yc - half - wave),
               p(b - length * 0.7, yc - half * 0.2 + wave), p(b - length, yc + tip_dy),
               p(b - length * 0.72, yc + half * 0.35 + wave * 0.6),
               p(b - length * 0.4, yc + half - wave * 0.4), p(b, yc + half)]
        d += (f"M{pts[0][0]:.1f} {pts[0][1]:.1f}"
              f"C{pts[1][0]:.1f} {pts[1][1]:.1f} {pts[2][0]:.1f} {pts[2][1]:.1f} "
              f"{pts[3][0]:.1f} {pts[3][1]:.1f}"
              f"C{pts[4][0]:.1f} {pts[4][1]:.1f} {pts[5][0]:.1f} {pts[5][1]:.1f} "
              f"{pts[6][0]:.1f} {pts[6][1]:.1f}Z")
    return d


def decal_0():
    """Flames licking back from the front wheel arch."""
    svg = Svg(220, 90)
    tongues = [(24, 12, 150, 10, -8), (38, 14, 200, -8, 2), (52, 14, 170, 9, 4),
               (66, 12, 120, -7, 6), (46, 22, 90, 6, 0)]
    # Each layer is the tongues plus a rounded root, so the front of the flames is not cut off.
    def layer(scale_x, scale_y):
        cx, rx, ry = 200 - 14 * scale_x, 30 * scale_x, 34 * scale_y
        root = (f"M{cx - rx:.1f} 45A{rx:.1f} {ry:.1f} 0 1 0 {cx + rx:.1f} 45"
                f"A{rx:.1f} {ry:.1f} 0 1 0 {cx - rx:.1f} 45Z")
        return _flame_tongues(200, 45, scale_x, scale_y, tongues) + root

    svg.path(layer(1.0, 1.0), fill="#7a1607", stroke="#7a1607", stroke_width=6,
             stroke_linejoin="round")
    fill = svg.linear("fire", 214, 0, 20, 0, [(0, "#ffcf3a"), (0.4, "#ff6d00"), (1, "#d50000")])
    svg.path(layer(1.0, 1.0), fill=fill)
    svg.path(layer(0.72, 0.66), fill="#ffab00")
    svg.path(layer(0.45, 0.4), fill="#fff176")
    return svg


def decal_1():
    """A racing number roundel: a white disc with a bold seven."""
    svg = Svg(120, 120)
    svg.circle(60, 60, 57, fill="#111418")
    svg.circle(60, 60, 50, fill="#ffffff")
    svg.path(circle_path(60, 60, 46) + circle_path(60, 60, 42), fill="#e53935",
             fill_rule="evenodd")
    svg.polygon([(36, 30), (86, 30), (86, 42), (62, 94), (45, 94), (68, 44), (36, 44)],
                fill="#111418")
    return svg


def decal_2():
    """Twin stripes with a red pinstripe between them."""
    svg = Svg(220, 60)
    for y0, y1 in ((4, 24), (36, 56)):
        svg.polygon([(14, y0), (220, y0), (206, y1), (0, y1)], fill="#f5f7f9")
        svg.polygon([(14, y0), (220, y0), (219, y0 + 2), (13, y0 + 2)], fill="#ffffff")
    svg.polygon([(10, 28), (216, 28), (214, 32), (8, 32)], fill="#e53935")
    return svg


def decal_3():
    """A tribal swoosh of sharp blades, black with a pale edge."""
    svg = Svg(220, 90)
    blades = ("M6 66C56 20 140 6 214 26C152 28 92 44 38 80Z"
              "M78 46C94 26 124 16 160 14C130 26 108 38 98 56Z"
              "M40 80C84 70 128 74 176 88C128 82 84 84 46 88Z"
              "M130 34C150 30 176 34 200 44C176 40 154 40 136 44Z")
    svg.path(blades, fill="none", stroke="#e8ecf0", stroke_width=5, stroke_linejoin="round")
    svg.path(blades, fill="#101214")
    return svg


def decal_4():
    """A lightning bolt striking along the body."""
    svg = Svg(180, 80)
    bolt = [(4, 52), (92, 14), (84, 36), (176, 10), (94, 64), (100, 44), (16, 72)]
    svg.polygon(bolt, fill="#111418", stroke="#111418", stroke_width=8, stroke_linejoin="round")
    fill = svg.linear("bolt", 0, 10, 0, 72, [(0, "#fff59d"), (0.5, "#ffd600"), (1, "#ff9f00")])
    svg.polygon(bolt, fill=fill)
    svg.polygon([(20, 52), (88, 22), (84, 30), (26, 56)], fill="#ffffff", opacity=0.6)
    return svg


def decal_5():
    """An invented sponsor badge: a winged wheel on a dark pill."""
    svg = Svg(170, 80)
    svg.path(rounded_rect_path(2, 6, 166, 68, 34), fill="#14181d")
    svg.path(rounded_rect_path(2, 6, 166, 68, 34), fill="none", stroke="#d5dbe1",
             stroke_width=4)
    for side in (-1, 1):
        feathers = ""
        for k in range(4):
            y = 28 + k * 8
            inner = 85 + side * 22
            outer = 85 + side * (66 - k * 9)
            feathers += poly_path([(inner, y), (outer, y - 4 + k), (outer - side * 6, y + 5),
                                   (inner, y + 6)])
        svg.path(feathers, fill="#c9d1d9")
    svg.path(circle_path(85, 40, 20) + circle_path(85, 40, 8), fill="#e53935",
             fill_rule="evenodd")
    spokes = ""
    for k in range(5):
        a = 90 + k * 72
        spokes += poly_path([polar(85, 40, 8, a - 20), polar(85, 40, 8, a + 20),
                             polar(85, 40, 16, a + 8), polar(85, 40, 16, a - 8)])
    svg.path(spokes, fill="#ff8a80")
    svg.circle(85, 40, 4, fill="#ffffff")
    return svg


def decal_6():
    """A waving checkered flag on its pole."""
    svg = Svg(150, 110)
    cols, rows = 6, 4
    x0, y0, w, h = 24, 12, 120, 72

    def at(u, v):
        return x0 + u * w, y0 + v * h + 7 * math.sin(u * math.pi * 1.6) * (0.3 + 0.7 * u)

    outline = [at(u / 12, 0) for u in range(13)] + [at(u / 12, 1) for u in range(12, -1, -1)]
    svg.polygon(outline, fill="#111418", stroke="#111418", stroke_width=6,
                stroke_linejoin="round")
    cells = ""
    for c in range(cols):
        for r in range(rows):
            if (c + r) % 2 == 0:
                u0, u1, v0, v1 = c / cols, (c + 1) / cols, r / rows, (r + 1) / rows
                mid = (u0 + u1) / 2
                cells += poly_path([at(u0, v0), at(mid, v0), at(u1, v0), at(u1, v1),
                                    at(mid, v1), at(u0, v1)])
    svg.path(cells, fill="#f5f7f9")
    svg.path(rounded_rect_path(14, 4, 8, 104, 4), fill="#8d96a0")
    svg.circle(18, 6, 6, fill="#ffd54f")
    return svg


def decal_7():
    """A star burst: a yellow sixteen-point burst around a red star."""
    svg = Svg(130, 130)
    burst = [polar(65, 65, 62 if k % 2 == 0 else 44, 90 + k * 360 / 32) for k in range(32)]
    svg.polygon(burst, fill="#ffd54f", stroke="#b26a00", stroke_width=3, stroke_linejoin="round")
    star = [polar(65, 65, 40 if k % 2 == 0 else 17, 90 + k * 36) for k in range(10)]
    svg.polygon(star, fill="#e53935", stroke="#7f1010", stroke_width=3, stroke_linejoin="round")
    svg.circle(65, 65, 8, fill="#ffffff")
    return svg


def decal_8():
    """Speed chevrons, fading toward the rear."""
    svg = Svg(200, 70)
    fill = svg.linear("chev", 0, 0, 200, 0, [(0, "#ffd54f", 0.35), (1, "#ff8a1f")])
    chevrons = ""
    for k in range(4):
        x = 8 + k * 44
        chevrons += poly_path([(x, 6), (x + 22, 6), (x + 50, 35), (x + 22, 64), (x, 64),
                               (x + 28, 35)])
    svg.path(chevrons, fill="none", stroke="#1b1f24", stroke_width=5, stroke_linejoin="round")
    svg.path(chevrons, fill=fill)
    return svg


def decal_9():
    """Three claw slashes torn down the side."""
    svg = Svg(160, 110)
    slashes = ""
    for k in range(3):
        x = 14 + k * 38
        slashes += (f"M{x + 60} 6C{x + 50} 36 {x + 24} 74 {x - 12} 104"
                    f"C{x + 14} 70 {x + 34} 40 {x + 50} 8Z")
    svg.path(slashes, fill="none", stroke="#ffffff", stroke_width=5, stroke_linejoin="round")
    svg.path(slashes, fill="#1e8e3e")
    return svg


ART = {f"decal_{i}": maker for i, maker in enumerate(
    (decal_0, decal_1, decal_2, decal_3, decal_4, decal_5, decal_6, decal_7, decal_8, decal_9))}
