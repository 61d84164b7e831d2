#!/usr/bin/env python3
"""Judges the retouch engine's pixels by Pillow.

chops W H BASE.rgb R G B MODE OURS.rgb ... : for each MODE (multiply, screen, difference, overlay,
  hard_light) ImageChops.MODE(base, a plain picture of the paint colour) against OURS; prints
  "MODE max N" with N the largest difference of a channel.
draw W H MASKS.bin SHAPE ... : each SHAPE is rect:x0,y0,x1,y1, circle:x0,y0,x1,y1 or
  lasso:x,y,x,y,... (PIL's inclusive corners); MASKS.bin holds our W x H masks one after the other.
  Prints "KIND mismatches N of M" over the pixels that are not on PIL's edge (whose 3 x 3
  neighbourhood is not all one value).
"""
import sys

from PIL import Image, ImageChops, ImageDraw


def chops(args):
    w, h = int(args[0]), int(args[1])
    base = Image.frombytes("RGB", (w, h), open(args[2], "rb").read())
    paint = Image.new("RGB", (w, h), (int(args[3]), int(args[4]), int(args[5])))
    rest = args[6:]
    for mode, ours_file in zip(rest[0::2], rest[1::2]):
        ours = Image.frombytes("RGB", (w, h), open(ours_file, "rb").read())
        theirs = getattr(ImageChops, mode)(base, paint)
        worst = max(abs(a - b) for a, b in zip(ours.tobytes(), theirs.tobytes()))
        print(f"{mode} max {worst}")


def draw(args):
    w, h = int(args[0]), int(args[1])
    data = open(args[2], "rb").read()
    for i, shape in enumerate(args[3:]):
        kind, numbers = shape.split(":")
        v = [int(n) for n in numbers.split(",")]
        mask = Image.new("L", (w, h), 0)
        d = ImageDraw.Draw(mask)
        if kind == "rect":
            d.rectangle(v, fill=255)
        elif kind == "circle":
            d.ellipse(v, fill=255)
        else:
            d.polygon(list(zip(v[0::2], v[1::2])), fill=255)
        theirs = mask.load()
        ours = data[i * w * h:(i + 1) * w * h]
        mismatches = compared = 0
        for y in range(h):
            for x in range(w):
                around = {theirs[min(w - 1, max(0, x + i)), min(h - 1, max(0, y + j))]
                          for i in (-1, 0, 1) for j in (-1, 0, 1)}
                if len(around) > 1:
                    continue
                compared += 1
                if ours[y * w + x] != theirs[x, y]:
                    mismatches += 1
        print(f"{kind} mismatches {mismatches} of {compared}")


if __name__ == "__main__":
    {"chops": chops, "draw": draw}[sys.argv[1]](sys.argv[2:])
