"""Particle and overlay sprites, white so that the game tints them per effect."""

from svgkit import Svg

WHITE = "#ffffff"


def smoke():
    """A soft round puff: a lumpy body of overlapping radial fades."""
    svg = Svg(128, 128)
    for gid, cx, cy, r, peak in (("a", 64, 66, 60, 0.55), ("b", 48, 54, 34, 0.45),
                                 ("c", 80, 52, 30, 0.4), ("d", 70, 80, 32, 0.35)):
        grad = svg.radial(gid, cx, cy, r, [(0, WHITE, peak), (0.55, WHITE, peak * 0.55),
                                           (1, WHITE, 0)])
        svg.circle(cx, cy, r, fill=grad)
    return svg


def flame():
    """A teardrop flame pointing left (backwards), its root at the right, 150 px from the tip."""
    svg = Svg(160, 80)
    fade = svg.linear("fade", 156, 0, 0, 0, [(0, WHITE, 0.95), (0.6, WHITE, 0.55), (1, WHITE, 0)])
    for scale, opacity in ((1.0, 0.45), (0.8, 0.7), (0.55, 1.0)):
        half = 30 * scale
        length = 150 * scale
        root = 154
        svg.path(f"M{root} 40C{root} {40 - half} {root - length * 0.3} {40 - half}"
                 f" {root - length * 0.6} {40 - half * 0.5}C{root - length * 0.8} {40 - half * 0.2}"
                 f" {root - length * 0.95} {40 - 2} {root - length} 40"
                 f"C{root - length * 0.95} {40 + 2} {root - length * 0.8} {40 + half * 0.2}"
                 f" {root - length * 0.6} {40 + half * 0.5}C{root - length * 0.3} {40 + half}"
                 f" {root} {40 + half} {root} 40Z", fill=fade, opacity=opacity)
    return svg


def spark():
    svg = Svg(32, 32)
    grad = svg.radial("spark", 16, 16, 16, [(0, WHITE, 1), (0.25, WHITE, 0.9), (0.6, WHITE, 0.25),
                                            (1, WHITE, 0)])
    svg.circle(16, 16, 16, fill=grad)
    return svg


def glow():
    svg = Svg(128, 128)
    grad = svg.radial("glow", 64, 64, 64, [(0, WHITE, 0.85), (0.2, WHITE, 0.55),
                                           (0.45, WHITE, 0.24), (0.7, WHITE, 0.08), (1, WHITE, 0)])
    svg.circle(64, 64, 64, fill=grad)
    return svg


ART = {"smoke": smoke, "flame": flame, "spark": spark, "glow": glow}
