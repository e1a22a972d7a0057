#!/usr/bin/env python3
"""Writes content/scenes/garage.json, the garage scene: the garage interior with the car on its
stand, and the screens of the garage controller main_menu (main menu, showroom, race map, local
race, the shops' panels and the loading screen).

    python3 tools/scenes/garage.py

The scene file is committed; the build does not run this script. Change the layout here and
run it again rather than editing the JSON by hand: the screens are made of a few kinds of
control (round and rectangular buttons, labels, panels) that this script writes the same way
everywhere. The output is deterministic. docs/garage.md describes the scene.

UI positions are reference pixels of a 1280 x 720 canvas (y up), the world in world units
(docs/art-environment.md, "The garage"). Everything a player presses is at least 72 reference
pixels tall, the size of a thumb on a phone.
"""

import json
import os
import re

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
                 size=112):
    """A round control with an icon and, below it, its caption."""
    children = [obj("icon", (0, 2), [rect((size * 0.5, size * 0.5)), image(icon)])]
    if caption:
        children.append(text("caption", (0, -size * 0.5 - 4), (150, 26), caption, 17, DIM,
                             pivot=(0.5, 1)))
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


# The main menu's controls along the bottom edge, left to right: each a round control with its
# caption. The shops add theirs here, between the showroom and the local race.
MENU_ENTRIES = [
    ("showroom", "art/ui/icon_car.svg", "SHOWROOM", "GoGarage"),
    ("local_race", "art/ui/icon_network.svg", "LOCAL RACE", "GoLocalRace"),
]


def menu():
    row = [round_button(n, (84 + i * 140, 96), icon, caption, [call(op)], anchor=(0, 0))
           for i, (n, icon, caption, op) in enumerate(MENU_ENTRIES)]
    return obj("Menu", children=[
        obj("logo", (16, -10), [rect((200, 80), (0, 1), (0, 1)), image("art/ui/logo.svg")]),
        rect_button("exit", (16, -100), (150, 76), "EXIT", [call("ExitGame")],
                    icon="art/ui/icon_exit.svg", font=22, anchor=(0, 1), pivot=(0, 1)),
        rect_button("privacy", (178, -100), (170, 76), "PRIVACY", [call("OpenPP")], font=20,
                    anchor=(0, 1), pivot=(0, 1)),
        *row,
        rect_button("race", (-24, 34), (280, 104), "RACE", [call("OpenMap")], tint=ACCENT,
                    icon="art/ui/icon_race.svg", font=40, anchor=(1, 0), pivot=(1, 0)),
    ], active=False)


def car_info():
    """The car information panel: shown with the main menu, the showroom and an engine stage."""
    return obj("CarInfo", (0, -14), [rect((600, 72), (0.5, 1), (0.5, 1)),
                                     image("art/ui/panel.svg")], [
        obj("car_info", (0, 2), [rect((580, 56)), label("", 30)], active=False),
    ], active=False)


def cash():
    return obj("Cash", (-16, -14), [rect((260, 72), (1, 1), (1, 1)), image("art/ui/panel.svg")], [
        obj("icon", (-92, 1), [rect((46, 46)), image("art/ui/icon_cash.svg", GOLD)]),
        text("Bank", (24, 1), (186, 56), "", 32, align="right"),
    ])


def showroom():
    return obj("Garage", children=[
        back_button(),
        round_button("prev", (96, 16), "art/ui/icon_arrow_left.svg", "", [call("PrevCar")],
                     anchor=(0, 0.5), size=128),
        round_button("next", (-96, 16), "art/ui/icon_arrow_right.svg", "", [call("NextCar")],
                     anchor=(1, 0.5), size=128),
        obj("car_price", (0, 150), [rect((250, 64), (0.5, 0)), image("art/ui/panel.svg")], [
            obj("icon", (-84, 0), [rect((42, 42)), image("art/ui/icon_cash.svg", GOLD)]),
            text("price", (20, 0), (170, 52), "", 32, align="right"),
        ]),
        rect_button("buy", (0, 66), (300, 96), "SELECT", [call("BuyCar")], tint=ACCENT,
                    icon="art/ui/icon_check.svg", font=32, anchor=(0.5, 0)),
    ], active=False)


# The map art (art/ui/map.svg, 1280 x 720) drawn at this scale, and its race spots in the art's
# pixels: one race control per race scene, the canyon venue closed.
MAP_SCALE = 0.72
RACES = [
    ("race_1", (318, 468), "AIRFIELD", "day strip"),
    ("race_2", (812, 262), "HARBOUR", "dusk strip"),
]
CLOSED = ("canyon", (1030, 560), "CANYON", "closed")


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
        controls.append(button)
    key, (x, y), name, sub = CLOSED
    controls.append(obj(key, spot(x, y), [rect((96, 96))], [
        obj("icon", (0, 0), [rect((48, 48)), image("art/ui/icon_lock.svg", DIM)]),
        venue_caption(name, sub),
    ]))
    return obj("Map", children=[
        cover("shade", [0, 0, 0, 0.55]),
        obj("map", (0, -22), [rect((1280 * MAP_SCALE, 720 * MAP_SCALE)),
                              image("art/ui/map.svg")], controls),
    ], active=False)


def map_menu():
    return obj("MapMenu", children=[
        back_button(),
        obj("title", (0, -14), [rect((600, 72), (0.5, 1), (0.5, 1)), image("art/ui/panel.svg")], [
            text("caption", (0, 2), (560, 56), "CHOOSE A RACE", 32),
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
        text("State", (0, 144), (640, 38), "", 26, ACCENT),
        text("stake_caption", (-300, 86), (300, 34), "STAKE", 22, DIM, "left", pivot=(0, 0.5)),
        text("Bet", (300, 86), (300, 40), "0$", 32, align="right", pivot=(1, 0.5)),
        slider,
        text("address_caption", (-300, -26), (400, 34), "HOST ADDRESS", 22, DIM, "left",
             pivot=(0, 0.5)),
        field,
        rect_button("host", (-152, -196), (288, 84), "HOST", [call("StartLobby")],
                    icon="art/ui/icon_network.svg", font=30),
        rect_button("join", (152, -196), (288, 84), "JOIN", [call("JoinLobby")], tint=ACCENT,
                    icon="art/ui/icon_check.svg", font=30),
        lobby,
    ])
    return obj("LocalRaceTab", children=[back_button(), card], active=False)


# The shops' panels, one per mode of the garage: the shops fill them.
SHOP_PANELS = ["Body", "Engine", "Setup", "SelectTab", "StagesTab", "PaintTab", "RimsTab",
               "DecalsTab"]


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
        "Bank": ui + "/Cash/Bank",
        "StagesTab": ui + "/StagesTab",
        "LocalRaceTab": ui + "/LocalRaceTab",
        "LocalRaceLobby": card + "/LocalRaceLobby",
        "State": card + "/State",
        "YourIP": card + "/YourIP",
        "Bet": card + "/Bet",
        "ip_connect": card + "/ip_connect",
        "loadingScreen": "Loading",
        "privacy_url": "https://dragrace.example.org/privacy-garage",
        "loading_progress": "Loading/bar/fill",
        "bet_slider": card + "/stake",
    }
    # The clicks play at full volume wherever the camera is.
    return obj(CONTROLLER, (0, CAMERA_Y, -10), [
        fields, {"type": "AudioSource", "volume": 0.8, "minDistance": 100}])


def scene():
    ui = obj("UI", components=[{"type": "Canvas", "referenceSize": [1280, 720], "match": 0.5}],
             children=[car_info(), menu(), showroom(), race_map(), map_menu(), local_race()] +
             [obj(name, active=False) for name in SHOP_PANELS] + [cash()])
    return {
        "objects": world() + [controller(), ui, loading()],
        "physics": {"gravity": [0, -15.35]},
        "background": SLATE,
    }


def dump(value):
    textual = json.dumps(value, indent=2)
    # Short lists of numbers on one line, as the other scenes write them.
    return re.sub(r"\[\s+([-\d.,\s]+?)\s+\]",
                  lambda m: "[" + ", ".join(p.strip() for p in m.group(1).split(",")) + "]",
                  textual) + "\n"


if __name__ == "__main__":
    with open(OUT, "w") as f:
        f.write(dump(scene()))
