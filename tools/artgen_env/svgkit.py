"""Small SVG writer limited to what the game's SVG loader (nanosvg in SDL_image) draws.

Only paths, basic shapes, linear and radial gradients, fill, stroke, opacity and transforms are
emitted. Gradients always use userSpaceOnUse coordinates: nanosvg reads unitless bounding-box
coordinates (0 to 1) as pixels, so bounding-box gradients would come out as a flat colour.
Numbers are rounded to two decimals so that the same script writes the same bytes every run.
"""

import math
import re
import xml.etree.ElementTree as ElementTree

# The elements the game's loader draws; anything else is refused before a file is written.
ALLOWED = {"svg", "defs", "g", "path", "rect", "circle", "ellipse", "line", "polygon",
           "linearGradient", "radialGradient", "stop"}


def num(value):
    """Formats a number compactly with at most two decimals."""
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def pts(points):
    """Formats a list of (x, y) pairs for a points attribute."""
    return " ".join(f"{num(x)},{num(y)}" for x, y in points)


def poly_path(points, closed=True):
    """A path through the points, closed unless told otherwise."""
    head = f"M{num(points[0][0])} {num(points[0][1])}"
    rest = "".join(f"L{num(x)} {num(y)}" for x, y in points[1:])
    return head + rest + ("Z" if closed else "")


def polar(cx, cy, radius, degrees):
    """A point at an angle counter-clockwise from +x on screen (y down in the image)."""
    rad = math.radians(degrees)
    return cx + radius * math.cos(rad), cy - radius * math.sin(rad)


def annulus_sector(cx, cy, r_in, r_out, a_from, a_to):
    """A ring sector from angle a_from clockwise to a_to (degrees, counter-clockwise from +x)."""
    sweep = a_from - a_to
    large = 1 if sweep > 180 else 0
    p0 = polar(cx, cy, r_out, a_from)
    p1 = polar(cx, cy, r_out, a_to)
    p2 = polar(cx, cy, r_in, a_to)
    p3 = polar(cx, cy, r_in, a_from)
    return (f"M{num(p0[0])} {num(p0[1])}"
            f"A{num(r_out)} {num(r_out)} 0 {large} 1 {num(p1[0])} {num(p1[1])}"
            f"L{num(p2[0])} {num(p2[1])}"
            f"A{num(r_in)} {num(r_in)} 0 {large} 0 {num(p3[0])} {num(p3[1])}Z")


def circle_path(cx, cy, r):
    """A full circle as a path, useful inside even-odd compound shapes."""
    return (f"M{num(cx - r)} {num(cy)}A{num(r)} {num(r)} 0 1 0 {num(cx + r)} {num(cy)}"
            f"A{num(r)} {num(r)} 0 1 0 {num(cx - r)} {num(cy)}Z")


def rounded_rect_path(x, y, w, h, r):
    """A rounded rectangle as a path, useful inside even-odd compound shapes."""
    r = min(r, w / 2, h / 2)
    return (f"M{num(x + r)} {num(y)}H{num(x + w - r)}"
            f"A{num(r)} {num(r)} 0 0 1 {num(x + w)} {num(y + r)}V{num(y + h - r)}"
            f"A{num(r)} {num(r)} 0 0 1 {num(x + w - r)} {num(y + h)}H{num(x + r)}"
            f"A{num(r)} {num(r)} 0 0 1 {num(x)} {num(y + h - r)}V{num(y + r)}"
            f"A{num(r)} {num(r)} 0 0 1 {num(x + r)} {num(y)}Z")


def mix(colour_a, colour_b, t):
    """Blends two #rrggbb colours, t = 0 gives a, 1 gives b."""
    a = [int(colour_a[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(colour_b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(a, b))


def _attr_name(key):
    return key.rstrip("_").replace("_", "-")


def _attr_value(value):
    if isinstance(value, float):
        return num(value)
    return str(value)


class Svg:
    """One SVG document whose width, height and viewBox are the same numbers."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self._defs = []
        self._body = []
        self._ids = set()
        self._depth = 0

    def _new_id(self, wanted):
        assert wanted not in self._ids, f"gradient id {wanted} used twice"
        self._ids.add(wanted)
        return wanted

    def linear(self, gid, x1, y1, x2, y2, stops):
        """Defines a linear gradient in image coordinates; stops are (offset, colour[, opacity])."""
        gid = self._new_id(gid)
        self._defs.append(
            f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{num(x1)}" '
            f'y1="{num(y1)}" x2="{num(x2)}" y2="{num(y2)}">{self._stops(stops)}</linearGradient>')
        return f"url(#{gid})"

    def radial(self, gid, cx, cy, r, stops, transform=None):
        """Defines a radial gradient in image coordinates; an optional transform makes it oval."""
        gid = self._new_id(gid)
        extra = f' gradientTransform="{transform}"' if transform else ""
        self._defs.append(
            f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{num(cx)}" '
            f'cy="{num(cy)}" r="{num(r)}"{extra}>{self._stops(stops)}</radialGradient>')
        return f"url(#{gid})"

    def oval_radial(self, gid, cx, cy, rx, ry, stops):
        """A radial gradient stretched to an ellipse of radii rx, ry centred at cx, cy."""
        return self.radial(gid, 0, 0, 1, stops,
                           transform=f"translate({num(cx)} {num(cy)}) scale({num(rx)} {num(ry)})")

    @staticmethod
    def _stops(stops):
        out = []
        for stop in stops:
            offset, colour = stop[0], stop[1]
            opacity = stop[2] if len(stop) > 2 else 1.0
            op = "" if opacity >= 1.0 else f' stop-opacity="{num(opacity)}"'
            out.append(f'<stop offset="{num(offset)}" stop-color="{colour}"{op}/>')
        return "".join(out)

    def el(self, tag, **attrs):
        """Adds one element; attribute names use _ for - (stroke_width)."""
        text = " ".join(f'{_attr_name(k)}="{_attr_value(v)}"' for k, v in attrs.items()
                        if v is not None)
        self._body.append("  " * self._depth + f"<{tag} {text}/>")

    def rect(self, x, y, w, h, **attrs):
        self.el("rect", x=float(x), y=float(y), width=float(w), height=float(h), **attrs)

    def circle(self, cx, cy, r, **attrs):
        self.el("circle", cx=float(cx), cy=float(cy), r=float(r), **attrs)

    def ellipse(self, cx, cy, rx, ry, **attrs):
        self.el("ellipse", cx=float(cx), cy=float(cy), rx=float(rx), ry=float(ry), **attrs)

    def path(self, d, **attrs):
        self.el("path", d=d, **attrs)

    def line(self, x1, y1, x2, y2, **attrs):
        self.el("line", x1=float(x1), y1=float(y1), x2=float(x2), y2=float(y2), **attrs)

    def polygon(self, points, **attrs):
        self.el("polygon", points=pts(points), **attrs)

    def group(self, **attrs):
        """Opens a group; close it with end()."""
        text = " ".join(f'{_attr_name(k)}="{_attr_value(v)}"' for k, v in attrs.items()
                        if v is not None)
        self._body.append("  " * self._depth + (f"<g {text}>" if text else "<g>"))
        self._depth += 1

    def end(self):
        self._depth -= 1
        assert self._depth >= 0
        self._body.append("  " * self._depth + "</g>")

    def text(self):
        assert self._depth == 0, "a group was left open"
        w, h = self.width, self.height
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
                f'viewBox="0 0 {w} {h}">')
        defs = ["<defs>"] + ["  " + d for d in self._defs] + ["</defs>"] if self._defs else []
        return "\n".join([head] + defs + self._body + ["</svg>"]) + "\n"

    def check(self):
        """Raises ValueError if the document uses anything the game's loader cannot draw."""
        text = self.text()
        root = ElementTree.fromstring(text)
        defined = set()
        for element in root.iter():
            tag = element.tag.split("}")[-1]
            if tag not in ALLOWED:
                raise ValueError(f"<{tag}> is not drawn by the game's SVG loader")
            if tag.endswith("Gradient"):
                if element.get("gradientUnits") != "userSpaceOnUse":
                    raise ValueError(f"gradient {element.get('id')} is not in user space")
                defined.add(element.get("id"))
            for value in element.attrib.values():
                for ref in re.findall(r"url\(#([^)]+)\)", value):
                    if ref not in defined:
                        raise ValueError(f"url(#{ref}) used before it is defined")
        if root.get("viewBox") != f"0 0 {self.width} {self.height}":
            raise ValueError("viewBox differs from width and height")
        return text

    def save(self, path):
        text = self.check()
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
