#!/usr/bin/env python3
"""Writes the program's own palettes into <out>/palettes/ (the build's content tree).

A palette file holds one colour a line as hexadecimal $BBGGRR (blue first), CR LF line ends.
- HuesAndBrightnesses.pal: 17 x 17 swatches for the colour dialog: sixteen hues a row apart by
  22.5 degrees plus a grey column, each from a light tint (top) through the pure hue (middle row)
  to a dark shade (bottom).
- PanelColors.pal: the 40 swatches (8 columns x 5 rows) the property frames give their colour
  panels: greys, then the pure colours, then lighter and darker rows of them.
- WebSafe.pal: the 216 colours of the six-level web cube, red slowest, six 36-colour blocks.
- Greys.pal: every grey from black to white (256 steps; the dialog's last swatches stay white).
- CmykTints.pal: the tints a card printer lays down: rows of cyan, magenta, yellow, black and
  their overprints (C+M, C+Y, M+Y, C+M+Y) from 0 to 100 % in 6.25 % steps, seen on white stock
  (each ink takes its share of the light: R = 255 (1 - C) (1 - K), and so on).
The build runs it:
    python3 scripts/make_palettes.py --out <build>/resources
"""
import argparse
import colorsys
import os


def bbggrr(r, g, b):
    return "%02X%02X%02X" % (b, g, r)


def hues_and_brightnesses():
    lines = []
    for row in range(17):
        for column in range(17):
            if column == 16:
                level = round(255 * (16 - row) / 16)
                r = g = b = level
            else:
                hr, hg, hb = colorsys.hsv_to_rgb(column / 16.0, 1.0, 1.0)
                if row < 8:
                    mix = (8 - row) / 9.0  # towards white
                    hr, hg, hb = (c + (1 - c) * mix for c in (hr, hg, hb))
                elif row > 8:
                    keep = 1 - (row - 8) / 9.0  # towards black
                    hr, hg, hb = (c * keep for c in (hr, hg, hb))
                r, g, b = (round(c * 255) for c in (hr, hg, hb))
            lines.append(bbggrr(r, g, b))
    return lines


PANEL_COLORS = [
    # greys
    (0, 0, 0), (64, 64, 64), (96, 96, 96), (128, 128, 128),
    (160, 160, 160), (192, 192, 192), (224, 224, 224), (255, 255, 255),
    # pure colours
    (255, 0, 0), (255, 128, 0), (255, 255, 0), (0, 255, 0),
    (0, 255, 255), (0, 0, 255), (128, 0, 255), (255, 0, 255),
    # light tints
    (255, 153, 153), (255, 204, 153), (255, 255, 153), (153, 255, 153),
    (153, 255, 255), (153, 153, 255), (204, 153, 255), (255, 153, 255),
    # darker
    (192, 0, 0), (192, 96, 0), (192, 192, 0), (0, 160, 0),
    (0, 160, 160), (0, 0, 192), (96, 0, 160), (160, 0, 160),
    # darkest
    (96, 0, 0), (112, 56, 0), (96, 96, 0), (0, 80, 0),
    (0, 80, 80), (0, 0, 96), (48, 0, 96), (96, 0, 80),
]


def web_safe():
    levels = [0, 51, 102, 153, 204, 255]
    return [bbggrr(r, g, b) for r in levels for g in levels for b in levels]


def greys():
    return [bbggrr(v, v, v) for v in range(256)]


def cmyk_tints():
    inks = [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1),
            (1, 1, 0, 0), (1, 0, 1, 0), (0, 1, 1, 0), (1, 1, 1, 0)]
    lines = []
    for c, m, y, k in inks:
        for step in range(17):
            t = step / 16.0
            kk = 1 - k * t
            lines.append(bbggrr(round(255 * (1 - c * t) * kk), round(255 * (1 - m * t) * kk),
                                round(255 * (1 - y * t) * kk)))
    return lines


def write(folder, name, lines):
    with open(os.path.join(folder, name + ".pal"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="the content tree; palettes/ is written in it")
    folder = os.path.join(parser.parse_args().out, "palettes")
    os.makedirs(folder, exist_ok=True)
    hb = hues_and_brightnesses()
    assert len(hb) == 289
    write(folder, "HuesAndBrightnesses", hb)
    assert len(PANEL_COLORS) == 40
    write(folder, "PanelColors", [bbggrr(*c) for c in PANEL_COLORS])
    write(folder, "WebSafe", web_safe())
    write(folder, "Greys", greys())
    write(folder, "CmykTints", cmyk_tints())


if __name__ == "__main__":
    main()
