#!/usr/bin/env python3
"""Reads the paper database the format editor wrote through the sqlite3 tool and checks each
layout against the editor's own numbers: the lengths equal its Tags in 1/36000 mm, and the columns,
rows and centred margins follow from the stored sheet, card and gaps."""
import math
import subprocess
import sys

EMU = 36000


def sqlite(db, sql):
    return subprocess.run(["sqlite3", "-readonly", "-separator", "|", db, sql], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def main(db, expected_file):
    if sqlite(db, "PRAGMA integrity_check") != ["ok"]:
        print("MISMATCH integrity check")
        return 1
    expected = [line.split("|") for line in open(expected_file, encoding="utf-8").read().splitlines()]
    bad = 0
    for name, w, h, ml, mt, gx, gy, cols, rows, landscape in expected:
        found = sqlite(db, "SELECT DOCW, DOCH, MLEFT, MTOP, BLEFT, BTOP, GX, GY, NUMACROSS, NUMDOWN, "
                           "LANDSCAPE, PAPER, WIDTH4, HEIGHT3 FROM data2 WHERE VENDOR = 'Mine' "
                           "AND LOCNAME = 'Cards' AND NAME = '%s'" % name.replace("'", "''"))
        if len(found) != 1:
            print("MISMATCH %s: %d rows" % (name, len(found)))
            bad += 1
            continue
        f = found[0].split("|")
        docw, doch = float(f[0]), float(f[1])
        mleft, mtop, bleft, btop, gapx, gapy = (int(v) for v in f[2:8])
        across, down, turned = int(f[8]), int(f[9]), int(f[10])
        sheet_w, sheet_h = float(f[12]), float(f[13])
        stored = [round(docw * EMU), round(doch * EMU), mleft, mtop, gapx, gapy, across, down, turned]
        if stored != [int(w), int(h), int(ml), int(mt), int(gx), int(gy), int(cols), int(rows), int(landscape)] \
                or bleft != mleft or btop != mtop:
            print("MISMATCH %s: stored %s, editor %s" % (name, stored, [w, h, ml, mt, gx, gy, cols, rows, landscape]))
            bad += 1
            continue
        # The sheet as printed: A4 turned when landscape.
        if (sheet_w, sheet_h) != ((297.0, 210.0) if turned else (210.0, 297.0)):
            print("MISMATCH %s: sheet %s x %s" % (name, sheet_w, sheet_h))
            bad += 1
        for size, gap, sheet, count, margin in ((docw, gapx / EMU, sheet_w, across, mleft),
                                                (doch, gapy / EMU, sheet_h, down, mtop)):
            fit = max(1, math.trunc((sheet + gap) / (size + gap)))
            left = (sheet + gap - fit * (size + gap)) / 2
            if fit != count or abs(left * EMU - margin) > 1:
                print("MISMATCH %s: %d cards, margin %.4f mm; stored %d and %.4f" %
                      (name, fit, left, count, margin / EMU))
                bad += 1
    if bad:
        return 1
    print("%d layouts agree" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
