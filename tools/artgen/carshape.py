"""The shared layout of every car: named anchor points on the body outline, the edges between
them and the panels (faces) those edges enclose.

All cars have the same panel layout, read front to back along the top and back to front along
the bottom:

    nose: front bumper (fb_bot .. fb_top), headlight (fb_top .. hl_top), hood (hl_top .. cowl),
    windscreen (cowl .. a_top), roof (a_top .. roof_end), rear glass (roof_end .. deck),
    trunk (deck .. tr_end), taillight (tr_end .. tl_bot), rear bumper (tl_bot .. rb_bot),
    rear arch, sill, front arch.

Inner cuts separate a part from the shell; every part face and the shell are assembled from
the same edge objects, so they share their borders exactly and swapping a part never opens a
gap. A car definition supplies the anchors and the curves of the named edges; this module
checks that the faces close.
"""

import math

from geom import Contour, Edge, angle_of, arc_segments, line

SILHOUETTE = ["s_fbot", "s_nose", "s_hl", "s_hood", "s_ws", "s_roof", "s_rglass", "s_trunk",
              "s_tl", "s_tail", "s_rbot", "a_r1", "a_r2", "a_r3", "s_sill", "a_f1", "a_f2",
              "a_f3"]

FACES = {
    "front_bumper": ["s_fbot", "s_nose", "c_fb1", "c_fb2", "a_f3"],
    "headlight": ["s_hl", "c_hl1", "c_hl2", "-c_fb1"],
    "hood": ["s_hood", "c_hd1", "c_hd2", "-c_hl1"],
    "trunk": ["s_trunk", "c_tl1", "-c_tr2", "-c_tr1"],
    "taillight": ["s_tl", "c_rb1", "-c_tl2", "-c_tl1"],
    "rear_bumper": ["s_tail", "s_rbot", "a_r1", "-c_rb2", "-c_rb1"],
    "sideskirt": ["a_r3", "s_sill", "a_f1", "c_sk"],
}

EDGE_ENDS = {
    "s_fbot": ("af_front", "fb_bot"), "s_nose": ("fb_bot", "fb_top"),
    "s_hl": ("fb_top", "hl_top"), "s_hood": ("hl_top", "cowl"), "s_ws": ("cowl", "a_top"),
    "s_roof": ("a_top", "roof_end"), "s_rglass": ("roof_end", "deck"),
    "s_trunk": ("deck", "tr_end"), "s_tl": ("tr_end", "tl_bot"), "s_tail": ("tl_bot", "rb_bot"),
    "s_rbot": ("rb_bot", "ar_rear"),
    "c_fb1": ("fb_top", "hl_low"), "c_fb2": ("hl_low", "af_fb"),
    "c_hl1": ("hl_top", "hl_back"), "c_hl2": ("hl_back", "hl_low"),
    "c_hd1": ("cowl", "cowl_low"), "c_hd2": ("cowl_low", "hl_back"),
    "c_tr1": ("deck", "deck_low"), "c_tr2": ("deck_low", "tl_fr"),
    "c_tl1": ("tr_end", "tl_fr"), "c_tl2": ("tl_fr", "tl_low"),
    "c_rb1": ("tl_bot", "tl_low"), "c_rb2": ("tl_low", "ar_rb"),
}


class Wheel:
    """A wheel and its arch: centre (px), tyre radius (px), arch radius and centre height."""

    def __init__(self, x, y, radius, arch_radius, arch_y):
        self.x, self.y, self.radius = x, y, radius
        self.arch_radius, self.arch_y = arch_radius, arch_y

    @property
    def arch_centre(self):
        return (self.x, self.arch_y)

    def arch_point(self, y, front):
        """The point of the arch at height y, on the front (+x) or rear side."""
        dx = math.sqrt(self.arch_radius ** 2 - (y - self.arch_y) ** 2)
        return (self.x + dx if front else self.x - dx, y)


class CarShape:
    def __init__(self, name, sill_y, front, rear):
        self.name = name
        self.sill_y = sill_y
        self.front, self.rear = front, rear
        self.pts = {}
        self.edges = {}
        self.pts["ar_rear"] = rear.arch_point(sill_y, False)
        self.pts["ar_front"] = rear.arch_point(sill_y, True)
        self.pts["af_rear"] = front.arch_point(sill_y, False)
        self.pts["af_front"] = front.arch_point(sill_y, True)

    def anchor(self, name, p):
        self.pts[name] = (float(p[0]), float(p[1]))

    def arch_anchors(self, rear_bumper_y, skirt_y, front_bumper_y):
        """Where the rear bumper, the skirt and the front bumper meet the arches (heights, px)."""
        self.anchor("ar_rb", self.rear.arch_point(rear_bumper_y, False))
        self.anchor("ar_sk", self.rear.arch_point(skirt_y, True))
        self.anchor("af_sk", self.front.arch_point(skirt_y, False))
        self.anchor("af_fb", self.front.arch_point(front_bumper_y, True))
        self.skirt_y = skirt_y

    def edge(self, name, *controls):
        """Edge `name` between its two anchors: no controls is a straight line, two controls one
        cubic; longer lists are (c1, c2, point) triples ending with (c1, c2) to the end anchor."""
        a, b = EDGE_ENDS[name]
        start, end = self.pts[a], self.pts[b]
        if not controls:
            self.edges[name] = line(start, end)
            return
        segs = []
        items = list(controls)
        while len(items) > 2:
            c1, c2, p = items[:3]
            segs.append(("C", c1, c2, p))
            items = items[3:]
        if len(items) != 2:
            raise ValueError(f"{self.name}.{name}: controls must end with a (c1, c2) pair")
        segs.append(("C", items[0], items[1], end))
        self.edges[name] = Edge(start, segs)

    def _arch(self, wheel, a, b):
        c = wheel.arch_centre
        a0 = angle_of(c, self.pts[a])
        a1 = angle_of(c, self.pts[b])
        while a1 <= a0:
            a1 += 360.0
        segs = arc_segments(c, wheel.arch_radius, a0, a1)
        segs[-1] = segs[-1][:-1] + (self.pts[b],)
        return Edge(self.pts[a], segs)

    def finish(self):
        """Builds the arch and sill edges and checks that every face closes."""
        self.edges["a_r1"] = self._arch(self.rear, "ar_rear", "ar_rb")
        self.edges["a_r2"] = self._arch(self.rear, "ar_rb", "ar_sk")
        self.edges["a_r3"] = self._arch(self.rear, "ar_sk", "ar_front")
        self.edges["s_sill"] = line(self.pts["ar_front"], self.pts["af_rear"])
        self.edges["a_f1"] = self._arch(self.front, "af_rear", "af_sk")
        self.edges["a_f2"] = self._arch(self.front, "af_sk", "af_fb")
        self.edges["a_f3"] = self._arch(self.front, "af_fb", "af_front")
        self.edges["c_sk"] = self.edges.get("c_sk") or line(self.pts["af_sk"], self.pts["ar_sk"])
        missing = [n for n in EDGE_ENDS if n not in self.edges]
        if missing:
            raise ValueError(f"{self.name}: edges not defined: {missing}")
        self.silhouette = self.contour(SILHOUETTE)
        self.faces = {k: self.contour(v) for k, v in FACES.items()}

    def e(self, name):
        if name.startswith("-"):
            return self.edges[name[1:]].reversed()
        return self.edges[name]

    def contour(self, names):
        return Contour([self.e(n) for n in names])


def arch_liner(wheel, sill_y, gap):
    """The dark crescent between the arch and the tyre (tyre radius + gap), above the sill."""
    c = wheel.arch_centre
    outer_a = wheel.arch_point(sill_y, False)
    outer_b = wheel.arch_point(sill_y, True)
    a0 = angle_of(c, outer_a)
    a1 = angle_of(c, outer_b) + 360.0
    outer = Edge(outer_a, arc_segments(c, wheel.arch_radius, a0, a1))
    tc = (wheel.x, wheel.y)
    tr = wheel.radius + gap
    dy = sill_y - wheel.y
    if abs(dy) < tr:
        dx = math.sqrt(tr * tr - dy * dy)
        ib = (wheel.x + dx, sill_y)
        ia = (wheel.x - dx, sill_y)
        b0 = angle_of(tc, ib) + 360.0
        b1 = angle_of(tc, ia)
        inner = Edge(ib, arc_segments(tc, tr, b0, b1))
        return Contour([outer, line(outer_b, ib), inner, line(ia, outer_a)])
    return Contour([outer, line(outer_b, outer_a)])



def validate(car):
    """Problems with a car's layout, as text: parts that reach into a wheel opening, trim or
    glass that leaves the shell or overlaps a part."""
    from geom import dist, inside_polygon

    problems = []
    arches = [(w.arch_centre, w.arch_radius) for w in (car.front, car.rear)]

    def in_arch(p, margin):
        return any(dist(p, c) < r + margin for c, r in arches)

    for name in ("hood", "headlight", "trunk", "taillight"):
        bad = [p for p in car.faces[name].polygon() if in_arch(p, 3)]
        if bad:
            problems.append(f"{car.name}: {name} reaches into a wheel opening near {bad[0]}")
    outer = car.silhouette.polygon()
    parts = {k: f.polygon() for k, f in car.faces.items()}

    def check_inside(label, pts, shell=True):
        for p in pts:
            if shell and not inside_polygon(p, outer):
                problems.append(f"{car.name}: {label} leaves the shell at {p}")
                return
            if in_arch(p, 2):
                problems.append(f"{car.name}: {label} is in a wheel opening at {p}")
                return
            for k, poly in parts.items():
                if inside_polygon(p, poly):
                    problems.append(f"{car.name}: {label} overlaps the {k} at {p}")
                    return

    for i, w in enumerate(car.windows):
        check_inside(f"window {i}", w.polygon())
    for i, w in enumerate(car.pillars):
        check_inside(f"pillar {i}", w.polygon())
    if car.intake is not None:
        check_inside("intake", car.intake.polygon())
    if car.gill is not None:
        check_inside("gill", car.gill.polygon())
    check_inside("mirror", car.mirror.polygon(), shell=False)
    x, y, r = car.fuel_cap
    check_inside("fuel cap", [(x - r, y), (x + r, y), (x, y - r), (x, y + r)])
    x, y, w, h = car.handle
    check_inside("handle", [(x, y), (x + w, y), (x, y + h), (x + w, y + h)])
    bx, by = car.badge
    check_inside("badge", [(bx - 8, by), (bx + 8, by), (bx, by - 8), (bx, by + 8)])
    return problems
