"""The eight body parts of a car, several variants each, every one drawn in its place on the car
canvas. Bumpers, skirts, trunks, the first two hoods and the first wing are paintable greys;
the carbon hood, the other wings and the lights carry their own colours."""

import math

from geom import (bbox, circle_poly, clip_convex, closed, inside_polygon, line, offset_poly,
                  poly_d, polyline_d, rounded_rect, runs_inside, smooth_closed)
from paint import Painter, carbon, chrome
from svg import Doc

W, H = 1100, 400


def _doc():
    return Doc(W, H)


def _lines_inside(doc, points, poly, **kw):
    for run in runs_inside(points, poly):
        doc.path(polyline_d(run), fill="none", **kw)


# Front bumper --------------------------------------------------------------------------------

def _front_bumper_base(car, doc, p, intake_scale=1.0):
    face = car.faces["front_bumper"]
    poly = face.polygon()
    p.panel(face.d())
    fb, nose_x = car.pts["fb_bot"], car.nose_x
    yb = fb[1]
    h = 18 * intake_scale
    quad = [(fb[0] - 60 * intake_scale, yb - 14 - h), (nose_x + 12, yb - 18 - h),
            (nose_x + 12, yb - 12), (fb[0] - 56 * intake_scale, yb - 10)]
    intake = clip_convex(poly, quad)
    b = bbox(intake)
    p.dark(poly_d(intake), box=b)
    top = offset_poly(car.e("c_fb1").sample(2) + car.e("c_fb2").sample(2)[1:], -7)
    _lines_inside(doc, top, poly, stroke="#ffffff", stroke_opacity=0.55, stroke_width=2,
                  stroke_linecap="round")
    return face, poly, intake


def front_bumper_stock(car):
    doc = _doc()
    p = Painter(doc, car)
    _front_bumper_base(car, doc, p)
    return doc


def front_bumper_lip(car):
    doc = _doc()
    p = Painter(doc, car)
    fb, af = car.pts["fb_bot"], car.pts["af_front"]
    lip = smooth_closed([(af[0] + 6, af[1] - 1), (fb[0] - 30, fb[1] - 2), (fb[0] + 12, fb[1] - 4),
                         (fb[0] + 30, fb[1] + 4), (fb[0] + 6, fb[1] + 10),
                         (af[0] + 12, af[1] + 6)], 0.3)
    p.trim(lip.d())
    _front_bumper_base(car, doc, p)
    return doc


def front_bumper_aero(car):
    doc = _doc()
    p = Painter(doc, car)
    fb, af = car.pts["fb_bot"], car.pts["af_front"]
    nose_x = car.nose_x
    yb = fb[1]
    splitter = closed([(af[0] + 14, yb - 2), (nose_x + 18, yb - 2), (nose_x + 22, yb + 3),
                       (nose_x + 16, yb + 7), (af[0] + 14, yb + 6)])
    p.trim(splitter.d())
    face, poly, intake = _front_bumper_base(car, doc, p, intake_scale=1.45)
    b = bbox(intake)
    y = b[1] + 5
    while y < b[3] - 2:
        _lines_inside(doc, [(b[0], y), (b[2], y)], intake, stroke="#5a5a5a", stroke_width=1.4)
        y += 5
    # A brake-cooling vent in the bumper corner, just ahead of the wheel.
    fx = car.pts["af_fb"][0]
    top_y = car.pts["af_fb"][1]
    vent = clip_convex(poly, [(fx + 8, top_y + 14), (fx + 38, top_y + 10), (fx + 30, top_y + 44),
                              (fx + 6, top_y + 50)])
    p.dark(poly_d(vent), box=bbox(vent))
    # A canard standing off the bumper corner.
    nose = car.e("s_nose").point_at(0.5)
    canard = closed([(nose[0] - 22, nose[1] + 2), (nose[0] - 4, nose[1] - 6),
                     (nose[0] + 13, nose[1] - 10), (nose[0] + 12, nose[1] - 5),
                     (nose[0] - 2, nose[1] + 5), (nose[0] - 20, nose[1] + 9)])
    p.trim(canard.d())
    return doc


# Rear bumper ---------------------------------------------------------------------------------

def _rear_bumper_base(car, doc, p):
    face = car.faces["rear_bumper"]
    poly = face.polygon()
    p.panel(face.d())
    rb = car.pts["rb_bot"]
    tail_x = car.tail_x
    valance = clip_convex(poly, [(tail_x - 10, rb[1] - 16), (rb[0] + 80, rb[1] - 14),
                                 (rb[0] + 80, rb[1] + 10), (tail_x - 10, rb[1] + 10)])
    p.trim(poly_d(valance), outline=False)
    top = offset_poly(car.e("-c_rb2").sample(2) + car.e("-c_rb1").sample(2)[1:], 7)
    _lines_inside(doc, top, poly, stroke="#ffffff", stroke_opacity=0.5, stroke_width=2,
                  stroke_linecap="round")
    p.stroke(face.d())
    return face, poly


def rear_bumper_stock(car):
    doc = _doc()
    p = Painter(doc, car)
    _rear_bumper_base(car, doc, p)
    return doc


def _diffuser(car, p, depth, strakes):
    """A diffuser under the rear bumper: its side fin seen flat, deepest at the front edge of
    the bumper and rising towards the tail, with the strakes behind it as lighter lines."""
    rb, ar = car.pts["rb_bot"], car.pts["ar_rear"]
    x0 = max([rb[0] + 4] + [x + 6 for (x, _, _, _) in car.exhausts])
    x1 = ar[0] - 4
    y = max(rb[1], car.sill_y) - 4
    fin = smooth_closed([(x1, y), (x1 - 4, y + depth), (x1 - (x1 - x0) * 0.45, y + depth * 0.8),
                         (x0, y + 5), (x0, y)], 0.2)
    p.trim(fin.d())
    for k in range(strakes):
        f = (k + 1) / (strakes + 1)
        x = x1 - (x1 - x0) * f
        p.doc.path(line((x, y + 2), (x - 4, y + depth * (1 - f * 0.75) - 1)).d(), fill="none",
                   stroke="#6a6a6a", stroke_width=1.5, stroke_linecap="round")


def rear_bumper_diffuser(car):
    doc = _doc()
    p = Painter(doc, car)
    _diffuser(car, p, 10, 4)
    _rear_bumper_base(car, doc, p)
    return doc


def rear_bumper_aero(car):
    doc = _doc()
    p = Painter(doc, car)
    _diffuser(car, p, 17, 5)
    face, poly = _rear_bumper_base(car, doc, p)
    ar = car.pts["ar_rb"]
    for k in range(2):
        x = ar[0] - 16 - k * 20
        vent = clip_convex(poly, [(x, ar[1] + 12), (x + 12, ar[1] + 12), (x + 4, ar[1] + 48),
                                  (x - 8, ar[1] + 48)])
        p.dark(poly_d(vent), box=bbox(vent))
    return doc


# Side skirt ----------------------------------------------------------------------------------

def _skirt_base(car, doc, p):
    face = car.faces["sideskirt"]
    poly = face.polygon()
    p.panel(face.d(), outline=False)
    a, b = car.pts["ar_sk"], car.pts["af_sk"]
    _lines_inside(doc, [(a[0], a[1] + 5), (b[0], b[1] + 5)], poly, stroke="#ffffff",
                  stroke_opacity=0.5, stroke_width=2)
    p.stroke(face.d())
    return face, poly


def sideskirt_stock(car):
    doc = _doc()
    p = Painter(doc, car)
    _skirt_base(car, doc, p)
    return doc


def sideskirt_extended(car):
    doc = _doc()
    p = Painter(doc, car)
    a, b = car.pts["ar_front"], car.pts["af_rear"]
    y = car.sill_y
    blade = smooth_closed([(a[0] + 2, y - 3), (b[0] - 2, y - 3), (b[0] - 4, y + 7),
                           (b[0] - 30, y + 11), (a[0] + 30, y + 11), (a[0] + 4, y + 7)], 0.15)
    p.trim(blade.d())
    _skirt_base(car, doc, p)
    return doc


def sideskirt_aero(car):
    doc = _doc()
    p = Painter(doc, car)
    a, b = car.pts["ar_front"], car.pts["af_rear"]
    y = car.sill_y
    ext = closed([(a[0] + 1, y - 4), (b[0] - 1, y - 4), (b[0] - 6, y + 12), (a[0] + 28, y + 12),
                  (a[0] + 8, y + 16), (a[0] + 3, y + 8)])
    p.panel(ext.d())
    blade = closed([(a[0] + 24, y + 11), (b[0] - 8, y + 10), (b[0] - 12, y + 16),
                    (a[0] + 30, y + 17)])
    p.trim(blade.d())
    _skirt_base(car, doc, p)
    sk = car.pts["ar_sk"]
    vent = closed([(sk[0] + 14, sk[1] + 4), (sk[0] + 46, sk[1] + 4), (sk[0] + 40, sk[1] + 13),
                   (sk[0] + 10, sk[1] + 13)])
    p.dark(vent.d(), box=bbox(vent.polygon()))
    return doc


# Hood ----------------------------------------------------------------------------------------

def _hood_highlight(car, doc, poly):
    edge = car.e("s_hood").sample(2)
    _lines_inside(doc, offset_poly(edge, -4), poly, stroke="#ffffff", stroke_opacity=0.6,
                  stroke_width=2, stroke_linecap="round")


def hood_stock(car):
    doc = _doc()
    p = Painter(doc, car)
    face = car.faces["hood"]
    poly = face.polygon()
    p.panel(face.d(), outline=False)
    _hood_highlight(car, doc, poly)
    p.stroke(face.d())
    return doc


def hood_scoop(car):
    """A raised scoop on the hood: a hump that rises from the rear and ends in an open mouth
    facing forward, with cooling slits behind it."""
    doc = _doc()
    p = Painter(doc, car)
    face = car.faces["hood"]
    poly = face.polygon()
    t0, t1, h = car.scoop
    e = car.e("s_hood")
    base = [e.point_at(t0 + (t1 - t0) * k / 20) for k in range(21)]
    lift = [h * min(1.0, (1 - k / 20) * 1.6) ** 0.7 for k in range(21)]
    top = [offset_poly([base[max(k - 1, 0)], base[min(k + 1, 20)]], -lift[k])[0]
           if k not in (0, 20) else None for k in range(21)]
    top[0] = offset_poly(base[:2], -h)[0]
    top[20] = base[20]
    hump = closed(top + [offset_poly(base[-2:], 3)[1]] +
                  [offset_poly([base[max(k - 1, 0)], base[min(k + 1, 20)]], 3)[0]
                   for k in range(19, 0, -1)] + [offset_poly(base[:2], 3)[0]])
    p.panel(face.d(), outline=False)
    _hood_highlight(car, doc, poly)
    p.stroke(face.d())
    p.panel(hump.d(), width=2.2)
    k = 3
    inner = offset_poly([base[k - 1], base[k + 1]], -lift[k] * 0.8)[0]
    mouth = closed([offset_poly(base[:2], -h * 0.85)[0], offset_poly(base[:2], -1.5)[0],
                    offset_poly([base[k - 1], base[k + 1]], -1.5)[0], inner])
    p.dark(mouth.d(), outline=False)
    return doc


def hood_carbon(car):
    doc = _doc()
    face = car.faces["hood"]
    poly = face.polygon()
    carbon(doc, poly, bbox(poly))
    return doc


# Trunk ---------------------------------------------------------------------------------------

def _trunk_base(car, doc, p):
    face = car.faces["trunk"]
    poly = face.polygon()
    p.panel(face.d(), outline=False)
    _lines_inside(doc, offset_poly(car.e("s_trunk").sample(2), -4), poly, stroke="#ffffff",
                  stroke_opacity=0.55, stroke_width=2, stroke_linecap="round")
    p.stroke(face.d())
    return poly


def trunk_stock(car):
    doc = _doc()
    _trunk_base(car, doc, Painter(doc, car))
    return doc


def trunk_louvred(car):
    doc = _doc()
    p = Painter(doc, car)
    poly = _trunk_base(car, doc, p)
    e = car.e("s_trunk")
    for k in range(5):
        a = e.point_at(0.12 + k * 0.16)
        b = e.point_at(0.12 + k * 0.16 + 0.09)
        slot = offset_poly([a, b], -6) + list(reversed(offset_poly([a, b], -11)))
        piece = clip_convex(poly, slot)
        if len(piece) >= 3:
            p.dark(poly_d(piece), outline=False)
    return doc


def trunk_lip(car):
    """A trunk lid whose trailing edge kicks up into a painted lip, held by two race pins."""
    doc = _doc()
    p = Painter(doc, car)
    poly = _trunk_base(car, doc, p)
    e = car.e("s_trunk")
    pts = e.sample(2)
    tail = pts[int(len(pts) * 0.55):]
    a, end = tail[0], tail[-1]
    n = offset_poly([a, end], 1)[1]
    nx, ny = n[0] - end[0], n[1] - end[1]
    tip = (end[0] + (end[0] - a[0]) * 0.15 + nx * 10, end[1] + (end[1] - a[1]) * 0.15 + ny * 10)
    p.panel(closed(tail + [tip]).d())
    for t in (0.25, 0.7):
        q = offset_poly([e.point_at(t), e.point_at(t + 0.02)], -8)[0]
        if inside_polygon(q, poly):
            doc.circle(q[0], q[1], 3.2, fill="#2a2a2a", stroke="#111111", stroke_width=1)
    return doc


# Wing ----------------------------------------------------------------------------------------

def wing_lip(car):
    doc = _doc()
    p = Painter(doc, car)
    p.panel(car.wing_lip.d())
    return doc


def wing_duck(car):
    doc = _doc()
    poly = car.wing_duck.polygon()
    carbon(doc, poly, bbox(poly), cell=7.0)
    return doc


def wing_gt(car):
    """A tall carbon wing: an inverted airfoil with a gurney flap on pedestal uprights, and an
    end plate at its tip, nearest the viewer."""
    doc = _doc()
    g = car.gt_wing
    cx, cy = g["centre"]
    chord = g["chord"]
    ang = math.radians(g["angle"])
    ux, uy = math.cos(ang), math.sin(ang)
    vx, vy = -uy, ux
    t = chord * 0.14

    def at(s, k):
        return (cx + ux * s * chord / 2 + vx * k * t, cy + uy * s * chord / 2 + vy * k * t)

    foil = smooth_closed([at(1.0, 0.15), at(0.75, -0.42), at(0.0, -0.5), at(-0.8, -0.38),
                          at(-1.0, -0.32), at(-0.98, -0.02), at(-0.4, 0.5), at(0.35, 0.9),
                          at(0.85, 0.65)], 0.45)
    leg_fill = doc.linear(0, cy, 0, cy + 120, [(0, "#34373c"), (1, "#121315")])
    for name, tt in g["mounts"]:
        e = car.e(name)
        # The foot stands a little inside the outline, so it sits on the panel.
        mx, my = offset_poly([e.point_at(tt), e.point_at(tt + 0.01)], 4)[0]
        top_y = cy + t * 0.55
        lean = (cy - my) * 0.12
        leg = closed([(mx - 9, my + 3), (mx + 7, my + 3), (mx + 4 - lean, top_y),
                      (mx - 5 - lean, top_y)])
        doc.path(leg.d(), fill=leg_fill, stroke="#0a0a0a", stroke_width=1.6,
                 stroke_linejoin="round")
        doc.path(line((mx - 2, my), (mx - 2 - lean, top_y + 3)).d(), fill="none",
                 stroke="#6a6e74", stroke_width=1.2, stroke_opacity=0.7)
        doc.path(rounded_rect(mx - 12, my - 1, 24, 6, 2.5).d(), fill="#1a1a1a",
                 stroke="#0a0a0a", stroke_width=1)
    fp = foil.polygon(step=1.5)
    carbon(doc, fp, bbox(fp), cell=6.0)
    gurney = closed([at(-1.0, -0.32), at(-0.93, -0.32), (at(-0.93, -0.32)[0] - vx * 7,
                                                         at(-0.93, -0.32)[1] - vy * 7),
                     (at(-1.0, -0.32)[0] - vx * 7, at(-1.0, -0.32)[1] - vy * 7)])
    doc.path(gurney.d(), fill="#0d0d0d")
    tip = -1.0 - 8 / chord
    plate = smooth_closed([at(-0.42, -0.92), at(tip, -1.08), at(tip + 2 / chord, 1.35),
                           at(-0.62, 1.1)], 0.08)
    pb = bbox(plate.polygon())
    doc.path(plate.d(), fill=doc.linear(pb[0], pb[1], pb[2], pb[3], [
        (0, "#44484e"), (0.45, "#1d1e21"), (1, "#0c0c0d")]), stroke="#050505", stroke_width=2,
        stroke_linejoin="round")
    stripe = closed([at(-0.47, -0.66), at(-1.0 - 4 / chord, -0.8), at(-1.0 - 4 / chord, -0.52),
                     at(-0.48, -0.4)])
    doc.path(stripe.d(), fill="#d81e28")
    doc.path(line(at(-0.62, 0.75), at(-0.98, 0.9)).d(), fill="none", stroke="#ffffff",
             stroke_opacity=0.25, stroke_width=1.5, stroke_linecap="round")
    return doc


# Lights --------------------------------------------------------------------------------------

def _lens(doc, face, top, bottom, outline="#1d1d1d"):
    poly = face.polygon()
    b = bbox(poly)
    doc.path(face.d(), fill=doc.linear(b[0], b[1], b[0] + (b[2] - b[0]) * 0.3, b[3],
                                       [(0, top), (1, bottom)]))
    return poly, b


def _lens_shine(doc, face, poly, b):
    doc.path(face.d(), fill=doc.linear(b[0], b[1], b[2], b[3], [
        (0, "#ffffff", 0.0), (0.3, "#ffffff", 0.45), (0.42, "#ffffff", 0.05),
        (1, "#ffffff", 0.0)]))
    doc.path(face.d(), fill="none", stroke="#1d1d1d", stroke_width=2.4, stroke_linejoin="round")


def headlight_clear(car):
    doc = _doc()
    face = car.faces["headlight"]
    poly, b = _lens(doc, face, "#f4f8fc", "#9eb0c2")
    cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
    r = (b[3] - b[1]) * 0.42
    for k, x in enumerate((cx + (b[2] - b[0]) * 0.16, cx - (b[2] - b[0]) * 0.2)):
        bowl = clip_convex(poly, circle_poly((x, cy), r * (1.0 if k == 0 else 0.8)))
        doc.path(poly_d(bowl), fill=doc.radial(x, cy, r, r, [(0, "#ffffff"), (0.4, "#e6ebf0"),
                                                             (1, "#8d98a4")]))
        doc.circle(x, cy, r * 0.3, fill="#ffffff", stroke="#b0b8c0", stroke_width=1)
    amber = clip_convex(poly, [(b[2] - 22, b[3] - 9), (b[2] + 6, b[3] - 12), (b[2] + 6, b[3] + 4),
                               (b[2] - 22, b[3] + 4)])
    doc.path(poly_d(amber), fill="#ff9d1c")
    _lens_shine(doc, face, poly, b)
    return doc


def headlight_projector(car):
    doc = _doc()
    face = car.faces["headlight"]
    poly, b = _lens(doc, face, "#3b434d", "#12161b")
    cx, cy = (b[0] + b[2]) / 2 + (b[2] - b[0]) * 0.12, (b[1] + b[3]) / 2 + 2
    r = (b[3] - b[1]) * 0.32
    ring = clip_convex(poly, circle_poly((cx, cy), r + 3))
    doc.path(poly_d(ring), fill=chrome(doc, cy - r, cy + r))
    doc.circle(cx, cy, r, fill=doc.radial(cx - r * 0.2, cy - r * 0.2, r, r, [
        (0, "#ffffff"), (0.35, "#cfe6ff"), (1, "#3c6fa8")]))
    drl = offset_poly(car.e("c_hl1").reversed().sample(2) + car.e("-s_hl").sample(2)[1:], 5)
    for run in runs_inside(drl, poly):
        doc.path(polyline_d(run), fill="none", stroke="#9fd4ff", stroke_opacity=0.45,
                 stroke_width=6, stroke_linecap="round")
        doc.path(polyline_d(run), fill="none", stroke="#ffffff", stroke_width=2.4,
                 stroke_linecap="round")
    _lens_shine(doc, face, poly, b)
    return doc


def headlight_yellow(car):
    doc = _doc()
    face = car.faces["headlight"]
    poly, b = _lens(doc, face, "#ffe27a", "#d8900e")
    cx, cy = (b[0] + b[2]) / 2, (b[1] + b[3]) / 2
    r = (b[3] - b[1]) * 0.45
    bowl = clip_convex(poly, circle_poly((cx, cy), r))
    doc.path(poly_d(bowl), fill=doc.radial(cx, cy, r, r, [(0, "#fffbe0"), (0.5, "#ffd659"),
                                                         (1, "#b87a0a")]))
    for k in range(-2, 3):
        x = cx + k * r * 0.38
        _lines_inside(doc, [(x, b[1]), (x - 3, b[3])], poly, stroke="#a86d06",
                      stroke_opacity=0.5, stroke_width=1.2)
    _lens_shine(doc, face, poly, b)
    return doc


def taillight_red(car):
    doc = _doc()
    face = car.faces["taillight"]
    poly, b = _lens(doc, face, "#ff5a48", "#9c0c10")
    y = b[1] + (b[3] - b[1]) * 0.62
    rev = clip_convex(poly, [(b[0] - 4, y), (b[2] + 4, y), (b[2] + 4, y + 9), (b[0] - 4, y + 9)])
    doc.path(poly_d(rev), fill="#f2f2f2", fill_opacity=0.9)
    for k in range(1, 4):
        yy = b[1] + (b[3] - b[1]) * k * 0.15
        _lines_inside(doc, [(b[0], yy), (b[2], yy + 2)], poly, stroke="#6e0709",
                      stroke_opacity=0.6, stroke_width=1.4)
    _lens_shine(doc, face, poly, b)
    return doc


def taillight_smoked(car):
    doc = _doc()
    face = car.faces["taillight"]
    poly, b = _lens(doc, face, "#4a1518", "#120405")
    inner = offset_poly(car.e("c_tl2").sample(2), 0)
    led = [(p[0] - 7, p[1]) for p in inner]
    for run in runs_inside(led, poly):
        doc.path(polyline_d(run), fill="none", stroke="#ff2a1a", stroke_opacity=0.4,
                 stroke_width=8, stroke_linecap="round")
        doc.path(polyline_d(run), fill="none", stroke="#ff6a4a", stroke_width=3,
                 stroke_linecap="round")
    _lens_shine(doc, face, poly, b)
    return doc


def taillight_clear(car):
    doc = _doc()
    face = car.faces["taillight"]
    poly, b = _lens(doc, face, "#f6f6f8", "#a4a8b0")
    r = min(b[2] - b[0], b[3] - b[1]) * 0.26
    cx = (b[0] + b[2]) / 2 + 2
    for k, cy in enumerate((b[1] + (b[3] - b[1]) * 0.3, b[1] + (b[3] - b[1]) * 0.7)):
        ring = clip_convex(poly, circle_poly((cx, cy), r + 2.5))
        doc.path(poly_d(ring), fill=chrome(doc, cy - r, cy + r))
        lamp = clip_convex(poly, circle_poly((cx, cy), r))
        doc.path(poly_d(lamp), fill=doc.radial(cx, cy, r, r, [(0, "#ff8a7a"), (0.6, "#e01a16"),
                                                             (1, "#8a0608")]))
    _lens_shine(doc, face, poly, b)
    return doc


VARIANTS = {
    "front_bumper": [front_bumper_stock, front_bumper_lip, front_bumper_aero],
    "rear_bumper": [rear_bumper_stock, rear_bumper_diffuser, rear_bumper_aero],
    "sideskirt": [sideskirt_stock, sideskirt_extended, sideskirt_aero],
    "hood": [hood_stock, hood_scoop, hood_carbon],
    "trunk": [trunk_stock, trunk_louvred, trunk_lip],
    "wing": [wing_lip, wing_duck, wing_gt],
    "headlight": [headlight_clear, headlight_projector, headlight_yellow],
    "taillight": [taillight_red, taillight_smoked, taillight_clear],
}


def file_name(part, index):
    if part == "hood" and index == 2:
        return "hood_carbon.svg"
    return f"{part}_{index}.svg"
