#!/usr/bin/env python3
"""Writes content/scenes/garage.json, the garage scene: the garage interior with the car on its
stand, and the screens of the garage controller main_menu (main menu, showroom, race map, local
race, the shops' panels and the loading screen).

    python3 tools/scenes/garage.py            writes the scene
    python3 tools/scenes/garage.py --check    fails if the committed scene is not what it writes

The scene file is committed; the build does not run this script. Change the layout here and
run it again rather than editing the JSON by hand: the screens are made of a few kinds of
control (round and rectangular buttons, labels, panels) that this script writes the same way
everywhere. The output is deterministic, and a test runs --check. docs/garage.md describes the
scene.

UI positions are reference pixels of a 1280 x 720 canvas (y up), the world in world units
(docs/art-environment.md, "The garage"). Everything a player presses is at least 72 reference
pixels tall, the size of a thumb on a phone.
"""

import argparse
import json
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "content", "scenes", "garage.json")

# The palette of the game's UI (docs/art-environment.md).
SLATE = [0.118, 0.145, 0.188]
ACCENT = [1.0, 0.541, 0.122]
GREY = [0.357, 0.42, 0.502]
DARK = [0.235, 0.29, 0.369]
DIM = [0.788, 0.827, 0.875]
WIN = [0.263, 0.627, 0.278]
GOLD = [1.0, 0.835, 0.31]
WELL = [0.05, 0.063, 0.082, 1]

# The world: the stand's top, where the tyres touch, is the ground line; the backdrop fills a
# 24 x 13.5 unit view whose centre is 1.4 units above it.
GROUND_Y = -1.87
BACKDROP_TOP = GROUND_Y + 8.15
FLOOR_TOP = GROUND_Y + 0.75
CAMERA_Y = GROUND_Y + 1.4
# A car's origin stands this high above the line its tyres rest on (as at the race's start).
RIDE_HEIGHT = 1.87

CONTROLLER = "main_menu"


def rect(size, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "UIRect", "anchor": list(anchor), "pivot": list(pivot), "size": list(size)}


def image(path=None, color=None):
    c = {"type": "UIImage"}
    if path:
        c["image"] = path
    if color:
        c["color"] = color
    return c


def label(text, size, color=None, align="center", bold=True):
    c = {"type": "Label", "text": text, "fontSize": size}
    if color:
        c["color"] = color
    if align != "center":
        c["align"] = align
    if bold:
        c["bold"] = True
    return c


def call(operation, arg=None, target=CONTROLLER, component=CONTROLLER):
    b = {"target": target, "component": component, "operation": operation}
    if arg is not None:
        b["arg"] = arg
    return b


def obj(name, position=(0, 0), components=None, children=None, active=True, **extra):
    o = {"name": name}
    if not active:
        o["active"] = False
    o["position"] = list(position)
    o.update(extra)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def text(name, position, size, words, font, color=None, align="center", bold=True, **extra):
    return obj(name, position, [rect(size, **extra), label(words, font, color, align, bold)])


def round_button(name, position, icon, caption, onclick, tint=DARK, anchor=(0.5, 0.5),
                 size=112, caption_font=17, caption_width=150):
    """A round control with an icon and, below it, its caption."""
    children = [obj("icon", (0, 2), [rect((size * 0.5, size * 0.5)), image(icon)])]
    if caption:
        children.append(text("caption", (0, -size * 0.5 - 4), (caption_width, 26), caption,
                             caption_font, DIM, pivot=(0.5, 1)))
    return obj(name, position,
               [rect((size, size), anchor), image("art/ui/button_round.svg", tint),
                {"type": "Button", "onClick": onclick}], children)


def rect_button(name, position, size, caption, onclick, tint=GREY, icon=None, font=26,
                anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    """A rounded rectangular control with a caption and an optional icon left of it."""
    w, h = size
    children = []
    if icon:
        children.append(obj("icon", (-w * 0.5 + h * 0.55, 2),
                            [rect((h * 0.5, h * 0.5)), image(icon)]))
        children.append(text("caption", (h * 0.25, 2), (w - h, h * 0.7), caption, font))
    else:
        children.append(text("caption", (0, 2), (w - 24, h * 0.7), caption, font))
    return obj(name, position,
               [rect(size, anchor, pivot), image("art/ui/button_rect.svg", tint),
                {"type": "Button", "onClick": onclick}], children)


def button_of(control):
    return next(c for c in control["components"] if c["type"] == "Button")


def dimmed(control, shape):
    """A shade over the control, which the game shows while the control can do nothing (an
    arrow at the end of its list, a stage that cannot be bought); the focus of the keys and the
    pads passes over the control while it shows."""
    size = control["components"][0]["size"]
    control["children"].append(obj("dim", (0, 0), [rect(size), image(shape, SLATE + [0.7])],
                                   active=False))
    button_of(control)["shade"] = "dim"
    return control


def first_focus(control):
    """The control the keys' and the pads' focus starts on when its screen comes up."""
    button_of(control)["firstFocus"] = True
    return control


def arrows(prev_op, next_op):
    """The arrows at the sides of a screen that browses on the car; each dims at its end."""
    return [
        dimmed(round_button("prev", (96, 16), "art/ui/icon_arrow_left.svg", "", [call(prev_op)],
                            anchor=(0, 0.5), size=128), "art/ui/button_round.svg"),
        dimmed(round_button("next", (-96, 16), "art/ui/icon_arrow_right.svg", "", [call(next_op)],
                            anchor=(1, 0.5), size=128), "art/ui/button_round.svg"),
    ]


def back_button():
    """Every screen but the main menu leaves through the same control, top left."""
    return round_button("back", (74, -70), "art/ui/icon_back.svg", "", [call("Back")],
                        tint=GREY, anchor=(0, 1), size=104)


def cover(name, color, active=True, blocks=False, children=None):
    """A full-screen picture; one that blocks takes every press meant for what lies beneath."""
    components = [rect((3200, 2000)), image(None, color)]
    if blocks:
        components.append({"type": "Button", "interactable": False})
    return obj(name, (0, 0), components, children, active)


# The card at the top centre (the car information, or the screen's title): narrow enough to
# keep clear of the cash line and the main menu's top left controls on a 4:3 screen, the
# narrowest the garage is laid out for (1108 reference pixels wide).
TOP_CARD = 520


# The main menu's controls along the bottom edge, left to right: each a round control with its
# caption. The shops add theirs here, between the showroom and the local race.
MENU_ENTRIES = [
    ("showroom", "art/ui/icon_car.svg", "SHOWROOM", "GoGarage"),
    ("body_kit", "art/ui/icon_bodykit.svg", "BODY KIT", "BodyTuning"),
    ("engine", "art/ui/icon_engine.svg", "ENGINE", "GoEngine"),
    ("paint", "art/ui/icon_paint.svg", "PAINT", "GoBodyPaint"),
    ("rims", "art/ui/icon_rims.svg", "RIMS", "GoRims"),
    ("gearbox", "art/ui/icon_gearbox.svg", "GEARBOX", "GoSetup"),
    ("decals", "art/ui/icon_decal.svg", "DECALS", "GoDecals"),
    ("local_race", "art/ui/icon_network.svg", "LOCAL RACE", "GoLocalRace"),
]
# The row fills the bottom edge from the left margin to the race control at the bottom right:
# each control hangs from its share of the screen's width, so the row spreads on wide screens
# and still fits a 4:3 one (a step of 104 reference pixels there, 126 at 16:9).
MENU_BUTTON = 96
MENU_CAPTION = 102
MENU_LEFT = 16
RACE_SIZE = (220, 104)
RACE_MARGIN = 24
MENU_GAP = 12


def menu_spot(i):
    """Anchor and offset of the i-th control of the row: its centre at (i + 0.5) / n of the
    width the row may take."""
    share = (i + 0.5) / len(MENU_ENTRIES)
    taken = MENU_LEFT + MENU_GAP + RACE_SIZE[0] + RACE_MARGIN
    return (share, 0), (MENU_LEFT - share * taken, 86)


def menu():
    row = []
    for i, (n, icon, caption, op) in enumerate(MENU_ENTRIES):
        anchor, position = menu_spot(i)
        row.append(round_button(n, position, icon, caption, [call(op)], anchor=anchor,
                                size=MENU_BUTTON, caption_font=14, caption_width=MENU_CAPTION))
    # The exit, privacy and settings controls stand under the car information's bottom edge,
    # since on a 4:3 screen the two reach into the same columns.
    return obj("Menu", children=[
        obj("logo", (16, -10), [rect((200, 80), (0, 1), (0, 1)), image("art/ui/logo.svg")]),
        rect_button("exit", (16, -134), (150, 76), "EXIT", [call("ExitGame")],
                    icon="art/ui/icon_exit.svg", font=22, anchor=(0, 1), pivot=(0, 1)),
        rect_button("privacy", (178, -134), (170, 76), "PRIVACY", [call("OpenPP")], font=20,
                    anchor=(0, 1), pivot=(0, 1)),
        obj("settings", (16, -220), [
            rect((332, 64), (0, 1), (0, 1)), image("art/ui/button_rect.svg", GREY),
            {"type": "Button", "onClick": [call("Open", target=SETTINGS, component="settings_panel")]},
        ], [text("caption", (0, 2), (300, 48), "SETTINGS", 20)]),
        # The drag club's board of the car on the stand.
        rect_button("club", (16, -296), (332, 64), "CLUB", [call("OpenClub")], font=20,
                    anchor=(0, 1), pivot=(0, 1)),
        *row,
        first_focus(rect_button("race", (-RACE_MARGIN, 34), RACE_SIZE, "RACE", [call("OpenMap")],
                                tint=ACCENT, icon="art/ui/icon_race.svg", font=36, anchor=(1, 0),
                                pivot=(1, 0))),
    ], active=False)


def car_info():
    """The car information panel: shown with the main menu, the showroom and an engine stage.
    Under the information line, the displayed car's best time and trap speed from the race's
    time slip."""
    return obj("CarInfo", (0, -14), [rect((TOP_CARD, 108), (0.5, 1), (0.5, 1)),
                                     image("art/ui/panel.svg")], [
        obj("car_info", (0, 20), [rect((TOP_CARD - 20, 56)), label("", 30)], active=False),
        text("best", (0, -26), (TOP_CARD - 20, 34), "", 22, DIM, bold=False),
    ], active=False)


def cash():
    return obj("Cash", (-16, -14), [rect((260, 72), (1, 1), (1, 1)), image("art/ui/panel.svg")], [
        obj("icon", (-92, 1), [rect((46, 46)), image("art/ui/icon_cash.svg", GOLD)]),
        text("Bank", (24, 1), (186, 56), "", 32, align="right"),
    ])


def showroom():
    return obj("Garage", children=[
        back_button(),
        *arrows("PrevCar", "NextCar"),
        obj("car_price", (0, 150), [rect((250, 64), (0.5, 0)), image("art/ui/panel.svg")], [
            obj("icon", (-84, 0), [rect((42, 42)), image("art/ui/icon_cash.svg", GOLD)]),
            text("price", (20, 0), (170, 52), "", 32, align="right"),
        ]),
        first_focus(rect_button("buy", (0, 66), (300, 96), "SELECT", [call("BuyCar")],
                                tint=ACCENT, icon="art/ui/icon_check.svg", font=32,
                                anchor=(0.5, 0))),
        figures_card(),
    ], active=False)


# The showroom's figures, one row each: the car on show as it leaves the showroom beside the
# player's car as it is set up. The game writes every value (garage_figures).
FIGURE_ROWS = [
    ("power", "POWER"),
    ("weight", "WEIGHT"),
    ("ratio", "POWER/WEIGHT"),
    ("drive", "DRIVE"),
    ("gears", "GEARS"),
    ("quarter", "1/4 MILE"),
]
# Clear of the select control on a 4:3 screen, which reaches 404 reference pixels from the left.
FIGURES = (384, 258)


def figures_card():
    """Bottom left, under the left arrow: the car on show stock (its name is on the top card)
    beside the player's own."""
    w, h = FIGURES
    rows = []
    for i, (name, caption) in enumerate(FIGURE_ROWS):
        y = h / 2 - 62 - i * 32
        rows.append(obj(name, (0, y), [rect((w - 24, 30))], [
            text("caption", (-w / 2 + 16, 0), (128, 28), caption, 15, DIM, "left", bold=False,
                 pivot=(0, 0.5)),
            text("show", (14, 0), (92, 28), "", 18, align="right"),
            text("yours", (w / 2 - 16, 0), (110, 28), "", 18, GOLD, "right", pivot=(1, 0.5)),
        ]))
    return obj("figures", (16, 16), [rect(FIGURES, (0, 0), (0, 0)), image("art/ui/panel.svg")], [
        text("show_name", (14, h / 2 - 24), (92, 28), "", 14, align="right"),
        text("yours_name", (w / 2 - 16, h / 2 - 24), (124, 28), "", 14, GOLD, "right",
             pivot=(1, 0.5)),
    ] + rows)


# The map art (art/ui/map.svg, 1280 x 720) drawn at this scale, and its race spots in the art's
# pixels: one race control per race scene, the canyon venue closed.
MAP_SCALE = 0.72
RACES = [
    ("race_1", (318, 468), "AIRFIELD", "day strip"),
    ("race_2", (812, 262), "HARBOUR", "dusk strip"),
]
CLOSED = ("canyon", (1030, 560), "CANYON", "in an update")


def spot(x, y):
    return [round((x - 640) * MAP_SCALE, 1), round((360 - y) * MAP_SCALE, 1)]


def venue_caption(name, sub):
    return obj("plate", (0, -70), [rect((190, 64)), image("art/ui/panel.svg")], [
        text("name", (0, 12), (180, 30), name, 22),
        text("kind", (0, -15), (180, 24), sub, 17, DIM, bold=False),
    ])


def race_map():
    controls = []
    for scene, (x, y), name, sub in RACES:
        button = round_button(scene, spot(x, y), "art/ui/icon_race.svg", "",
                              [call("Race", scene)], tint=ACCENT, size=96)
        button["children"].append(venue_caption(name, sub))
        # The strip's ladder of rivals, under its plate; the garage writes its progress.
        button["children"].append(rect_button("ladder", (0, -138), (200, 72), "LADDER",
                                              [call("OpenLadder", scene)], tint=DARK, font=18))
        controls.append(button)
    key, (x, y), name, sub = CLOSED
    controls.append(obj(key, spot(x, y), [rect((96, 96))], [
        obj("icon", (0, 0), [rect((48, 48)), image("art/ui/icon_lock.svg", DIM)]),
        venue_caption(name, sub),
    ]))
    controls.append(shared_passes())
    return obj("Map", children=[
        cover("shade", [0, 0, 0, 0.55]),
        obj("map", (0, -22), [rect((1280 * MAP_SCALE, 720 * MAP_SCALE)),
                              image("art/ui/map.svg")], controls),
    ], active=False)


# The passes imported from other players, in the map's empty top left corner: IMPORT, then a
# race against each of the newest ones, and a line saying what the last import did.
SHARED_SLOTS = 2
SHARED_SIZE = (330, 72)


def shared_passes():
    w, h = SHARED_SIZE
    rows = [rect_button("import", (0, 0), SHARED_SIZE, "IMPORT A PASS", [call("ImportPass")],
                        tint=DARK, icon="art/ui/icon_race.svg", font=20)]
    for n in range(1, SHARED_SLOTS + 1):
        row = rect_button(f"pass{n}", (0, -(h + 4) * n), SHARED_SIZE, "",
                          [call("RaceSharedPass", n)], tint=ACCENT, font=17)
        row["active"] = False
        rows.append(row)
    status = obj("status", (w / 2 + 8, 0), [rect((300, 72), pivot=(0, 0.5)),
                                             image("art/ui/panel.svg")], [
        obj("text", (0, 0), [rect((280, 64)), dict(label("", 15, DIM, bold=False), wrap=True)]),
    ], active=False)
    return obj("shared", (-1280 * MAP_SCALE / 2 + 12 + w / 2, 720 * MAP_SCALE / 2 - 12 - h / 2),
               [rect(SHARED_SIZE)], rows + [status])


# The ladder panel: ten rungs in two columns of five, rung 1 at the top left, and the picked
# rival's card along the bottom.
LADDER_RUNGS = 10
RUNG_SIZE = (520, 72)
RUNG_COLUMNS = (-270, 270)
RUNG_ROWS = (190, 110, 30, -50, -130)


def rung(n):
    column, row = divmod(n - 1, len(RUNG_ROWS))
    w, h = RUNG_SIZE
    return obj(f"rung{n}", (RUNG_COLUMNS[column], RUNG_ROWS[row]),
               [rect(RUNG_SIZE), image("art/ui/button_rect.svg", DARK),
                {"type": "Button", "onClick": [call("PickRival", n)]}], [
        obj("picked", (0, 0), [rect(RUNG_SIZE), image("art/ui/button_rect.svg", ACCENT + [0.45])],
            active=False),
        text("number", (-w / 2 + 30, 0), (44, 40), str(n), 26,
             GOLD if n == LADDER_RUNGS else None),
        text("name", (-60, 14), (280, 28), "", 18, align="left"),
        text("prize", (190, 14), (120, 28), "", 19, GOLD, align="right"),
        text("car", (-95, -14), (210, 22), "", 14, DIM, align="left", bold=False),
        text("best", (80, -14), (140, 22), "", 14, DIM, align="left", bold=False),
        text("state", (200, -14), (100, 22), "", 14, align="right"),
    ])


def ladder():
    card = obj("card", (0, -258), [rect((1060, 132)), image("art/ui/panel.svg")], [
        text("name", (-250, 40), (520, 34), "", 26, align="left"),
        text("car", (-250, 12), (520, 26), "", 18, DIM, align="left", bold=False),
        text("line", (-130, -18), (760, 28), "", 16, align="left", bold=False),
        text("best", (-380, -46), (260, 24), "", 16, DIM, align="left", bold=False),
        text("prize", (-60, -46), (380, 24), "", 16, GOLD, align="left"),
        dimmed(rect_button("race", (390, 0), (240, 96), "RACE", [call("RaceRival")],
                           tint=ACCENT, icon="art/ui/icon_race.svg", font=28),
               "art/ui/button_rect.svg"),
    ])
    return obj("Ladder", children=[
        cover("shade", [0, 0, 0, 0.7]),
        back_button(),
        obj("title", (0, -14), [rect((TOP_CARD, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")], [
            text("caption", (0, 2), (TOP_CARD - 40, 56), "LADDER", 30),
        ]),
        obj("rows", (0, 0), [rect((1100, 440))], [rung(n) for n in range(1, LADDER_RUNGS + 1)]),
        card,
    ], active=False)


# The club panel: the car's world top ten in two columns of five, the fastest at the top left,
# each with its RACE control; the spinner and the status line over the rows while there is no
# board; the player's own best and the club's two settings along the bottom.
CLUB_ENTRIES = 10


def club_entry(n):
    column, row = divmod(n - 1, len(RUNG_ROWS))
    w, h = RUNG_SIZE
    return obj(f"entry{n}", (RUNG_COLUMNS[column], RUNG_ROWS[row]),
               [rect(RUNG_SIZE), image("art/ui/button_rect.svg", DARK)], [
        obj("mine", (0, 0), [rect(RUNG_SIZE), image("art/ui/button_rect.svg", ACCENT + [0.45])],
            active=False),
        text("rank", (-w / 2 + 34, 0), (56, 40), str(n), 26),
        text("name", (-70, 13), (250, 28), "", 18, align="left"),
        text("time", (-70, -14), (250, 22), "", 14, DIM, align="left", bold=False),
        rect_button("race", (190, 0), (120, 52), "RACE", [call("RaceClubEntry", n)], tint=ACCENT,
                    font=20),
    ], active=False)


def club():
    field = obj("address", (270, -24), [
        rect((480, 52)), image(None, WELL),
        {"type": "TextField", "maxLength": 120, "onChange": [call("SetClubAddress")]},
    ], [
        obj("Text", (12, 0), [rect((456, 44), (0, 0.5), (0, 0.5)),
                             label("", 18, [1, 1, 1, 1], "left", bold=False)]),
        obj("underline", (0, 0), [rect((480, 3), (0, 0), (0, 0)), image(None, ACCENT + [1])]),
    ])
    card = obj("card", (0, -258), [rect((1060, 132)), image("art/ui/panel.svg")], [
        text("mine", (-260, 34), (480, 30), "", 20, align="left"),
        rect_button("send", (-260, -24), (480, 52), "SEND MY BEST PASSES: OFF",
                    [call("ToggleClubSend")], font=18),
        text("address_caption", (30, 34), (480, 30), "CLUB ADDRESS", 18, DIM, "left",
             pivot=(0, 0.5)),
        field,
    ])
    return obj("Club", children=[
        cover("shade", [0, 0, 0, 0.7]),
        back_button(),
        obj("title", (0, -14), [rect((TOP_CARD, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")], [
            text("caption", (0, 2), (TOP_CARD - 40, 56), "CLUB", 30),
        ]),
        obj("rows", (0, 0), [rect((1100, 440))], [club_entry(n) for n in range(1, CLUB_ENTRIES + 1)]),
        obj("spinner", (0, 90), [rect((72, 72)), image("art/ui/spinner.svg")], active=False),
        text("status", (0, 20), (1000, 40), "", 24),
        card,
    ], active=False)


def map_menu():
    return obj("MapMenu", children=[
        back_button(),
        obj("title", (0, -14), [rect((TOP_CARD, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")], [
            text("caption", (0, 2), (TOP_CARD - 40, 56), "CHOOSE A RACE", 32),
        ]),
    ], active=False)


def local_race():
    slider = obj("stake", (0, 26), [
        rect((600, 72)),
        {"type": "Slider", "minValue": 0, "maxValue": 10000, "value": 0, "step": 10,
         "onChange": [call("SetBet")]},
    ], [
        obj("track", (0, 0), [rect((600, 10)), image(None, WELL)]),
        obj("Handle", (0, 0), [rect((64, 64)), image("art/ui/button_round.svg", ACCENT)]),
    ])
    field = obj("ip_connect", (0, -76), [
        rect((600, 72)), image(None, WELL),
        {"type": "TextField", "maxLength": 45, "onChange": [call("SetIP")]},
    ], [
        obj("Text", (16, 0), [rect((568, 60), (0, 0.5), (0, 0.5)),
                             label("", 30, [1, 1, 1, 1], "left", bold=False)]),
        obj("underline", (0, 0), [rect((600, 3), (0, 0), (0, 0)), image(None, ACCENT + [1])]),
    ])
    lobby = obj("LocalRaceLobby", (0, -152), [
        rect((640, 200)), image("art/ui/panel.svg"), {"type": "Button", "interactable": False},
    ], [
        text("title", (0, 40), (600, 50), "LOBBY", 34),
        text("info", (0, -18), (600, 40), "Connected: the race is on its way", 22, DIM,
             bold=False),
    ], active=False)
    card = obj("card", (0, -26), [rect((700, 520)), image("art/ui/panel.svg")], [
        text("title", (0, 222), (640, 52), "LOCAL RACE", 36),
        text("YourIP", (0, 182), (640, 34), "Your IP: -", 22, DIM, bold=False),
        # The status line breaks at spaces: the transport's reasons can be long.
        obj("State", (0, 144), [rect((640, 38)), dict(label("", 26, ACCENT), wrap=True)]),
        text("stake_caption", (-300, 86), (300, 34), "STAKE", 22, DIM, "left", pivot=(0, 0.5)),
        text("Bet", (300, 86), (300, 40), "0$", 32, align="right", pivot=(1, 0.5)),
        slider,
        text("address_caption", (-300, -26), (400, 34), "HOST ADDRESS", 22, DIM, "left",
             pivot=(0, 0.5)),
        field,
        # StartLobby does nothing by itself; HostRace hosts through the transport.
        rect_button("host", (-152, -196), (288, 84), "HOST",
                    [call("StartLobby"), call("HostRace")], icon="art/ui/icon_network.svg",
                    font=30),
        rect_button("join", (152, -196), (288, 84), "JOIN", [call("JoinLobby")], tint=ACCENT,
                    icon="art/ui/icon_check.svg", font=30),
        lobby,
    ])
    return obj("LocalRaceTab", children=[back_button(), card], active=False)

LOSS = [0.898, 0.224, 0.208]


def title_card(caption, name="title", label_name="caption"):
    """The name of a screen in a card at the top centre, where the car information sits on
    the main menu."""
    return obj(name, (0, -14), [rect((TOP_CARD, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")], [
        text(label_name, (0, 2), (TOP_CARD - 40, 56), caption, 32),
    ])


def price_tag(name, position, amount, anchor=(0.5, 0), pivot=(0.5, 0.5)):
    """A price on a card with the cash icon; the price label is the tag's second child."""
    return obj(name, position, [rect((250, 64), anchor, pivot), image("art/ui/panel.svg")], [
        obj("icon", (-84, 0), [rect((42, 42)), image("art/ui/icon_cash.svg", GOLD)]),
        text("price", (20, 0), (170, 52), amount, 32, align="right"),
    ])


def browser(name, title, prev_op, next_op, tag, amount, buy_op, title_children=None):
    """A screen that browses on the car itself: arrows at the sides, the price tag over the
    control that buys or fits what the car shows."""
    head = title_card(title) if title_children is None else obj(
        "title", (0, -14), [rect((TOP_CARD, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")],
        title_children)
    return obj(name, children=[
        back_button(),
        head,
        *arrows(prev_op, next_op),
        price_tag(tag, (0, 150), amount),
        first_focus(rect_button("buy", (0, 66), (300, 96), "FIT", [call(buy_op)], tint=ACCENT,
                                icon="art/ui/icon_check.svg", font=32, anchor=(0.5, 0))),
    ], active=False)


def body_kit():
    """The body kit: a tap on a part of the car opens its variants."""
    return obj("Body", children=[
        back_button(),
        title_card("BODY KIT"),
        obj("hint", (0, 40), [rect((660, 110), (0.5, 0), (0.5, 0)), image("art/ui/panel.svg")], [
            text("caption", (0, 18), (620, 44), "TAP A PART OF THE CAR", 30),
            text("parts", (0, -24), (620, 30), "bumpers, skirts, hood, trunk, wing and lights",
                 20, DIM, bold=False),
        ]),
    ], active=False)


def part_selection():
    """One body part's variants, browsed on the car; the title names the part picked."""
    return browser("SelectTab", "", "PrevPart", "NextPart", "part_price", "100$", "BuyPart",
                   title_children=[text("SelectedPartName", (0, 2), (TOP_CARD - 40, 56), "", 32)])


TABLES = os.path.join(ROOT, "src", "profile", "tables.h")


def stage_controls():
    """The engine panel's controls from the game's table of engine stages (kEngineStages in
    src/profile/tables.h), in its order: (control name, stage key, caption of the button). A
    control is named by its key without "Stage", in lower case ("AirStage" is "air")."""
    name = os.path.relpath(TABLES, ROOT)
    with open(TABLES) as f:
        source = f.read()
    table = re.search(r"std::array<EngineStage, (\d+)> kEngineStages = \{\{(.*?)\}\};", source,
                      re.S)
    if not table:
        sys.exit("%s has no table kEngineStages" % name)
    rows = re.findall(r'\{"(\w+)", "([^"]*)", "([^"]*)",', table.group(2))
    if len(rows) != int(table.group(1)) or not all(key.endswith("Stage") for key, _, _ in rows):
        sys.exit("%s: kEngineStages does not read as %s stages" % (name, table.group(1)))
    return [(key[:-len("Stage")].lower(), key, button) for key, button, _title in rows]


# The engine panel's eleven controls, in the order of the stage table; two rows along the
# bottom edge.
STAGE_CONTROLS = stage_controls()
# Six a row, within the width of a 4:3 screen.
STAGE_BUTTON = (168, 100)
STAGE_STEP = 176


def stage_level(w, h):
    """Under a kind's caption: its five stages (the game lights those bought) and the price of
    the next one."""
    pip = (w - 48) / 5
    wells = [obj(f"well{i + 1}", ((i - 2) * (pip + 4), 0), [rect((pip, 10)), image(None, WELL)])
             for i in range(5)]
    lit = [obj(f"pip{i + 1}", ((i - 2) * (pip + 4), 0), [rect((pip - 4, 6)),
                                                        image(None, ACCENT + [1])], active=False)
           for i in range(5)]
    return [
        obj("wells", (0, -h / 2 + 42), children=wells),
        obj("pips", (0, -h / 2 + 42), children=lit),
        text("next", (0, -h / 2 + 20), (w - 24, 24), "", 18, GOLD),
    ]


def engine():
    rows = [STAGE_CONTROLS[:6], STAGE_CONTROLS[6:]]
    w, h = STAGE_BUTTON
    controls = []
    for r, row in enumerate(rows):
        for i, (name, key, caption) in enumerate(row):
            x = (i - (len(row) - 1) / 2) * STAGE_STEP
            control = rect_button(name, (x, 128 - r * 108), STAGE_BUTTON, caption,
                                  [call("GoStages", key)], font=20, anchor=(0.5, 0),
                                  pivot=(0.5, 0))
            caption_label = control["children"][0]
            caption_label["position"] = [0, h / 2 - 26]
            caption_label["components"][0]["size"] = [w - 24, 32]
            control["children"] += stage_level(w, h)
            controls.append(control)
    return obj("Engine", children=[back_button(), title_card("ENGINE")] + controls, active=False)


def side_card(name, size, children, left=False):
    """A card along the bottom of one side, beside the car."""
    anchor = (0, 0) if left else (1, 0)
    return obj(name, (16 if left else -16, 16),
               [rect(size, anchor, anchor), image("art/ui/panel.svg")], children)


def engine_stage():
    """One kind's next stage: its name, five indicators, the gain and the price in their
    holders, buy and sell. The car information shows the power at the top."""
    pips = [obj(f"well{i + 1}", ((i - 2) * 60, 150), [rect((52, 22)), image(None, WELL)])
            for i in range(5)]
    lit = obj("stages", (0, 150), children=[
        obj(f"stage{i + 1}", ((i - 2) * 60, 0), [rect((48, 18)), image(None, ACCENT + [1])])
        for i in range(5)])
    card = side_card("card", (340, 500), [text("name", (0, 204), (300, 48), "", 34)] + pips + [
        lit,
        # Wide enough for the clutch's "Shift Time: 0.375 sec"; under it what the stage buys on
        # the quarter mile.
        obj("hp", (0, 80), [rect((320, 60)), image(None, WELL)], [
            text("stage_hp", (0, 12), (304, 30), "", 22, ACCENT),
            text("stage_time", (0, -15), (304, 26), "", 19, NEXT, bold=False),
        ]),
        obj("price", (0, 8), [rect((300, 64)), image(None, WELL)], [
            obj("icon", (-110, 0), [rect((42, 42)), image("art/ui/icon_cash.svg", GOLD)]),
            text("stage_price", (24, 0), (220, 52), "", 32, align="right"),
        ]),
        first_focus(dimmed(rect_button("buy", (0, -78), (300, 88), "BUY", [call("UpStage")],
                                       tint=ACCENT, icon="art/ui/icon_check.svg", font=32),
                           "art/ui/button_rect.svg")),
        # Taking a stage off pays nothing back.
        dimmed(rect_button("sell", (0, -180), (300, 88), "REMOVE (no refund)", [call("DownStage")],
                           font=24), "art/ui/button_rect.svg"),
    ])
    return obj("StagesTab", children=[back_button(), card, dyno()], active=False)


# The dyno beside the stage panel: power and torque against engine speed as the drive makes
# them, the stage on show over the curves the car has now. The game lays out every line.
DYNO = (700, 240)
DYNO_PLOT = (520, 128)
DYNO_SEGMENTS = 16
TORQUE = [0.42, 0.68, 1.0]
NEXT = [0.42, 0.86, 0.45]


def dyno():
    w, h = DYNO_PLOT
    grid = [obj(f"row{k}", (0, h * k / 4), [rect((w, 2), (0, 0), (0, 0.5)),
                                             image(None, [1, 1, 1, 0.08])]) for k in range(1, 4)]
    grid += [obj(f"column{k}", (w * k / 4, 0), [rect((2, h), (0, 0), (0.5, 0)),
                                                 image(None, [1, 1, 1, 0.08])])
             for k in range(1, 4)]

    def curve(name, color, thickness):
        return obj(name, children=[line(f"segment{i + 1}", thickness, color)
                                   for i in range(DYNO_SEGMENTS)])
    # The stage on show first, the curves the car has now over it.
    curves = [curve("torque_next", NEXT + [0.8], 3), curve("power_next", NEXT + [1], 4),
              curve("torque", TORQUE + [1], 3), curve("power", ACCENT + [1], 4)]
    # Room on the left for the power axis's "1200 whp".
    left = -DYNO[0] / 2 + 90
    bottom = -DYNO[1] / 2 + 34
    # Not "plot": the gearbox chart's drawing area is the garage's one "plot".
    graph = obj("graph", (left, bottom), [rect(DYNO_PLOT, (0.5, 0.5), (0, 0)), image(None, WELL)],
                grid + curves)
    # The peaks' lines run to the card's right edge.
    peaks = DYNO[0] / 2 - (left + 110) - 10
    ticks = [text(f"rpm{k}", (left + w * k / 4, bottom - 14), (70, 22), "", 16, DIM, bold=False)
             for k in range(0, 5)]
    return obj("dyno", (16, 16), [rect(DYNO, (0, 0), (0, 0)), image("art/ui/panel.svg")], [
        text("caption", (left, DYNO[1] / 2 - 26), (120, 30), "DYNO", 24, align="left",
             pivot=(0, 0.5)),
        # The car's rating, which the car information line shows, beside the wheel power.
        text("rated", (left, DYNO[1] / 2 - 50), (108, 22), "", 15, DIM, "left", bold=False,
             pivot=(0, 0.5)),
        text("peak", (left + 110, DYNO[1] / 2 - 22), (peaks, 26), "", 18, ACCENT, "left",
             pivot=(0, 0.5)),
        text("peak_next", (left + 110, DYNO[1] / 2 - 48), (peaks, 26), "", 18, NEXT, "left",
             pivot=(0, 0.5)),
        graph,
        text("power_axis", (left - 6, bottom + h), (72, 22), "", 15, ACCENT, "right",
             bold=False, pivot=(1, 0.5)),
        text("torque_axis", (left + w + 8, bottom + h), (90, 22), "", 16, TORQUE, "left",
             bold=False, pivot=(0, 0.5)),
        text("rpm_axis", (left + w + 36, bottom - 14), (60, 22), "rpm", 16, DIM, "left",
             bold=False, pivot=(0, 0.5)),
    ] + ticks)


def chosen_mark():
    """The bar under the chosen one of a row of choices; the game shows it."""
    return obj("on", (0, -48), [rect((96, 6)), image(None, ACCENT + [1])], active=False)


def slider(name, position, width, low, high, value, op, track=None, step=0):
    """A slider the player drags along its track; its Handle follows the value."""
    track_look = image(track) if track else image(None, WELL)
    return obj(name, position, [
        rect((width, 64)),
        {"type": "Slider", "minValue": low, "maxValue": high, "value": value, "step": step,
         "onChange": [call(op)]},
    ], [
        obj("track", (0, 0), [rect((width, 16 if track else 10)), track_look]),
        obj("Handle", (0, 0), [rect((56, 56)), image("art/ui/button_round.svg", ACCENT)]),
    ])


def paint():
    """Body or underglow, a swatch of what saving buys, the price and the save control on the
    left; hue, saturation and value on the right."""
    choice = obj("parts", (0, 108), children=[
        rect_button("body", (-82, 0), (158, 76), "BODY", [call("SetPaintPart", "Body")],
                    font=22),
        rect_button("neon", (82, 0), (158, 76), "UNDERGLOW", [call("SetPaintPart", "Neon")],
                    font=17),
    ])
    for button in choice["children"]:
        button["children"].append(chosen_mark())
    left = side_card("choose", (340, 330), [
        choice,
        obj("swatch_frame", (0, 22), [rect((304, 74)), image(None, WELL)]),
        obj("swatch", (0, 22), [rect((296, 66)), image(None, [1, 1, 1, 1])]),
        obj("price", (0, -44), [rect((300, 48))], [
            obj("icon", (-40, 0), [rect((40, 40)), image("art/ui/icon_cash.svg", GOLD)]),
            text("amount", (30, 0), (100, 44), "100$", 30, align="left", pivot=(0.5, 0.5)),
        ]),
        rect_button("save", (0, -112), (300, 84), "SAVE", [call("SaveColor")], tint=ACCENT,
                    icon="art/ui/icon_check.svg", font=30),
    ], left=True)
    right = side_card("sliders", (380, 360), [
        text("hue_caption", (-160, 146), (300, 30), "HUE", 22, DIM, "left", pivot=(0, 0.5)),
        slider("hue", (0, 104), 300, 0, 360, 0, "SetHUE", track="art/ui/track_hue.svg"),
        text("saturation_caption", (-160, 40), (300, 30), "SATURATION", 22, DIM, "left",
             pivot=(0, 0.5)),
        slider("saturation", (0, -2), 300, 0, 1, 1, "SetS"),
        text("value_caption", (-160, -66), (300, 30), "BRIGHTNESS", 22, DIM, "left",
             pivot=(0, 0.5)),
        slider("value", (0, -108), 300, 0, 1, 1, "SetV"),
    ])
    return obj("PaintTab", children=[back_button(), title_card("PAINT"), left, right],
               active=False)


def rims():
    return browser("RimsTab", "RIMS", "PrevRims", "NextRims", "rims_price", "600$", "BuyRims")


# The gearbox panel's rows: six gears and the rev limit, reference pixels.
GEAR_ROW = 72
GEAR_MIN, GEAR_MAX = 0.4, 4.0
RPM_MIN, RPM_MAX = 5000, 10000
CHART = (420, 260)


def value_box(position, width):
    """The value beside a slider: its label is the box's second child."""
    return obj("value", position, [rect((width, 48))], [
        obj("box", (0, 0), [rect((width, 48)), image(None, WELL)]),
        text("text", (0, 0), (width - 8, 44), "", 24),
    ])


def gear_slider(n, y):
    ordinal = ["1ST", "2ND", "3RD", "4TH", "5TH", "6TH"][n - 1]
    # The knob, 56 wide, stays clear of the caption and of the value box at both ends.
    control = slider(f"gear{n}", (-70, y), 180, GEAR_MIN, GEAR_MAX, 1, f"Set{n}Gear")
    control["children"] += [
        text("caption", (-170, 0), (64, 40), ordinal, 22, DIM),
        value_box((172, 0), 92),
        text("top", (296, 0), (124, 40), "", 22, GOLD, "right"),
    ]
    return control


def line(name, thickness, color, active=True):
    """A line of the chart: a thin bar hanging from its left end, which the game lays out."""
    return obj(name, (0, 0), [rect((0, thickness), (0, 0), (0, 0.5)), image(None, color)],
               active=active)


def chart():
    w, h = CHART
    grid = []
    for k in range(1, 5):
        grid.append(obj(f"row{k}", (0, h * k / 5), [rect((w, 2), (0, 0), (0, 0.5)),
                                                    image(None, [1, 1, 1, 0.08])]))
        grid.append(obj(f"column{k}", (w * k / 4, 0), [rect((2, h), (0, 0), (0.5, 0)),
                                                      image(None, [1, 1, 1, 0.08])]))
    lines = [line("limit", 3, LOSS + [0.9])]
    lines += [line(f"ray{n}", 2, [1, 1, 1, 0.22]) for n in range(1, 7)]
    lines += [line(f"drop{n}", 3, ACCENT + [1]) for n in range(1, 6)]
    lines += [line(f"rise{n}", 4, ACCENT + [1]) for n in range(1, 7)]
    marks = [obj(f"gear{n}", (0, 0), [rect((30, 24), (0, 0), (0.5, -0.1)),
                                      label(str(n), 18, [1, 1, 1, 1])]) for n in range(1, 7)]
    plot = obj("plot", (24, 16), [rect(CHART), image(None, WELL)], grid + lines + marks)
    ticks = [text(f"speed{k}", (24 + w * (k / 4 - 0.5), -h / 2 - 12), (70, 22), "", 16, DIM,
                  bold=False) for k in range(1, 5)]
    rpm = [text(f"rpm{k}", (24 - w / 2 - 28, 16 + h * (k / 5 - 0.5)), (44, 22), f"{2 * k}k", 16,
                DIM, bold=False) for k in range(1, 6)]
    return obj("chart", (290, 304), [rect((500, 330), (0.5, 0))], [
        plot,
        text("speed_axis", (24 + w / 2 - 40, -h / 2 - 36), (120, 22), "km/h", 16, DIM, "right",
             bold=False),
        text("rpm_axis", (24 - w / 2 - 28, 16 + h / 2 + 24), (60, 22), "rpm", 16, DIM,
             bold=False),
    ] + ticks + rpm)


def gearbox():
    """Six gear sliders with their settings and top speeds on the left; the chart of road
    speed against engine speed and the rev limit on the right."""
    rows = [gear_slider(n, 174 - (n - 1) * GEAR_ROW) for n in range(1, 7)]
    header = [
        text("gear_caption", (-240, 222), (80, 26), "GEAR", 18, DIM, bold=False),
        text("ratio_caption", (102, 222), (110, 26), "RATIO", 18, DIM, bold=False),
        text("top_caption", (228, 222), (130, 26), "TOP SPEED", 18, DIM, bold=False),
    ]
    # The game sets each car's own range when the panel opens.
    rev = slider("MaxRPM", (270, 72), 200, RPM_MIN, RPM_MAX, 7000, "SetMaxRPM", step=10)
    rev["components"][0]["anchor"] = [0.5, 0]
    rev["children"] += [
        text("caption", (-192, 0), (118, 40), "REV LIMIT", 20, DIM),
        value_box((210, 0), 140),
    ]
    return obj("Setup", children=[
        back_button(),
        title_card("GEARBOX"),
        obj("card", (0, 16), [rect((1120, 500), (0.5, 0), (0.5, 0)), image("art/ui/panel.svg")]),
        obj("columns", (-270, 266), [rect((560, 480), (0.5, 0))], header),
        # The gear sliders alone, in gear order: the game finds gear n as child n - 1.
        obj("gearbox", (-270, 266), [rect((560, 480), (0.5, 0))], rows),
        chart(),
        rev,
    ], active=False)


def decals():
    """The decal editor: the arrows at the sides, the three drag modes in the middle, the price
    tag over buy (or remove, for a decal bought) on the right."""
    modes = obj("modes", (0, 92), [rect((420, 120), (0.5, 0), (0.5, 0.5))], children=[
        round_button("move", (-130, 12), "art/ui/icon_move.svg", "MOVE",
                     [call("SetDecalMode", 0)], size=96, caption_font=15, caption_width=114),
        round_button("scale", (0, 12), "art/ui/icon_scale.svg", "SCALE",
                     [call("SetDecalMode", 1)], size=96, caption_font=15, caption_width=114),
        round_button("rotate", (130, 12), "art/ui/icon_rotate.svg", "ROTATE",
                     [call("SetDecalMode", 2)], size=96, caption_font=15, caption_width=114),
    ])
    for button in modes["children"]:
        mark = chosen_mark()
        mark["position"] = [0, -78]
        button["children"].append(mark)
    return obj("DecalsTab", children=[
        back_button(),
        title_card("DECALS"),
        round_button("prev", (96, 16), "art/ui/icon_arrow_left.svg", "", [call("PrevDecal")],
                     anchor=(0, 0.5), size=128),
        round_button("next", (-96, 16), "art/ui/icon_arrow_right.svg", "", [call("NextDecal")],
                     anchor=(1, 0.5), size=128),
        obj("hint", (16, 30), [rect((330, 96), (0, 0), (0, 0)), image("art/ui/panel.svg")], [
            text("caption", (0, 16), (300, 34), "DRAG ON THE SCREEN", 22),
            text("detail", (0, -18), (300, 28), "to move, scale or turn it", 18, DIM,
                 bold=False),
        ]),
        modes,
        price_tag("decal_price", (-24, 134), "150$", anchor=(1, 0), pivot=(1, 0)),
        first_focus(rect_button("buy", (-24, 30), (250, 90), "BUY", [call("BuyDecal")],
                                tint=ACCENT, icon="art/ui/icon_check.svg", font=30,
                                anchor=(1, 0), pivot=(1, 0))),
        rect_button("remove", (-24, 30), (250, 90), "REMOVE", [call("RemoveDecal")], tint=LOSS,
                    icon="art/ui/icon_trash.svg", font=26, anchor=(1, 0), pivot=(1, 0)),
    ], active=False)


# The shops' panels, one per mode of the garage, in the order the canvas draws them.
SHOP_PANELS = [body_kit, engine, gearbox, part_selection, engine_stage, paint, rims, decals]


# The settings panel and the keyboard help, each a canvas of its own over the garage (the
# shell's settings_panel and keyboard_help, docs/shell.md).
SETTINGS = "Settings"
HELP = "KeyboardHelp"
CARD = [0.118, 0.145, 0.188, 1]
CHOICE = [0.29, 0.33, 0.38, 1]


def plain(words, size, bold=True, align="center"):
    return {"type": "Label", "text": words, "fontSize": size, "bold": bold, "align": align}


def overlay_shade():
    return [rect((4000, 4000)), image(None, [0, 0, 0, 0.62]),
            {"type": "Button", "interactable": False, "pressedTint": [1, 1, 1, 1]}]


def overlay_button(name, position, size, words, font, target, component, operation, tint):
    return obj(name, position, [
        rect(size), image("art/ui/button_rect.svg", tint),
        {"type": "Button", "onClick": [call(operation, target=target, component=component)]},
    ], [obj("caption", (0, 0), [rect(size), plain(words, font)])])


def settings_panel():
    def volume(row, name, y, title, operation):
        # A light track, the fill up to the knob and the value beside it, on the dark card.
        return obj(row, (0, y), [rect((560, 42))], [
            obj("title", (-190, 0), [rect((180, 42)), plain(title, 24, align="left")]),
            obj(name, (40, 0), [
                rect((280, 42)),
                {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 1, "step": 0.05,
                 "onChange": [call(operation, target=SETTINGS, component="settings_panel")]},
            ], [
                obj("track", (0, 0), [rect((280, 10)), image(None, GREY + [1])]),
                obj("Fill", (0, 0), [rect((280, 10), (0, 0.5), (0, 0.5)),
                                     image(None, ACCENT + [1])]),
                obj("Handle", (0, 0), [rect((36, 36), (1, 0.5)),
                                       image("art/ui/button_round.svg", ACCENT + [1])]),
            ]),
            obj("value", (254, 0), [rect((76, 48)), plain("", 22, align="right")]),
        ])

    def choice(row, name, y, title, operation, title_size=24):
        # A long title keeps its left edge and runs under the choice's left end.
        title_width = 180 if title_size == 24 else 300
        return obj(row, (0, y), [rect((560, 50))], [
            obj("title", (-280 + title_width / 2, 0),
                [rect((title_width, 46)), plain(title, title_size, align="left")]),
            obj(name, (90, 0), [
                rect((200, 46)), image("art/ui/button_rect.svg", CHOICE),
                {"type": "Button",
                 "onClick": [call(operation, target=SETTINGS, component="settings_panel")]},
            ], [obj("value", (0, 0), [rect((200, 46)), plain("", 24)])]),
        ])

    # The card hangs below the car information at the top, so that both read whole, and fits
    # the shortest screen the garage is laid out for (a wide phone, 644 reference pixels).
    card = obj("card", (0, -132), [rect((660, 500), (0.5, 1), (0.5, 1)),
                                   image("art/ui/panel.svg", CARD)], [
        obj("title", (0, 214), [rect((600, 52)), plain("SETTINGS", 36)]),
        volume("masterRow", "master", 168, "VOLUME", "SetMasterVolume"),
        volume("musicRow", "music", 126, "MUSIC", "SetMusicVolume"),
        volume("effectsRow", "effects", 84, "EFFECTS", "SetEffectsVolume"),
        choice("unitsRow", "units", 38, "SPEED", "NextSpeedUnits"),
        choice("advertsRow", "adverts", -10, "ADVERTS", "ToggleAdverts"),
        choice("fullscreenRow", "fullscreen", -58, "FULLSCREEN", "ToggleFullscreen"),
        choice("proLaunchRow", "proLaunch", -106, "PRO LAUNCH", "ToggleProLaunch"),
        choice("bestPassRow", "bestPass", -154, "RACE MY BEST PASS", "ToggleBestPass", 18),
        overlay_button("keys", (-160, -212), (180, 56), "KEYS", 22, HELP, "keyboard_help",
                       "Show", CHOICE),
        overlay_button("privacy", (40, -212), (200, 56), "AD PRIVACY", 22, SETTINGS,
                       "PrivacyOpen", "OpenPP", CHOICE),
        overlay_button("close", (220, -212), (140, 56), "DONE", 24, SETTINGS, "settings_panel",
                       "Close", ACCENT + [1]),
    ])
    base = SETTINGS + "/panel/card/"
    return obj(SETTINGS, components=[
        {"type": "Canvas", "referenceSize": [1280, 720], "match": 0.5, "order": 40},
        {"type": "settings_panel", "panel": SETTINGS + "/panel",
         "master": base + "masterRow/master", "music": base + "musicRow/music",
         "effects": base + "effectsRow/effects", "master_value": base + "masterRow/value",
         "music_value": base + "musicRow/value", "effects_value": base + "effectsRow/value",
         "units": base + "unitsRow/units/value",
         "adverts": base + "advertsRow/adverts/value",
         "fullscreen": base + "fullscreenRow/fullscreen/value",
         "proLaunch": base + "proLaunchRow/proLaunch/value",
         "bestPass": base + "bestPassRow/bestPass/value", "help": HELP},
        {"type": "PrivacyOpen"},
    ], children=[
        # The panel takes the screen's own size, so that the card hangs from the screen's top;
        # the shade under the card takes every press meant for the garage.
        obj("panel", (0, 0), children=[obj("shade", (0, 0), overlay_shade()), card]),
    ])


def keyboard_help():
    lines = ("Hold Up or Space to rev\nRight or Shift to shift up\nHold N for nitrous\n"
             "Arrows or Tab: choose\nReturn or Space: press\nEscape: back    F11: fullscreen")
    pad_lines = ("Hold A or the right trigger to rev\nX or RB to shift up\n"
                 "Hold Y or LB for nitrous\nD-pad or stick: choose\nA: press\nB: back")
    card = obj("card", (0, 0), [rect((900, 470)), image("art/ui/panel.svg", CARD)], [
        obj("title", (-220, 175), [rect((400, 60)), plain("KEYBOARD", 36)]),
        obj("lines", (-220, 25), [rect((420, 220)), plain(lines, 24, bold=False)]),
        obj("pad_title", (220, 175), [rect((400, 60)), plain("GAME PAD", 36)]),
        obj("pad_lines", (220, 25), [rect((420, 220)), plain(pad_lines, 24, bold=False)]),
        obj("mouse", (0, -100), [rect((840, 40)),
                                 plain("The mouse and a touch press every button", 22,
                                       bold=False)]),
        overlay_button("ok", (0, -170), (220, 64), "GOT IT", 28, HELP, "keyboard_help", "Close",
                       ACCENT + [1]),
    ])
    return obj(HELP, components=[
        {"type": "Canvas", "referenceSize": [1280, 720], "match": 0.5, "order": 50},
        {"type": "keyboard_help", "panel": HELP + "/panel"},
    ], children=[obj("panel", (0, 0), overlay_shade(), [card])])


def loading():
    return obj("Loading", components=[{"type": "Canvas", "referenceSize": [1280, 720],
                                       "match": 0.5, "order": 10}], children=[
        cover("shade", SLATE + [1], blocks=True),
        obj("logo", (0, 90), [rect((450, 180)), image("art/ui/logo.svg")]),
        text("caption", (0, -30), (500, 50), "LOADING...", 32),
        obj("bar", (0, -90), [rect((520, 24)), image(None, WELL)], [
            obj("fill", (0, 0), [rect((520, 24), (0, 0.5), (0, 0.5)), image(None, ACCENT + [1])]),
        ]),
    ])


def world():
    return [
        obj("Camera", (0, CAMERA_Y, -10), [
            # 24 units is the backdrop's width: wider screens zoom in rather than see past it.
            {"type": "Camera", "halfHeight": 6.75, "maxHalfWidth": 12},
        ], [
            obj("Music", (0, 0, 0), [
                {"type": "AudioSource", "loop": True, "volume": 0.35, "minDistance": 5},
                {"type": "random_song",
                 "Songs": ["sounds/song_1.wav", "sounds/song_2.wav", "sounds/song_3.wav"]},
            ]),
        ]),
        obj("Backdrop", (-12, round(BACKDROP_TOP, 2)), [
            {"type": "Sprite", "image": "art/env/garage_back.svg", "order": -100,
             "pivot": [0, 1]}]),
        obj("Stand", (-12, round(FLOOR_TOP, 2)), [
            {"type": "Sprite", "image": "art/env/garage_floor.svg", "order": -95,
             "pivot": [0, 1]}]),
        obj("Light", (0, round(BACKDROP_TOP - 1.42, 2)), [
            {"type": "Sprite", "image": "art/env/garage_light.svg", "order": -90,
             "pivot": [0.5, 1]}]),
        obj("ground", (0, GROUND_Y), [
            {"type": "EdgeCollider", "points": [[-12, 0], [12, 0]],
             "material": "materials/road.json"}]),
        obj("spawn", (0, round(GROUND_Y + RIDE_HEIGHT, 2), 0)),
    ]


def controller():
    ui = "UI"
    card = ui + "/LocalRaceTab/card"
    fields = {
        "type": "main_menu",
        "car_info": ui + "/CarInfo/car_info",
        "cars": "cars/cars.json",
        "spawn": "spawn",
        "click_fx": CONTROLLER,
        "click1": "sounds/click.wav",
        "click2": "sounds/cash.wav",
        "tone1": "sounds/tone.wav",
        "Menu": ui + "/Menu",
        "Setup": ui + "/Setup",
        "Garage": ui + "/Garage",
        "car_price": ui + "/Garage/car_price",
        "Body": ui + "/Body",
        "Engine": ui + "/Engine",
        "SelectTab": ui + "/SelectTab",
        "DecalsTab": ui + "/DecalsTab",
        "PaintTab": ui + "/PaintTab",
        "RimsTab": ui + "/RimsTab",
        "Map": ui + "/Map",
        "MapMenu": ui + "/MapMenu",
        "ladders": "ladder/ladders.json",
        "Ladder": ui + "/Ladder",
        "Club": ui + "/Club",
        "Bank": ui + "/Cash/Bank",
        "StagesTab": ui + "/StagesTab",
        "LocalRaceTab": ui + "/LocalRaceTab",
        "LocalRaceLobby": card + "/LocalRaceLobby",
        "State": card + "/State",
        "YourIP": card + "/YourIP",
        "Bet": card + "/Bet",
        "ip_connect": card + "/ip_connect",
        # Shown only where a race can be linked: without a link the tab shows its title, the
        # status line and the way back.
        "link_controls": [card + "/" + name for name in (
            "YourIP", "stake_caption", "Bet", "stake", "address_caption", "ip_connect", "host",
            "join")],
        "loadingScreen": "Loading",
        "loading_progress": "Loading/bar/fill",
        "bet_slider": card + "/stake",
        "SelectedPartName": ui + "/SelectTab/title/SelectedPartName",
        "part_price": ui + "/SelectTab/part_price",
        "rims_price": ui + "/RimsTab/rims_price",
        "decal_price": ui + "/DecalsTab/decal_price",
        "stage_price": ui + "/StagesTab/card/price/stage_price",
        "stage_hp": ui + "/StagesTab/card/hp/stage_hp",
        "stages": ui + "/StagesTab/card/stages",
        "stage_name": ui + "/StagesTab/card/name",
        "paint_swatch": ui + "/PaintTab/choose/swatch",
        "paint_parts": ui + "/PaintTab/choose/parts",
        "decal_modes": ui + "/DecalsTab/modes",
        "h": 0,
        "s": 1,
        "v": 1,
    }
    # The clicks play at full volume wherever the camera is. The car's bests follow the
    # displayed car in the same step as its information line.
    return obj(CONTROLLER, (0, CAMERA_Y, -10), [
        fields, {"type": "AudioSource", "volume": 0.8, "minDistance": 100},
        {"type": "car_bests", "menu": CONTROLLER, "label": ui + "/CarInfo/best"},
        {"type": "garage_figures", "menu": CONTROLLER, "showroom": ui + "/Garage/figures",
         "engine": ui + "/Engine", "dyno": ui + "/StagesTab/dyno",
         "stage_time": ui + "/StagesTab/card/hp/stage_time"}])


def scene():
    ui = obj("UI", components=[{"type": "Canvas", "referenceSize": [1280, 720], "match": 0.5}],
             children=[car_info(), menu(), showroom(), race_map(), map_menu(), ladder(), club(),
                       local_race()] +
             [panel() for panel in SHOP_PANELS] + [cash()])
    return {
        "objects": world() + [controller(), ui, settings_panel(), keyboard_help(), loading()],
        "physics": {"gravity": [0, -15.35]},
        "background": SLATE,
    }


def dump(value):
    textual = json.dumps(value, indent=2)
    # Short lists of numbers on one line, as the other scenes write them.
    return re.sub(r"\[\s+([-\d.,\s]+?)\s+\]",
                  lambda m: "[" + ", ".join(p.strip() for p in m.group(1).split(",")) + "]",
                  textual) + "\n"


def escape(key):
    return key.replace("~", "~0").replace("/", "~1")


def first_difference(written, committed, pointer=""):
    """The JSON pointer of the first place where the two values differ, or None."""
    if type(written) is not type(committed):
        return pointer
    if isinstance(written, dict):
        for key in list(written) + [k for k in committed if k not in written]:
            here = pointer + "/" + escape(key)
            if key not in written or key not in committed:
                return here
            found = first_difference(written[key], committed[key], here)
            if found is not None:
                return found
        return None
    if isinstance(written, list):
        for i, (a, b) in enumerate(zip(written, committed)):
            found = first_difference(a, b, pointer + "/" + str(i))
            if found is not None:
                return found
        if len(written) != len(committed):
            return pointer + "/" + str(min(len(written), len(committed)))
        return None
    return None if written == committed else pointer


def check(textual):
    """Why the committed scene is not what this script writes, or None when it is."""
    name = os.path.relpath(OUT, ROOT)
    try:
        with open(OUT) as f:
            committed = f.read()
    except OSError as e:
        return "%s cannot be read: %s" % (name, e.strerror)
    if committed == textual:
        return None
    try:
        found = first_difference(json.loads(textual), json.loads(committed))
    except ValueError as e:
        return "%s is not JSON: %s" % (name, e)
    if found is None:
        return "%s has what this script writes, laid out differently" % name
    return "%s differs from what this script writes at %s" % (name, found or "the root")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Writes the garage scene.")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 if the committed scene is not what this script writes")
    textual = dump(scene())
    if parser.parse_args().check:
        problem = check(textual)
        if problem:
            sys.exit(problem + "; run python3 tools/scenes/garage.py")
    else:
        with open(OUT, "w") as f:
            f.write(textual)
