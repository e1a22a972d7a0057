"""The body's painted outline of each car, written into its template as the car component's
"outline": the shell's silhouette, wheel openings cut out, thinned to the points that matter.
The opponent's random stickers stay inside it."""

import json
import re

from geom import dist

# Points dropped from the silhouette lie closer than this to the thinned outline, px.
TOLERANCE = 1.0


def _thin(points, tolerance):
    """Douglas-Peucker on an open polyline: its first and last points and those between that
    stand out by more than `tolerance`."""
    if len(points) < 3:
        return list(points)
    a, b = points[0], points[-1]
    length = dist(a, b)
    far, far_at = -1.0, 0
    for i, p in enumerate(points[1:-1], 1):
        if length == 0.0:
            d = dist(p, a)
        else:
            d = abs((b[0] - a[0]) * (a[1] - p[1]) - (a[0] - p[0]) * (b[1] - a[1])) / length
        if d > far:
            far, far_at = d, i
    if far <= tolerance:
        return [a, b]
    return _thin(points[:far_at + 1], tolerance)[:-1] + _thin(points[far_at:], tolerance)


def outline(car):
    """The silhouette in world units from the car origin (y up), rounded to a hundredth."""
    pts = car.silhouette.polygon(1.0)
    # Start at the point furthest from the first so that both halves thin on their own.
    far = max(range(len(pts)), key=lambda i: dist(pts[0], pts[i]))
    thinned = _thin(pts[:far + 1], TOLERANCE)[:-1] + _thin(pts[far:] + pts[:1], TOLERANCE)[:-1]
    out = []
    for x, y in thinned:
        p = [round((x - 550.0) / 100.0, 2), round((200.0 - y) / 100.0, 2)]
        if not out or p != out[-1]:
            out.append(p)
    if out[0] == out[-1]:
        out.pop()
    return out


def _points_text(points, indent):
    lines, cur = [], ""
    for p in points:
        item = json.dumps(p) + ","
        if cur and len(indent) + len(cur) + 1 + len(item) > 100:
            lines.append(indent + cur)
            cur = item
        else:
            cur = f"{cur} {item}" if cur else item
    lines.append(indent + cur[:-1])
    return "\n".join(lines)


def write_into_template(path, points):
    """Sets the car component's "outline" in the template at `path`, after its sticker mould."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    field = '"outline": [\n' + _points_text(points, " " * 8) + "\n      ]"
    existing = re.compile(r'"outline": \[\n(?:[^\]]*\],?)*\s*\]')
    if existing.search(text):
        text = existing.sub(lambda _: field, text, count=1)
    else:
        mould = re.compile(r'("sticker_mold": "[^"]*")')
        if not mould.search(text):
            raise SystemExit(f"{path}: no sticker mould to put the outline after")
        text = mould.sub(lambda m: m.group(1) + ",\n      " + field, text, count=1)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
