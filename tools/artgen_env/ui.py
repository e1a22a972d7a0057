"""Screen art at a 1280 x 720 reference: gauges, needles, controls, panels, icons, the race map
and the logo. Controls are drawn in light neutral greys so that the game can tint them; icons
are white for the same reason.
"""

import math
import random

from svgkit import (Svg, annulus_sector, circle_path, num, polar, poly_path,
                    rounded_rect_path)

ACCENT = "#ff8a1f"
SLATE = "#1e2530"
WIN = "#43a047"

# Gauges. Angles are degrees counter-clockwise from +x, the way the game turns its needles:
# every needle stands at 114 degrees for a zero reading and turns clockwise as it rises.
DIAL = 360
C = DIAL / 2
R_BEZEL_OUT, R_BEZEL_IN = 178, 166
R_BAND_OUT, R_BAND_IN = 164, 154
R_TICK = 151
R_LABEL = 114
ZERO_ANGLE = 114.0


def rev_angle(thousands):
    """Rev needle angle: 114 - 160 x pitch, pitch 1.0 standing for 7000 rpm."""
    return ZERO_ANGLE - 160.0 * thousands / 7.0


def speed_angle(kmh):
    return ZERO_ANGLE - kmh / 1.3


def boost_angle(bar):
    return ZERO_ANGLE - 120.0 * bar


# (file stem, angle function, end value, major step, minor step, labelled values)
GAUGES = {
    "dial": (rev_angle, 10, 1, 0.25, [float(v) for v in range(11)]),
    "dial_speed": (speed_angle, 300, 50, 10, [float(v) for v in range(0, 301, 50)]),
    "dial_boost": (boost_angle, 2, 0.5, 0.1, [0.0, 0.5, 1.0, 1.5, 2.0]),
}
REDLINE_FROM, REDLINE_TO = 7, 10   # thousand rpm covered by the red band at rotation 0


def _face_gradient(svg, gid):
    return svg.radial(gid, C, C, R_BEZEL_IN, [(0, "#2d3644"), (0.6, "#1f2631"), (0.9, "#141920"),
                                              (1, "#0c0f14")])


def _bezel(svg):
    ring = svg.linear("bezel", 0, 0, 0, DIAL, [(0, "#c9d1da"), (0.35, "#6f7a87"), (0.65, "#3a434e"),
                                                (1, "#a5afba")])
    svg.path(circle_path(C, C, R_BEZEL_OUT) + circle_path(C, C, R_BEZEL_IN), fill=ring,
             fill_rule="evenodd")
    svg.circle(C, C, R_BEZEL_OUT - 0.5, fill="none", stroke="#0b0e12", stroke_width=1.5)


def _gauge(stem):
    angle, end, major, minor, _ = GAUGES[stem]
    svg = Svg(DIAL, DIAL)
    svg.circle(C, C, R_BEZEL_IN, fill=_face_gradient(svg, "face"))
    # A faint track under the ticks shows the gauge's range.
    svg.path(annulus_sector(C, C, R_TICK - 26, R_TICK, angle(0), angle(end)), fill="#ffffff",
             opacity=0.05)
    svg.path(annulus_sector(C, C, R_TICK - 1.5, R_TICK, angle(0), angle(end)), fill="#ffffff",
             opacity=0.5)
    majors, minors = [], []
    steps = round(end / minor)
    per_major = round(major / minor)
    for i in range(steps + 1):
        a = angle(i * minor)
        is_major = i % per_major == 0
        length = 22 if is_major else 10
        outer = polar(C, C, R_TICK, a)
        inner = polar(C, C, R_TICK - length, a)
        d = f"M{num(outer[0])} {num(outer[1])}L{num(inner[0])} {num(inner[1])}"
        (majors if is_major else minors).append(d)
    svg.path("".join(minors), stroke="#ffffff", stroke_width=2.5, opacity=0.75, fill="none")
    svg.path("".join(majors), stroke="#ffffff", stroke_width=5, fill="none",
             stroke_linecap="round")
    _bezel(svg)
    return svg


def dial():
    return _gauge("dial")


def dial_speed():
    return _gauge("dial_speed")


def dial_boost():
    return _gauge("dial_boost")


def dial_redband():
    """The limiter band, 7000 to 10000 rpm at rotation 0; the game turns it about the centre."""
    svg = Svg(DIAL, DIAL)
    band = svg.radial("band", C, C, R_BAND_OUT,
                      [(0, "#b71c1c"), (R_BAND_IN / R_BAND_OUT, "#c62828"), (1, "#ff6552")])
    svg.path(annulus_sector(C, C, R_TICK - 26, R_BAND_IN, rev_angle(REDLINE_FROM),
                            rev_angle(REDLINE_TO)), fill="#e53935", opacity=0.16)
    svg.path(annulus_sector(C, C, R_BAND_IN, R_BAND_OUT, rev_angle(REDLINE_FROM),
                            rev_angle(REDLINE_TO)), fill=band)
    return svg


# The launch window's piece: 550 rpm (a tenth of the lowest rev limit) from 6300 rpm at
# rotation 0, inside the numerals, where the boost dial never covers the rev dial.
LAUNCH_FROM, LAUNCH_TO = 6.3, 6.85
R_LAUNCH_IN, R_LAUNCH_OUT = 66, 96


def dial_launch():
    """One piece of the pro launch's window; the game turns two of them, one to start at 90 % of
    the car's rev limit and one to end at the limit, so that together they cover the window."""
    svg = Svg(DIAL, DIAL)
    band = svg.radial("band", C, C, R_LAUNCH_OUT,
                      [(0, "#2e7d32"), (R_LAUNCH_IN / R_LAUNCH_OUT, "#43a047"), (1, "#7ee081")])
    svg.path(annulus_sector(C, C, R_LAUNCH_IN, R_LAUNCH_OUT, rev_angle(LAUNCH_FROM),
                            rev_angle(LAUNCH_TO)), fill=band)
    return svg


def dial_redband_cover():
    """The rev dial's quiet sector, drawn over a turned red band so its tail never shows past 10."""
    svg = Svg(DIAL, DIAL)
    svg.path(annulus_sector(C, C, R_TICK - 28, R_BEZEL_IN + 0.5, rev_angle(10) - 2.5,
                            ZERO_ANGLE + 3 - 360), fill=_face_gradient(svg, "face"))
    return svg


def dial_glass():
    """Drawn over the needle: hub cap, inner shadow of the bezel, and a glass reflection."""
    svg = Svg(DIAL, DIAL)
    rim = svg.radial("rim", C, C, R_BEZEL_IN, [(0, "#000000", 0), (0.9, "#000000", 0),
                                               (1, "#000000", 0.45)])
    svg.circle(C, C, R_BEZEL_IN, fill=rim)
    gloss = svg.linear("gloss", 0, 20, 0, 200, [(0, "#ffffff", 0.16), (1, "#ffffff", 0)])
    svg.path(f"M{C - 150} {C - 10}A150 150 0 0 1 {C + 150} {C - 10}"
             f"C{C + 90} {C - 50} {C - 90} {C - 50} {C - 150} {C - 10}Z", fill=gloss)
    hub = svg.radial("hub", C - 6, C - 6, 26, [(0, "#f2f4f7"), (0.5, "#8c96a2"), (1, "#3a424c")])
    svg.circle(C, C, 24, fill="#0b0e12", opacity=0.5)
    svg.circle(C, C, 21, fill=hub)
    svg.circle(C, C, 21, fill="none", stroke=ACCENT, stroke_width=3)
    return svg


NEEDLE_W, NEEDLE_H = 168, 32
NEEDLE_PIVOT = (0, NEEDLE_H / 2)
NEEDLE_LENGTH = 150


def _needle_outline(grow):
    half_base, half_tip = 7 + grow, 1.6 + grow * 0.6
    y = NEEDLE_PIVOT[1]
    tip = NEEDLE_LENGTH + grow
    return (f"M0 {num(y - half_base)}L{num(tip - 3)} {num(y - half_tip)}"
            f"Q{num(tip + 1)} {num(y)} {num(tip - 3)} {num(y + half_tip)}"
            f"L0 {num(y + half_base)}Z")


def needle():
    """A tapered needle pointing right; it turns about (0, 16), the left edge's centre."""
    svg = Svg(NEEDLE_W, NEEDLE_H)
    body = svg.linear("body", 0, 9, 0, 23, [(0, "#ff9a5c"), (0.45, "#ff5a1f"), (1, "#c53b0c")])
    svg.path(_needle_outline(0), fill=body)
    svg.path(f"M0 {NEEDLE_PIVOT[1] - 1}L{NEEDLE_LENGTH - 8} {NEEDLE_PIVOT[1] - 0.4}"
             f"L{NEEDLE_LENGTH - 8} {NEEDLE_PIVOT[1] + 0.4}L0 {NEEDLE_PIVOT[1] + 1}Z",
             fill="#ffffff", opacity=0.7)
    return svg


def needle_shadow():
    """The needle's soft shadow: the same pivot, built from widening layers of faint black."""
    svg = Svg(NEEDLE_W, NEEDLE_H)
    for grow in (6, 4.5, 3, 1.5, 0):
        svg.path(_needle_outline(grow), fill="#000000", opacity=0.12)
    return svg


# Controls and panels.

def button_round():
    svg = Svg(220, 220)
    shadow = svg.radial("shadow", 110, 116, 110, [(0, "#000000", 0.45), (0.86, "#000000", 0.35),
                                                  (1, "#000000", 0)])
    svg.circle(110, 116, 110, fill=shadow)
    rim = svg.linear("rim", 0, 10, 0, 210, [(0, "#ffffff"), (1, "#9ea6af")])
    svg.circle(110, 110, 100, fill=rim)
    face = svg.linear("face", 0, 24, 0, 196, [(0, "#c9cfd6"), (1, "#eef1f4")])
    svg.circle(110, 110, 86, fill=face)
    svg.circle(110, 110, 86, fill="none", stroke="#8e97a1", stroke_width=2)
    gloss = svg.linear("gloss", 0, 24, 0, 110, [(0, "#ffffff", 0.55), (1, "#ffffff", 0)])
    svg.path("M40 96A72 72 0 0 1 180 96C150 80 70 80 40 96Z", fill=gloss)
    return svg


def button_rect():
    svg = Svg(360, 110)
    svg.path(rounded_rect_path(2, 10, 356, 100, 28), fill="#000000", opacity=0.3)
    svg.path(rounded_rect_path(0, 6, 360, 98, 28), fill="#8f98a2")
    face = svg.linear("face", 0, 0, 0, 94, [(0, "#f6f8fa"), (1, "#cdd3da")])
    svg.path(rounded_rect_path(0, 0, 360, 94, 28), fill=face)
    gloss = svg.linear("gloss", 0, 0, 0, 44, [(0, "#ffffff", 0.6), (1, "#ffffff", 0)])
    svg.path(rounded_rect_path(10, 4, 340, 40, 20), fill=gloss)
    return svg


def panel():
    """A rounded card; slice it 40 px in from each edge to stretch it."""
    svg = Svg(600, 400)
    svg.path(rounded_rect_path(0, 0, 600, 400, 28), fill="#0b0e13", opacity=0.5)
    body = svg.linear("body", 0, 0, 0, 400, [(0, "#243041"), (0.12, SLATE), (1, "#181e27")])
    svg.path(rounded_rect_path(3, 3, 594, 394, 26), fill=body)
    svg.path(rounded_rect_path(3, 3, 594, 394, 26), fill="none", stroke="#3a475a",
             stroke_width=2)
    svg.rect(30, 5, 540, 2, fill="#ffffff", opacity=0.1)
    return svg


def nitro_bar():
    """The nitrous fill, 40 x 150; the game scales its height from the bottom edge."""
    svg = Svg(40, 150)
    fill = svg.linear("fill", 0, 0, 40, 0, [(0, "#0f4c9a"), (0.3, "#5fd3ff"), (0.55, "#2ea5f0"),
                                            (1, "#0d3f84")])
    svg.rect(0, 0, 40, 150, fill=fill)
    svg.rect(0, 0, 40, 3, fill="#c9f1ff")
    return svg


def nitro_frame():
    """The gauge the nitrous bar fills: its well is 40 x 150 at (8, 8)."""
    svg = Svg(56, 166)
    svg.path(rounded_rect_path(0, 0, 56, 166, 12), fill=SLATE)
    svg.path(rounded_rect_path(1, 1, 54, 164, 11), fill="none", stroke="#3f4d61",
             stroke_width=2)
    svg.rect(8, 8, 40, 150, fill="#0b0f14")
    ticks = "".join(f"M48 {num(8 + 150 * k / 4)}H54" for k in range(1, 4))
    svg.path(ticks, stroke="#8796aa", stroke_width=2, fill="none")
    return svg


def track_hue():
    """The paint shop's hue slider track: the colour wheel unrolled from red through yellow,
    green, cyan, blue and magenta back to red, as the hue slider runs from 0 to 360 degrees."""
    svg = Svg(600, 24)
    hues = ["#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff", "#ff0000"]
    spectrum = svg.linear("spectrum", 0, 0, 600, 0,
                          [(k / (len(hues) - 1), hue) for k, hue in enumerate(hues)])
    svg.path(rounded_rect_path(0, 0, 600, 24, 12), fill="#0b0e13")
    svg.path(rounded_rect_path(2, 2, 596, 20, 10), fill=spectrum)
    gloss = svg.linear("gloss", 0, 2, 0, 12, [(0, "#ffffff", 0.35), (1, "#ffffff", 0)])
    svg.path(rounded_rect_path(6, 3, 588, 8, 4), fill=gloss)
    return svg


def light_flash():
    svg = Svg(16, 9)
    svg.rect(0, 0, 16, 9, fill="#ffffff")
    return svg


# Icons: 96 x 96, white, so the game can tint them; cut-outs use the even-odd rule.
ICON = 96
WHITE = "#ffffff"


def _icon():
    return Svg(ICON, ICON)


def _stroke(svg, d, width=10, **extra):
    svg.path(d, fill="none", stroke=WHITE, stroke_width=width, stroke_linecap="round",
             stroke_linejoin="round", **extra)


def _arrow_head(cx, cy, size, degrees):
    """A solid triangular arrow head pointing along degrees (counter-clockwise from +x)."""
    tip = polar(cx, cy, size, degrees)
    left = polar(cx, cy, size * 0.9, degrees + 140)
    right = polar(cx, cy, size * 0.9, degrees - 140)
    return poly_path([tip, left, right])


def icon_gas():
    """The throttle pedal: a wide ribbed pad hanging from its curved arm."""
    svg = _icon()
    _stroke(svg, "M58 30C60 18 68 10 82 8", 9)
    svg.group(transform="rotate(12 48 60)")
    pad = rounded_rect_path(18, 28, 60, 62, 12)
    ribs = "".join(rounded_rect_path(28, y, 40, 5, 2.5) for y in (40, 51, 62, 73))
    svg.path(pad + ribs, fill=WHITE, fill_rule="evenodd")
    svg.end()
    return svg


def icon_shift():
    """A bold up arrow over a gear knob on its stick: shift up."""
    svg = _icon()
    svg.path("M48 4L76 34H58V44H38V34H20Z", fill=WHITE)
    svg.path(circle_path(48, 62, 15) + circle_path(43, 57, 4), fill=WHITE, fill_rule="evenodd")
    svg.path(rounded_rect_path(43, 70, 10, 18, 3), fill=WHITE)
    svg.path(rounded_rect_path(24, 86, 48, 8, 4), fill=WHITE)
    return svg


def icon_nitro():
    """A nitrous bottle with a bolt on it, its valve and T handle on top."""
    svg = _icon()
    body = rounded_rect_path(26, 28, 44, 64, 16)
    bolt = poly_path([(52, 38), (36, 64), (46, 64), (42, 82), (60, 54), (50, 54)])
    svg.path(body + bolt, fill=WHITE, fill_rule="evenodd")
    svg.path(rounded_rect_path(40, 14, 16, 16, 4), fill=WHITE)
    svg.path(rounded_rect_path(28, 6, 40, 8, 4), fill=WHITE)
    svg.path(rounded_rect_path(44, 4, 8, 12, 3), fill=WHITE)
    return svg


def icon_back():
    """A curved arrow turning back to the left."""
    svg = _icon()
    _stroke(svg, "M30 36H58C72 36 82 46 82 60C82 74 72 84 58 84H34", 12)
    svg.path(_arrow_head(22, 36, 20, 180), fill=WHITE)
    return svg


def icon_cash():
    """Two banknotes, the front one with a round emblem."""
    svg = _icon()
    _stroke(svg, "M16 26H80", 6)
    note = rounded_rect_path(6, 34, 84, 50, 8)
    corners = circle_path(20, 46, 4) + circle_path(76, 72, 4)
    svg.path(note + circle_path(48, 59, 13) + corners, fill=WHITE, fill_rule="evenodd")
    svg.path(circle_path(48, 59, 6), fill=WHITE)
    return svg


def icon_lock():
    svg = _icon()
    _stroke(svg, "M30 44V30C30 19 38 12 48 12C58 12 66 19 66 30V44", 10)
    body = rounded_rect_path(18, 40, 60, 48, 10)
    hole = circle_path(48, 60, 7) + rounded_rect_path(45, 62, 6, 14, 3)
    svg.path(body + hole, fill=WHITE, fill_rule="evenodd")
    return svg


def icon_check():
    svg = _icon()
    _stroke(svg, "M16 50L38 72L80 26", 14)
    return svg


def icon_arrow_left():
    svg = _icon()
    _stroke(svg, "M60 14L26 48L60 82", 16)
    return svg


def icon_arrow_right():
    svg = _icon()
    _stroke(svg, "M36 14L70 48L36 82", 16)
    return svg


def icon_car():
    """A coupe in profile with its wheels cut out."""
    svg = _icon()
    body = ("M6 66V56C6 50 10 47 16 46L30 44L42 30C45 27 48 26 52 26H66C70 26 73 28 76 31L84 44"
            "C89 45 92 49 92 54V66Z")
    window = "M36 44L46 33H58V44ZM63 44V33H68C70 33 71 34 72 35L78 44Z"
    svg.path(body + window, fill=WHITE, fill_rule="evenodd")
    for cx in (26, 72):
        svg.path(circle_path(cx, 68, 13) + circle_path(cx, 68, 5), fill=WHITE,
                 fill_rule="evenodd")
    return svg


def icon_bodykit():
    """A low coupe wearing a tall rear wing and a front splitter: the body-kit shop."""
    svg = _icon()
    body = ("M6 72V62C6 56 10 53 16 52L30 50L42 38C45 35 48 34 52 34H64C68 34 71 36 74 39L82 50"
            "C88 51 92 55 92 60V72Z")
    window = "M37 50L46 41H57V50ZM62 50V41H67C69 41 70 42 71 43L76 50Z"
    wheels = circle_path(26, 74, 11) + circle_path(72, 74, 11)
    svg.path(body + window + wheels, fill=WHITE, fill_rule="evenodd")
    svg.path(circle_path(26, 74, 5) + circle_path(72, 74, 5), fill=WHITE)
    svg.path(rounded_rect_path(15, 36, 5, 16, 2), fill=WHITE)
    svg.path("M3 33C11 28 23 27 33 30L32 37C23 35 12 36 4 40Z", fill=WHITE)
    svg.path("M74 72H94V76H72Z", fill=WHITE)
    return svg


def icon_engine():
    """A piston on its connecting rod."""
    svg = _icon()
    crown = rounded_rect_path(24, 8, 48, 40, 8)
    grooves = rounded_rect_path(24, 18, 48, 4, 0) + rounded_rect_path(24, 27, 48, 4, 0)
    pin = circle_path(48, 38, 5)
    svg.path(crown + grooves + pin, fill=WHITE, fill_rule="evenodd")
    svg.path("M42 40L38 74H58L54 40Z", fill=WHITE)
    svg.path(circle_path(48, 78, 15) + circle_path(48, 78, 7), fill=WHITE, fill_rule="evenodd")
    return svg


def icon_paint():
    """A spray can with its mist."""
    svg = _icon()
    can = rounded_rect_path(18, 34, 38, 56, 8)
    label = rounded_rect_path(18, 52, 38, 6, 0)
    svg.path(can + label, fill=WHITE, fill_rule="evenodd")
    svg.path(rounded_rect_path(26, 22, 22, 14, 4), fill=WHITE)
    svg.path(rounded_rect_path(30, 12, 12, 10, 3), fill=WHITE)
    for i, (x, y, r) in enumerate([(62, 12, 4), (74, 8, 3), (70, 20, 4.5), (84, 16, 3.5),
                                   (80, 28, 3), (88, 6, 2.5), (62, 26, 2.5)]):
        svg.circle(x, y, r, fill=WHITE, opacity=1.0 - i * 0.08)
    return svg


def icon_rims():
    """A tyre and a five-spoke rim."""
    svg = _icon()
    tyre = circle_path(48, 48, 44) + circle_path(48, 48, 33)
    svg.path(tyre, fill=WHITE, fill_rule="evenodd")
    spokes = ""
    for k in range(5):
        a = 90 + k * 72
        p0, p1 = polar(48, 48, 10, a - 14), polar(48, 48, 10, a + 14)
        p2, p3 = polar(48, 48, 30, a + 9), polar(48, 48, 30, a - 9)
        spokes += poly_path([p0, p1, p2, p3])
    svg.path(circle_path(48, 48, 29) + circle_path(48, 48, 26), fill=WHITE, fill_rule="evenodd")
    svg.path(spokes + circle_path(48, 48, 12), fill=WHITE)
    return svg


def icon_gearbox():
    """A cog with a hollow hub."""
    svg = _icon()
    teeth = []
    for k in range(16):
        a = k * 360 / 16
        r = 44 if k % 2 == 0 else 34
        teeth.append(polar(48, 48, r, a - 8))
        teeth.append(polar(48, 48, r, a + 8))
    svg.path(poly_path(teeth) + circle_path(48, 48, 14), fill=WHITE, fill_rule="evenodd")
    return svg


def icon_decal():
    """A star sticker with its corner peeling up."""
    svg = _icon()
    sheet = poly_path([(10, 10), (86, 10), (86, 62), (62, 86), (10, 86)])
    star = []
    for k in range(10):
        r = 24 if k % 2 == 0 else 10
        star.append(polar(44, 46, r, 90 + k * 36))
    svg.path(sheet + poly_path(star), fill=WHITE, fill_rule="evenodd")
    svg.path(poly_path([(90, 66), (66, 90), (70, 70)]), fill=WHITE)
    return svg


def icon_race():
    """A checkered flag on its pole."""
    svg = _icon()
    _stroke(svg, "M18 10V90", 8)
    cells = ""
    for r in range(4):
        for c in range(5):
            if (r + c) % 2 == 0:
                x, y = 22 + c * 13, 12 + r * 12 + math.sin(c * 1.2) * 3
                cells += poly_path([(x, y), (x + 13, y + math.sin(c * 1.2 + 1.2) * 3 -
                                             math.sin(c * 1.2) * 3), (x + 13, y + 12 +
                                                                      math.sin(c * 1.2 + 1.2) * 3
                                                                      - math.sin(c * 1.2) * 3),
                                    (x, y + 12)])
    svg.path(cells, fill=WHITE)
    svg.path("M22 12Q56 2 87 16V62Q56 48 22 60Z", fill="none", stroke=WHITE, stroke_width=3)
    return svg


def icon_network():
    """Two phones linked by waves: the local two-player race."""
    svg = _icon()
    for x in (6, 62):
        phone = rounded_rect_path(x, 30, 28, 50, 6)
        screen = rounded_rect_path(x + 4, 36, 20, 34, 2)
        svg.path(phone + screen, fill=WHITE, fill_rule="evenodd")
    for r, width in ((10, 5), (20, 5)):
        _stroke(svg, f"M{48 - r} {40 - r * 0.2}A{r} {r} 0 0 1 {48 + r} {40 - r * 0.2}", width)
    svg.circle(48, 42, 5, fill=WHITE)
    return svg


def icon_exit():
    """A door with an arrow leaving through it."""
    svg = _icon()
    _stroke(svg, "M54 24V12H16V84H54V72", 9)
    _stroke(svg, "M34 48H78", 10)
    svg.path(_arrow_head(82, 48, 18, 0), fill=WHITE)
    return svg


def icon_move():
    """Four arrows: the decal editor's move mode."""
    svg = _icon()
    _stroke(svg, "M48 20V76M20 48H76", 8)
    for degrees, (x, y) in ((90, (48, 14)), (270, (48, 82)), (0, (82, 48)), (180, (14, 48))):
        svg.path(_arrow_head(x, y, 14, degrees), fill=WHITE)
    return svg


def icon_scale():
    """A corner-to-corner double arrow over a frame: the decal editor's scale mode."""
    svg = _icon()
    _stroke(svg, "M30 66L66 30", 8)
    svg.path(_arrow_head(72, 24, 16, 45) + _arrow_head(24, 72, 16, 225), fill=WHITE)
    svg.path(rounded_rect_path(8, 8, 80, 80, 10) + rounded_rect_path(16, 16, 64, 64, 6),
             fill=WHITE, fill_rule="evenodd", opacity=0.5)
    return svg


def icon_rotate():
    """A circular arrow: the decal editor's rotate mode."""
    svg = _icon()
    _stroke(svg, "M78 52A30 30 0 1 1 66 24", 10)
    svg.path(_arrow_head(70, 22, 18, 10), fill=WHITE)
    return svg


def icon_trash():
    svg = _icon()
    svg.path(rounded_rect_path(14, 18, 68, 10, 4), fill=WHITE)
    svg.path(rounded_rect_path(38, 8, 20, 12, 4), fill=WHITE)
    can = "M20 32H76L70 88H26Z"
    slots = rounded_rect_path(34, 42, 6, 36, 3) + rounded_rect_path(56, 42, 6, 36, 3)
    svg.path(can + slots, fill=WHITE, fill_rule="evenodd")
    return svg


def icon_restart():
    """Two arrows chasing round: run the same race again."""
    svg = _icon()
    _stroke(svg, "M20 44A30 30 0 0 1 72 28", 10)
    _stroke(svg, "M76 52A30 30 0 0 1 24 68", 10)
    svg.path(_arrow_head(76, 30, 16, 60) + _arrow_head(20, 66, 16, 240), fill=WHITE)
    return svg


def icon_garage():
    """A garage with its shutter half down: back to the garage."""
    svg = _icon()
    svg.path("M6 40L48 10L90 40V88H76V48H20V88H6Z", fill=WHITE)
    for y in (54, 64, 74):
        svg.path(rounded_rect_path(26, y, 44, 6, 2), fill=WHITE)
    return svg


# The race map: a night-navigation style map in the UI's slate palette.
MAP_W, MAP_H = 1280, 720
MAP_FRAME = 10   # px: slate border around the map
MAP_SPOTS = {"airfield": (318, 468), "harbour": (812, 262), "canyon": (1030, 560)}


def _smooth(points):
    """A smooth path through points (Catmull-Rom turned into cubic Beziers)."""
    d = f"M{num(points[0][0])} {num(points[0][1])}"
    for i in range(len(points) - 1):
        p0 = points[max(i - 1, 0)]
        p1, p2 = points[i], points[i + 1]
        p3 = points[min(i + 2, len(points) - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += (f"C{num(c1[0])} {num(c1[1])} {num(c2[0])} {num(c2[1])} "
              f"{num(p2[0])} {num(p2[1])}")
    return d


def map_():
    svg = Svg(MAP_W, MAP_H)
    rng = random.Random(81)
    sea = svg.linear("sea", 0, 0, MAP_W, MAP_H, [(0, "#14243a"), (1, "#0e1a2a")])
    svg.rect(0, 0, MAP_W, MAP_H, fill=sea)
    coast = [(560, -20), (600, 80), (690, 150), (700, 250), (760, 330), (900, 360), (1010, 330),
             (1120, 360), (1200, 300), (1300, 320)]
    land_d = _smooth(coast) + f"L{MAP_W + 20} {MAP_H + 20}L-20 {MAP_H + 20}L-20 -20Z"
    svg.path(land_d, fill="#2a3443")
    # Shallow water along the coast and contour rings in the sea.
    svg.path(_smooth(coast), fill="none", stroke="#2b4a6a", stroke_width=26, opacity=0.5)
    svg.path(_smooth(coast), fill="none", stroke="#3d5f82", stroke_width=3, opacity=0.8)
    for k in range(1, 4):
        shifted = [(x + 30 * k, y - 34 * k) for x, y in coast]
        svg.path(_smooth(shifted), fill="none", stroke="#1e3550", stroke_width=2,
                 stroke_dasharray="10 12", opacity=0.9)
    # Parks and the canyon's terraced contours.
    for cx, cy, rx, ry in ((170, 170, 120, 80), (420, 640, 150, 60), (80, 560, 70, 110)):
        svg.ellipse(cx, cy, rx, ry, fill="#24382f")
    for k in range(6):
        svg.ellipse(1050, 590, 220 - k * 32, 120 - k * 17, fill="none", stroke="#3b3a36",
                    stroke_width=3, opacity=0.9)
    svg.ellipse(1050, 590, 60, 32, fill="#3a3630")
    # City blocks: a street grid south of the harbour and a smaller town to the north-west.
    blocks = []
    for x0, y0, x1, y1, chance in ((600, 384, 984, 528, 0.75), (384, 72, 648, 288, 0.5)):
        for gx in range(x0, x1, 24):
            for gy in range(y0, y1, 24):
                if rng.random() < chance:
                    blocks.append(rounded_rect_path(gx, gy, 18, 18, 2))
    svg.path("".join(blocks), fill="#35404f")
    # Airfield: runway with threshold marks.
    svg.group(transform="translate(318 468) rotate(-12)")
    svg.path(rounded_rect_path(-230, -22, 460, 44, 6), fill="#3c4757")
    svg.path("".join(f"M{x} 0H{x + 22}" for x in range(-180, 180, 44)), stroke="#8d99a8",
             stroke_width=3, fill="none")
    for x in (-222, 200):
        svg.path("".join(f"M{x} {y}H{x + 18}" for y in range(-16, 20, 8)), stroke="#8d99a8",
                 stroke_width=3, fill="none")
    svg.rect(-60, 22, 120, 30, fill="#35404f")
    svg.end()
    # Roads: a highway joining the three venues, and minor roads.
    highway = _smooth([(-20, 380), (150, 420), (318, 468), (470, 440), (600, 360), (700, 300),
                       (812, 262), (880, 420), (960, 520), (1030, 560), (1180, 600),
                       (1300, 610)])
    svg.path(highway, fill="none", stroke="#0f141b", stroke_width=16)
    svg.path(highway, fill="none", stroke="#5a6b80", stroke_width=9)
    svg.path(highway, fill="none", stroke="#8fa2b8", stroke_width=2, stroke_dasharray="14 12")
    for road in ([(0, 120), (250, 200), (420, 300), (600, 360)],
                 [(470, 440), (520, 600), (560, 740)], [(150, 420), (120, 600), (60, 740)],
                 [(880, 420), (1010, 700)], [(960, 520), (1280, 470)]):
        svg.path(_smooth(road), fill="none", stroke="#465467", stroke_width=5)
    grid = "".join(f"M{x} 0V{MAP_H}" for x in range(0, MAP_W + 1, 80))
    grid += "".join(f"M0 {y}H{MAP_W}" for y in range(0, MAP_H + 1, 80))
    svg.path(grid, stroke="#ffffff", stroke_width=1, opacity=0.04, fill="none")
    # The race venues: a glowing pad each, where the game places the race controls.
    for name, (x, y) in MAP_SPOTS.items():
        glow = svg.radial(f"glow_{name}", x, y, 80, [(0, ACCENT, 0.45), (0.5, ACCENT, 0.12),
                                                     (1, ACCENT, 0)])
        svg.circle(x, y, 80, fill=glow)
        svg.circle(x, y, 36, fill=SLATE, opacity=0.9)
        svg.circle(x, y, 36, fill="none", stroke=ACCENT, stroke_width=5)
        svg.circle(x, y, 10, fill=ACCENT)
    vignette = svg.radial("vignette", MAP_W / 2, MAP_H / 2, 760,
                          [(0, "#000000", 0), (0.7, "#000000", 0.1), (1, "#000000", 0.55)])
    svg.rect(0, 0, MAP_W, MAP_H, fill=vignette)
    # A slate frame with rounded inner corners, so the map reads as a card of the UI.
    frame = (f"M0 0H{MAP_W}V{MAP_H}H0Z"
             + rounded_rect_path(MAP_FRAME, MAP_FRAME, MAP_W - 2 * MAP_FRAME,
                                 MAP_H - 2 * MAP_FRAME, 26))
    svg.path(frame, fill=SLATE, fill_rule="evenodd")
    svg.path(rounded_rect_path(MAP_FRAME, MAP_FRAME, MAP_W - 2 * MAP_FRAME, MAP_H - 2 * MAP_FRAME,
                               26), fill="none", stroke="#3a475a", stroke_width=3)
    return svg


def logo():
    """The game's mark: an italic DR with speed lines and a checkered underline."""
    svg = Svg(900, 360)
    letter = svg.linear("letter", 0, 70, 0, 290, [(0, "#ffb04d"), (0.45, ACCENT), (1, "#d9480f")])
    d_outer = "M0 0H100C190 0 232 50 232 110C232 170 190 220 100 220H0Z"
    d_inner = "M58 54H98C148 54 172 80 172 110C172 140 148 166 98 166H58Z"
    r_outer = ("M0 0H124C188 0 222 32 222 78C222 114 202 138 168 148L228 220H160L108 156H58V220"
               "H0Z")
    r_inner = "M58 52H118C148 52 162 62 162 80C162 98 148 108 118 108H58Z"
    transform = "translate(330 70) skewX(-14)"
    for stroke, width in (("#0e1218", 26), ("#ffffff", 8)):
        svg.group(transform=transform)
        svg.path(d_outer + d_inner, fill="none", stroke=stroke, stroke_width=width,
                 stroke_linejoin="round")
        svg.group(transform="translate(262 0)")
        svg.path(r_outer + r_inner, fill="none", stroke=stroke, stroke_width=width,
                 stroke_linejoin="round")
        svg.end()
        svg.end()
    svg.group(transform=transform)
    svg.path(d_outer + d_inner, fill=letter, fill_rule="evenodd")
    svg.group(transform="translate(262 0)")
    svg.path(r_outer + r_inner, fill=letter, fill_rule="evenodd")
    svg.end()
    shine = svg.linear("shine", 0, 0, 0, 110, [(0, "#ffffff", 0.45), (1, "#ffffff", 0)])
    svg.path(d_outer + d_inner, fill=shine, fill_rule="evenodd")
    svg.group(transform="translate(262 0)")
    svg.path(r_outer + r_inner, fill=shine, fill_rule="evenodd")
    svg.end()
    svg.end()
    # Speed lines streaming off the D, longest in the middle.
    for i, (y, length, colour) in enumerate(((100, 150, "#ffffff"), (140, 230, ACCENT),
                                             (180, 270, "#ffffff"), (220, 200, ACCENT),
                                             (260, 120, "#ffffff"))):
        x1 = 300 - i * 2
        svg.path(f"M{x1 - length} {y}L{x1} {y - 7}L{x1 - 6} {y + 9}Z", fill=colour,
                 opacity=0.95 - i * 0.05)
    # A checkered underline that runs out under the letters.
    for c in range(28):
        for r in range(2):
            if (c + r) % 2 == 0:
                svg.rect(300 + c * 18, 306 + r * 14, 18, 14, fill="#ffffff",
                         opacity=round(1 - c / 30, 2))
    svg.path("M296 304H810L800 334H286Z", fill="none", stroke="#ffffff", stroke_width=2,
             opacity=0.3)
    return svg


ART = {
    "dial": dial, "dial_speed": dial_speed, "dial_boost": dial_boost,
    "dial_redband": dial_redband, "dial_redband_cover": dial_redband_cover,
    "dial_launch": dial_launch,
    "dial_glass": dial_glass, "needle": needle, "needle_shadow": needle_shadow,
    "button_round": button_round, "button_rect": button_rect, "panel": panel,
    "nitro_bar": nitro_bar, "nitro_frame": nitro_frame, "light_flash": light_flash,
    "track_hue": track_hue,
    "map": map_, "logo": logo,
}
ART.update({name: maker for name, maker in globals().items() if name.startswith("icon_")})
