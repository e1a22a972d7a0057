#!/usr/bin/python3
"""Cuts the page's fonts down to the characters the game can show.

The page loads DejaVu Sans and DejaVu Sans Bold before its first screen; whole, they are 1.4 MB
(0.72 MB sent compressed), almost all of it scripts the game never writes. The cut keeps:
  - printable ASCII, Latin-1 and Latin Extended-A: whatever a player types on a phone's
    keyboard in a Latin script, and every text the game writes itself;
  - the typographic marks a text may hold (dashes, quotes, the ellipsis, bullets, arrows, the
    euro, the multiplication and minus signs, ...);
  - every other character found in the content files and in the program's sources (written
    as such or as a \\uXXXX escape), so a text added to a scene or to the code draws as it
    does on the desktop.
The glyphs keep their outlines, hinting, metrics and the 'kern' table that SDL_ttf reads
(without HarfBuzz it lays text out from 'kern', not from GPOS), so a text is as wide as it is
on the desktop. A character that is not kept draws as the font's missing-glyph box, as one the
whole font lacks does on the desktop.

Usage: subset_fonts.py FONT_DIR OUT_DIR SOURCE_DIR...
Writes OUT_DIR/DejaVuSans.ttf and OUT_DIR/DejaVuSans-Bold.ttf. Fails, naming the character and
the file, when the content or the sources use a character DejaVu Sans lacks, or when a kept
character is missing from the cut font.
"""

import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FONTS = ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf")
KEPT_RANGES = (
    (0x20, 0x7E),  # printable ASCII
    (0xA0, 0x17F),  # Latin-1 and Latin Extended-A
    (0x2010, 0x2027),  # dashes, quotes, bullets, the ellipsis
    (0x2030, 0x203A),  # per mille, primes, angle quotes
    (0x2190, 0x2193),  # arrows
)
KEPT_CHARACTERS = "\u20ac\u2122\u2212\u2264\u2265\u221a\ufffd"
SCANNED = (".json", ".cpp", ".h")
ESCAPE = re.compile(r"\\u([0-9a-fA-F]{4})|\\U([0-9a-fA-F]{8})")


def used_characters(roots):
    """Every character above ASCII in the text files under `roots`: {code point: a file}."""
    used = {}
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                if not name.endswith(SCANNED):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                points = {ord(c) for c in text if ord(c) > 0x7E}
                for m in ESCAPE.finditer(text):
                    points.add(int(m.group(1) or m.group(2), 16))
                for p in points:
                    if p > 0x7E and not 0xD800 <= p <= 0xDFFF:
                        used.setdefault(p, path)
    return used


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: subset_fonts.py FONT_DIR OUT_DIR SOURCE_DIR...")
    font_dir, out_dir, roots = argv[1], argv[2], argv[3:]
    wanted = {p for low, high in KEPT_RANGES for p in range(low, high + 1)}
    wanted |= {ord(c) for c in KEPT_CHARACTERS}
    used = used_characters(roots)
    os.makedirs(out_dir, exist_ok=True)
    for name in FONTS:
        source = os.path.join(font_dir, name)
        cmap = TTFont(source).getBestCmap()
        for p, path in sorted(used.items()):
            if p not in cmap:
                sys.exit(f"subset_fonts: {path} uses U+{p:04X}, which {name} does not have")
        kept = (wanted | set(used)) & set(cmap)
        options = subset.Options()
        options.legacy_kern = True
        options.notdef_outline = True
        options.name_IDs = ["*"]
        options.drop_tables += ["FFTM", "GPOS", "GSUB", "GDEF", "MATH"]
        options.layout_features = []
        font = TTFont(source)
        cutter = subset.Subsetter(options)
        cutter.populate(unicodes=kept)
        cutter.subset(font)
        out = os.path.join(out_dir, name)
        font.save(out)
        check_cut(TTFont(source), TTFont(out), kept, out)


def kerning(font):
    """The 'kern' table's pairs: {(left glyph, right glyph): value}."""
    return font["kern"].kernTables[0].kernTable if "kern" in font else {}


def check_cut(whole, cut, kept, out):
    """Fails unless every kept character lays out and draws in `cut` as in `whole`: the same
    advance, outline, hinting instructions and kerning with every other kept character."""
    whole_cmap, cut_cmap = whole.getBestCmap(), cut.getBestCmap()
    missing = kept - set(cut_cmap)
    if missing:
        sys.exit(f"subset_fonts: {out} lost U+{min(missing):04X}")
    glyphs = {}
    for p in sorted(kept):
        a, b = whole_cmap[p], cut_cmap[p]
        glyphs[a] = b
        same = whole["hmtx"][a] == cut["hmtx"][b]
        ga, gb = whole["glyf"][a], cut["glyf"][b]
        same = same and ga.isComposite() == gb.isComposite()
        if same and not ga.isComposite():
            same = ga.getCoordinates(whole["glyf"])[0] == gb.getCoordinates(cut["glyf"])[0]
            same = same and getattr(ga, "program", None) == getattr(gb, "program", None)
        if not same:
            sys.exit(f"subset_fonts: {out} draws U+{p:04X} unlike the whole font")
    cut_kern = kerning(cut)
    for (left, right), value in kerning(whole).items():
        if left in glyphs and right in glyphs:
            if cut_kern.get((glyphs[left], glyphs[right])) != value:
                sys.exit(f"subset_fonts: {out} kerns {left} {right} unlike the whole font")


if __name__ == "__main__":
    main(sys.argv)
