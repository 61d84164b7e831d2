#!/usr/bin/env python3
"""Judges the colour editors' HSV conversions with Python's colorsys.

    check_hsv_colorsys.py dialog <file>   lines "R G B H S V R2 G2 B2": the dialog's H/S/B edits of
                                          R, G, B and the colour those edits give back
    check_hsv_colorsys.py box <file>      360 x 100 x 100 records of three bytes, hue-major, then
                                          saturation, then value (0..99): the colour field's RGB

The dialog's H must be colorsys's hue in whole degrees (Python's round, halves to even; 360 is 0),
S and V its saturation and value times 100 (at an exact half either neighbour, since colorsys's
floats blur it); the colour back must be colorsys's RGB of the rounded
H/S/B within half a byte, and so within the edits' rounding of the original. The field's
whole-number model may stray from colorsys's exact HSV by its quantisation: one level of 99 in a
component (255 / 99 bytes) plus the final rounding (half a byte).
"""
import colorsys
import sys


def whole(x, turn=None):
    """The whole numbers x may round to: round(x), and at a half that floating point blurred
    (colorsys divides bytes by 255 first) its other neighbour too."""
    out = {round(x)}
    if abs(x - int(x) - 0.5) < 1e-9:
        out |= {int(x), int(x) + 1}
    return {c % turn for c in out} if turn else out


def dialog(path):
    count = 0
    worst_back = 0.0
    with open(path) as f:
        for line in f:
            r, g, b, h, s, v, r2, g2, b2 = map(int, line.split())
            ch, cs, cv = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
            want = (whole(ch * 360, 360), whole(cs * 100), whole(cv * 100))
            if h not in want[0] or s not in want[1] or v not in want[2]:
                print("H/S/B of", (r, g, b), "is", (h, s, v), "colorsys says", want)
                return 1
            back = colorsys.hsv_to_rgb(h / 360, s / 100, v / 100)
            for got, exact in zip((r2, g2, b2), back):
                if abs(got - exact * 255) > 0.5 + 1e-9:
                    print("RGB of H/S/B", (h, s, v), "is", (r2, g2, b2), "colorsys says",
                          tuple(round(c * 255, 3) for c in back))
                    return 1
            worst_back = max(worst_back, max(abs(a - c) for a, c in zip((r, g, b), (r2, g2, b2))))
            count += 1
    # Half a degree of hue moves a component by up to 255 / 120 bytes, half a percent of S or V by
    # 1.275 each: the round trip stays within 5 bytes.
    if worst_back > 5:
        print("a colour came back", worst_back, "bytes away")
        return 1
    print(count, "dialog colours agree; worst round trip", worst_back, "bytes")
    return 0


def box(path):
    bound = 255 / 99 + 0.5
    data = open(path, "rb").read()
    if len(data) != 360 * 100 * 100 * 3:
        print("expected", 360 * 100 * 100 * 3, "bytes, got", len(data))
        return 1
    worst = 0.0
    i = 0
    for h in range(360):
        for s in range(100):
            for v in range(100):
                exact = colorsys.hsv_to_rgb(h / 360, s / 99, v / 99)
                for k in range(3):
                    d = abs(data[i + k] - exact[k] * 255)
                    if d > worst:
                        worst = d
                        if d > bound:
                            print("h", h, "s", s, "v", v, "gives", tuple(data[i:i + 3]), "colorsys",
                                  tuple(round(c * 255, 2) for c in exact))
                            return 1
                i += 3
    print("360 x 100 x 100 field colours within %.3f of colorsys (bound %.3f)" % (worst, bound))
    return 0


if __name__ == "__main__":
    sys.exit({"dialog": dialog, "box": box}[sys.argv[1]](sys.argv[2]))
