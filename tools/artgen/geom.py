"""Plane geometry for the art generator: edges made of lines and cubic Béziers, contours built
from shared edges (so that neighbouring panels meet without gaps), flattening, convex clipping.

Coordinates are SVG pixels, y down, 100 px = 1 world unit. Angles are degrees, measured on the
screen: 0 points along +x, 90 along +y (down), so increasing angles turn clockwise on screen.
"""

import math


def fmt(v):
    """A coordinate as short SVG text: one decimal, no trailing zero."""
    s = f"{v:.1f}"
    if s.endswith(".0"):
        s = s[:-2]
    return "0" if s == "-0" else s


def dist(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def polar(c, r, deg):
    a = math.radians(deg)
    return (c[0] + r * math.cos(a), c[1] + r * math.sin(a))


def angle_of(c, p):
    return math.degrees(math.atan2(p[1] - c[1], p[0] - c[0]))


def cubic_at(p0, c1, c2, p1, t):
    u = 1.0 - t
    return (
        u * u * u * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t * t * t * p1[0],
        u * u * u * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t * t * t * p1[1],
    )


def arc_segments(c, r, a0, a1):
    """Cubic segments of a circular arc from angle a0 to a1 (either direction), without start."""
    n = max(1, int(math.ceil(abs(a1 - a0) / 90.0 - 1e-9)))
    step = (a1 - a0) / n
    k = 4.0 / 3.0 * math.tan(math.radians(step) / 4.0)
    segs = []
    for i in range(n):
        s = math.radians(a0 + step * i)
        e = math.radians(a0 + step * (i + 1))
        p0 = (c[0] + r * math.cos(s), c[1] + r * math.sin(s))
        p1 = (c[0] + r * math.cos(e), c[1] + r * math.sin(e))
        c1 = (p0[0] - k * r * math.sin(s), p0[1] + k * r * math.cos(s))
        c2 = (p1[0] + k * r * math.sin(e), p1[1] - k * r * math.cos(e))
        segs.append(("C", c1, c2, p1))
    return segs


class Edge:
    """An open curve: a start point and segments ('L', p) or ('C', c1, c2, p)."""

    def __init__(self, start, segs):
        self.start = tuple(start)
        self.segs = [tuple(s) for s in segs]
        if not self.segs:
            raise ValueError("an edge needs at least one segment")

    @property
    def end(self):
        return self.segs[-1][-1]

    def reversed(self):
        pts = [self.start] + [s[-1] for s in self.segs]
        out = []
        for i in range(len(self.segs) - 1, -1, -1):
            s = self.segs[i]
            if s[0] == "L":
                out.append(("L", pts[i]))
            else:
                out.append(("C", s[2], s[1], pts[i]))
        return Edge(self.end, out)

    def translated(self, dx, dy):
        def mv(p):
            return (p[0] + dx, p[1] + dy)

        return Edge(mv(self.start), [(s[0],) + tuple(mv(p) for p in s[1:]) for s in self.segs])

    def sample(self, step=2.0):
        """Points along the edge about `step` px apart, start and end included."""
        pts = [self.start]
        cur = self.start
        for s in self.segs:
            if s[0] == "L":
                n = max(1, int(dist(cur, s[1]) / step))
                pts += [lerp(cur, s[1], (i + 1) / n) for i in range(n)]
            else:
                approx = dist(cur, s[1]) + dist(s[1], s[2]) + dist(s[2], s[3])
                n = max(2, int(approx / step))
                pts += [cubic_at(cur, s[1], s[2], s[3], (i + 1) / n) for i in range(n)]
            cur = s[-1]
        return pts

    def point_at(self, t):
        """The point at fraction t of the edge's length (0 start, 1 end)."""
        pts = self.sample(1.0)
        lengths = [0.0]
        for a, b in zip(pts, pts[1:]):
            lengths.append(lengths[-1] + dist(a, b))
        goal = lengths[-1] * min(max(t, 0.0), 1.0)
        for i in range(1, len(pts)):
            if lengths[i] >= goal:
                span = lengths[i] - lengths[i - 1]
                f = 0.0 if span == 0 else (goal - lengths[i - 1]) / span
                return lerp(pts[i - 1], pts[i], f)
        return pts[-1]

    def d(self, move=True):
        out = [f"M{fmt(self.start[0])} {fmt(self.start[1])}"] if move else []
        for s in self.segs:
            if s[0] == "L":
                out.append(f"L{fmt(s[1][0])} {fmt(s[1][1])}")
            else:
                out.append("C" + " ".join(f"{fmt(p[0])} {fmt(p[1])}" for p in s[1:]))
        return "".join(out)


def line(a, b):
    return Edge(a, [("L", b)])


def curve(a, c1, c2, b):
    return Edge(a, [("C", c1, c2, b)])


def arc(c, r, a0, a1):
    return Edge(polar(c, r, a0), arc_segments(c, r, a0, a1))


def poly_edge(points):
    return Edge(points[0], [("L", p) for p in points[1:]])


class Contour:
    """A closed outline made of edges that follow on from each other."""

    def __init__(self, edges):
        self.edges = list(edges)
        for a, b in zip(self.edges, self.edges[1:] + self.edges[:1]):
            if dist(a.end, b.start) > 0.05:
                raise ValueError(f"contour is open between {a.end} and {b.start}")

    def d(self):
        out = [self.edges[0].d()]
        for e in self.edges[1:]:
            out.append(e.d(move=False))
        return "".join(out) + "Z"

    def polygon(self, step=2.0):
        pts = []
        for e in self.edges:
            pts += e.sample(step)[:-1]
        return pts

    def translated(self, dx, dy):
        return Contour([e.translated(dx, dy) for e in self.edges])


def closed(points_or_edge):
    """A contour from a list of points (straight sides) or from one edge closed by a line."""
    if isinstance(points_or_edge, Edge):
        e = points_or_edge
        if dist(e.start, e.end) < 0.05:
            return Contour([e])
        return Contour([e, line(e.end, e.start)])
    pts = list(points_or_edge)
    return Contour([poly_edge(pts + [pts[0]])])


def smooth_closed(points, tension=0.5):
    """A closed smooth curve through the points (Catmull-Rom turned into cubics)."""
    n = len(points)
    segs = []
    for i in range(n):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 3, p1[1] + (p2[1] - p0[1]) * tension / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 3, p2[1] - (p3[1] - p1[1]) * tension / 3)
        segs.append(("C", c1, c2, p2))
    return Contour([Edge(points[0], segs)])


def smooth_open(points, tension=0.5):
    """An open smooth curve through the points."""
    n = len(points)
    segs = []
    for i in range(n - 1):
        p0 = points[max(i - 1, 0)]
        p1, p2 = points[i], points[i + 1]
        p3 = points[min(i + 2, n - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 3, p1[1] + (p2[1] - p0[1]) * tension / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 3, p2[1] - (p3[1] - p1[1]) * tension / 3)
        segs.append(("C", c1, c2, p2))
    return Edge(points[0], segs)


def rounded_rect(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    k = 0.5523 * r
    segs = [
        ("L", (x + w - r, y)),
        ("C", (x + w - r + k, y), (x + w, y + r - k), (x + w, y + r)),
        ("L", (x + w, y + h - r)),
        ("C", (x + w, y + h - r + k), (x + w - r + k, y + h), (x + w - r, y + h)),
        ("L", (x + r, y + h)),
        ("C", (x + r - k, y + h), (x, y + h - r + k), (x, y + h - r)),
        ("L", (x, y + r)),
        ("C", (x, y + r - k), (x + r - k, y), (x + r, y)),
    ]
    return Contour([Edge((x + r, y), segs)])


def signed_area(poly):
    s = 0.0
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        s += x0 * y1 - x1 * y0
    return s / 2.0


def clip_convex(subject, clip):
    """Sutherland-Hodgman: the part of polygon `subject` inside the convex polygon `clip`."""
    sign = 1.0 if signed_area(clip) > 0 else -1.0
    out = list(subject)
    for a, b in zip(clip, clip[1:] + clip[:1]):
        if not out:
            break

        def inside(p):
            return sign * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) >= 0

        def cut(p, q):
            dx1, dy1 = q[0] - p[0], q[1] - p[1]
            dx2, dy2 = b[0] - a[0], b[1] - a[1]
            den = dx1 * dy2 - dy1 * dx2
            if den == 0:
                return q
            t = ((a[0] - p[0]) * dy2 - (a[1] - p[1]) * dx2) / den
            return (p[0] + dx1 * t, p[1] + dy1 * t)

        src, out = out, []
        for i, q in enumerate(src):
            p = src[i - 1]
            if inside(q):
                if not inside(p):
                    out.append(cut(p, q))
                out.append(q)
            elif inside(p):
                out.append(cut(p, q))
    return out


def inside_polygon(pt, poly):
    x, y = pt
    hit = False
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        if (y0 > y) != (y1 > y):
            xc = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            if xc > x:
                hit = not hit
    return hit


def poly_d(poly):
    if len(poly) < 3:
        return ""
    head = f"M{fmt(poly[0][0])} {fmt(poly[0][1])}"
    return head + "".join(f"L{fmt(x)} {fmt(y)}" for x, y in poly[1:]) + "Z"


def circle_poly(c, r, n=40):
    return [polar(c, r, 360.0 * i / n) for i in range(n)]


def bbox(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def runs_inside(points, poly):
    """The stretches of a polyline that lie inside a polygon, as lists of points."""
    runs, cur = [], []
    for p in points:
        if inside_polygon(p, poly):
            cur.append(p)
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    return [r for r in runs if len(r) >= 2]


def polyline_d(points):
    head = f"M{fmt(points[0][0])} {fmt(points[0][1])}"
    return head + "".join(f"L{fmt(x)} {fmt(y)}" for x, y in points[1:])


def offset_poly(points, d):
    """A polyline moved sideways by d px (positive to the left of its direction on screen)."""
    out = []
    n = len(points)
    for i, p in enumerate(points):
        a = points[max(i - 1, 0)]
        b = points[min(i + 1, n - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy) or 1.0
        out.append((p[0] + dy / ln * d, p[1] - dx / ln * d))
    return out
