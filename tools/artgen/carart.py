"""Draws the car-wide layers of one car on the shared 1100 x 400 canvas: the paintable shell,
the mask of what never takes paint, the gloss overlay, and the underglow on its own canvas."""

from carshape import arch_liner
from geom import (arc, bbox, clip_convex, closed, inside_polygon, line, poly_d, polyline_d,
                  rounded_rect, runs_inside)
from paint import SEAM, Painter, chrome
from svg import Doc

W, H = 1100, 400


def new_doc():
    return Doc(W, H)


def shell_runs(car, points):
    """The stretches of a polyline that lie on the painted shell (not in a part, glass or arch)."""
    outer = car.silhouette.polygon()
    holes = [car.faces[k].polygon() for k in car.faces] + [w.polygon() for w in car.windows]
    if car.intake is not None:
        holes.append(car.intake.polygon())
    keep = [p for p in points]
    runs = []
    for run in runs_inside(keep, outer):
        cur = []
        for p in run:
            if any(inside_polygon(p, h) for h in holes):
                if len(cur) >= 2:
                    runs.append(cur)
                cur = []
            else:
                cur.append(p)
        if len(cur) >= 2:
            runs.append(cur)
    return runs


def shell_stroke(doc, car, edge, **kw):
    for run in shell_runs(car, edge.sample(1.5)):
        doc.path(polyline_d(run), fill="none", **kw)


def holes_d(car):
    """The shell with the parts' areas, the glass and any intake cut out (even-odd holes)."""
    parts = [car.faces[k].d() for k in ("front_bumper", "headlight", "hood", "trunk",
                                         "taillight", "rear_bumper", "sideskirt")]
    extra = [w.d() for w in car.windows]
    if car.intake is not None:
        extra.append(car.intake.d())
    return car.silhouette.d() + "".join(parts) + "".join(extra)


def body(car):
    doc = new_doc()
    p = Painter(doc, car)
    d = holes_d(car)
    p.panel(d, rule="evenodd", outline=False)
    # Arch lips catch the light just outside each wheel opening.
    for wheel in (car.rear, car.front):
        c, r = wheel.arch_centre, wheel.arch_radius
        shell_stroke(doc, car, arc(c, r + 5, 180, 360), stroke="#ffffff", stroke_opacity=0.55,
                     stroke_width=3, stroke_linecap="round")
        shell_stroke(doc, car, arc(c, r + 1.5, 180, 360), stroke="#000000", stroke_opacity=0.18,
                     stroke_width=3)
    # The shoulder crease: a lit edge above a soft shadow line.
    crease_fade = doc.linear(car.crease.start[0], 0, car.crease.end[0], 0, [
        (0, "#ffffff", 0.0), (0.12, "#ffffff", 0.8), (0.88, "#ffffff", 0.8), (1, "#ffffff", 0.0)])
    shadow_fade = doc.linear(car.crease.start[0], 0, car.crease.end[0], 0, [
        (0, "#000000", 0.0), (0.12, "#000000", 0.22), (0.88, "#000000", 0.22),
        (1, "#000000", 0.0)])
    shell_stroke(doc, car, car.crease.translated(0, 3), stroke=shadow_fade, stroke_width=3,
                 stroke_linecap="round")
    shell_stroke(doc, car, car.crease, stroke=crease_fade, stroke_width=2, stroke_linecap="round")
    for s in car.seams:
        shell_stroke(doc, car, s.translated(1.6, 0), stroke="#ffffff", stroke_opacity=0.6,
                     stroke_width=1.5, stroke_linecap="round")
        shell_stroke(doc, car, s, stroke=SEAM, stroke_width=2, stroke_linecap="round")
    x, y, r = car.fuel_cap
    doc.circle(x, y, r, fill="none", stroke=SEAM, stroke_width=1.8)
    doc.path(arc((x, y), r - 1.5, 200, 320).d(), fill="none", stroke="#ffffff",
             stroke_opacity=0.5, stroke_width=1.2)
    p.stroke(d, 3.0)
    return doc


def mask(car):
    doc = new_doc()
    for wheel in (car.rear, car.front):
        liner = arch_liner(wheel, car.sill_y, 3)
        cx, cy = wheel.arch_centre
        fill = doc.radial(cx, cy, wheel.arch_radius, wheel.arch_radius,
                          [(0.6, "#2a2a2a"), (1.0, "#0e0e0e")])
        doc.path(liner.d(), fill=fill)
    top = min(bbox(w.polygon())[1] for w in car.windows)
    bottom = max(bbox(w.polygon())[3] for w in car.windows)
    glass = doc.linear(0, top, 0, bottom, [(0, "#1d2630"), (0.55, "#34424f"), (1, "#4d5c69")])
    shine = doc.linear(car.tail_x + 150, top - 40, car.tail_x + 330, bottom + 60, [
        (0.0, "#ffffff", 0.0), (0.38, "#ffffff", 0.0), (0.42, "#ffffff", 0.22),
        (0.52, "#ffffff", 0.08), (0.56, "#ffffff", 0.0), (1, "#ffffff", 0.0)])
    shine2 = doc.linear(car.nose_x - 520, top - 40, car.nose_x - 380, bottom + 60, [
        (0.0, "#ffffff", 0.0), (0.4, "#ffffff", 0.0), (0.45, "#ffffff", 0.18),
        (0.5, "#ffffff", 0.05), (0.54, "#ffffff", 0.0), (1, "#ffffff", 0.0)])
    for pil in car.pillars:
        doc.path(pil.d(), fill="#161616")
    for w in car.windows:
        d = w.d()
        doc.path(d, fill=glass)
        doc.path(d, fill=shine)
        doc.path(d, fill=shine2)
        doc.path(d, fill="none", stroke=car.trim, stroke_width=4.5, stroke_linejoin="round")
    for pil in car.pillars:
        doc.path(pil.d(), fill="none", stroke="#121212", stroke_width=2)
    if car.intake is not None:
        draw_intake(doc, car)
    if car.gill is not None:
        gb = bbox(car.gill.polygon())
        vent = doc.linear(0, gb[1], 0, gb[3], [(0, "#050505"), (1, "#2a2a2a")])
        doc.path(car.gill.d(), fill=vent,
                 stroke=car.trim, stroke_width=2.2, stroke_linejoin="round")
    x, y, w, h = car.handle
    doc.path(rounded_rect(x, y, w, h, h / 2).d(), fill="#1e1e1e")
    doc.path(line((x + 4, y + 2), (x + w - 4, y + 2)).d(), fill="none", stroke="#8a8a8a",
             stroke_width=1.2, stroke_linecap="round")
    m = car.mirror
    mb = bbox(m.polygon())
    doc.path(m.d(), fill=doc.linear(0, mb[1], 0, mb[3], [(0, "#3a3a3a"), (1, "#111111")]),
             stroke="#0a0a0a", stroke_width=1.5)
    bx, by = car.badge
    badge(doc, bx, by)
    for (x, y, length, r) in car.exhausts:
        exhaust(doc, x, y, length, r)
    return doc


def badge(doc, x, y):
    """An invented maker's mark: a chrome arrowhead in a ring."""
    doc.circle(x, y, 8, fill=chrome(doc, y - 8, y + 8), stroke="#3a3a3a", stroke_width=1)
    doc.path(closed([(x - 4.5, y + 3), (x, y - 5), (x + 4.5, y + 3), (x, y)]).d(), fill="#2a2a2a")


def exhaust(doc, x, y, length, r):
    """A chrome tip pointing backwards (-x); its open end is at x - length."""
    tip = rounded_rect(x - length, y - r, length, 2 * r, 2)
    doc.path(tip.d(), fill=chrome(doc, y - r, y + r), stroke="#2a2a2a", stroke_width=1.2)
    doc.ellipse(x - length, y, 2.2, r - 0.5, fill="#0c0c0c", stroke="#777777", stroke_width=1)


def draw_intake(doc, car):
    d = car.intake.d()
    b = bbox(car.intake.polygon())
    doc.path(d, fill=doc.linear(0, b[1], 0, b[3], [(0, "#050505"), (1, "#2a2a2a")]))
    mesh = []
    y = b[1] + 4
    poly = car.intake.polygon()
    while y < b[3]:
        band = [(b[0] - 2, y), (b[2] + 2, y), (b[2] + 2, y + 1.6), (b[0] - 2, y + 1.6)]
        mesh.append(poly_d(clip_convex(poly, band)))
        y += 5
    doc.path("".join(mesh), fill="#555555")
    doc.path(d, fill="none", stroke="#101010", stroke_width=3, stroke_linejoin="round")


def gloss(car):
    doc = new_doc()
    top, bottom = 60, 360
    band = doc.linear(car.tail_x + 120, top, car.tail_x + 520, bottom, [
        (0.0, "#ffffff", 0.0), (0.30, "#ffffff", 0.0), (0.36, "#ffffff", 0.26),
        (0.46, "#ffffff", 0.16), (0.5, "#ffffff", 0.0), (0.56, "#ffffff", 0.0),
        (0.6, "#ffffff", 0.12), (0.64, "#ffffff", 0.0), (1.0, "#ffffff", 0.0)])
    doc.path(car.silhouette.d(), fill=band)
    front = doc.linear(car.nose_x - 330, top, car.nose_x - 130, bottom, [
        (0.0, "#ffffff", 0.0), (0.45, "#ffffff", 0.0), (0.5, "#ffffff", 0.14),
        (0.58, "#ffffff", 0.0), (1.0, "#ffffff", 0.0)])
    doc.path(car.silhouette.d(), fill=front)
    g = car.roof_glint
    fade = doc.linear(g.start[0], 0, g.end[0], 0, [(0, "#ffffff", 0.0), (0.2, "#ffffff", 0.7),
                                                   (0.75, "#ffffff", 0.7), (1, "#ffffff", 0.0)])
    doc.path(g.d(), fill="none", stroke=fade, stroke_width=3, stroke_linecap="round")
    sh = car.crease.translated(0, -5)
    fade2 = doc.linear(sh.start[0], 0, sh.end[0], 0, [(0, "#ffffff", 0.0), (0.25, "#ffffff", 0.45),
                                                      (0.7, "#ffffff", 0.45), (1, "#ffffff", 0.0)])
    shell_stroke(doc, car, sh, stroke=fade2, stroke_width=4, stroke_linecap="round")
    return doc


def shadow(car):
    """The underglow: white fading to transparent, about the car's length and half a unit tall
    (it fades out 0.36 units above and below its centre), on a 1100 x 100 canvas."""
    doc = Doc(W, 100)
    cx = 550.0
    half = max(car.nose_x - cx, cx - car.tail_x) + 30
    soft = doc.radial(cx, 50, half, 36, [(0, "#ffffff", 0.8), (0.5, "#ffffff", 0.45),
                                         (1, "#ffffff", 0.0)])
    doc.ellipse(cx, 50, half, 36, fill=soft)
    core = doc.radial(cx, 50, half * 0.85, 16, [(0, "#ffffff", 0.6), (1, "#ffffff", 0.0)])
    doc.ellipse(cx, 50, half * 0.85, 16, fill=core)
    return doc
