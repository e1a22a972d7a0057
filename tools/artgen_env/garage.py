"""Garage art: the back wall with tool wall, roller shutter, shelves and lamps, the lit stand
and the light cone. World art at 100 px per unit, laid out around a car whose body is centred
on the world origin with its tyres touching 1.4 units below it.
"""

import math

from svgkit import Svg, circle_path, mix, num, poly_path, rounded_rect_path

ACCENT = "#ff8a1f"
BACK_W, BACK_H = 2400, 1350
SEAM_Y = 740            # px in garage_back: where the back wall meets the floor
FLOOR_TOP_STOPS = [(0, "#3a424d"), (0.5, "#262c35"), (1, "#11151a")]
STAND_CONTACT_Y = 75    # px in garage_floor: the stand's top, where the tyres touch
STAND_RX, STAND_RY = 640, 44   # px: the stand's top ellipse
STAND_SIDE = 22         # px: thickness of the stand's rim


def _vignette(svg):
    for gid, x1, x2, rx in (("vig_l", 0, 420, 0), ("vig_r", BACK_W, BACK_W - 420, BACK_W - 420)):
        grad = svg.linear(gid, x1, 0, x2, 0, [(0, "#05070a", 0.6), (1, "#05070a", 0)])
        svg.rect(rx, 0, 420, BACK_H, fill=grad)
    top = svg.linear("vig_t", 0, 0, 0, 260, [(0, "#05070a", 0.55), (1, "#05070a", 0)])
    svg.rect(0, 0, BACK_W, 260, fill=top)
    bottom = svg.linear("vig_b", 0, 1100, 0, BACK_H, [(0, "#05070a", 0), (1, "#05070a", 0.55)])
    svg.rect(0, 1100, BACK_W, 250, fill=bottom)


def _shutter(svg):
    x0, x1, top, bottom = 668, 1732, 232, 728
    slat = svg.linear("slat", 0, 0, 0, 26, [(0, "#6a737e"), (0.55, "#505862"), (1, "#3a4149")])
    for y in range(top, bottom, 26):
        svg.group(transform=f"translate(0 {y})")
        svg.rect(x0, 0, x1 - x0, 26, fill=slat)
        svg.rect(x0, 0, x1 - x0, 2, fill="#8c959f", opacity=0.7)
        svg.rect(x0, 23, x1 - x0, 3, fill="#23282e")
        svg.end()
    fall = svg.linear("shutter_fall", 0, top, 0, bottom, [(0, "#ffffff", 0.10),
                                                          (0.6, "#000000", 0),
                                                          (1, "#000000", 0.35)])
    svg.rect(x0, top, x1 - x0, bottom - top, fill=fall)
    svg.rect(x0, bottom - 18, x1 - x0, 30, fill="#2c3239")
    svg.rect(x0, bottom - 18, x1 - x0, 3, fill="#8c959f")
    svg.path(rounded_rect_path(1160, bottom - 12, 80, 10, 5), fill="#9aa3ad")
    rail = svg.linear("rail", 640, 0, 668, 0, [(0, "#2a3037"), (0.5, "#5b646e"), (1, "#23282e")])
    svg.rect(640, 232, 28, SEAM_Y - 232, fill=rail)
    svg.group(transform=f"translate({1732 - 640} 0)")
    svg.rect(640, 232, 28, SEAM_Y - 232, fill=rail)
    svg.end()
    box = svg.linear("housing", 0, 176, 0, 236, [(0, "#4a535e"), (1, "#2a3038")])
    svg.path(rounded_rect_path(628, 176, 1144, 60, 8), fill=box)
    svg.rect(628, 176, 1144, 4, fill="#7a8490")
    svg.rect(628, 232, 1144, 6, fill="#000000", opacity=0.4)
    for x in (700, 1700):
        svg.circle(x, 206, 6, fill="#1c2026")
    # Yellow and black hazard tape on the shutter's bottom bar.
    for i in range(0, x1 - x0, 40):
        svg.polygon([(x0 + i, bottom + 12), (x0 + i + 20, bottom - 18), (x0 + i + 40, bottom - 18),
                     (x0 + i + 20, bottom + 12)], fill="#f2c230", opacity=0.85)


def _wrench(svg, x, y, length, colour):
    r = 7 + length * 0.04
    svg.path(rounded_rect_path(x - 4, y, 8, length, 4), fill=colour)
    svg.path(circle_path(x, y, r) + circle_path(x, y, r * 0.45), fill=colour, fill_rule="evenodd")
    svg.path(circle_path(x, y + length, r * 0.9) + circle_path(x, y + length, r * 0.5),
             fill=colour, fill_rule="evenodd")


def _tool_wall(svg):
    x0, y0, w, h = 110, 250, 500, 310
    svg.path(rounded_rect_path(x0 - 10, y0 - 10, w + 20, h + 20, 8), fill="#1b2027")
    board = svg.linear("board", 0, y0, 0, y0 + h, [(0, "#46505e"), (1, "#374049")])
    svg.rect(x0, y0, w, h, fill=board)
    holes = []
    for gy in range(y0 + 12, y0 + h, 20):
        for gx in range(x0 + 12, x0 + w, 20):
            holes.append(circle_path(gx, gy, 2.2))
    svg.path("".join(holes), fill="#1f252c", opacity=0.8)
    steel, outline = "#b4bec9", "#2a3038"
    # Painted outlines behind each tool, as in a tidy shop.
    svg.group(fill="none", stroke="#8fa0b3", stroke_width=2, opacity=0.35)
    svg.path(rounded_rect_path(134, 270, 176, 150, 10))
    svg.path(rounded_rect_path(330, 270, 120, 170, 10))
    svg.path(rounded_rect_path(470, 270, 120, 170, 10))
    svg.path(rounded_rect_path(134, 440, 300, 100, 10))
    svg.end()
    for i, length in enumerate((110, 98, 86, 74, 62)):
        _wrench(svg, 156 + i * 32, 292, length, steel)
    # Hammer and a mallet.
    svg.path(rounded_rect_path(356, 300, 12, 130, 5), fill="#9a6a44")
    svg.path(rounded_rect_path(336, 286, 52, 22, 4), fill=steel)
    svg.path(rounded_rect_path(404, 306, 14, 120, 5), fill="#2d2f33")
    svg.path(rounded_rect_path(388, 284, 46, 30, 8), fill="#1d1f22")
    # Screwdrivers with coloured grips.
    for i, grip in enumerate(("#e53935", "#fdd835", "#1e88e5", "#43a047")):
        x = 490 + i * 26
        svg.rect(x - 2, 330, 4, 100, fill=steel)
        svg.path(rounded_rect_path(x - 7, 284, 14, 52, 6), fill=grip)
        svg.rect(x - 7, 296, 14, 3, fill="#000000", opacity=0.25)
    # Pliers and a coiled air hose on the lower row.
    svg.path("M160 460L250 520L256 512L166 452Z", fill="#e53935")
    svg.path("M160 520L250 460L256 468L166 528Z", fill="#e53935")
    svg.circle(208, 490, 9, fill=steel)
    for k in range(4):
        svg.ellipse(340, 490, 60 - k * 6, 36 - k * 4, fill="none", stroke=ACCENT,
                    stroke_width=6, opacity=0.9)
    svg.rect(120, y0 + h - 4, w - 20, 4, fill=outline, opacity=0.4)


def _roll_cab(svg):
    x0, y0, w, h = 150, 572, 420, 156
    body = svg.linear("cab", 0, y0, 0, y0 + h, [(0, "#d53a33"), (1, "#9c1f1b")])
    svg.path(rounded_rect_path(x0, y0, w, h, 8), fill=body)
    svg.path(rounded_rect_path(x0 - 6, y0 - 14, w + 12, 18, 4), fill="#2c3138")
    for i in range(5):
        y = y0 + 10 + i * 28
        svg.rect(x0 + 12, y + 24, w - 24, 2, fill="#5c0f0c", opacity=0.7)
        svg.path(rounded_rect_path(x0 + w / 2 - 60, y + 8, 120, 8, 4), fill="#d9dee4")
    svg.rect(x0 + 10, y0 + 4, 6, h - 8, fill="#ffffff", opacity=0.12)
    for x in (x0 + 24, x0 + w - 24):
        svg.circle(x, SEAM_Y - 4, 10, fill="#15181c")
    # A jerry can and a toolbox on top.
    svg.path(rounded_rect_path(x0 + 30, y0 - 62, 70, 50, 6), fill="#1e88e5")
    svg.rect(x0 + 52, y0 - 70, 26, 10, fill="#1565c0")
    svg.path(rounded_rect_path(x0 + 250, y0 - 48, 130, 36, 6), fill="#2e3640")
    svg.path(f"M{x0 + 290} {y0 - 48}V{y0 - 62}H{x0 + 340}V{y0 - 48}", fill="none",
             stroke="#9aa3ad", stroke_width=5)


def _shelves(svg):
    x0, x1 = 1820, 2300
    upright = svg.linear("upright", 0, 0, 14, 0, [(0, "#3e4955"), (0.5, "#6c7988"),
                                                 (1, "#333c46")])
    levels = (360, 490, 620)
    # Items are drawn first so the shelf boards sit on their lower edges.
    boxes = [(1840, 360, 120, 80, "#b48b58"), (1966, 360, 90, 60, "#a37c4c"),
             (2180, 360, 100, 90, "#b48b58")]
    for bx, base, bw, bh, colour in boxes:
        svg.rect(bx, base - bh, bw, bh, fill=colour)
        svg.rect(bx, base - bh, bw, 10, fill="#000000", opacity=0.12)
        svg.rect(bx + bw / 2 - 8, base - bh, 16, bh, fill="#d9c39a", opacity=0.6)
    # A helmet in the game's accent colour.
    svg.path("M2080 360C2080 300 2160 290 2170 340L2170 360Z", fill=ACCENT)
    svg.path("M2120 322L2170 322L2170 344L2112 344Z", fill="#1a1e24")
    for i, colour in enumerate(("#1e88e5", "#fdd835", "#e53935", "#43a047", "#1e88e5",
                                "#ffffff")):
        cx = 1850 + i * 70
        svg.path(rounded_rect_path(cx, 490 - 84, 52, 84, 8), fill=colour)
        svg.rect(cx + 8, 490 - 62, 36, 30, fill="#ffffff", opacity=0.35)
        svg.rect(cx + 30, 490 - 96, 14, 14, fill="#2a2f36")
        svg.path(f"M{cx + 6} {490 - 84}V{490 - 96}H{cx + 22}", fill="none", stroke=colour,
                 stroke_width=6)
    # A turbo and brake discs on the lowest shelf.
    svg.path(circle_path(1900, 574, 40) + circle_path(1900, 574, 16), fill="#9aa3ad",
             fill_rule="evenodd")
    svg.path(rounded_rect_path(1930, 536, 50, 30, 6), fill="#7d8690")
    for i in range(3):
        cx = 2030 + i * 56
        svg.ellipse(cx, 576, 20, 44, fill="#6f7780")
        svg.ellipse(cx, 576, 8, 18, fill="#3a4048")
    for y in levels + (SEAM_Y - 6,):
        svg.rect(x0, y, x1 - x0, 10, fill="#55616e")
        svg.rect(x0, y, x1 - x0, 2, fill="#8996a5")
        svg.rect(x0, y + 10, x1 - x0, 5, fill="#000000", opacity=0.35)
    for x in (x0, x1 - 14):
        svg.group(transform=f"translate({x} 0)")
        svg.rect(0, 250, 14, SEAM_Y - 250, fill=upright)
        svg.end()
    # A stack of spare tyres on the floor in front of the shelves.
    for i in range(4):
        y = SEAM_Y + 40 - (i + 1) * 50
        svg.path(rounded_rect_path(2180, y, 170, 50, 16), fill="#1a1c20")
        svg.rect(2190, y + 8, 150, 34, fill="#26292e")
        treads = "".join(f"M{2196 + k * 14} {y + 10}V{y + 40}" for k in range(11))
        svg.path(treads, stroke="#111316", stroke_width=4, fill="none")


def _neon(svg):
    """A neon bolt in a ring on the wall: a wide faint stroke for the glow, a bright core."""
    cx, cy = 2060, 170
    ring = circle_path(cx, cy, 56)
    bolt = poly_path([(cx + 8, cy - 48), (cx - 22, cy + 6), (cx - 2, cy + 6), (cx - 12, cy + 48),
                      (cx + 22, cy - 8), (cx + 2, cy - 8)])
    for d, colour in ((ring, "#47d6ff"), (bolt, ACCENT)):
        svg.path(d, fill="none", stroke=colour, stroke_width=22, opacity=0.12,
                 stroke_linejoin="round")
        svg.path(d, fill="none", stroke=colour, stroke_width=10, opacity=0.35,
                 stroke_linejoin="round")
        svg.path(d, fill="none", stroke=mix(colour, "#ffffff", 0.6), stroke_width=4,
                 stroke_linejoin="round")


def _clock(svg):
    cx, cy = 360, 170
    svg.circle(cx, cy, 44, fill="#e9edf1")
    svg.circle(cx, cy, 44, fill="none", stroke="#1b2027", stroke_width=7)
    ticks = []
    for k in range(12):
        a = math.radians(k * 30)
        ticks.append(f"M{num(cx + 30 * math.cos(a))} {num(cy + 30 * math.sin(a))}"
                     f"L{num(cx + 36 * math.cos(a))} {num(cy + 36 * math.sin(a))}")
    svg.path("".join(ticks), stroke="#1b2027", stroke_width=3, fill="none")
    svg.path(f"M{cx} {cy}L{cx + 18} {cy - 14}M{cx} {cy}L{cx - 4} {cy - 30}", stroke="#1b2027",
             stroke_width=4, fill="none", stroke_linecap="round")
    svg.circle(cx, cy, 4, fill=ACCENT)


def _pendant(svg, x):
    svg.rect(x - 1.5, 0, 3, 84, fill="#0b0d10")
    shade = svg.linear(f"shade{x}", x - 80, 0, x + 80, 0, [(0, "#1c3a34"), (0.4, "#3f6b60"),
                                                          (1, "#152b27")])
    svg.path(poly_path([(x - 22, 84), (x + 22, 84), (x + 80, 140), (x - 80, 140)]), fill=shade)
    svg.rect(x - 82, 138, 164, 5, fill="#6f9b8f")
    bulb = svg.oval_radial(f"bulb{x}", x, 142, 120, 44, [(0, "#fffef5"), (0.25, "#fff4d0", 0.8),
                                                        (1, "#fff4d0", 0)])
    svg.ellipse(x, 142, 120, 44, fill=bulb)


def garage_back():
    svg = Svg(BACK_W, BACK_H)
    ceiling = svg.linear("ceiling", 0, 0, 0, 124, [(0, "#0f1216"), (1, "#1b2027")])
    svg.rect(0, 0, BACK_W, 124, fill=ceiling)
    wall = svg.linear("wall", 0, 124, 0, SEAM_Y, [(0, "#333c49"), (1, "#262d37")])
    svg.rect(0, 124, BACK_W, SEAM_Y - 124, fill=wall)
    for x in range(120, BACK_W, 240):
        svg.rect(x, 124, 3, SEAM_Y - 124, fill="#1b2028", opacity=0.7)
        svg.rect(x + 3, 124, 1.5, SEAM_Y - 124, fill="#4a5462", opacity=0.6)
    # Light pools on the wall under each lamp.
    for x in (480, 1200, 1920):
        pool = svg.oval_radial(f"pool{x}", x, 260, 520, 420, [(0, "#fff3da", 0.2),
                                                              (1, "#fff3da", 0)])
        svg.ellipse(x, 260, 520, 420, fill=pool)
    wainscot = svg.linear("wainscot", 0, 600, 0, SEAM_Y, [(0, "#2b323c"), (1, "#1f252d")])
    svg.rect(0, 604, BACK_W, SEAM_Y - 604, fill=wainscot)
    svg.rect(0, 588, BACK_W, 16, fill=ACCENT)
    svg.rect(0, 588, BACK_W, 3, fill="#ffc58a", opacity=0.7)
    svg.rect(0, 604, BACK_W, 4, fill="#000000", opacity=0.3)
    beam = svg.linear("beam", 0, 96, 0, 124, [(0, "#4b5562"), (1, "#272d35")])
    svg.rect(0, 96, BACK_W, 28, fill=beam)
    svg.rect(0, 96, BACK_W, 3, fill="#7b8797")
    # Floor: sealed concrete that catches a faint reflection of the shutter.
    floor = svg.linear("floor", 0, SEAM_Y, 0, BACK_H, FLOOR_TOP_STOPS)
    svg.rect(0, SEAM_Y, BACK_W, BACK_H - SEAM_Y, fill=floor)
    mirror = svg.linear("mirror", 0, SEAM_Y, 0, SEAM_Y + 220, [(0, "#8c96a1", 0.16),
                                                               (1, "#8c96a1", 0)])
    svg.rect(668, SEAM_Y, 1064, 220, fill=mirror)
    seams = []
    vanish_x, vanish_y = 1200, 430
    for k in range(-12, 13):
        foot = 1200 + k * 260
        t0 = (SEAM_Y - vanish_y) / (BACK_H - vanish_y)
        seams.append(f"M{num(vanish_x + (foot - vanish_x) * t0)} {SEAM_Y}L{foot} {BACK_H}")
    for y in (780, 850, 960, 1130):
        seams.append(f"M0 {y}H{BACK_W}")
    svg.path("".join(seams), stroke="#0a0c0f", stroke_width=2, opacity=0.35, fill="none")
    svg.rect(0, SEAM_Y - 12, BACK_W, 12, fill="#15191f")
    svg.rect(0, SEAM_Y, BACK_W, 4, fill="#000000", opacity=0.4)
    _shutter(svg)
    _tool_wall(svg)
    _roll_cab(svg)
    _shelves(svg)
    _neon(svg)
    _clock(svg)
    for x in (480, 1200, 1920):
        _pendant(svg, x)
    _vignette(svg)
    return svg


def garage_floor():
    """The lit turntable; transparent elsewhere so the backdrop's floor shows through."""
    svg = Svg(2400, 300)
    cx, cy = 1200, STAND_CONTACT_Y
    pool = svg.oval_radial("pool", cx, cy + 20, 1050, 190, [(0, "#fff3da", 0.22),
                                                            (0.6, "#fff3da", 0.08),
                                                            (1, "#fff3da", 0)])
    svg.ellipse(cx, cy + 20, 1050, 190, fill=pool)
    shadow = svg.oval_radial("shadow", cx, cy + STAND_RY + STAND_SIDE, STAND_RX + 60, 34,
                             [(0, "#000000", 0.55), (1, "#000000", 0)])
    svg.ellipse(cx, cy + STAND_RY + STAND_SIDE, STAND_RX + 60, 34, fill=shadow)
    left, right = cx - STAND_RX, cx + STAND_RX
    side = svg.linear("side", left, 0, right, 0, [(0, "#1c2127"), (0.3, "#4a535e"),
                                                  (0.5, "#5d6773"), (0.7, "#4a535e"),
                                                  (1, "#1c2127")])
    r = f"{STAND_RX} {STAND_RY}"
    svg.path(f"M{left} {cy}A{r} 0 0 0 {right} {cy}L{right} {cy + STAND_SIDE}"
             f"A{r} 0 0 1 {left} {cy + STAND_SIDE}Z", fill=side)
    led_y = cy + STAND_SIDE * 0.5
    led = f"M{left + 4} {led_y}A{r} 0 0 0 {right - 4} {led_y}"
    svg.path(led, fill="none", stroke=ACCENT, stroke_width=16, opacity=0.22)
    svg.path(led, fill="none", stroke=ACCENT, stroke_width=5)
    svg.path(led, fill="none", stroke="#ffd2a6", stroke_width=1.5)
    top = svg.oval_radial("top", cx, cy - 6, STAND_RX, STAND_RY + 6,
                          [(0, "#66707c"), (0.7, "#464f5a"), (1, "#2b3138")])
    svg.ellipse(cx, cy, STAND_RX, STAND_RY, fill=top)
    for scale in (0.82, 0.6, 0.36):
        svg.ellipse(cx, cy, STAND_RX * scale, STAND_RY * scale, fill="none", stroke="#8994a1",
                    stroke_width=2, opacity=0.35)
    svg.ellipse(cx, cy, STAND_RX, STAND_RY, fill="none", stroke="#9aa5b1", stroke_width=3)
    sheen = svg.oval_radial("sheen", cx - 80, cy - 14, 420, 18, [(0, "#ffffff", 0.22),
                                                                 (1, "#ffffff", 0)])
    svg.ellipse(cx - 80, cy - 14, 420, 18, fill=sheen)
    return svg


def garage_light():
    """A soft cone of light from a lamp at the top centre (700, 0), fading downward and outward."""
    svg = Svg(1400, 1100)
    for i, spread in enumerate((1.0, 0.84, 0.68, 0.52, 0.38)):
        top_half, bottom_half = 90 + 60 * spread, 700 * spread
        grad = svg.linear(f"cone{i}", 0, 0, 0, 1100, [(0, "#ffffff", 0.09), (0.55, "#ffffff", 0.04),
                                                      (1, "#ffffff", 0)])
        svg.polygon([(700 - top_half, 0), (700 + top_half, 0), (700 + bottom_half, 1100),
                     (700 - bottom_half, 1100)], fill=grad)
    hot = svg.oval_radial("hot", 700, 0, 360, 160, [(0, "#ffffff", 0.35), (1, "#ffffff", 0)])
    svg.ellipse(700, 0, 360, 160, fill=hot)
    return svg


ART = {"garage_back": garage_back, "garage_floor": garage_floor, "garage_light": garage_light}
