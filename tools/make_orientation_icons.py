#!/usr/bin/env python3
"""Writes the page-operation dialog's orientation icons: 32 x 32 RGBA PNG
files resources/graphics/cicn/<610 + code>.png, one for each orientation
code 0 to 7 (a page with an "F" turned clockwise by the code's quarter turns
and mirrored for odd codes, as raster/Orientation.h defines the codes).

    tools/make_orientation_icons.py [resource folder]
"""
import os
import struct
import sys
import zlib

N = 32


def upright(x, y):
    """The unturned picture: 0 transparent, 1 paper, 2 ink."""
    if x < 4 or x > 27 or y < 1 or y > 30:
        return 0
    if x in (4, 27) or y in (1, 30):
        return 2
    # An F: its stem on the left, its bars to the right, top heavy.
    if 9 <= x <= 12 and 6 <= y <= 25:
        return 2
    if 9 <= x <= 22 and 6 <= y <= 9:
        return 2
    if 9 <= x <= 18 and 14 <= y <= 17:
        return 2
    return 1


def source(code, x, y):
    """The upright pixel that lands on (x, y) for the orientation code."""
    m = N - 1
    # The inverse of each code's (x, y) mapping.
    inverse = {
        0: (x, y),
        1: (m - x, y),
        2: (y, m - x),
        3: (m - y, m - x),
        4: (m - x, m - y),
        5: (x, m - y),
        6: (m - y, x),
        7: (y, x),
    }
    return inverse[code]


def png(pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    folder = os.path.join(root, "graphics", "cicn")
    os.makedirs(folder, exist_ok=True)
    colours = {0: (0, 0, 0, 0), 1: (255, 255, 255, 255), 2: (0, 0, 0, 255)}
    for code in range(8):
        rows = []
        for y in range(N):
            row = []
            for x in range(N):
                sx, sy = source(code, x, y)
                row.extend(colours[upright(sx, sy)])
            rows.append(row)
        with open(os.path.join(folder, "%d.png" % (610 + code)), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
