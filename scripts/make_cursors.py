#!/usr/bin/env python3
"""Draws the kit's eleven screen cursors and the screen picker's pipette as 32 x 32 PNGs into resources/cursors/.

Each picture is black strokes with a one-pixel white outline on a transparent ground. The hot spot
travels in a "HotSpot" text chunk ("x,y") that the Qt host reads. Run from the checkout's root:
    python3 scripts/make_cursors.py
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32


class Picture:
    def __init__(self):
        self.ink = [[False] * SIZE for _ in range(SIZE)]

    def dot(self, x, y):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.ink[y][x] = True

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def rect(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x1, y0, x1, y1)
        self.line(x1, y1, x0, y1)
        self.line(x0, y1, x0, y0)

    def fill(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            self.line(x0, y, x1, y)

    def ellipse(self, cx, cy, rx, ry, a0=0.0, a1=360.0):
        n = 180
        prev = None
        for i in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * i / n)
            p = (round(cx + rx * math.cos(a)), round(cy - ry * math.sin(a)))
            if prev:
                self.line(prev[0], prev[1], p[0], p[1])
            prev = p

    def arrow_head(self, x, y, dx, dy, length=4):
        # A filled head pointing along (dx, dy) with its tip at (x, y).
        px, py = -dy, dx
        for i in range(length + 1):
            bx, by = x - dx * i, y - dy * i
            self.line(bx - px * i, by - py * i, bx + px * i, by + py * i)

    def pointer(self, x=0, y=0):
        # The classic arrow pointer with its tip at (x, y).
        for r in range(12):
            self.line(x, y + r, x + r * 7 // 10, y + r)
        self.line(x + 3, y + 10, x + 6, y + 16)
        self.line(x + 4, y + 10, x + 7, y + 16)

    def cross(self, cx=10, cy=10, arm=8):
        self.line(cx - arm, cy, cx - 2, cy)
        self.line(cx + 2, cy, cx + arm, cy)
        self.line(cx, cy - arm, cx, cy - 2)
        self.line(cx, cy + 2, cx, cy + arm)

    def rgba(self):
        rows = []
        for y in range(SIZE):
            row = bytearray()
            for x in range(SIZE):
                if self.ink[y][x]:
                    row += b"\x00\x00\x00\xff"
                elif any(
                    0 <= x + dx < SIZE and 0 <= y + dy < SIZE and self.ink[y + dy][x + dx]
                    for dx in (-1, 0, 1)
                    for dy in (-1, 0, 1)
                ):
                    row += b"\xff\xff\xff\xff"
                else:
                    row += b"\x00\x00\x00\x00"
            rows.append(bytes(row))
        return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, picture, hotspot):
    raw = b"".join(b"\x00" + row for row in picture.rgba())
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"tEXt", b"HotSpot\x00" + ("%d,%d" % hotspot).encode())
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rotation():
    p = Picture()
    p.ellipse(15, 15, 9, 9, 60, 390)
    p.ellipse(15, 15, 8, 8, 60, 390)
    p.arrow_head(20, 7, 1, 0)
    return p, (15, 15)


def sizecopy():
    p = Picture()
    p.pointer()
    p.fill(14, 20, 24, 21)
    p.fill(18, 16, 19, 25)
    return p, (0, 0)


def crosshair(extra=None):
    p = Picture()
    p.cross()
    if extra:
        extra(p)
    return p, (10, 10)


def guide(vertical_bar):
    p = Picture()
    if vertical_bar:
        # Moves a vertical guide: a bar with arrows to the left and right.
        p.fill(15, 6, 16, 25)
        p.line(5, 15, 26, 15)
        p.arrow_head(4, 15, -1, 0)
        p.arrow_head(27, 15, 1, 0)
    else:
        p.fill(6, 15, 25, 16)
        p.line(15, 5, 15, 26)
        p.arrow_head(15, 4, 0, -1)
        p.arrow_head(15, 27, 0, 1)
    return p, (15, 15)


def image_icon(p):
    p.rect(17, 18, 29, 28)
    p.line(18, 27, 22, 22)
    p.line(22, 22, 25, 25)
    p.line(25, 25, 28, 21)
    p.dot(26, 20)


def text_icon(p):
    p.line(18, 18, 28, 18)
    p.line(18, 19, 28, 19)
    p.line(23, 18, 23, 29)
    p.line(24, 18, 24, 29)


def arrow_icon(p):
    p.line(18, 28, 28, 18)
    p.arrow_head(28, 18, 1, -1, 3)


def pipette():
    # The tip at the bottom left is the hot spot: the pixel whose colour is taken.
    p = Picture()
    p.line(1, 30, 3, 28)
    p.line(3, 28, 17, 14)
    p.line(4, 29, 18, 15)
    p.line(3, 27, 16, 14)
    p.line(13, 12, 21, 20)
    p.line(12, 13, 20, 21)
    p.fill(18, 8, 23, 13)
    p.ellipse(23, 8, 4, 4)
    p.fill(21, 6, 25, 10)
    return p, (1, 30)


CURSORS = {
    "ROTATION": rotation,
    "SIZECOPY": sizecopy,
    "CRDTPCROSS": lambda: crosshair(),
    "CRDTPCROSSLINE": lambda: crosshair(lambda p: p.line(18, 28, 28, 18)),
    "CRDTPCROSSARROW": lambda: crosshair(arrow_icon),
    "CRDTPCROSSRECTANGLE": lambda: crosshair(lambda p: p.rect(17, 19, 29, 28)),
    "CRDTPCROSSELLIPSE": lambda: crosshair(lambda p: p.ellipse(23, 23, 6, 5)),
    "CRDTPCROSSTEXT": lambda: crosshair(text_icon),
    "CRDTPCROSSIMAGE": lambda: crosshair(image_icon),
    "CRDTPHORIZGUIDE": lambda: guide(False),
    "CRDTPVERTGUIDE": lambda: guide(True),
    "PickerCursor": pipette,
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    folder = os.path.join(root, "resources", "cursors")
    os.makedirs(folder, exist_ok=True)
    for name, draw in CURSORS.items():
        picture, hotspot = draw()
        write_png(os.path.join(folder, name + ".png"), picture, hotspot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
