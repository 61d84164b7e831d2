#!/usr/bin/env python3
"""Writes the paper-format database Vistrel ships (data2.ADB, an SQLite file).

Rows of our own ("Standard" formats), then every business-card layout of the gLabels template
library (the glabels-data package): brand, part and equivalent parts, sheet size, card size,
layout origin, pitch, columns and rows, rounded corners. Lengths of the integer fields are in
1/36000 mm, card and sheet sizes in millimetres.

    make_paper_seed.py --templates /usr/share/libglabels-3.0/templates --out data2.ADB
"""
import argparse
import glob
import os
import re
import sqlite3
import sys
import xml.etree.ElementTree as ET

EMU_PER_MM = 36000
SCHEMA_VERSION = 1

SCHEMA = """
CREATE TABLE data2 (
  VENDOR TEXT, LOCNAME TEXT, NAME TEXT, PAPER TEXT, LANDSCAPE INTEGER, UNITS TEXT,
  DOCW REAL, DOCH REAL, MLEFT INTEGER, MTOP INTEGER, BLEFT INTEGER, BTOP INTEGER,
  GX INTEGER, GY INTEGER, NUMACROSS INTEGER, NUMDOWN INTEGER, WIDTH4 REAL, HEIGHT3 REAL,
  CUT INTEGER, LAYOUTGROU TEXT, CUTTYPE1 REAL, CUTTYPE2 REAL, COPYRIGHT TEXT, VENDORID REAL,
  IDENTYFIKA REAL);
CREATE TABLE dataname (LOCNAME TEXT, VENDOR TEXT);
CREATE INDEX dataname_locname ON dataname (LOCNAME);
CREATE TABLE datavend (VENDOR TEXT);
CREATE TABLE "update" (Vendor VARCHAR(254));
"""

FIELDS = ["VENDOR", "LOCNAME", "NAME", "PAPER", "LANDSCAPE", "UNITS", "DOCW", "DOCH", "MLEFT", "MTOP",
          "BLEFT", "BTOP", "GX", "GY", "NUMACROSS", "NUMDOWN", "WIDTH4", "HEIGHT3", "CUT", "LAYOUTGROU",
          "CUTTYPE1", "CUTTYPE2", "COPYRIGHT", "VENDORID", "IDENTYFIKA"]

# The sheet types whose size the program knows (width x height, mm, portrait).
SHEETS = {"A3": (297, 420), "A4": (210, 297), "A5": (148, 210), "Letter": (215.9, 279.4),
          "SRA3": (320, 450), "SRA3+": (330, 480), "Executive": (184.1, 266.7), "SingleBC": (91, 55)}
# gLabels paper ids with a sheet type of ours.
GLABELS_SHEETS = {"A3": "A3", "A4": "A4", "A5": "A5", "US-Letter": "Letter", "SRA3": "SRA3",
                  "US-Executive": "Executive"}

UNIT_MM = {"pt": 25.4 / 72, "in": 25.4, "mm": 1.0, "cm": 10.0, "pc": 25.4 / 6}


def length_mm(text):
    """A gLabels length ("85mm", "3.5in", "240.94" in points) in millimetres."""
    m = re.fullmatch(r"\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*([a-z]*)\s*", text or "")
    if not m or m.group(2) not in UNIT_MM and m.group(2) != "":
        raise ValueError("unreadable length %r" % text)
    return float(m.group(1)) * UNIT_MM[m.group(2) or "pt"]


def emu(mm):
    return int(round(mm * EMU_PER_MM))


def own_rows():
    """The start-up default and a few layouts of our own, centred on their sheets."""
    rows = []

    def grid(locname, name, paper, units, w, h, nx, ny, gx=0.0, gy=0.0, group="Business Cards", tent=0):
        sw, sh = SHEETS[paper]
        ml = (sw - (nx * w + (nx - 1) * gx)) / 2
        mt = (sh - (ny * h + (ny - 1) * gy)) / 2
        rows.append({"VENDOR": "Standard", "LOCNAME": locname, "NAME": name, "PAPER": paper, "LANDSCAPE": 0,
                     "UNITS": units, "DOCW": w, "DOCH": h, "MLEFT": emu(ml), "MTOP": emu(mt), "BLEFT": emu(ml),
                     "BTOP": emu(mt), "GX": emu(gx), "GY": emu(gy), "NUMACROSS": nx, "NUMDOWN": ny,
                     "WIDTH4": 0, "HEIGHT3": 0, "CUT": 1, "LAYOUTGROU": group, "CUTTYPE1": tent,
                     "CUTTYPE2": 0, "COPYRIGHT": "Vistrel", "VENDORID": None, "IDENTYFIKA": None})

    grid("Standard 90x50", "A4, 10 per sheet", "A4", "mm", 90, 50, 2, 5)
    grid("Standard 85x55", "A4, 10 per sheet", "A4", "mm", 85, 55, 2, 5)
    grid("Standard 3.5x2 in", "Letter, 10 per sheet", "Letter", "in", 88.9, 50.8, 2, 5)
    grid("Standard tent card", "A4, 2 per sheet", "A4", "mm", 190, 130, 1, 2, gy=7, group="Tent Cards", tent=1)
    return rows


def local(tag):
    return tag.rsplit("}", 1)[-1]


def paper_sizes(folder):
    sizes = {}
    path = os.path.join(folder, "paper-sizes.xml")
    if os.path.exists(path):
        for el in ET.parse(path).getroot().iter():
            if local(el.tag) == "Paper-size":
                sizes[el.get("id")] = (length_mm(el.get("width")), length_mm(el.get("height")))
    return sizes


def is_business_card(template):
    return any(local(m.tag) == "Meta" and m.get("category") == "business-card" for m in template)


def read_layout(el):
    """(nx, ny, x0, y0, dx, dy), lengths in mm."""
    return (int(el.get("nx")), int(el.get("ny")), length_mm(el.get("x0") or "0"),
            length_mm(el.get("y0") or "0"), length_mm(el.get("dx") or "0"), length_mm(el.get("dy") or "0"))


def merge_layouts(layouts):
    """Single columns (or rows) spaced evenly across the sheet are one grid; repeats are one."""
    layouts = list(dict.fromkeys(layouts))
    if len(layouts) < 2:
        return layouts
    for axis in (0, 1):
        other = 1 - axis
        ordered = sorted(layouts, key=lambda l: l[2 + axis])
        if all(l[axis] == 1 and (l[other], l[2 + other], l[4 + other]) ==
               (ordered[0][other], ordered[0][2 + other], ordered[0][4 + other]) for l in ordered):
            steps = [b[2 + axis] - a[2 + axis] for a, b in zip(ordered, ordered[1:])]
            if max(steps) - min(steps) < 0.01:
                nx, ny, x0, y0, dx, dy = ordered[0]
                if axis == 0:
                    return [(len(ordered), ny, x0, y0, steps[0], dy)]
                return [(nx, len(ordered), x0, y0, dx, steps[0])]
    return layouts


def glabels_rows(folder):
    sizes = paper_sizes(folder)
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, "*-templates.xml"))):
        templates = [t for t in ET.parse(path).getroot().iter() if local(t.tag) == "Template"]
        for t in templates:
            if not is_business_card(t):
                continue
            brand, part = t.get("brand"), t.get("part")
            labels = [c for c in t if local(c.tag) == "Label-rectangle"]
            if not brand or not part or not labels:
                continue
            label = labels[0]
            w, h = length_mm(label.get("width")), length_mm(label.get("height"))
            radius = length_mm(label.get("round") or "0")
            size = t.get("size") or "Other"
            paper = GLABELS_SHEETS.get(size, "Custom")
            if paper == "Custom":
                sw, sh = sizes.get(size) or (length_mm(t.get("width")), length_mm(t.get("height")))
            else:
                sw, sh = SHEETS[paper]
            description = t.get("_description") or t.get("description") or "Business Cards"
            if radius > 0:
                description += ", rounded corners %g mm" % round(radius, 2)
            equivalents = [e.get("part") for e in templates
                           if e.get("equiv") == part and e.get("brand") == brand and e.get("part")]
            layouts = merge_layouts([read_layout(c) for c in label if local(c.tag) == "Layout"])
            for index, (nx, ny, x0, y0, dx, dy) in enumerate(layouts):
                gx, gy = (dx - w if nx > 1 else 0.0), (dy - h if ny > 1 else 0.0)
                # Pitches rounded in the template overlap their cards by a hair; the cards touch.
                gx, gy = (0.0 if -0.1 < gx < 0 else gx), (0.0 if -0.1 < gy < 0 else gy)
                if not (1 <= w <= 300 and 1 <= h <= 300 and 1 <= nx <= 30 and 1 <= ny <= 30 and gx >= 0
                        and gy >= 0 and -20 <= x0 <= 50 and -20 <= y0 <= 50):
                    print("make_paper_seed: %s %s left out: outside the format rules" % (brand, part),
                          file=sys.stderr)
                    continue
                name = description if len(layouts) == 1 else "%s (%d)" % (description, index + 1)
                # The back side mirrors the front across the sheet's width.
                back_left = sw - x0 - (nx * w + (nx - 1) * gx)
                for locname in [part] + equivalents:
                    rows.append({"VENDOR": brand, "LOCNAME": locname, "NAME": name, "PAPER": paper,
                                 "LANDSCAPE": 0, "UNITS": "in" if paper == "Letter" else "mm",
                                 "DOCW": round(w, 4), "DOCH": round(h, 4), "MLEFT": emu(x0), "MTOP": emu(y0),
                                 "BLEFT": emu(back_left), "BTOP": emu(y0), "GX": emu(gx), "GY": emu(gy),
                                 "NUMACROSS": nx, "NUMDOWN": ny,
                                 "WIDTH4": round(sw, 4) if paper == "Custom" else 0,
                                 "HEIGHT3": round(sh, 4) if paper == "Custom" else 0,
                                 "CUT": 0, "LAYOUTGROU": "Business Cards", "CUTTYPE1": 0, "CUTTYPE2": 0,
                                 "COPYRIGHT": "gLabels template library", "VENDORID": None, "IDENTYFIKA": None})
    return rows


def write(out, rows):
    tmp = out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    con = sqlite3.connect(tmp)
    con.executescript(SCHEMA)
    con.executemany("INSERT INTO data2 (%s) VALUES (%s)" % (", ".join(FIELDS), ", ".join("?" * len(FIELDS))),
                    [[r[f] for f in FIELDS] for r in rows])
    vendors, names = [], []
    for r in rows:
        if r["VENDOR"] not in vendors:
            vendors.append(r["VENDOR"])
        if (r["LOCNAME"], r["VENDOR"]) not in names:
            names.append((r["LOCNAME"], r["VENDOR"]))
    vendors = vendors[:1] + sorted(vendors[1:], key=str.casefold)
    con.executemany("INSERT INTO datavend (VENDOR) VALUES (?)", [(v,) for v in vendors])
    con.executemany("INSERT INTO dataname (LOCNAME, VENDOR) VALUES (?, ?)", names)
    con.execute("PRAGMA user_version=%d" % SCHEMA_VERSION)
    con.commit()
    con.execute("VACUUM")
    con.close()
    os.replace(tmp, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--templates", default="/usr/share/libglabels-3.0/templates")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rows = own_rows()
    if os.path.isdir(args.templates):
        rows += glabels_rows(args.templates)
    else:
        print("make_paper_seed: no gLabels templates in %s (scripts/setup installs glabels-data); "
              "only our own formats" % args.templates, file=sys.stderr)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    write(args.out, rows)


if __name__ == "__main__":
    main()
