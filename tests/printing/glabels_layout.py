#!/usr/bin/env python3
"""Prints the card layout of gLabels templates, read from the template library's XML on its own.

Arguments: brand/part pairs ("Avery/7414"). One line per template:
brand|part|nx|ny|x0|y0|dx|dy (lengths in mm), or "MISSING brand/part".
"""
import glob
import sys
from xml.dom import minidom

FOLDER = "/usr/share/libglabels-3.0/templates"
POINTS_PER = {"pt": 1.0, "in": 72.0, "mm": 72 / 25.4, "cm": 720 / 25.4, "pc": 12.0}


def mm(text):
    text = (text or "0").strip()
    for unit, factor in POINTS_PER.items():
        if text.endswith(unit):
            return float(text[: -len(unit)]) * factor * 25.4 / 72
    return float(text) * 25.4 / 72


def main(wanted):
    found = {}
    for path in sorted(glob.glob(FOLDER + "/*-templates.xml")):
        for t in minidom.parse(path).getElementsByTagName("Template"):
            key = t.getAttribute("brand") + "/" + t.getAttribute("part")
            if key in wanted and t.getElementsByTagName("Layout"):
                l = t.getElementsByTagName("Layout")[0]
                found[key] = "%s|%s|%s|%.6f|%.6f|%.6f|%.6f" % (
                    key.replace("/", "|", 1), l.getAttribute("nx"), l.getAttribute("ny"),
                    mm(l.getAttribute("x0")), mm(l.getAttribute("y0")),
                    mm(l.getAttribute("dx")), mm(l.getAttribute("dy")))
    for key in wanted:
        print(found.get(key, "MISSING " + key))


main(sys.argv[1:])
