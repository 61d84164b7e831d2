#!/usr/bin/env python3
"""Checks the shipped paper database against the gLabels template library itself.

For every template of the glabels-data package in the category "business-card", and for each of
its equivalent parts, the database must hold a row of that brand and part whose card size,
margins, gaps, columns and rows are the template's own numbers. Reads the XML with minidom, on
its own, not through the converter.
"""
import glob
import sqlite3
import sys
from xml.dom import minidom

FOLDER = "/usr/share/libglabels-3.0/templates"
POINTS_PER = {"pt": 1.0, "in": 72.0, "mm": 72 / 25.4, "cm": 720 / 25.4, "pc": 12.0}


def points(text):
    text = (text or "0").strip()
    for unit, factor in POINTS_PER.items():
        if text.endswith(unit):
            return float(text[: -len(unit)]) * factor
    return float(text)


def mm(text):
    return points(text) * 25.4 / 72


def check(seed):
    con = sqlite3.connect("file:%s?mode=ro" % seed, uri=True)
    checked = failures = 0
    files = sorted(glob.glob(FOLDER + "/*-templates.xml"))
    if not files:
        print("MISMATCH: no gLabels templates in " + FOLDER)
        return 1
    for path in files:
        doc = minidom.parse(path)
        templates = doc.getElementsByTagName("Template")
        for t in templates:
            metas = [m.getAttribute("category") for m in t.getElementsByTagName("Meta")]
            if "business-card" not in metas:
                continue
            brand, part = t.getAttribute("brand"), t.getAttribute("part")
            label = t.getElementsByTagName("Label-rectangle")[0]
            w, h = mm(label.getAttribute("width")), mm(label.getAttribute("height"))
            layouts = []
            for l in label.getElementsByTagName("Layout"):
                key = tuple(l.getAttribute(a) for a in ("nx", "ny", "x0", "y0", "dx", "dy"))
                if key not in layouts:
                    layouts.append(key)
            nx, ny = int(layouts[0][0]), int(layouts[0][1])
            x0, y0 = mm(layouts[0][2]), mm(layouts[0][3])
            dx, dy = mm(layouts[0][4]), mm(layouts[0][5])
            if len(layouts) > 1:
                # Single columns side by side: the columns are the layouts, the pitch their spacing.
                starts = sorted(mm(l[2]) for l in layouts)
                nx, x0, dx = len(layouts), starts[0], starts[1] - starts[0]
            gx = dx - w if nx > 1 else 0.0
            gy = dy - h if ny > 1 else 0.0
            # A pitch rounded a hair below the card size means the cards touch.
            gx = 0.0 if -0.1 < gx < 0 else gx
            gy = 0.0 if -0.1 < gy < 0 else gy
            parts = [part] + [e.getAttribute("part") for e in templates
                              if e.getAttribute("equiv") == part and e.getAttribute("brand") == brand]
            for p in parts:
                checked += 1
                rows = con.execute("SELECT DOCW, DOCH, MLEFT, MTOP, GX, GY, NUMACROSS, NUMDOWN FROM data2 "
                                   "WHERE VENDOR = ? AND LOCNAME = ?", (brand, p)).fetchall()
                want = (w, h, x0 * 36000, y0 * 36000, gx * 36000, gy * 36000, nx, ny)
                if len(rows) != 1:
                    print("MISMATCH %s %s: %d rows" % (brand, p, len(rows)))
                    failures += 1
                    continue
                got = rows[0]
                tolerances = (1e-3, 1e-3, 1, 1, 1, 1, 0, 0)
                if any(abs(g - x) > tol for g, x, tol in zip(got, want, tolerances)):
                    print("MISMATCH %s %s: %r, template %r" % (brand, p, got, want))
                    failures += 1
                names = con.execute("SELECT count(*) FROM dataname WHERE VENDOR = ? AND LOCNAME = ?",
                                    (brand, p)).fetchone()[0]
                if names != 1:
                    print("MISMATCH %s %s: %d name rows" % (brand, p, names))
                    failures += 1
    print("%d business-card templates checked, %d mismatches" % (checked, failures))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(check(sys.argv[1]))
