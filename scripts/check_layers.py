#!/usr/bin/env python3
"""Checks that includes point down only.

Each top folder's parts are listed from the bottom up; a part is a sub-folder or a file standing
directly in the top folder (named without its extension); "*" stands for the top folder's other
files. A file may include its own part and any
part listed before it, in its own top folder or in a lower one; anything else is reported.
Run from anywhere: scripts/check_layers.py [source root]. Exits 1 when an include runs up.
"""
import os
import re
import sys

# Bottom to top. Top folders in this order too; printing and editors stand side by side.
LAYERS = [
    ("platform", ["rtl", "gr32", "imaging", "ini", "db", "sheets", "lang", "fonts", "vcl", "print",
                  "xml", "metafile", "qt"]),
    ("docengine", ["dtpKitStart", "storage", "raster", "resources", "model", "print", "view",
                   "document"]),
    ("shapes", ["dtpAppServices", "figures", "text", "effects", "pictures", "metafile", "dtpKit"]),
    ("printing", ["paper", "sheets", "export", "cmyk", "print"]),
    ("editors", ["*", "colour", "geometry", "text", "pictures", "gradients", "retouch",
                 "FrameFactory"]),
    ("app", ["AppState", "files", "instance", "dialogs", "browser", "settings", "contacts",
             "wizard", "window", "main"]),
]
TOP_RANK = {"platform": 0, "docengine": 1, "shapes": 2, "printing": 3, "editors": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def part_of(path):
    """(top folder, rank of its part) of a source path, or None outside the layers."""
    bits = path.split("/")
    if bits[0] not in TOP_RANK or len(bits) < 2:
        return None
    parts = dict(LAYERS)[bits[0]]
    name = bits[1] if len(bits) > 2 else os.path.splitext(bits[1])[0]
    if name not in parts:
        if len(bits) == 2 and "*" in parts:
            return (bits[0], parts.index("*"))
        return (bits[0], None)
    return (bits[0], parts.index(name))


def check(root):
    faults = []
    for top, parts in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                src = os.path.relpath(os.path.join(folder, name), root)
                here = part_of(src)
                if here[1] is None:
                    faults.append(f"{src}: in no listed part of {top}/")
                    continue
                with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    there = part_of(target)
                    if there is None:
                        continue
                    if there[1] is None:
                        faults.append(f"{src}: includes {target}, in no listed part")
                        continue
                    if there[0] == here[0]:
                        up = there[1] > here[1]
                    else:
                        up = TOP_RANK[there[0]] >= TOP_RANK[here[0]]
                    if up:
                        faults.append(f"{src}: includes {target}, which runs up")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
