#!/usr/bin/env python3
"""Prints the card layout of gLabels templates, read from the template library's XML on its own.

Arguments: brand/part pairs ("Avery/7414"). One line per template:
brand|part|nx|ny|x0|y0|dx|dy (lengths in mm), or "MISSING brand/part".
"""
import glob
import os
import sys
from xml.dom import minidom

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_glabels_seed import FOLDER, mm  # noqa: E402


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
