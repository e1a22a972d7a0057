#!/usr/bin/env python3
"""Composes mock screens from the committed art, to look at it the way a player will see it:
a race at the start line (day), a race under way (dusk), the finish with the result card, and
the garage (main menu, decal editor, race map). Needs rsvg-convert and ImageMagick's convert.

  python3 tools/artgen_env/preview.py race-day --car coupe --out /tmp/race.png

The car is composed from content/art/cars/<car>/ with its first variants, using the wheel
places of tools/artgen. Text that the game draws as labels (numerals, times, prices) is drawn
here with DejaVu Sans so the layout can be judged.
"""

import argparse
import hashlib
import math
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
ART = os.path.join(ROOT, "content", "art")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "artgen"))

import env  # noqa: E402
import garage  # noqa: E402
import ui  # noqa: E402
from cars import CARS  # noqa: E402

SCREEN_W, SCREEN_H = 1280, 720
K = SCREEN_W / 2400          # screen px per art px when 24 world units fill the screen
UNIT = 100 * K               # screen px per world unit


def art(folder, stem):
    return os.path.join(ART, folder, stem + ".svg")


class Screen:
    """A stack of layers flattened by one convert call."""

    def __init__(self, cache, background="#000000"):
        self.cache = cache
        self.args = ["convert", "-size", f"{SCREEN_W}x{SCREEN_H}", f"xc:{background}"]

    def png(self, svg):
        with open(svg, "rb") as source:
            key = hashlib.sha1(source.read()).hexdigest()[:12]
        out = os.path.join(self.cache, f"{os.path.basename(svg)[:-4]}_{key}.png")
        if not os.path.exists(out):
            subprocess.run(["rsvg-convert", "-o", out, svg], check=True)
        return out

    def put(self, source, px, py, x, y, scale=1.0, scale_y=None, angle=0.0, tint=None,
            opacity=None):
        """Maps pixel (px, py) of the source to screen (x, y); angle counter-clockwise."""
        image = self.png(source) if source.endswith(".svg") else source
        view = ["-background", "none", "-virtual-pixel", "transparent",
                "-define", f"distort:viewport={SCREEN_W}x{SCREEN_H}+0+0"]
        if tint:
            layer = ["(", image, "(", "+clone", "-fill", tint, "-colorize", "100", ")",
                     "-compose", "multiply", "-composite", "(", image, "-alpha", "extract", ")",
                     "-compose", "copy-opacity", "-composite", "-compose", "over"] + view
        else:
            layer = ["(", image] + view
        sy = scale if scale_y is None else scale_y
        layer += ["-distort", "SRT", f"{px},{py} {scale},{sy} {-angle} {x},{y}"]
        if opacity is not None:
            layer += ["-channel", "A", "-evaluate", "multiply", str(opacity), "+channel"]
        self.args += layer + [")", "-geometry", "+0+0", "-composite"]

    def shade(self, colour, alpha):
        self.args += ["(", "-size", f"{SCREEN_W}x{SCREEN_H}", f"xc:{colour}", "-alpha", "set",
                      "-channel", "A", "-evaluate", "set", f"{alpha * 100:.0f}%", "+channel", ")",
                      "-composite"]

    def text(self, words, x, y, size, colour="#ffffff", centred=False):
        self.args += ["-gravity", "Center" if centred else "NorthWest", "-font",
                      "DejaVu-Sans-Bold", "-pointsize", str(size), "-fill", colour,
                      "-annotate", f"{x:+d}{y:+d}", words, "-gravity", "NorthWest"]

    def save(self, out):
        subprocess.run(self.args + [out], check=True)


def car_layer(cache, name, paint, rim, out):
    """The car on its 1100 x 400 canvas as one transparent PNG; returns (png, contact row)."""
    shape = next(m() for m in CARS if m().name == name)
    canvas = Screen(cache, "none")
    canvas.args[1:3] = ["-size", "1100x400"]
    folder = os.path.join(ART, "cars", name)
    for part, painted in (("body", True), ("front_bumper_0", True), ("rear_bumper_0", True),
                          ("sideskirt_0", True), ("hood_0", True), ("trunk_0", True),
                          ("headlight_0", False), ("taillight_0", False), ("mask", False)):
        canvas.put(os.path.join(folder, part + ".svg"), 0, 0, 0, 0, tint=paint if painted else None)
    for wheel in (shape.rear, shape.front):
        canvas.put(art("rims", f"rim_{rim}"), 75, 75, wheel.x, wheel.y, wheel.radius / 75.0)
    canvas.put(os.path.join(folder, "gloss.svg"), 0, 0, 0, 0)
    canvas.put(os.path.join(folder, "wing_0.svg"), 0, 0, 0, 0, tint=paint)
    canvas.args = [a.replace(f"{SCREEN_W}x{SCREEN_H}", "1100x400") for a in canvas.args]
    canvas.save(out)
    return out, shape.front.y + shape.front.radius


def gauge(s, face, cx, cy, size, angle, labels=None, band=None):
    scale = size / ui.DIAL
    s.put(art("ui", face), ui.C, ui.C, cx, cy, scale)
    if band is not None:
        s.put(art("ui", "dial_redband"), ui.C, ui.C, cx, cy, scale, angle=band)
        s.put(art("ui", "dial_redband_cover"), ui.C, ui.C, cx, cy, scale)
    px, py = ui.NEEDLE_PIVOT
    s.put(art("ui", "needle_shadow"), px, py, cx + 3, cy + 5, scale, angle=angle)
    s.put(art("ui", "needle"), px, py, cx, cy, scale, angle=angle)
    s.put(art("ui", "dial_glass"), ui.C, ui.C, cx, cy, scale)
    function, _, _, _, values = ui.GAUGES[face]
    for value in values if labels else ():
        a = math.radians(function(value))
        r = ui.R_LABEL * scale
        words = labels(value)
        size_pt = 15 if max(values) < 100 else 12
        s.text(words, int(cx + r * math.cos(a) - size_pt * 0.32 * len(words)),
               int(cy - r * math.sin(a) - size_pt * 0.6), size_pt)


def race(cache, scene, car_png, contact, out, moment):
    s = Screen(cache)
    cam_x, cam_y = 3.0, 4.0

    def sy(y):
        return SCREEN_H / 2 - (y - cam_y) * UNIT

    def sx(x, depth=1.0):
        return SCREEN_W / 2 + (x - cam_x * depth) * UNIT

    def tile(stem, top, depth, scale=1.0, tint=None):
        width = {"hills": 24, "skyline": 24, "stands": 16, "fence": 8, "asphalt": 8,
                 "ground_front": 8}[stem] * scale
        x = math.floor((cam_x * depth - 14) / width) * width
        while sx(x, depth) < SCREEN_W:
            s.put(art("env", stem), 0, 0, round(sx(x, depth)), sy(top), K * scale * 1.002,
                  tint=tint)
            x += width

    dusk = scene == "dusk"
    near_tint = "#9c98bc" if dusk else None
    s.put(art("env", "sky_dusk" if dusk else "sky_day"), 0, 0, 0, 0, K)
    if dusk:
        tile("skyline", 8.4, 0.15)
    else:
        tile("hills", 5.0, 0.08)
    for tower_x in range(-28, 40, 14):
        s.put(art("env", "light_tower"), 0, 0, sx(tower_x, 0.5), sy(10.2), K * 0.7)
    if not dusk:
        tile("stands", 4.9, 0.7, 0.8)
    # The road: its near-lane row sits on the player's ground line (world y 0).
    road_top = env.ROAD_NEAR_CONTACT / 100
    tile("fence", road_top + 1.5, 1.0, tint=near_tint)
    tile("asphalt", road_top, 1.0, tint=near_tint)
    for x in range(-12, 24, 4):
        s.put(art("env", "lane_marking"), 0, 6, sx(x), sy(road_top - env.ROAD_CENTRE / 100), K,
              tint=near_tint)
    tile("ground_front", road_top - 1.2, 1.0, tint=near_tint)
    line_x = 4.6
    s.put(art("env", "start_line"), 0, 0, sx(line_x), sy(road_top), K)
    if moment == "finish":
        s.put(art("env", "finish_line"), 38, 60, sx(9.0), sy(road_top - 0.6), K)
        s.put(art("env", "finish_gantry"), 300, 900, sx(9.0), sy(road_top + 0.04), K)
    tree_x, tree_top = line_x + 1.7, road_top + env.TREE_H / 100
    s.put(art("env", "start_tree"), 0, 0, sx(tree_x), sy(tree_top), K)
    lit = ["lamp_amber"] * 3 + ["lamp_off"] * 2 if moment == "start" else \
        ["lamp_off"] * 3 + ["lamp_green", "lamp_off"]
    for column in env.TREE_COLUMNS:
        for row, lamp in zip(env.TREE_LAMP_ROWS, lit):
            s.put(art("env", lamp), 30, 30, sx(tree_x) + column * K, sy(tree_top) + row * K, K)
        for row in env.TREE_STAGE_ROWS:
            for dx in (-env.TREE_STAGE_OFFSET, env.TREE_STAGE_OFFSET):
                s.put(art("env", "lamp_amber"), 30, 30, sx(tree_x) + (column + dx) * K,
                      sy(tree_top) + row * K, K * env.TREE_STAGE_SCALE)
    # The opponent on the far lane's ground line, behind; then the player's car.
    lift = (env.ROAD_NEAR_CONTACT - env.ROAD_FAR_CONTACT) / 100
    s.put(car_png[1], 550, contact, sx(cam_x + 0.6), sy(lift), K)
    s.put(car_png[0], 550, contact, sx(cam_x), sy(0), K)
    if moment != "start":
        s.put(art("fx", "smoke"), 64, 64, sx(cam_x - 3.4), sy(0.5), K * 2.2, opacity=0.6)
        s.put(art("fx", "flame"), 154, 40, sx(cam_x - 4.75), sy(0.58), K * 0.9, tint="#6fb6ff")
    running = moment != "start"
    rpm, kmh = (6.1, 132) if running else (4.2, 0)
    top = 128
    gauge(s, "dial", 512, top, 220, ui.rev_angle(rpm), lambda v: f"{v:.0f}",
          band=(7600 - 7000) / -46)
    gauge(s, "dial_speed", 768, top, 220, ui.speed_angle(kmh), lambda v: f"{v:.0f}")
    gauge(s, "dial_boost", 640, top + 52, 120, ui.boost_angle(1.1 if running else 0))
    s.text("x1000", 436, top + 4, 11, "#9fb0c4")
    s.text("km/h", 696, top + 4, 11, "#9fb0c4")
    s.text(f"{kmh}", 692, top + 22, 22)
    s.put(art("ui", "panel"), 0, 0, 20, 18, 0.55, 0.22)
    s.text("1/4 mile: 4.380 sec", 38, 28, 18)
    s.text("0-100km: 3.120 sec", 38, 54, 18, "#c9d3df")
    if running:
        s.put(art("ui", "button_round"), 110, 110, 1150, 600, 0.95, tint=ui.WIN)
        s.put(art("ui", "icon_shift"), 48, 48, 1150, 596, 0.95)
        s.put(art("ui", "button_round"), 110, 110, 130, 600, 0.95, tint="#2e8df0")
        s.put(art("ui", "icon_nitro"), 48, 48, 130, 596, 0.95)
        s.put(art("ui", "nitro_frame"), 0, 166, 250, 680)
        s.put(art("ui", "nitro_bar"), 0, 150, 258, 672, 1.0, 0.7)
    else:
        s.put(art("ui", "button_round"), 110, 110, 1150, 600, 0.95, tint=ui.ACCENT)
        s.put(art("ui", "icon_gas"), 48, 48, 1150, 596, 0.95)
    if moment == "finish":
        s.put(art("ui", "light_flash"), 0, 0, 0, 0, 80, opacity=0.3)
        s.shade("#000000", 0.45)
        s.put(art("ui", "panel"), 300, 200, 640, 350, 1.0, 1.05)
        s.text("YOU WIN!", 0, -110, 46, ui.WIN, centred=True)
        s.put(art("ui", "icon_cash"), 48, 48, 560, 330, 0.6, tint="#ffd54f")
        s.text("250$", 30, -22, 34, centred=True)
        s.text("Your Time: 12.340 sec", 0, 30, 22, "#c9d3df", centred=True)
        for i, (icon, tint) in enumerate((("icon_garage", "#5b6b80"),
                                          ("icon_restart", "#5b6b80"),
                                          ("icon_arrow_right", ui.ACCENT))):
            x = 640 + (i - 1) * 175
            s.put(art("ui", "button_rect"), 180, 55, x, 488, 0.44, tint=tint)
            s.put(art("ui", icon), 48, 48, x, 486, 0.42)
    s.save(out)


def garage_screen(cache, car_png, contact, out, mode):
    s = Screen(cache)
    contact_row = garage.SEAM_Y + garage.STAND_CONTACT_Y  # backdrop row of the stand's top
    s.put(art("env", "garage_back"), 0, 0, 0, 0, K)
    s.put(art("env", "garage_light"), 700, 0, 1200 * K, 140 * K, K)
    s.put(art("env", "garage_floor"), 0, 0, 0, garage.SEAM_Y * K, K)
    s.put(car_png, 550, contact, 1200 * K, contact_row * K, K)
    if mode == "decals":
        s.put(art("decals", "decal_0"), 110, 45, 1320 * K, (contact_row - 150) * K, K * 1.3)
        s.put(art("decals", "decal_1"), 60, 60, 1180 * K, (contact_row - 150) * K, K * 0.9)
    s.put(art("ui", "logo"), 0, 0, 16, 6, 0.26)
    s.put(art("ui", "panel"), 600, 0, 1264, 14, 0.42, 0.16)
    s.put(art("ui", "icon_cash"), 48, 48, 1040, 46, 0.42, tint="#7bd88f")
    s.text("12 450$", 1070, 30, 26)
    back = mode != "menu"
    if mode == "menu":
        s.put(art("ui", "panel"), 0, 0, 24, 96, 0.55, 0.42)
        s.text("COUPE", 44, 112, 24)
        s.text("310 HP   7600 rpm   5 gears", 44, 148, 16, "#b8c4d2")
        for i, icon in enumerate(("icon_car", "icon_bodykit", "icon_engine", "icon_paint",
                                  "icon_rims", "icon_gearbox", "icon_decal", "icon_network",
                                  "icon_exit")):
            x = 118 + i * 118
            s.put(art("ui", "button_round"), 110, 110, x, 640, 0.46, tint="#3c4a5e")
            s.put(art("ui", icon), 48, 48, x, 638, 0.5)
        s.put(art("ui", "button_rect"), 180, 55, 1120, 540, 0.62, tint=ui.ACCENT)
        s.put(art("ui", "icon_race"), 48, 48, 1048, 538, 0.42)
        s.text("RACE", 1080, 522, 28)
    elif mode == "decals":
        s.put(art("ui", "panel"), 300, 400, 640, 712, 1.4, 0.36)
        for i, icon in enumerate(("icon_arrow_left", "icon_move", "icon_scale", "icon_rotate",
                                  "icon_arrow_right")):
            x = 640 + (i - 2) * 130
            s.put(art("ui", "button_round"), 110, 110, x, 640, 0.48,
                  tint=ui.ACCENT if i == 1 else "#3c4a5e")
            s.put(art("ui", icon), 48, 48, x, 638, 0.52)
        s.put(art("ui", "button_rect"), 180, 55, 1120, 540, 0.62, tint=ui.WIN)
        s.put(art("ui", "icon_cash"), 48, 48, 1046, 538, 0.4)
        s.text("150$", 1080, 522, 28)
    else:
        s.shade("#000000", 0.55)
        s.put(art("ui", "map"), ui.MAP_W / 2, ui.MAP_H / 2, 640, 380, 0.8)
        for name, (x, y) in ui.MAP_SPOTS.items():
            s.text(name.upper(), int(640 + (x - 640) * 0.8) - 44, int(380 + (y - 360) * 0.8) + 30,
                   16)
    if back:
        s.put(art("ui", "button_round"), 110, 110, 60, 60, 0.42, tint="#3c4a5e")
        s.put(art("ui", "icon_back"), 48, 48, 60, 58, 0.42)
    s.save(out)


SCREENS = ("race-day", "race-dusk", "finish", "garage", "decals", "map")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("screen", choices=SCREENS)
    parser.add_argument("--car", default="coupe")
    parser.add_argument("--opponent", default="gt")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as cache:
        player, contact = car_layer(cache, args.car, "#d83a2e", 0,
                                    os.path.join(cache, "player.png"))
        if args.screen in ("garage", "decals", "map"):
            garage_screen(cache, player, contact, args.out,
                          {"garage": "menu", "decals": "decals", "map": "map"}[args.screen])
            return
        opponent, _ = car_layer(cache, args.opponent, "#2f6fd6", 2,
                                os.path.join(cache, "opponent.png"))
        scene = "dusk" if args.screen != "race-day" else "day"
        moment = {"race-day": "start", "race-dusk": "running", "finish": "finish"}[args.screen]
        race(cache, scene, (player, opponent), contact, args.out, moment)


if __name__ == "__main__":
    main()
