"""The game's own advert cards and the program's icon.

Each card is a full screen of 1280 x 720 px: a showroom car or a shop of the garage, drawn from
the committed car and rim art (inlined, since the game's loader draws no <image>), with the top
left kept dark for the headline and the line the game writes over it. The close control and
the "ADVERT" badge are drawn by the game too. Paint is applied the way the game tints a body:
every colour of a painted part is multiplied by the paint.
"""

import os
import re

from svgkit import Svg, circle_path, mix, num, rounded_rect_path

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.abspath(os.path.join(HERE, "..", "..", "content", "art"))
W, H = 1280, 720
ACCENT = "#ff8a1f"
SLATE = "#1e2530"

# Where each car's wheels sit on its 1100 x 400 canvas (x, y, radius), as tools/artgen draws
# them, and the row its tyres touch.
WHEELS = {
    "hatch": ((812, 306, 66), (268, 306, 66)),
    "coupe": ((808, 308, 68), (262, 308, 68)),
    "muscle": ((827, 306, 72), (264, 306, 72)),
    "gt": ((837, 308, 71), (288, 308, 72)),
    "super": ((812, 312, 70), (282, 310, 72)),
}
PAINTED = ("body", "front_bumper_0", "rear_bumper_0", "sideskirt_0", "hood_0", "trunk_0")
PLAIN = ("headlight_0", "taillight_0", "mask")

_COLOUR = re.compile(r"#([0-9a-fA-F]{6})\b")


def _multiply(colour, paint):
    a = [int(colour[i:i + 2], 16) for i in (0, 2, 4)]
    b = [int(paint[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x * y / 255):02x}" for x, y in zip(a, b))


class _Inliner:
    """Copies committed SVG files into one document, each with ids of its own."""

    def __init__(self, svg):
        self.svg = svg
        self.count = 0

    def put(self, path, transform, paint=None):
        with open(path, encoding="utf-8") as source:
            text = source.read()
        self.count += 1
        prefix = f"i{self.count}_"
        text = re.sub(r'id="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', text)
        text = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}{m.group(1)})", text)
        if paint:
            text = _COLOUR.sub(lambda m: _multiply(m.group(1), paint), text)
        body = text[text.index(">", text.index("<svg")) + 1:text.rindex("</svg>")]
        defs = ""
        if "<defs>" in body:
            start, end = body.index("<defs>"), body.index("</defs>")
            defs, body = body[start + 6:end], body[:start] + body[end + 7:]
        if defs:
            self.svg._defs.append(defs)
        self.svg.group(transform=transform)
        self.svg._body.append(body.strip())
        self.svg.end()


def _car(inliner, name, paint, rim, x, ground, scale):
    """The car with its left canvas edge at x and its tyres on the row `ground`."""
    front, rear = WHEELS[name]
    top = ground - (front[1] + front[2]) * scale
    folder = os.path.join(ART, "cars", name)
    place = f"translate({num(x)} {num(top)}) scale({num(scale)})"
    shadow = inliner.svg.oval_radial(f"shadow_{inliner.count}", x + 550 * scale, ground,
                                     470 * scale, 26 * scale,
                                     [(0, "#000000", 0.6), (1, "#000000", 0)])
    inliner.svg.ellipse(x + 550 * scale, ground, 470 * scale, 26 * scale, fill=shadow)
    for part in PAINTED:
        inliner.put(os.path.join(folder, part + ".svg"), place, paint)
    for part in PLAIN:
        inliner.put(os.path.join(folder, part + ".svg"), place)
    for wx, wy, radius in (rear, front):
        k = radius / 75.0 * scale
        at = f"translate({num(x + (wx - radius) * scale)} {num(top + (wy - radius) * scale)}) " \
             f"scale({num(k)})"
        inliner.put(os.path.join(ART, "rims", f"rim_{rim}.svg"), at)
    inliner.put(os.path.join(folder, "gloss.svg"), place)
    inliner.put(os.path.join(folder, "wing_0.svg"), place, paint)


def _backdrop(svg, top, bottom, floor_y, glow):
    """A studio: a lit back wall, a floor that fades to black and a light pool behind the car."""
    wall = svg.linear("wall", 0, 0, 0, floor_y, [(0, top), (1, bottom)])
    svg.rect(0, 0, W, floor_y, fill=wall)
    floor = svg.linear("floor", 0, floor_y, 0, H, [(0, mix(bottom, "#000000", 0.35)),
                                                    (1, "#07090c")])
    svg.rect(0, floor_y, W, H - floor_y, fill=floor)
    pool = svg.oval_radial("pool", 820, floor_y - 40, 620, 300, [(0, glow, 0.55), (1, glow, 0)])
    svg.ellipse(820, floor_y - 40, 620, 300, fill=pool)
    svg.rect(0, floor_y - 2, W, 3, fill="#ffffff", opacity=0.12)


def _headline_shade(svg):
    """Darkens the top left, where the game writes the headline and its line."""
    shade = svg.oval_radial("shade", 0, 0, 1000, 340, [(0, "#000000", 0.6), (0.6, "#000000", 0.4),
                                                       (1, "#000000", 0)])
    svg.rect(0, 0, 1000, 340, fill=shade)
    svg.rect(72, 238, 160, 8, fill=ACCENT)


def _stand(svg, cx, y, rx):
    """The garage's lit turntable under a showroom car."""
    side = svg.linear("stand_side", 0, y, 0, y + 26, [(0, "#4a5462"), (1, "#1b2028")])
    svg.path(f"M{num(cx - rx)} {num(y)}A{num(rx)} 30 0 0 0 {num(cx + rx)} {num(y)}"
             f"V{num(y + 22)}A{num(rx)} 30 0 0 1 {num(cx - rx)} {num(y + 22)}Z", fill=side)
    top = svg.oval_radial("stand_top", cx, y, rx, 30, [(0, "#6b7785"), (1, "#343c47")])
    svg.ellipse(cx, y, rx, 30, fill=top)
    svg.ellipse(cx, y, rx, 30, fill="none", stroke=ACCENT, stroke_width=3, opacity=0.8)


def ad_showroom_gt():
    svg = Svg(W, H)
    _backdrop(svg, "#2a3442", "#151b24", 560, "#ffe2b0")
    _stand(svg, 760, 586, 470)
    _car(_Inliner(svg), "gt", "#c62828", 2, 230, 600, 0.96)
    _headline_shade(svg)
    return svg


def ad_showroom_super():
    svg = Svg(W, H)
    sky = svg.linear("sky", 0, 0, 0, 470, [(0, "#1b1f4b"), (0.6, "#7a3b6b"), (1, "#ff9a4a")])
    svg.rect(0, 0, W, 470, fill=sky)
    sun = svg.radial("sun", 980, 470, 260, [(0, "#ffd27a", 0.9), (1, "#ffd27a", 0)])
    svg.circle(980, 470, 260, fill=sun)
    hills = "M0 470" + "".join(f"L{x} {470 - (28 if (x // 160) % 2 else 52)}"
                               for x in range(0, W + 160, 160)) + f"L{W} 470Z"
    svg.path(hills, fill="#2a1f3d")
    road = svg.linear("road", 0, 470, 0, H, [(0, "#3b3f48"), (1, "#121419")])
    svg.rect(0, 470, W, H - 470, fill=road)
    for x in range(-40, W, 200):
        svg.rect(x, 600, 120, 8, fill="#f2f2f2", opacity=0.8)
    _car(_Inliner(svg), "super", ACCENT, 4, 250, 640, 0.94)
    _headline_shade(svg)
    return svg


def ad_paint_shop():
    svg = Svg(W, H)
    _backdrop(svg, "#263140", "#121820", 560, "#bfe0ff")
    inliner = _Inliner(svg)
    _car(inliner, "coupe", "#1e88e5", 0, 420, 600, 0.78)
    # A fan of paint chips, the paint shop's own sign.
    for i, colour in enumerate(("#e53935", "#ff8a1f", "#fdd835", "#43a047", "#1e88e5",
                                "#8e24aa", "#f5f5f5", "#212121")):
        x = 72 + i * 44
        svg.path(rounded_rect_path(x, 380 - (i % 2) * 18, 36, 140, 8), fill=colour,
                 stroke="#000000", stroke_width=2, opacity=0.95)
    _headline_shade(svg)
    return svg


def ad_rims_shop():
    svg = Svg(W, H)
    _backdrop(svg, "#2b2f38", "#14171c", 600, "#ffffff")
    inliner = _Inliner(svg)
    # Every rim the shop sells, in its order.
    for i, rim in enumerate(range(6)):
        x = 92 + i * 186
        r = 82
        floor = svg.oval_radial(f"rim_shadow{i}", x + r, 610, r * 0.9, 14,
                                [(0, "#000000", 0.6), (1, "#000000", 0)])
        svg.ellipse(x + r, 610, r * 0.9, 14, fill=floor)
        inliner.put(os.path.join(ART, "rims", f"rim_{rim}.svg"),
                    f"translate({num(x)} {num(610 - 2 * r)}) scale({num(r / 75.0)})")
    _headline_shade(svg)
    return svg


def app_icon():
    """The program's icon: a tachometer needle at the red band on the accent disc."""
    svg = Svg(256, 256)
    disc = svg.linear("disc", 0, 8, 0, 248, [(0, "#2b3442"), (1, SLATE)])
    svg.path(rounded_rect_path(8, 8, 240, 240, 56), fill=disc)
    ring = svg.linear("ring", 0, 40, 0, 216, [(0, "#ffb066"), (1, ACCENT)])
    svg.path(circle_path(128, 140, 92) + circle_path(128, 140, 74), fill=ring,
             fill_rule="evenodd")
    svg.path("M190 86A92 92 0 0 1 218 140H200A74 74 0 0 0 178 99Z", fill="#e53935")
    svg.path("M124 148L196 92L132 156Z", fill="#ffffff")
    svg.circle(128, 150, 14, fill="#ffffff")
    svg.circle(128, 150, 6, fill=SLATE)
    svg.rect(52, 200, 152, 12, fill="#ffffff", opacity=0.9)
    return svg


ART_ADS = {"ad_showroom_gt": ad_showroom_gt, "ad_showroom_super": ad_showroom_super,
           "ad_paint_shop": ad_paint_shop, "ad_rims_shop": ad_rims_shop}
ART_UI = {"app_icon": app_icon}
