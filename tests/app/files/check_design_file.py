#!/usr/bin/env python3
"""Judges a saved design on its own: the container's streams and their order, the "page" stream
inflated by zlib, and the "thumb" stream decoded by PIL. Prints one line per finding, then "ok"."""
import io
import struct
import sys
import zlib

from PIL import Image


def streams(data):
    assert data[:4] == b"STOR", "no STOR magic"
    (index,) = struct.unpack_from("<q", data, 6)
    (count,) = struct.unpack_from("<i", data, index)
    pos = index + 4
    found = []
    for _ in range(count):
        start, size, length = struct.unpack_from("<qqi", data, pos)
        pos += 20
        name = data[pos:pos + length].decode("utf-8")
        pos += length
        found.append((name, data[start:start + size]))
    return found


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, "rb") as f:
        found = streams(f.read())
    names = [n for n, _ in found]
    if names != ["thumb", "page"]:
        print("streams", names)
        return
    body = dict(found)
    page = body["page"]
    # RFC 1950 with a 32 KiB window: CMF 0x78.
    if page[0] != 0x78:
        print("zlib header", hex(page[0]))
    archive = zlib.decompressobj(15).decompress(page)
    if archive[:4] != b"STOR":
        print("inflated page begins", archive[:4])
    thumb = Image.open(io.BytesIO(body["thumb"]))
    if thumb.format != "JPEG" or "jfif" not in thumb.info:
        print("thumb is no JFIF JPEG", thumb.format, sorted(thumb.info))
    if thumb.size != (width, height):
        print("thumb size", thumb.size)
    reference = io.BytesIO()
    Image.new("RGB", (8, 8)).save(reference, "JPEG", quality=80)
    reference.seek(0)
    if thumb.quantization != Image.open(reference).quantization:
        print("thumb tables are not those of quality 80")
    print("ok")


main()
