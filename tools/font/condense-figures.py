#!/usr/bin/env -S fontforge -lang=py -script
# Makes the game's font, data/fonts/badabb.ttf, from Eurofurence Classic Bold
# (eurofc75.ttf of Debian's fonts-eurofurence, SIL Open Font License, no
# Reserved Font Name) with narrower figures and plus sign, so that the play
# screen's top line (error count, clock up to 99:59, "+5s") fits beside
# itself at size 50. Every other glyph, and every table but the ones that
# carry the changed glyphs' shapes and widths, stays as it is: the letters of
# the labels render exactly as before. Only the glyphs the game draws are
# kept (with their hints, kerning and the font's names and metrics), which
# takes the file from 162 KB to a few.
#
#   fontforge -lang=py -script tools/font/condense-figures.py [SOURCE_TTF]
#
# Needs fonts-eurofurence (the source), fontforge-nox and python3-fonttools;
# the output is the same on every run.
import hashlib
import os
import sys
import tempfile

import fontforge
import psMat
from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/eurofurence/eurofc75.ttf"
SOURCE_SHA256 = "7fdebc7e39dbba4daff0bd5132244f9e66626d81069c5ae2449bb11f9481fdbd"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TARGET = os.path.join(ROOT, "data", "fonts", "badabb.ttf")

FIGURES = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "plus"]
# The counters close in to 70 % first, which keeps the strokes' weight; then
# the whole shape narrows to 80 %. Together the widest figures lose about
# 28 % of their width and still read as the same bold, rounded face.
# Everything the game writes with the font: the results screen's labels, the
# error count and the clock (figures and colon), and the penalty mark "+5s".
DRAWN_TEXT = "Tempo Total:" + "Total de Erros:" + "0123456789" + "+s"
COUNTER_FACTOR = 0.70
NARROWING = 0.80


def condensed_outlines(source):
    """The figures narrowed by FontForge, in a scratch font file."""
    font = fontforge.open(source)
    for name in FIGURES:
        glyph = font[name]
        left, _, right, _ = glyph.boundingBox()
        lsb, rsb = left, glyph.width - right
        glyph.condenseExtend(COUNTER_FACTOR, 0, 1.0, 0)
        left, _, _, _ = glyph.boundingBox()
        glyph.transform(psMat.compose(psMat.translate(-left, 0), psMat.scale(NARROWING, 1)))
        left, _, right, _ = glyph.boundingBox()
        glyph.transform(psMat.translate(lsb - left, 0))
        glyph.width = int(round(lsb + (right - left) + rsb))
    scratch = tempfile.NamedTemporaryFile(suffix=".ttf", delete=False).name
    font.generate(scratch)
    font.close()
    return scratch


def same_structure(old, new):
    """Only x coordinates moved: the glyph's vertical hints still apply."""
    return (old.numberOfContours == new.numberOfContours
            and list(old.endPtsOfContours) == list(new.endPtsOfContours)
            and [f & 1 for f in old.flags] == [f & 1 for f in new.flags]
            and [y for _, y in old.coordinates] == [y for _, y in new.coordinates])


def merge(source, scratch, target):
    # The source's dates stay, so the file is byte-identical between runs.
    font = TTFont(source, recalcTimestamp=False)
    narrowed = TTFont(scratch)
    glyf, hmtx = font["glyf"], font["hmtx"]
    upem = font["head"].unitsPerEm
    for name in FIGURES:
        old, new = glyf[name], narrowed["glyf"][name]
        old.expand(glyf)
        new.expand(narrowed["glyf"])
        if not same_structure(old, new):
            sys.exit("condense-figures: FontForge changed the points of " + name)
        old_advance = hmtx[name][0]
        old.coordinates = new.coordinates
        old.recalcBounds(glyf)
        advance = narrowed["hmtx"][name][0]
        hmtx[name] = (advance, old.xMin)
        # Accents drawn over a figure are kerned back by its whole width.
        for table in font["kern"].kernTables:
            for pair, value in table.kernTable.items():
                if name in pair and value in (-old_advance, -old_advance - 1):
                    table.kernTable[pair] = value + old_advance - advance
        if "hdmx" in font:
            device = font["hdmx"].hdmx
            for ppem in device:
                widths = dict(device[ppem])
                widths[name] = int(round(advance * ppem / upem))
                device[ppem] = widths
    for record in font["name"].names:
        if record.nameID == 5:
            record.string = record.toUnicode() + "; figures condensed for Morvadel"
    font.save(target)


def keep_drawn_glyphs(path):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.legacy_kern = True
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.layout_features = ["*"]
    font = TTFont(path, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=DRAWN_TEXT)
    subsetter.subset(font)
    font.save(path)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    with open(source, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != SOURCE_SHA256:
            sys.exit("condense-figures: " + source + " is not the expected eurofc75.ttf")
    scratch = condensed_outlines(source)
    try:
        merge(source, scratch, TARGET)
        keep_drawn_glyphs(TARGET)
    finally:
        os.unlink(scratch)
    print("  " + TARGET)


main()
