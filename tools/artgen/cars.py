"""The five cars: outline anchors and curves (SVG px on the 1100 x 400 car canvas, origin of the
car at (550, 200), +x forward), their glass, trim and where wings and scoops sit.

Each edge is given by its Bézier controls (see CarShape.edge); edges without controls are
straight. Anchor and edge names are explained in carshape.py.
"""

from carshape import CarShape, Wheel
from geom import curve, smooth_closed, smooth_open


def shading(roof, belt, crease, bottom):
    """Paint shading stops (y px at the car's centre line, grey): lit roof and shoulder, a crisp
    step under the crease, darker towards the sill."""
    return [(roof - 6, "#d2d2d2"), (roof + 60, "#e4e4e4"), (belt, "#efefef"),
            (crease - 4, "#fbfbfb"), (crease + 2, "#e0e0e0"), (crease + 9, "#d4d4d4"),
            (crease + 58, "#cbcbcb"), (bottom - 24, "#bbbbbb"), (bottom + 4, "#a0a0a0")]


def build(name, sill, front, rear, joins, anchors, edges):
    c = CarShape(name, sill, Wheel(*front), Wheel(*rear))
    c.arch_anchors(*joins)
    for k, p in anchors.items():
        c.anchor(k, p)
    for k, controls in edges.items():
        c.edge(k, *controls)
    c.finish()
    xs = [p[0] for p in c.silhouette.polygon()]
    c.nose_x, c.tail_x = max(xs), min(xs)
    c.intake = None
    c.gill = None
    c.trim = "#121212"
    return c


def hatch():
    """A small front-wheel-drive three-door hatchback: tall glasshouse, short nose, upright tail."""
    c = build("hatch", 346, front=(812, 306, 66, 76, 302), rear=(268, 306, 66, 76, 302),
              joins=(262, 328, 266), anchors={
        "fb_bot": (975, 352), "fb_top": (994, 258), "hl_top": (966, 230), "cowl": (712, 196),
        "a_top": (592, 96), "roof_end": (268, 86), "deck": (162, 160), "tr_end": (134, 218),
        "tl_bot": (121, 262), "rb_bot": (125, 352), "hl_low": (930, 262),
        "hl_back": (905, 236), "cowl_low": (718, 219), "deck_low": (186, 166),
        "tl_fr": (160, 223), "tl_low": (150, 266),
    }, edges={
        "s_fbot": [(915, 349), (950, 352)],
        "s_nose": [(990, 352), (1002, 332), (1003, 305), (1004, 282), (1000, 266)],
        "s_hl": [(989, 246), (980, 234)],
        "s_hood": [(905, 216), (800, 202)],
        "s_ws": [(676, 162), (628, 112)],
        "s_roof": [(520, 76), (350, 74)],
        "s_rglass": [(226, 96), (188, 124)],
        "s_trunk": [(152, 178), (140, 200)],
        "s_tl": [(128, 234), (123, 250)],
        "s_tail": [(104, 270), (99, 295), (100, 320), (101, 340), (110, 352)],
        "s_rbot": [(150, 352), (185, 348)],
        "c_fb1": [(972, 261), (950, 262)], "c_fb2": [],
        "c_hl1": [(945, 232), (925, 234)], "c_hl2": [(900, 246), (910, 262)],
        "c_hd1": [], "c_hd2": [(790, 216), (860, 224)],
        "c_tr1": [], "c_tr2": [(176, 186), (166, 206)], "c_tl1": [],
        "c_tl2": [(160, 240), (156, 256)], "c_rb1": [], "c_rb2": [],
    })
    c.crease = smooth_open([(765, 240), (600, 238), (450, 235), (318, 232)])
    c.crease_slope = 0.02
    c.paint_stops = shading(86, 205, 234, 352)
    c.windows = [
        smooth_closed([(694, 205), (640, 150), (600, 110), (520, 100), (458, 101), (462, 205)],
                      0.25),
        smooth_closed([(432, 102), (350, 99), (296, 101), (252, 130), (290, 196), (436, 202)],
                      0.25),
    ]
    c.pillars = [smooth_closed([(456, 101), (462, 205), (436, 203), (432, 102)], 0.0)]
    c.seams = [curve((704, 208), (709, 250), (710, 290), (708, 327)),
               curve((448, 206), (450, 250), (451, 290), (452, 327))]
    c.fuel_cap = (372, 250, 11)
    c.handle = (468, 220, 34, 8)
    c.mirror = smooth_closed([(668, 207), (662, 190), (676, 180), (700, 183), (706, 196),
                              (692, 207)], 0.4)
    c.badge = (730, 256)
    c.exhausts = [(140, 350, 28, 5.5)]
    c.scoop = (0.3, 0.75, 15)
    c.wing_lip = smooth_closed([(340, 84), (250, 76), (232, 80), (238, 92), (262, 94),
                                (300, 90)], 0.35)
    c.wing_duck = smooth_closed([(360, 82), (240, 70), (212, 74), (214, 86), (238, 98),
                                 (268, 92), (320, 88)], 0.35)
    c.gt_wing = {"mounts": [("s_rglass", 0.72)], "centre": (156, 94), "chord": 110, "angle": 7}
    c.roof_glint = curve((580, 101), (520, 82), (360, 80), (290, 92))
    return c


def coupe():
    """A rear-wheel-drive sports coupe: long sloping hood, raked screen, fastback roof that
    runs into a short kicked-up deck."""
    c = build("coupe", 346, front=(808, 308, 68, 77, 304), rear=(262, 308, 68, 77, 304),
              joins=(252, 328, 262), anchors={
        "fb_bot": (995, 352), "fb_top": (1016, 266), "hl_top": (992, 244), "cowl": (690, 196),
        "a_top": (572, 100), "roof_end": (356, 96), "deck": (200, 160), "tr_end": (92, 164),
        "tl_bot": (86, 218), "rb_bot": (104, 352), "hl_low": (936, 268),
        "hl_back": (912, 250), "cowl_low": (696, 216), "deck_low": (212, 177),
        "tl_fr": (118, 186), "tl_low": (130, 224),
    }, edges={
        "s_fbot": [(920, 350), (960, 353)],
        "s_nose": [(1010, 351), (1022, 330), (1022, 305), (1022, 285), (1020, 272)],
        "s_hl": [(1010, 255), (1002, 247)],
        "s_hood": [(920, 228), (780, 204)],
        "s_ws": [(650, 160), (610, 118)],
        "s_roof": [(510, 84), (420, 84)],
        "s_rglass": [(300, 108), (240, 136)],
        "s_trunk": [(160, 166), (118, 168)],
        "s_tl": [(88, 180), (86, 200)],
        "s_tail": [(82, 240), (79, 280), (81, 310), (83, 340), (92, 352)],
        "s_rbot": [(130, 352), (170, 348)],
        "c_fb1": [(990, 268), (960, 268)], "c_fb2": [],
        "c_hl1": [(965, 246), (935, 248)], "c_hl2": [(908, 258), (920, 268)],
        "c_hd1": [], "c_hd2": [(770, 214), (870, 226)],
        "c_tr1": [], "c_tr2": [(180, 180), (140, 185)], "c_tl1": [],
        "c_tl2": [(124, 200), (128, 214)], "c_rb1": [], "c_rb2": [(160, 228), (190, 240)],
    })
    c.crease = smooth_open([(760, 232), (600, 228), (450, 224), (320, 222)])
    c.crease_slope = 0.02
    c.paint_stops = shading(90, 200, 226, 352)
    c.windows = [
        smooth_closed([(670, 204), (620, 152), (586, 118), (520, 108), (432, 106), (428, 201)],
                      0.25),
        smooth_closed([(414, 103), (352, 106), (300, 122), (262, 150), (300, 190), (412, 198)],
                      0.25),
    ]
    c.pillars = [smooth_closed([(430, 103), (428, 201), (412, 199), (414, 103)], 0.0)]
    c.seams = [curve((686, 210), (690, 250), (692, 290), (690, 327)),
               curve((410, 204), (408, 250), (406, 290), (404, 327))]
    c.fuel_cap = (338, 244, 10)
    c.handle = (428, 216, 32, 8)
    c.mirror = smooth_closed([(648, 205), (642, 188), (656, 178), (680, 181), (686, 194),
                              (672, 205)], 0.4)
    c.badge = (724, 250)
    c.exhausts = [(118, 351, 26, 5.5)]
    c.scoop = (0.28, 0.7, 14)
    c.wing_lip = smooth_closed([(168, 166), (120, 162), (96, 150), (88, 152), (92, 166),
                                (130, 170)], 0.3)
    c.wing_duck = smooth_closed([(190, 163), (130, 157), (88, 142), (80, 146), (86, 168),
                                 (140, 172)], 0.3)
    c.gt_wing = {"mounts": [("s_trunk", 0.42)], "centre": (128, 104), "chord": 124, "angle": 7}
    c.roof_glint = curve((566, 106), (510, 92), (420, 90), (364, 101))
    return c


def muscle():
    """A rear-wheel-drive muscle car: tall blunt nose, long flat hood, high slab sides, a short
    upright glasshouse with a semi-fastback and a long deck ending in a ducktail."""
    c = build("muscle", 344, front=(827, 306, 72, 80, 304), rear=(264, 306, 72, 80, 304),
              joins=(246, 326, 262), anchors={
        "fb_bot": (1012, 352), "fb_top": (1025, 258), "hl_top": (1028, 214), "cowl": (657, 192),
        "a_top": (573, 101), "roof_end": (399, 97), "deck": (252, 156), "tr_end": (78, 152),
        "tl_bot": (74, 212), "rb_bot": (88, 352), "hl_low": (993, 260),
        "hl_back": (991, 226), "cowl_low": (661, 212), "deck_low": (256, 174),
        "tl_fr": (103, 172), "tl_low": (107, 214),
    }, edges={
        "s_fbot": [(932, 350), (980, 353)],
        "s_nose": [(1021, 352), (1025, 330), (1025, 300), (1025, 280), (1025, 266)],
        "s_hl": [(1026, 244), (1028, 226)],
        "s_hood": [(932, 208), (751, 196)],
        "s_ws": [(636, 164), (602, 124)],
        "s_roof": [(521, 88), (445, 88)],
        "s_rglass": [(346, 112), (296, 134)],
        "s_trunk": [(168, 162), (101, 162)],
        "s_tl": [(76, 170), (74, 190)],
        "s_tail": [(71, 250), (70, 290), (72, 320), (73, 342), (78, 352)],
        "s_rbot": [(130, 352), (168, 348)],
        "c_fb1": [(1014, 260), (1003, 260)], "c_fb2": [],
        "c_hl1": [(1014, 218), (1001, 222)], "c_hl2": [(987, 238), (989, 252)],
        "c_hd1": [], "c_hd2": [(751, 212), (903, 216)],
        "c_tr1": [], "c_tr2": [(197, 176), (139, 174)], "c_tl1": [],
        "c_tl2": [(105, 186), (107, 200)], "c_rb1": [], "c_rb2": [(158, 220), (197, 230)],
    })
    c.crease = smooth_open([(770, 226), (617, 224), (454, 222), (359, 214), (311, 200)])
    c.crease_slope = 0.005
    c.paint_stops = shading(92, 190, 224, 352)
    c.windows = [
        smooth_closed([(634, 192), (603, 150), (582, 118), (529, 112), (460, 111), (462, 190)],
                      0.2),
        smooth_closed([(445, 109), (403, 109), (349, 122), (311, 150), (353, 188), (447, 188)],
                      0.2),
    ]
    c.trim = "#c9ced4"
    c.pillars = [smooth_closed([(460, 109), (462, 190), (447, 188), (445, 109)], 0.0)]
    c.seams = [curve((667, 198), (670, 250), (670, 290), (668, 325)),
               curve((443, 194), (443, 250), (443, 290), (443, 325))]
    c.fuel_cap = (130, 196, 11)
    c.handle = (458, 206, 34, 8)
    c.mirror = smooth_closed([(624, 194), (621, 180), (632, 172), (653, 174), (657, 185),
                              (646, 194)], 0.4)
    c.badge = (747, 244)
    c.exhausts = [(116, 352, 30, 6.5)]
    c.scoop = (0.3, 0.78, 22)
    c.wing_lip = smooth_closed([(187, 162), (120, 160), (84, 146), (76, 148), (80, 164),
                                (139, 166)], 0.3)
    c.wing_duck = smooth_closed([(225, 160), (139, 156), (82, 138), (72, 142), (78, 168),
                                 (168, 170)], 0.3)
    c.gt_wing = {"mounts": [("s_trunk", 0.5)], "centre": (132, 100), "chord": 130, "angle": 6}
    c.roof_glint = curve((567, 110), (521, 98), (445, 98), (405, 106))
    return c


def gt():
    """A front-engined grand tourer: very long hood with a bulge, cabin set far back, a low
    swept nose, a long gentle fastback and a tail with an integrated lip."""
    c = build("gt", 346, front=(837, 308, 71, 80, 306), rear=(288, 308, 72, 80, 306),
              joins=(250, 328, 270), anchors={
        "fb_bot": (1010, 352), "fb_top": (1031, 292), "hl_top": (998, 264), "cowl": (601, 194),
        "a_top": (491, 102), "roof_end": (385, 96), "deck": (195, 148), "tr_end": (79, 158),
        "tl_bot": (75, 208), "rb_bot": (98, 352), "hl_low": (947, 290),
        "hl_back": (938, 262), "cowl_low": (607, 214), "deck_low": (200, 166),
        "tl_fr": (109, 178), "tl_low": (115, 212),
    }, edges={
        "s_fbot": [(930, 350), (973, 353)],
        "s_nose": [(1021, 352), (1031, 332), (1032, 310), (1032, 298), (1031, 292)],
        "s_hl": [(1021, 280), (1012, 270)],
        "s_hood": [(954, 236), (882, 204), (826, 200), (768, 196), (654, 196)],
        "s_ws": [(565, 166), (527, 118)],
        "s_roof": [(457, 88), (419, 88)],
        "s_rglass": [(312, 104), (246, 124)],
        "s_trunk": [(142, 156), (104, 160)],
        "s_tl": [(77, 174), (75, 192)],
        "s_tail": [(71, 236), (71, 290), (75, 320), (79, 342), (86, 352)],
        "s_rbot": [(142, 352), (189, 348)],
        "c_fb1": [(1006, 290), (978, 290)], "c_fb2": [],
        "c_hl1": [(979, 264), (957, 264)], "c_hl2": [(930, 272), (936, 288)],
        "c_hd1": [], "c_hd2": [(750, 207), (882, 208)],
        "c_tr1": [], "c_tr2": [(170, 174), (132, 178)], "c_tl1": [],
        "c_tl2": [(113, 190), (115, 202)], "c_rb1": [], "c_rb2": [(170, 220), (208, 234)],
    })
    c.crease = smooth_open([(788, 232), (636, 228), (484, 224), (370, 216), (312, 204)])
    c.crease_slope = 0.012
    c.paint_stops = shading(90, 196, 226, 352)
    c.windows = [
        smooth_closed([(577, 198), (539, 151), (502, 118), (464, 107), (417, 104), (411, 196)],
                      0.25),
        smooth_closed([(398, 105), (350, 107), (305, 118), (259, 138), (332, 186), (396, 194)],
                      0.3),
    ]
    c.trim = "#b9bec4"
    c.pillars = [smooth_closed([(413, 100), (411, 196), (396, 194), (398, 101)], 0.0)]
    c.seams = [curve((618, 204), (622, 250), (622, 290), (620, 327)),
               curve((404, 202), (402, 250), (400, 290), (398, 327))]
    c.fuel_cap = (350, 232, 10)
    c.handle = (417, 212, 30, 7)
    c.mirror = smooth_closed([(569, 200), (563, 184), (577, 174), (599, 177), (603, 190),
                              (592, 200)], 0.4)
    c.badge = (730, 232)
    c.gill = smooth_closed([(750, 246), (692, 248), (689, 256), (750, 254)], 0.2)
    c.exhausts = [(145, 352, 30, 6)]
    c.scoop = (0.28, 0.7, 13)
    c.wing_lip = smooth_closed([(160, 158), (113, 156), (84, 146), (77, 148), (81, 162),
                                (132, 164)], 0.3)
    c.wing_duck = smooth_closed([(198, 154), (132, 150), (81, 134), (71, 138), (77, 164),
                                 (151, 166)], 0.3)
    c.gt_wing = {"mounts": [("s_trunk", 0.45)], "centre": (126, 96), "chord": 128, "angle": 6}
    c.roof_glint = curve((487, 108), (457, 95), (419, 94), (388, 102))
    return c


def supercar():
    """A mid-engined all-wheel-drive supercar: low wedge nose, cab-forward canopy, a big side
    intake ahead of the rear wheel and a long engine cover."""
    c = build("super", 348, front=(812, 312, 70, 78, 308), rear=(282, 310, 72, 81, 305),
              joins=(254, 330, 270), anchors={
        "fb_bot": (1002, 354), "fb_top": (1028, 304), "hl_top": (994, 282), "cowl": (742, 218),
        "a_top": (580, 103), "roof_end": (450, 98), "deck": (340, 124), "tr_end": (84, 180),
        "tl_bot": (74, 226), "rb_bot": (92, 354), "hl_low": (944, 296),
        "hl_back": (932, 284), "cowl_low": (746, 230), "deck_low": (342, 142),
        "tl_fr": (110, 200), "tl_low": (114, 232),
    }, edges={
        "s_fbot": [(930, 352), (970, 355)],
        "s_nose": [(1018, 353), (1030, 336), (1031, 318), (1031, 308), (1029, 304)],
        "s_hl": [(1018, 290), (1008, 282)],
        "s_hood": [(930, 256), (870, 222), (812, 214), (780, 212), (760, 214)],
        "s_ws": [(680, 172), (624, 122)],
        "s_roof": [(536, 88), (490, 88)],
        "s_rglass": [(414, 106), (370, 114)],
        "s_trunk": [(240, 140), (130, 162)],
        "s_tl": [(76, 196), (74, 210)],
        "s_tail": [(70, 260), (70, 300), (72, 326), (76, 346), (84, 354)],
        "s_rbot": [(140, 354), (180, 350)],
        "c_fb1": [(1000, 298), (970, 296)], "c_fb2": [],
        "c_hl1": [(972, 284), (950, 284)], "c_hl2": [(928, 290), (934, 296)],
        "c_hd1": [], "c_hd2": [(800, 216), (890, 224)],
        "c_tr1": [], "c_tr2": [(240, 160), (150, 180)], "c_tl1": [],
        "c_tl2": [(112, 212), (114, 222)], "c_rb1": [], "c_rb2": [(160, 236), (190, 246)],
    })
    c.crease = smooth_open([(735, 246), (600, 240), (480, 232)])
    c.crease_slope = 0.03
    c.paint_stops = shading(96, 206, 238, 354)
    c.windows = [
        smooth_closed([(704, 218), (652, 168), (606, 124), (556, 113), (488, 112), (466, 150),
                       (484, 212)], 0.3),
        smooth_closed([(456, 110), (420, 114), (380, 124), (410, 148), (452, 140)], 0.3),
    ]
    c.pillars = []
    c.intake = smooth_closed([(452, 222), (420, 230), (388, 252), (370, 290), (390, 300),
                              (438, 274), (470, 238)], 0.35)
    c.seams = [curve((726, 228), (728, 260), (728, 296), (726, 329)),
               curve((488, 216), (490, 250), (476, 290), (452, 329))]
    c.fuel_cap = (258, 198, 9)
    c.handle = (486, 226, 24, 7)
    c.mirror = smooth_closed([(690, 220), (682, 202), (698, 192), (722, 196), (726, 210),
                              (712, 220)], 0.4)
    c.badge = (716, 262)
    c.exhausts = [(108, 342, 26, 6.5)]
    c.scoop = (0.25, 0.65, 11)
    c.wing_lip = smooth_closed([(150, 168), (110, 172), (86, 168), (80, 174), (90, 186),
                                (140, 178)], 0.3)
    c.wing_duck = smooth_closed([(190, 158), (120, 166), (80, 156), (70, 160), (80, 188),
                                 (170, 176)], 0.3)
    c.gt_wing = {"mounts": [("s_trunk", 0.62)], "centre": (132, 100), "chord": 132, "angle": 7}
    c.roof_glint = curve((574, 112), (536, 98), (490, 98), (454, 106))
    return c


CARS = [hatch, coupe, muscle, gt, supercar]
