#!/usr/bin/python3
"""Writes a face that calls itself "Roboto Condensed" but draws other, wider
digits (Liberation Sans), as a machine may have a face of that name
installed: the font-collision journey installs it in its Wine prefix. It
claims a later version than the embedded one, as Google's own releases do,
and GDI keeps the later of two faces with the same name.

  impostor_font.py SOURCE.ttf OUTPUT.ttf
"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], recalcTimestamp=False)
font["head"].fontRevision = 9.0
names = {1: "Roboto Condensed", 2: "Regular", 3: "Impostor:Roboto Condensed", 4: "Roboto Condensed",
         5: "Version 9.000", 6: "RobotoCondensed-Regular", 16: "Roboto Condensed", 17: "Regular"}
font["name"].names = [r for r in font["name"].names if r.nameID not in names]
for name_id, text in names.items():
    font["name"].setName(text, name_id, 3, 1, 0x409)
    font["name"].setName(text, name_id, 1, 0, 0)
font.save(sys.argv[2])
