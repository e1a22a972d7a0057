"""Race strip world art: skies, far layers, stands, towers, fence, road, start and finish.

World art is drawn at 100 px per world unit. Images marked tileable repeat along x with no seam:
anything that crosses the right edge is drawn again one image width to the left.
"""

import math
import random

from svgkit import Svg, annulus_sector, circle_path, mix, num, poly_path, rounded_rect_path

ACCENT = "#ff8a1f"


def _wrapped(width, x, span):
    """The x offsets at which a shape starting at x and span wide must be drawn to tile."""
    offsets = [0.0]
    if x + span > width:
        offsets.append(-width)
    if x < 0:
        offsets.append(width)
    return offsets


def _periodic(width, base, waves, x):
    """A ridge height that repeats every width pixels: base plus whole-period sine waves."""
    y = base
    for period_count, amplitude, phase in waves:
        y += amplitude * math.sin(2 * math.pi * period_count * x / width + phase)
    return y


# ---------------------------------------------------------------------------------------------
# Skies

def _cloud(svg, x, base, width, rng, light, shade, opacity):
    """A flat-bottomed cumulus: bumps along the top, a shaded copy under it for volume."""
    bumps = []
    count = max(3, int(width / 70))
    for i in range(count):
        t = (i + 0.5) / count
        bell = math.sin(math.pi * t)
        r = width * (0.10 + 0.16 * bell) * rng.uniform(0.8, 1.15)
        bumps.append((x + t * width, base - r * 0.55 - bell * width * 0.05, r))
    for colour, dy, op in ((shade, 14, opacity), (light, 0, opacity)):
        svg.group(fill=colour, opacity=op)
        for bx, by, r in bumps:
            svg.circle(bx, by + dy, r)
        svg.path(rounded_rect_path(x - width * 0.04, base - 40 + dy, width * 1.08, 40, 20))
        svg.end()


def sky_day():
    svg = Svg(2400, 1400)
    rng = random.Random(11)
    sky = svg.linear("sky", 0, 0, 0, 1400, [(0, "#2358b8"), (0.42, "#4f93e0"), (0.78, "#9ccbf3"),
                                            (1, "#e2f1fb")])
    svg.rect(0, 0, 2400, 1400, fill=sky)
    # The glow is drawn again one width to the left so that the sky tiles without a seam.
    for off in (0, -2400):
        sun = svg.radial(f"sun_glow{off}", 1830 + off, 360, 760,
                         [(0, "#fff7e0", 0.75), (0.18, "#fff3d6", 0.35), (1, "#fff3d6", 0)])
        svg.circle(1830 + off, 360, 760, fill=sun)
    disc = svg.radial("sun_disc", 1830, 360, 80, [(0, "#ffffff"), (0.7, "#fffbe8"),
                                                  (1, "#fff3cf", 0)])
    svg.circle(1830, 360, 80, fill=disc)
    # High wisps first so that the big clouds sit in front of them.
    for _ in range(7):
        x, y = rng.uniform(0, 2400), rng.uniform(140, 420)
        rx, ry = rng.uniform(160, 340), rng.uniform(8, 16)
        for off in _wrapped(2400, x - rx, 2 * rx):
            svg.ellipse(x + off, y, rx, ry, fill="#ffffff", opacity=0.35)
    # Clouds are opaque: overlapping translucent bumps would show their outlines. Lower clouds
    # take more of the horizon's haze colour.
    layout = [(120, 700, 520, 0.0), (820, 560, 380, 0.0), (1350, 820, 640, 0.05),
              (2050, 620, 420, 0.0), (560, 980, 300, 0.25), (1900, 1040, 360, 0.3)]
    for x, base, width, haze_mix in layout:
        light = mix("#ffffff", "#cfe4f6", haze_mix)
        shade = mix("#bcd3ec", "#a9cdee", haze_mix)
        for off in _wrapped(2400, x - width * 0.1, width * 1.2):
            _cloud(svg, x + off, base, width, random.Random(int(x)), light, shade, 1.0)
    haze = svg.linear("haze", 0, 1100, 0, 1400, [(0, "#f4fafe", 0), (1, "#f4fafe", 0.7)])
    svg.rect(0, 1100, 2400, 300, fill=haze)
    return svg


DUSK_SKY = [(0, "#0c1030"), (0.34, "#272460"), (0.6, "#643876"), (0.78, "#c95a6c"),
            (0.9, "#f3955a"), (1, "#ffcf86")]


def _gradient_at(stops, t):
    """The colour of a list of (offset, colour) stops at offset t."""
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


def sky_dusk():
    svg = Svg(2400, 1400)
    rng = random.Random(12)
    sky = svg.linear("sky", 0, 0, 0, 1400, DUSK_SKY)
    svg.rect(0, 0, 2400, 1400, fill=sky)
    svg.group(fill="#ffffff")
    for _ in range(170):
        x, y = rng.uniform(0, 2400), rng.uniform(0, 600) ** 1.0
        fade = 1 - y / 640
        svg.circle(x, y, rng.uniform(0.8, 2.3), opacity=round(rng.uniform(0.35, 0.95) * fade, 2))
    svg.end()
    for off in (0, 2400):
        glow = svg.oval_radial(f"sun_glow{off}", 700 + off, 1320, 1100, 520,
                               [(0, "#ffd48a", 0.8), (0.3, "#ff9f62", 0.35), (1, "#ff9f62", 0)])
        svg.ellipse(700 + off, 1320, 1100, 520, fill=glow)
    disc = svg.radial("sun_disc", 700, 1330, 150, [(0, "#fff8d8"), (0.75, "#ffd27e"),
                                                   (1, "#ffb25c", 0.2)])
    svg.circle(700, 1330, 150, fill=disc)
    # Banks of stratus: opaque lobes in the sky's own colour, darker, with a sunlit underside.
    for index in range(12):
        high = index < 5
        y = rng.uniform(360, 700) if high else rng.uniform(820, 1160)
        x, width = rng.uniform(0, 2400), rng.uniform(420, 1000)
        sky_here = _gradient_at(DUSK_SKY, y / 1400)
        body = mix(sky_here, "#2a1f4e", 0.45 if high else 0.25)
        lit = mix(sky_here, "#ff9f8f" if high else "#ffd7a0", 0.5 if high else 0.7)
        lobes = [(rng.uniform(0.1, 0.9) * width, rng.uniform(-6, 4),
                  rng.uniform(0.18, 0.34) * width, rng.uniform(16, 34)) for _ in range(6)]
        for off in _wrapped(2400, x - width * 0.4, width * 1.7):
            for lx, ly, rx, ry in lobes:
                svg.ellipse(x + off + lx + rx * 0.04, y + ly + ry * 0.38, rx * 0.96, ry, fill=lit)
            for lx, ly, rx, ry in lobes:
                svg.ellipse(x + off + lx, y + ly, rx, ry, fill=body)
    return svg


# ---------------------------------------------------------------------------------------------
# Far layers

def _ridge(svg, gid, width, height, base, waves, top_colour, bottom_colour, step=8):
    points = [(x, _periodic(width, base, waves, x)) for x in range(0, width + step, step)]
    top = min(y for _, y in points)
    fill = svg.linear(gid, 0, top, 0, height, [(0, top_colour), (1, bottom_colour)])
    svg.path(poly_path(points + [(width, height), (0, height)]), fill=fill)
    return points


# The nearest ridge: base row and (periods per tile, amplitude px, phase) waves; its groves of
# trees stand on this line.
NEAR_RIDGE = (400, [(1, 26, 1.2), (4, 30, 0.1), (9, 10, 2.9), (23, 3, 1.0)])


def hills():
    svg = Svg(2400, 500)
    w, h = 2400, 500
    _ridge(svg, "far", w, h, 250, [(1, 60, 0.4), (3, 34, 1.9), (7, 14, 0.2), (13, 5, 2.2)],
           "#a6c4da", "#c7dcea")
    _ridge(svg, "mid", w, h, 320, [(2, 46, 2.6), (5, 22, 0.9), (11, 8, 1.4), (17, 3, 0.3)],
           "#7ea7b4", "#a9c8d2")
    _ridge(svg, "near", w, h, *NEAR_RIDGE, "#58896f", "#7ea58c")
    rng = random.Random(21)
    svg.group(fill="#477861")
    x = 0.0
    while x < w:
        x += rng.uniform(18, 90)
        if x >= w:
            break
        grove = rng.randint(1, 5)
        for i in range(grove):
            tx = (x + i * rng.uniform(9, 14)) % w
            ty = _periodic(w, *NEAR_RIDGE, tx)
            r = rng.uniform(7, 13)
            for off in _wrapped(w, tx - r, 2 * r):
                svg.ellipse(tx + off, ty - r * 0.9, r * 0.8, r * 1.2)
        x += grove * 12
    svg.end()
    haze = svg.linear("haze", 0, 380, 0, 500, [(0, "#dcebf4", 0), (1, "#dcebf4", 0.55)])
    svg.rect(0, 380, w, 120, fill=haze)
    return svg


def skyline():
    """A dusk city in two depths; every building ends inside the image so the tile is seamless."""
    svg = Svg(2400, 600)
    w, h = 2400, 600
    rng = random.Random(31)
    far = svg.linear("far", 0, 200, 0, h, [(0, "#3b3266"), (1, "#5b4478")])
    near = svg.linear("near", 0, 250, 0, h, [(0, "#1c1934"), (1, "#2a2244")])
    glow = svg.linear("glow", 0, 380, 0, h, [(0, "#ff9d6a", 0), (1, "#ff9d6a", 0.35)])

    def blocks(min_w, max_w, min_h, max_h, gap):
        x, out = 0.0, []
        while x < w - min_w:
            bw = rng.uniform(min_w, max_w)
            if x + bw > w - min_w:
                bw = w - x
            out.append((x, bw, rng.uniform(min_h, max_h)))
            x += bw + rng.choice((0, 0, gap))
        return out

    for x, bw, bh in blocks(70, 170, 160, 400, 10):
        top = h - bh
        svg.rect(x, top, bw, bh, fill=far)
        if rng.random() < 0.35:
            svg.rect(x + bw * 0.25, top - 30, bw * 0.5, 30, fill=far)
        if rng.random() < 0.25:
            svg.rect(x + bw * 0.5 - 2, top - 70, 4, 70, fill=far)
    svg.rect(0, 380, w, 220, fill=glow)
    beacons = []
    lit_colours = ["#ffd27a", "#ffc35c", "#ffe3a8", "#9fd1ff"]
    for x, bw, bh in blocks(80, 210, 110, 330, 18):
        top = h - bh
        svg.rect(x, top, bw, bh, fill=near)
        style = rng.random()
        if style < 0.3:
            svg.rect(x + bw * 0.15, top - 24, bw * 0.7, 24, fill=near)
            top_of = top - 24
        elif style < 0.45:
            svg.path(poly_path([(x, top), (x + bw * 0.5, top - bw * 0.35), (x + bw, top)]),
                     fill=near)
            top_of = top - bw * 0.35
        else:
            top_of = top
        if rng.random() < 0.3:
            mast = rng.uniform(40, 90)
            svg.rect(x + bw * 0.5 - 2, top_of - mast, 4, mast, fill=near)
            beacons.append((x + bw * 0.5, top_of - mast))
        # Windows: a grid, each lit with a building's own likelihood, in warm or cool light.
        cols = max(2, int((bw - 16) // 16))
        rows = int((bh - 24) // 22)
        pitch = (bw - 16) / cols
        chance = rng.uniform(0.15, 0.55)
        colour = rng.choice(lit_colours)
        svg.group(fill=colour)
        for r in range(rows):
            for c in range(cols):
                if rng.random() < chance:
                    wx = x + 8 + c * pitch + pitch * 0.25
                    svg.rect(wx, top + 14 + r * 22, pitch * 0.5, 11,
                             opacity=round(rng.uniform(0.55, 1.0), 2))
        svg.end()
    for bx, by in beacons:
        halo = svg.radial(f"beacon{int(bx)}", bx, by, 14, [(0, "#ff5a4a", 0.8), (1, "#ff5a4a", 0)])
        svg.circle(bx, by, 14, fill=halo)
        svg.circle(bx, by, 3, fill="#ff6a5a")
    return svg


# ---------------------------------------------------------------------------------------------
# Grandstands

SHIRTS = ["#e53935", "#1e88e5", "#fdd835", "#43a047", "#ffffff", "#fb8c00", "#8e24aa",
          "#00acc1", "#263238", "#f06292", "#3949ab", "#c0ca33"]
SKIN = ["#f1c8a6", "#d9a47c", "#b07a53", "#8a5a3a", "#f6d7bd", "#6b4429"]


def stands():
    """A roofed grandstand with a crowd of dots, tileable every 1600 px (columns every 400)."""
    svg = Svg(1600, 400)
    w, h = 1600, 400
    rng = random.Random(41)
    back = svg.linear("back", 0, 40, 0, 330, [(0, "#20262f"), (1, "#3a4350")])
    svg.rect(0, 40, w, 300, fill=back)
    rows = 9
    top, bottom = 64, 324
    pitch = (bottom - top) / rows
    for r in range(rows):
        y = top + r * pitch
        svg.rect(0, y + pitch * 0.62, w, pitch * 0.38, fill=mix("#4a5563", "#6a7686", r / rows))
        svg.rect(0, y + pitch * 0.62, w, 2, fill="#7d8897", opacity=0.6)
    # The crowd: a shirt and a head per fan, rows a little larger toward the front.
    for r in range(rows):
        y = top + r * pitch
        scale = 0.85 + 0.25 * r / rows
        x = rng.uniform(0, 10)
        while x < w:
            if rng.random() < 0.08:
                x += rng.uniform(20, 60)
                continue
            shirt = mix(rng.choice(SHIRTS), "#5a6678", 0.45)
            skin = mix(rng.choice(SKIN), "#5a6678", 0.25)
            bob = rng.uniform(-2.5, 1.5)
            cheer = rng.random() < 0.12
            for off in _wrapped(w, x - 12, 24):
                cx = x + off
                svg.ellipse(cx, y + pitch * 0.66 + bob, 9 * scale, 10 * scale, fill=shirt)
                svg.circle(cx, y + pitch * 0.28 + bob, 6 * scale, fill=skin)
                if cheer:
                    svg.path(poly_path([(cx - 7 * scale, y + pitch * 0.55),
                                        (cx - 11 * scale, y + pitch * 0.02),
                                        (cx - 8 * scale, y), (cx - 4 * scale, y + pitch * 0.5)]),
                             fill=skin)
            x += rng.uniform(15, 22) * scale
    shade = svg.linear("shade", 0, 40, 0, 300, [(0, "#0b0e13", 0.75), (0.55, "#0b0e13", 0.3),
                                                (1, "#0b0e13", 0)])
    svg.rect(0, 40, w, 260, fill=shade)
    # Distance haze pushes the crowd back behind the cars.
    svg.rect(0, 40, w, 290, fill="#8ea3b8", opacity=0.12)
    # Roof with a fascia stripe, on steel columns.
    roof = svg.linear("roof", 0, 0, 0, 44, [(0, "#5d6876"), (1, "#2f3640")])
    svg.path(poly_path([(0, 8), (w, 8), (w, 44), (0, 44)]), fill=roof)
    svg.rect(0, 8, w, 6, fill="#8a96a5")
    svg.rect(0, 30, w, 5, fill=ACCENT)
    svg.rect(0, 44, w, 6, fill="#000000", opacity=0.35)
    for cx in (200, 600, 1000, 1400):
        col = svg.linear(f"col{cx}", cx - 7, 0, cx + 7, 0, [(0, "#6f7a88"), (0.45, "#aab4c0"),
                                                          (1, "#4b5460")])
        svg.rect(cx - 7, 44, 14, 290, fill=col)
    # Front wall with advertising boards: invented emblems, no lettering.
    wall = svg.linear("wall", 0, 330, 0, h, [(0, "#c9ced6"), (1, "#8d949e")])
    svg.rect(0, 330, w, 70, fill=wall)
    svg.rect(0, 326, w, 6, fill="#e7ebf0")
    for i, (base, emblem) in enumerate([("#1e2530", ACCENT), ("#e53935", "#ffffff"),
                                         ("#1565c0", "#fdd835"), ("#ffffff", "#1e2530")]):
        bx = 30 + i * 400
        svg.path(rounded_rect_path(bx, 342, 340, 46, 6), fill=base)
        _ad_emblem(svg, bx + 170, 365, emblem, i)
    return svg


def _ad_emblem(svg, cx, cy, colour, kind):
    """Invented sponsor marks for the boards: chevrons, a ring, a wing, a bolt."""
    if kind == 0:
        for k in range(3):
            x = cx - 50 + k * 34
            svg.polygon([(x, cy - 14), (x + 16, cy - 14), (x + 34, cy), (x + 16, cy + 14),
                         (x, cy + 14), (x + 18, cy)], fill=colour)
    elif kind == 1:
        svg.path(circle_path(cx - 70, cy, 16) + circle_path(cx - 70, cy, 9), fill=colour,
                 fill_rule="evenodd")
        svg.rect(cx - 44, cy - 5, 120, 10, fill=colour)
    elif kind == 2:
        svg.path(f"M{cx - 60} {cy + 10}C{cx - 30} {cy - 22} {cx + 30} {cy - 22} {cx + 60} "
                 f"{cy + 10}L{cx + 30} {cy + 2}C{cx + 10} {cy - 8} {cx - 10} {cy - 8} "
                 f"{cx - 30} {cy + 2}Z", fill=colour)
    else:
        svg.polygon([(cx - 12, cy - 16), (cx + 14, cy - 16), (cx + 2, cy - 2), (cx + 16, cy - 2),
                     (cx - 14, cy + 18), (cx - 4, cy + 2), (cx - 18, cy + 2)], fill=colour)
        svg.rect(cx + 26, cy - 4, 70, 8, fill=colour)
        svg.rect(cx - 96, cy - 4, 70, 8, fill=colour)


# ---------------------------------------------------------------------------------------------
# Trackside structures

def light_tower():
    """A lattice floodlight mast; the lamp bank's centre is at (100, 130)."""
    svg = Svg(200, 1200)
    steel = "#5b6674"
    halo = svg.oval_radial("halo", 100, 130, 100, 130,
                           [(0, "#fff6d8", 0.55), (0.5, "#fff1c8", 0.18), (1, "#fff1c8", 0)])
    svg.rect(0, 0, 200, 260, fill=halo)
    # Mast: two rails tapering upward with zigzag bracing.
    top_y, foot_y = 240, 1170
    left = lambda y: 100 - (10 + 26 * (y - top_y) / (foot_y - top_y))  # noqa: E731
    right = lambda y: 200 - left(y)  # noqa: E731
    svg.path(poly_path([(left(top_y), top_y), (left(foot_y), foot_y), (left(foot_y) + 6, foot_y),
                        (left(top_y) + 5, top_y)]), fill=steel)
    svg.path(poly_path([(right(top_y) - 5, top_y), (right(foot_y) - 6, foot_y),
                        (right(foot_y), foot_y), (right(top_y), top_y)]), fill=steel)
    y, flip = top_y, False
    braces = []
    while y < foot_y - 10:
        ny = min(foot_y, y + 46)
        a = (left(y) + 3, y) if not flip else (right(y) - 3, y)
        b = (right(ny) - 3, ny) if not flip else (left(ny) + 3, ny)
        braces.append(f"M{num(a[0])} {num(a[1])}L{num(b[0])} {num(b[1])}")
        braces.append(f"M{num(left(ny))} {num(ny)}L{num(right(ny))} {num(ny)}")
        y, flip = ny, not flip
    svg.path("".join(braces), stroke=steel, stroke_width=3, fill="none")
    svg.rect(44, 1166, 112, 34, fill="#8e959e")
    svg.rect(44, 1166, 112, 5, fill="#b9c0c8")
    # Service platform and the lamp bank.
    svg.rect(52, 232, 96, 8, fill="#434c57")
    svg.path("M56 232V212M144 232V212M56 212H144", stroke=steel, stroke_width=3, fill="none")
    frame = svg.linear("frame", 0, 30, 0, 212, [(0, "#4a5360"), (1, "#2c323b")])
    svg.path(rounded_rect_path(14, 30, 172, 182, 10), fill=frame)
    svg.path(rounded_rect_path(14, 30, 172, 182, 10), fill="none", stroke="#7c8795",
             stroke_width=3)
    lamp = svg.radial("lamp", 0, 0, 22, [(0, "#ffffff"), (0.45, "#fffbe6"), (0.8, "#ffe7a8"),
                                         (1, "#d9b25e")])
    for r in range(4):
        for c in range(3):
            cx, cy = 50 + c * 50, 60 + r * 42
            svg.circle(cx, cy, 20, fill="#1a1e24")
            svg.group(transform=f"translate({cx} {cy})")
            svg.circle(0, 0, 16, fill=lamp)
            svg.end()
    return svg


def fence():
    """A chain-link catch fence on a concrete barrier, tileable every 800 px."""
    svg = Svg(800, 150)
    w = 800
    mesh = []
    spacing = 16
    for i in range(-8, w // spacing + 8):
        x = i * spacing
        mesh.append(f"M{x} 12L{x + 88} 100")
        mesh.append(f"M{x + 88} 12L{x} 100")
    svg.path("".join(mesh), stroke="#cdd5dd", stroke_width=1.3, fill="none", opacity=0.45)
    post = svg.linear("post", 0, 0, 10, 0, [(0, "#8c97a4"), (0.5, "#dfe5eb"), (1, "#6b7582")])
    for x in (0, 200, 400, 600, 800):
        svg.group(transform=f"translate({x - 5} 0)")
        svg.rect(0, 4, 10, 100, fill=post)
        svg.end()
    svg.rect(0, 8, w, 5, fill="#a7b1bc")
    svg.rect(0, 58, w, 3, fill="#a7b1bc", opacity=0.8)
    wall = svg.linear("wall", 0, 100, 0, 150, [(0, "#d9dde2"), (0.25, "#c2c8cf"), (1, "#8f969f")])
    svg.path("M0 104H800V150H0Z", fill=wall)
    svg.rect(0, 100, w, 5, fill="#eef1f4")
    for x in range(0, w, 200):
        svg.rect(x, 104, 2, 46, fill="#7f8790", opacity=0.6)
    svg.rect(0, 120, w, 8, fill=ACCENT, opacity=0.9)
    return svg


# The road surface, seen from the side a little from above: its top edge is the far side.
ROAD_FAR_CONTACT = 34    # px below the tile top: where the far lane's tyres touch
ROAD_NEAR_CONTACT = 86   # px below the tile top: where the near lane's tyres touch
ROAD_TOP, ROAD_BOTTOM = 12, 108   # px: painted edge lines bound the driven surface
ROAD_CENTRE = 60         # px: the lane divider


def asphalt():
    svg = Svg(800, 120)
    w = 800
    rng = random.Random(51)
    svg.rect(0, 0, w, 8, fill="#8f969e")
    svg.rect(0, 0, w, 2, fill="#b8bec5")
    surface = svg.linear("surface", 0, 8, 0, 112, [(0, "#474b52"), (1, "#30333a")])
    svg.rect(0, 8, w, 104, fill=surface)
    # Rubbered tyre tracks of both lanes: darker where drag tyres have laid rubber.
    for contact in (ROAD_FAR_CONTACT, ROAD_NEAR_CONTACT):
        band = svg.linear(f"rubber{contact}", 0, contact - 16, 0, contact + 8,
                          [(0, "#15171b", 0), (0.5, "#15171b", 0.35), (1, "#15171b", 0)])
        svg.rect(0, contact - 16, w, 24, fill=band)
    svg.group(fill="#8a9099")
    for _ in range(420):
        x, y = rng.uniform(0, w - 3), rng.uniform(13, 107)
        svg.rect(x, y, rng.uniform(1.5, 3.5), 1.5, opacity=round(rng.uniform(0.15, 0.4), 2))
    svg.end()
    svg.group(fill="#1b1d21")
    for _ in range(260):
        x, y = rng.uniform(0, w - 3), rng.uniform(13, 107)
        svg.rect(x, y, rng.uniform(1.5, 4), 1.5, opacity=round(rng.uniform(0.2, 0.5), 2))
    svg.end()
    svg.rect(0, 8, w, ROAD_TOP - 8 + 1, fill="#eceff2", opacity=0.9)
    svg.rect(0, ROAD_BOTTOM, w, 4, fill="#eceff2", opacity=0.95)
    kerb = svg.linear("kerb", 0, 112, 0, 120, [(0, "#a2a9b1"), (1, "#6c737b")])
    svg.rect(0, 112, w, 8, fill=kerb)
    return svg


def lane_marking():
    """One dash of the lane divider and its gap; tileable every 400 px, 12 px tall."""
    svg = Svg(400, 12)
    svg.path(rounded_rect_path(0, 3, 240, 6, 2), fill="#f1f3f5", opacity=0.9)
    return svg


def _across_road(y, x_near):
    """A line across the road leans back toward the far side: x grows 0.25 px per px of depth."""
    return x_near + (ROAD_BOTTOM - y) * 0.25


START_BAND_X, START_BAND_W = 34, 26   # px: the start band's left edge on the near edge row
PRESTAGE_X, PRESTAGE_W = 10, 6         # px: the thin pre-stage line before it


def _band(x_near, width):
    return poly_path([(_across_road(ROAD_BOTTOM, x_near), ROAD_BOTTOM),
                      (_across_road(ROAD_TOP, x_near), ROAD_TOP),
                      (_across_road(ROAD_TOP, x_near) + width, ROAD_TOP),
                      (_across_road(ROAD_BOTTOM, x_near) + width, ROAD_BOTTOM)])


def start_line():
    """The start line across the road, with the thin pre-stage line a little before it."""
    svg = Svg(100, 120)
    svg.path(_band(PRESTAGE_X, PRESTAGE_W), fill="#f4f6f8", opacity=0.7)
    svg.path(_band(START_BAND_X, START_BAND_W), fill="#f4f6f8", opacity=0.95)
    # Worn spots where tyres have scrubbed the paint.
    rng = random.Random(61)
    svg.group(fill="#3a3d43")
    for _ in range(40):
        y = rng.uniform(ROAD_TOP, ROAD_BOTTOM)
        svg.rect(_across_road(y, START_BAND_X) + rng.uniform(0, START_BAND_W - 3), y,
                 rng.uniform(1.5, 3), 1.5, opacity=round(rng.uniform(0.3, 0.7), 2))
    svg.end()
    return svg


def finish_line():
    """A checkered band across the road, two squares wide, leaning like the start line."""
    svg = Svg(100, 120)
    rows = 8
    cell = (ROAD_BOTTOM - ROAD_TOP) / rows
    for r in range(rows):
        y0, y1 = ROAD_TOP + r * cell, ROAD_TOP + (r + 1) * cell
        for c in range(2):
            colour = "#f4f6f8" if (r + c) % 2 == 0 else "#15171b"
            x0 = 30 + c * 16
            svg.polygon([(_across_road(y1, x0), y1), (_across_road(y0, x0), y0),
                         (_across_road(y0, x0) + 16, y0), (_across_road(y1, x0) + 16, y1)],
                        fill=colour, opacity=0.95)
    return svg


def ground_front():
    """The verge in front of the near lane, below the road tile; tileable every 800 px.

    A gravel shoulder, then rows of scalloped grass, each row nearer the camera and darker.
    """
    svg = Svg(800, 320)
    w = 800
    rng = random.Random(71)
    svg.rect(0, 0, w, 320, fill="#1d3320")
    gravel = svg.linear("gravel", 0, 0, 0, 30, [(0, "#6d675e"), (1, "#857d70")])
    svg.rect(0, 0, w, 30, fill=gravel)
    svg.group(fill="#a59c8c")
    for _ in range(160):
        svg.ellipse(rng.uniform(3, w - 3), rng.uniform(4, 28), rng.uniform(1.2, 2.8),
                    rng.uniform(0.8, 1.6), opacity=round(rng.uniform(0.4, 0.9), 2))
    svg.end()
    svg.rect(0, 0, w, 6, fill="#15171b", opacity=0.4)
    rows = [(24, "#5b8a4c", 14), (60, "#4d7b42", 18), (104, "#416b39", 22), (156, "#365c31", 26),
            (214, "#2c4d29", 30), (274, "#223f21", 34)]
    for top, colour, bump in rows:
        count = w // (bump * 2)
        step = w / count
        d = [f"M0 320L0 {top + bump * 0.4}"]
        for i in range(count):
            x0 = i * step
            lift = rng.uniform(0.6, 1.1) * bump
            d.append(f"Q{num(x0 + step / 2)} {num(top - lift)} {num(x0 + step)} "
                     f"{num(top + bump * 0.4)}")
        d.append("L800 320Z")
        svg.path("".join(d), fill=colour)
    shade = svg.linear("shade", 0, 0, 0, 80, [(0, "#0c120c", 0.4), (1, "#0c120c", 0)])
    svg.rect(0, 24, w, 56, fill=shade)
    return svg


# The start tree: two columns of lamp sockets, left for the near lane, right for the far lane.
TREE_W, TREE_H = 180, 600
TREE_COLUMNS = (52, 128)              # px: lamp centre x of each column
TREE_STAGE_ROWS = (50, 84)            # px: pre-stage and stage bulb rows (small, paired)
TREE_STAGE_OFFSET = 15                # px: each small bulb sits this far left and right
TREE_STAGE_SCALE = 0.4                # a stage bulb is a lamp image drawn at this scale
TREE_LAMP_ROWS = (150, 216, 282, 348, 414)   # px: amber 1, 2, 3, green, red


def start_tree():
    svg = Svg(TREE_W, TREE_H)
    mid = TREE_W / 2
    body = svg.linear("body", 8, 0, TREE_W - 8, 0, [(0, "#2a3038"), (0.5, "#3c444f"),
                                                   (1, "#22272e")])
    pole = svg.linear("pole", mid - 9, 0, mid + 9, 0, [(0, "#5d6672"), (0.5, "#aab3bd"),
                                                     (1, "#4b535e")])
    svg.rect(mid - 9, 440, 18, 146, fill=pole)
    svg.path(rounded_rect_path(mid - 50, 582, 100, 18, 5), fill="#4a525c")
    svg.rect(mid - 50, 582, 100, 4, fill="#7c8691")
    svg.path(rounded_rect_path(8, 20, TREE_W - 16, 430, 16), fill=body)
    svg.path(rounded_rect_path(8, 20, TREE_W - 16, 430, 16), fill="none", stroke="#6f7a87",
             stroke_width=3)
    svg.rect(mid - 3, 30, 6, 410, fill="#14171c", opacity=0.6)
    svg.path(rounded_rect_path(mid - 44, 4, 88, 20, 7), fill="#3c444f")
    for cx in TREE_COLUMNS:
        for row in TREE_STAGE_ROWS:
            for dx in (-TREE_STAGE_OFFSET, TREE_STAGE_OFFSET):
                svg.circle(cx + dx, row, 12, fill="#0d0f12")
                svg.circle(cx + dx, row, 12, fill="none", stroke="#56606c", stroke_width=2)
        for row in TREE_LAMP_ROWS:
            svg.circle(cx, row, 29, fill="#0d0f12")
            svg.circle(cx, row, 29, fill="none", stroke="#56606c", stroke_width=2.5)
            # A visor over each lamp keeps the sun off it.
            svg.path(annulus_sector(cx, row, 29, 33, 160, 20), fill="#15181d")
        svg.rect(cx - 34, TREE_STAGE_ROWS[1] + 20, 68, 3, fill="#56606c", opacity=0.6)
    return svg


def _lamp(lit_core, lit_mid, lit_edge):
    svg = Svg(60, 60)
    glow = svg.radial("glow", 30, 30, 30, [(0, lit_mid, 0.9), (0.6, lit_mid, 0.45),
                                           (1, lit_mid, 0)])
    svg.circle(30, 30, 30, fill=glow)
    face = svg.radial("face", 26, 25, 24, [(0, lit_core), (0.45, lit_mid), (1, lit_edge)])
    svg.circle(30, 30, 21, fill=face)
    svg.ellipse(23, 22, 8, 5, fill="#ffffff", opacity=0.55, transform="rotate(-30 23 22)")
    return svg


def lamp_off():
    svg = Svg(60, 60)
    face = svg.radial("face", 26, 25, 26, [(0, "#4a4f57"), (0.6, "#2a2e34"), (1, "#16181c")])
    svg.circle(30, 30, 21, fill=face)
    svg.circle(30, 30, 21, fill="none", stroke="#000000", stroke_width=2, opacity=0.5)
    svg.ellipse(23, 22, 7, 4, fill="#ffffff", opacity=0.18, transform="rotate(-30 23 22)")
    return svg


def lamp_amber():
    return _lamp("#fffbe8", "#ffb51f", "#e07800")


def lamp_green():
    return _lamp("#f2ffe8", "#47e05a", "#1f8a2e")


def lamp_red():
    return _lamp("#fff0ec", "#ff4a3a", "#b3140c")


def finish_gantry():
    """A truss gantry standing over the strip; the finish line is under its centre, x = 300."""
    svg = Svg(600, 900)
    steel = svg.linear("steel", 0, 0, 0, 60, [(0, "#8b96a3"), (1, "#4f5864")])
    leg = svg.linear("leg", 0, 0, 44, 0, [(0, "#4f5864"), (0.45, "#a7b1bc"), (1, "#3f4751")])
    for x in (28, 528):
        svg.group(transform=f"translate({x} 0)")
        svg.rect(0, 230, 44, 640, fill=leg)
        braces = "".join(f"M4 {y}L40 {y + 40}M40 {y}L4 {y + 40}" for y in range(250, 850, 40))
        svg.path(braces, stroke="#353c45", stroke_width=3, fill="none", opacity=0.7)
        svg.path(rounded_rect_path(-12, 868, 68, 32, 6), fill="#6b737d")
        svg.rect(-12, 868, 68, 5, fill="#9aa2ab")
        svg.end()
    # Timing boards on the legs, blank: the game prints times over them.
    for x in (8, 508):
        svg.path(rounded_rect_path(x, 330, 84, 56, 8), fill="#101318")
        svg.path(rounded_rect_path(x, 330, 84, 56, 8), fill="none", stroke="#5e6874",
                 stroke_width=3)
        svg.rect(x + 8, 338, 68, 40, fill="#1d2a22")
    # Beam: two chords, diagonal truss, and the checkered banner.
    svg.path(rounded_rect_path(0, 96, 600, 22, 6), fill=steel)
    svg.path(rounded_rect_path(0, 232, 600, 22, 6), fill=steel)
    truss = "".join(f"M{x} 116L{x + 40} 234M{x + 40} 116L{x} 234" for x in range(20, 560, 40))
    svg.path(truss, stroke="#4a535e", stroke_width=4, fill="none")
    svg.rect(20, 132, 560, 88, fill="#0f1216")
    cells = 14
    size = 560 / cells
    for r in range(2):
        for c in range(cells):
            if (r + c) % 2 == 0:
                svg.rect(20 + c * size, 134 + r * 42, size, 42, fill="#f4f6f8")
    svg.rect(20, 132, 560, 88, fill="none", stroke="#e7ebef", stroke_width=4)
    shine = svg.linear("shine", 0, 132, 0, 220, [(0, "#ffffff", 0.22), (0.5, "#ffffff", 0),
                                                 (1, "#000000", 0.2)])
    svg.rect(20, 132, 560, 88, fill=shine)
    # Strobes on top of the beam.
    for x in (90, 200, 300, 400, 510):
        svg.path(rounded_rect_path(x - 18, 66, 36, 30, 6), fill="#2a3038")
        lens = svg.radial(f"strobe{x}", x, 80, 14, [(0, "#ffffff"), (0.6, "#ffe9b0"),
                                                   (1, "#d79a2a")])
        svg.circle(x, 80, 10, fill=lens)
    svg.rect(296, 254, 8, 40, fill="#4a535e")
    return svg


def distance_board():
    """A trackside distance board; its blank face centre (80, 96) takes a label such as 1/8."""
    svg = Svg(160, 360)
    pole = svg.linear("pole", 70, 0, 90, 0, [(0, "#5d6672"), (0.5, "#b3bcc5"), (1, "#4b535e")])
    svg.rect(71, 170, 18, 180, fill=pole)
    svg.path(rounded_rect_path(52, 346, 56, 14, 4), fill="#6b737d")
    svg.path(rounded_rect_path(2, 2, 156, 176, 12), fill="#15181d")
    face = svg.linear("face", 0, 12, 0, 170, [(0, "#ffffff"), (1, "#dde2e7")])
    svg.path(rounded_rect_path(12, 12, 136, 156, 6), fill=face)
    svg.path(rounded_rect_path(12, 12, 136, 26, 6) , fill=ACCENT)
    svg.rect(12, 30, 136, 8, fill=ACCENT)
    svg.rect(12, 154, 136, 14, fill="#15181d", opacity=0.12)
    return svg


ART = {
    "sky_day": sky_day, "sky_dusk": sky_dusk, "hills": hills, "skyline": skyline,
    "stands": stands, "light_tower": light_tower, "fence": fence, "asphalt": asphalt,
    "lane_marking": lane_marking, "ground_front": ground_front, "start_line": start_line,
    "finish_line": finish_line, "start_tree": start_tree, "lamp_off": lamp_off,
    "lamp_amber": lamp_amber, "lamp_green": lamp_green, "lamp_red": lamp_red,
    "finish_gantry": finish_gantry, "distance_board": distance_board,
}
