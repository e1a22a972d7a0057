"""A tiny SVG writer that only emits what the game's loader (nanosvg in SDL_image) draws the
same way as a browser: paths and basic shapes, linear and radial gradients in user space,
fill, stroke and opacity. No filters, masks, clip paths, patterns, text or external references.
"""

import re

from geom import fmt

ALLOWED = {"svg", "defs", "g", "path", "rect", "circle", "ellipse", "linearGradient",
           "radialGradient", "stop"}


def _attrs(kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        name = k.rstrip("_").replace("_", "-")
        if isinstance(v, float):
            v = fmt(v)
        out.append(f' {name}="{v}"')
    return "".join(out)


def _stops(stops):
    out = []
    for s in stops:
        off, color = s[0], s[1]
        op = s[2] if len(s) > 2 else 1.0
        extra = f' stop-opacity="{fmt(op) if op < 1 else 1}"' if op < 1 else ""
        out.append(f'<stop offset="{off:.3f}" stop-color="{color}"{extra}/>')
    return "".join(out)


class Doc:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.defs = []
        self.items = []
        self._next = 0
        self.bounds = None

    def _grow(self, x0, y0, x1, y1):
        b = self.bounds
        self.bounds = (x0, y0, x1, y1) if b is None else (
            min(b[0], x0), min(b[1], y0), max(b[2], x1), max(b[3], y1))

    def _id(self):
        self._next += 1
        return f"g{self._next}"

    def linear(self, x1, y1, x2, y2, stops):
        """A user-space linear gradient; returns the paint reference."""
        gid = self._id()
        self.defs.append(
            f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{fmt(x1)}" '
            f'y1="{fmt(y1)}" x2="{fmt(x2)}" y2="{fmt(y2)}">{_stops(stops)}</linearGradient>')
        return f"url(#{gid})"

    def radial(self, cx, cy, rx, ry, stops, angle=0.0):
        """A user-space radial gradient, elliptical through a transform (drawn alike by nanosvg
        and browsers, unlike bounding-box units)."""
        gid = self._id()
        rot = f" rotate({fmt(angle)})" if angle else ""
        self.defs.append(
            f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="1" '
            f'gradientTransform="translate({fmt(cx)} {fmt(cy)}){rot} scale({fmt(rx)} {fmt(ry)})">'
            f"{_stops(stops)}</radialGradient>")
        return f"url(#{gid})"

    def path(self, d, **kw):
        if d:
            self.items.append(f'<path d="{d}"{_attrs(kw)}/>')
            # Paths are written with absolute commands only, so every number pair is a point
            # (control points included: the bounds may be a little generous).
            nums = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
            xs, ys = nums[0::2], nums[1::2]
            self._grow(min(xs), min(ys), max(xs), max(ys))

    def circle(self, cx, cy, r, **kw):
        self._grow(cx - r, cy - r, cx + r, cy + r)
        self.items.append(f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}"{_attrs(kw)}/>')

    def ellipse(self, cx, cy, rx, ry, **kw):
        self._grow(cx - rx, cy - ry, cx + rx, cy + ry)
        self.items.append(
            f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{fmt(rx)}" ry="{fmt(ry)}"{_attrs(kw)}/>')

    def rect(self, x, y, w, h, **kw):
        self._grow(x, y, x + w, y + h)
        self.items.append(
            f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}"{_attrs(kw)}/>')

    def text(self):
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" '
                f'height="{self.height}" viewBox="0 0 {self.width} {self.height}">')
        defs = "<defs>" + "".join(self.defs) + "</defs>" if self.defs else ""
        return head + "\n" + defs + "\n" + "\n".join(self.items) + "\n</svg>\n"

    def save(self, path):
        """Writes the file; refuses any element outside the set the game's loader draws."""
        used = set(re.findall(r"<(\w+)", self.text()))
        if not used <= ALLOWED:
            raise ValueError(f"{path}: elements the loader cannot draw: {used - ALLOWED}")
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(self.text())
