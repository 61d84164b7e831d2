#!/usr/bin/env python3
"""Draws the Layers tab's pictures as PNGs into resources/layers/.

BBEYE (visible), BBRECT (move lock), BBLOCK (lock), BBDELETE (hidden), BBWHITEDOT and BBBLACKDOT
(a clear toggle on a selected and an unselected row) at 16 x 16, and imagetext, the row picture of
a text, at 32 x 32. Each is drawn from shapes sampled 4 x 4 times a pixel. Run from the checkout's
root:
    python3 scripts/make_layer_glyphs.py
"""
import math
import os
import struct
import zlib

SUB = 4


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw(size, layers):
    """layers: (colour, inside(x, y)) painted in order; x, y in pixels from the top left."""
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    x, y = px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB
                    colour = None
                    for c, inside in layers:
                        if inside(x, y):
                            colour = c
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 255
            n = SUB * SUB
            cover = a / 255
            if cover:
                row.append((round(r / cover), round(g / cover), round(b / cover), round(a / n)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r, w):
    return lambda x, y: r - w <= math.hypot(x - cx, y - cy) <= r


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w):
    return lambda x, y: box(x0, y0, x1, y1)(x, y) and not box(x0 + w, y0 + w, x1 - w, y1 - w)(x, y)


def segment(x0, y0, x1, y1, w):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


DARK = (40, 48, 64)
BLUE = (30, 110, 200)
RED = (200, 40, 40)
GOLD = (210, 160, 40)
WHITE = (255, 255, 255)


def main():
    out = os.path.join("resources", "layers")
    os.makedirs(out, exist_ok=True)
    glyphs = {
        "BBEYE": (16, [(DARK, ellipse(8, 8, 7.5, 4.5)), (WHITE, ellipse(8, 8, 6.2, 3.3)),
                       (BLUE, ellipse(8, 8, 2.8, 2.8)), (DARK, ellipse(8, 8, 1.2, 1.2))]),
        "BBRECT": (16, [(DARK, frame(2, 3, 14, 13, 1.5)), (BLUE, box(5, 6, 11, 10))]),
        "BBLOCK": (16, [(DARK, ring(8, 6.5, 4, 1.6)), (WHITE, box(0, 6.5, 16, 16)),
                        (GOLD, box(3, 7, 13, 14.5)), (DARK, frame(3, 7, 13, 14.5, 1)),
                        (DARK, box(7.4, 9.5, 8.6, 12))]),
        "BBDELETE": (16, [(RED, segment(3, 3, 13, 13, 2.6)), (RED, segment(13, 3, 3, 13, 2.6))]),
        "BBWHITEDOT": (16, [(WHITE, ellipse(8, 8, 2.5, 2.5))]),
        "BBBLACKDOT": (16, [(DARK, ellipse(8, 8, 2.5, 2.5))]),
        # A capital T on a page with two lines of text below.
        "imagetext": (32, [(WHITE, box(3, 2, 29, 30)), (DARK, frame(3, 2, 29, 30, 1.2)),
                           (BLUE, box(8, 6, 24, 9.5)), (BLUE, box(14.2, 6, 17.8, 20)),
                           (DARK, box(8, 23, 24, 24.4)), (DARK, box(8, 26, 20, 27.4))]),
    }
    for name, (size, layers) in glyphs.items():
        png(os.path.join(out, name + ".png"), size, draw(size, layers))


if __name__ == "__main__":
    main()
