#!/usr/bin/env python3
"""Writes the page lists' row icons and the job and input popups' item icons: 16 x 12 RGBA PNG files whose alpha is
the icon's mask, as resources/graphics/cicn/<id>.png. Each location gets its
own shape, so that the swatch (the mask filled with the ink) tells the
job's place apart as the icon does.

    tools/make_row_icons.py [resource folder]
"""
import os
import struct
import sys
import zlib

W, H = 16, 12


def inside(shape, x, y):
    cx, cy = 7.5, 5.5
    dx, dy = x - cx, y - cy
    if shape == "disc":
        return dx * dx / 49.0 + dy * dy / 30.25 <= 1.0
    if shape == "square":
        return 2 <= x <= 13 and 0 <= y <= 11
    if shape == "diamond":
        return abs(dx) / 7.5 + abs(dy) / 5.5 <= 1.0
    if shape == "triangle":
        return y >= 0 and abs(dx) <= (y + 1) * 7.5 / 12.0
    if shape == "down":
        return abs(dx) <= (12 - y) * 7.5 / 12.0
    if shape == "bar":
        return 1 <= y <= 10
    if shape == "ring":
        r = dx * dx / 49.0 + dy * dy / 30.25
        return 0.3 <= r <= 1.0
    if shape == "cross":
        return abs(dx) <= 2 or abs(dy) <= 2
    if shape == "check":
        return (abs(y - (11 - abs(x - 5))) <= 2 and x <= 5) or (abs(y - (11 - (x - 5) * 11 / 10)) <= 2 and x > 5)
    if shape == "x":
        return abs(abs(dx) - abs(dy) * 7.5 / 5.5) <= 2
    if shape == "box":
        return x in (1, 14) or y in (0, 11) or (x in (2, 13)) or (y in (1, 10))
    raise ValueError(shape)


ICONS = {
    11000: ("disc", (0, 160, 0)),      # input folder, new
    11001: ("square", (0, 90, 200)),   # input folder, seen
    11002: ("diamond", (220, 150, 0)), # hold
    11003: ("triangle", (120, 120, 120)),  # other
    11004: ("bar", (130, 60, 160)),    # media saving folder
    12000: ("down", (0, 140, 140)),
    12001: ("ring", (60, 60, 200)),
    13000: ("check", (0, 150, 60)),    # approved
    13001: ("x", (200, 30, 30)),       # rejected
    13002: ("box", (100, 70, 40)),     # backup
    # The job and input popups' item icons: menu item icon number n is
    # colour icon 256 + n.
    260: ("x", (140, 140, 140)),       # 4: an input that is not valid
    261: ("square", (0, 90, 200)),     # 5: input folder, state 1
    262: ("ring", (0, 90, 200)),       # 6: input folder, state 2
    263: ("diamond", (220, 150, 0)),   # 7: hold
    264: ("disc", (0, 160, 0)),        # 8: input folder, state 0
    265: ("bar", (130, 60, 160)),      # 9: media saving folder
    266: ("down", (0, 140, 140)),      # 10: location 1
    267: ("triangle", (120, 120, 120)),  # 11: location 5
    268: ("check", (0, 150, 60)),      # 12: approved
    269: ("x", (200, 30, 30)),         # 13: rejected
    270: ("box", (100, 70, 40)),       # 14: backup
}


def png(pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    folder = os.path.join(root, "graphics", "cicn")
    os.makedirs(folder, exist_ok=True)
    for number, (shape, rgb) in ICONS.items():
        rows = []
        for y in range(H):
            row = []
            for x in range(W):
                row += list(rgb) + [255] if inside(shape, x, y) else [0, 0, 0, 0]
            rows.append(row)
        with open(os.path.join(folder, "%d.png" % number), "wb") as f:
            f.write(png(rows))


if __name__ == "__main__":
    main()
