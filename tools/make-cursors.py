#!/usr/bin/env python3
"""Draws the program's colour cursors (128 to 142) into resources/cursors/.

Each cursor is a 16 x 16 picture: a black shape, white inside where the
picture says so, and a white rim drawn around everything black so the cursor
reads on any background. The hot spots go to cursors.txt beside the pictures.
Run it again after changing a picture; the PNG files are kept in the tree.
"""
import os
import struct
import sys
import zlib

SIZE = 16
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)
ACCENT = {"b": (30, 90, 220, 255), "r": (220, 40, 40, 255), "g": (120, 120, 120, 255)}


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c=BLACK):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def art(self, rows, dx=0, dy=0):
        # X black, o white, letters of ACCENT in colour, anything else clear.
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == "X":
                    self.set(x + dx, y + dy, BLACK)
                elif ch == "o":
                    self.set(x + dx, y + dy, WHITE)
                elif ch in ACCENT:
                    self.set(x + dx, y + dy, ACCENT[ch])

    def hline(self, x0, x1, y, c=BLACK):
        for x in range(x0, x1 + 1):
            self.set(x, y, c)

    def vline(self, x, y0, y1, c=BLACK):
        for y in range(y0, y1 + 1):
            self.set(x, y, c)

    def ring(self, cx, cy, r, fill=None):
        for y in range(SIZE):
            for x in range(SIZE):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.set(x, y, BLACK)
                elif fill and d < r:
                    self.set(x, y, fill)

    def rim(self):
        # White around every black or coloured pixel that touches clear ones.
        marks = []
        for y in range(SIZE):
            for x in range(SIZE):
                if self.px[y][x] != CLEAR:
                    continue
                for ny in (y - 1, y, y + 1):
                    for nx in (x - 1, x, x + 1):
                        if 0 <= nx < SIZE and 0 <= ny < SIZE and self.px[ny][nx] not in (CLEAR, WHITE):
                            marks.append((x, y))
        for x, y in marks:
            self.px[y][x] = WHITE

    def png(self):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


ARROW = [
    "X.......",
    "XX......",
    "XXX.....",
    "XXXX....",
    "XXXXX...",
    "XXXXXX..",
    "XXXXXXX.",
    "XXXXXXXX",
    "XXXXX...",
    "XX.XX...",
    "X...XX..",
    "....XX..",
    ".....XX.",
    ".....XX.",
]

OPEN_HAND = [
    "................",
    ".......XX.......",
    "...XX.XooXXX....",
    "..XooXXooXooX...",
    "..XooXXooXooX.X.",
    "...XooXooXooXXoX",
    "...XooXooXooXooX",
    ".XX.XoooooooXooX",
    "XooXXoooooooooX.",
    "XoooXooooooooX..",
    ".XooooooooooX...",
    "..XoooooooooX...",
    "...XooooooooX...",
    "....XooooooX....",
    ".....XooooooX...",
    ".....XooooooX...",
]

CLOSED_HAND = [
    "................",
    "................",
    "................",
    "....XX.XX.XX....",
    "...XooXooXooXX..",
    "...XooooooooXoX.",
    "....XooooooooooX",
    "...XXooooooooooX",
    "..XooooooooooooX",
    "..XooooooooooX..",
    "...XooooooooX...",
    "....XoooooooX...",
    ".....XooooooX...",
    ".....XooooooX...",
    "................",
    "................",
]

EYEDROPPER = [
    "............XX..",
    "...........XXXX.",
    "..........XXXXX.",
    "........XXXXXXX.",
    ".........XXXXX..",
    "........XoXXX...",
    ".......XoooX....",
    "......XoooX.....",
    ".....XoooX......",
    "....XoooX.......",
    "...XoooX........",
    "..XbooX.........",
    ".XbbbX..........",
    ".XbbX...........",
    "X.XX............",
    "................",
]


def magnifier(c, mark):
    c.ring(6, 6, 4.5, fill=WHITE)
    for i in range(4):
        c.set(10 + i, 10 + i)
        c.set(11 + i, 10 + i)
        c.set(10 + i, 11 + i)
    if mark in ("+", "-"):
        c.hline(4, 8, 6)
    if mark == "+":
        c.vline(6, 4, 8)


def vertical_arrows(c, x0, y0, y1):
    # A two-pixel stem from y0 to y1 with heads at both ends, stem at x0, x0 + 1.
    c.vline(x0, y0, y1)
    c.vline(x0 + 1, y0, y1)
    for i in range(3):
        c.hline(x0 - i, x0 + 1 + i, y0 + i)
        c.hline(x0 - i, x0 + 1 + i, y1 - i)


def horizontal_arrows(c, y0, x0, x1):
    c.hline(x0, x1, y0)
    c.hline(x0, x1, y0 + 1)
    for i in range(3):
        c.vline(x0 + i, y0 - i, y0 + 1 + i)
        c.vline(x1 - i, y0 - i, y0 + 1 + i)


def cursor_128(c):  # cross
    c.vline(7, 1, 5)
    c.vline(7, 9, 13)
    c.hline(1, 5, 7)
    c.hline(9, 13, 7)
    c.set(7, 7)
    return (7, 7)


def cursor_129(c):  # open hand
    c.art(OPEN_HAND)
    return (8, 8)


def cursor_130(c):  # closed hand
    c.art(CLOSED_HAND)
    return (8, 8)


def cursor_131(c):  # zoom in
    magnifier(c, "+")
    return (6, 6)


def cursor_132(c):  # zoom out
    magnifier(c, "-")
    return (6, 6)


def cursor_133(c):  # no further zoom
    magnifier(c, "")
    return (6, 6)


def cursor_134(c):  # separator: move up and down
    vertical_arrows(c, 7, 1, 14)
    c.hline(1, 14, 7)
    c.hline(1, 14, 8)
    return (7, 7)


def cursor_135(c):  # arrow with a menu
    c.art(ARROW, 1, 1)
    c.art(["XXXXXX", "XooooX", "XXXXXX", "XooooX", "XXXXXX"], 10, 10)
    return (1, 1)


def cursor_136(c):  # copy arrow
    c.art(ARROW, 1, 1)
    c.art(["XXXXXXX", "XoooooX", "XooXooX", "XoXXXoX", "XooXooX", "XoooooX", "XXXXXXX"], 9, 9)
    return (1, 1)


def cursor_137(c):  # colour tool
    c.art(EYEDROPPER)
    return (0, 14)


def cursor_138(c):  # density tool
    c.ring(7, 7, 5)
    c.vline(7, 0, 4)
    c.vline(7, 10, 14)
    c.hline(0, 4, 7)
    c.hline(10, 14, 7)
    c.set(7, 7, ACCENT["r"])
    return (7, 7)


def cursor_139(c):  # left or right edge
    horizontal_arrows(c, 7, 1, 14)
    c.vline(7, 1, 14)
    c.vline(8, 1, 14)
    return (7, 7)


def cursor_140(c):  # top or bottom edge
    vertical_arrows(c, 7, 1, 14)
    return (7, 7)


def cursor_141(c):  # move a whole rectangle
    vertical_arrows(c, 7, 1, 14)
    horizontal_arrows(c, 7, 1, 14)
    return (7, 7)


def cursor_142(c):  # zoom area
    magnifier(c, "+")
    for x in (0, 2, 4):
        c.set(x, 15, ACCENT["g"])
    for y in (11, 13):
        c.set(0, y, ACCENT["g"])
    return (6, 6)


NAMES = {
    128: "cross",
    129: "open hand",
    130: "closed hand",
    131: "zoom in",
    132: "zoom out",
    133: "no further zoom",
    134: "separator: move up and down",
    135: "arrow with a menu",
    136: "copy arrow",
    137: "colour tool",
    138: "density tool",
    139: "left or right edge",
    140: "top or bottom edge",
    141: "move a whole rectangle",
    142: "zoom area",
}


USAGE = """usage: make-cursors.py [folder]
Draws the colour cursors and their hot spots into the folder
(resources/cursors of the source tree when none is given).
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    # A mistyped option must not become the name of a folder.
    if "--help" in args or "-h" in args:
        sys.stdout.write(USAGE)
        return 0
    for a in args:
        if a.startswith("-") and a != "-":
            sys.stderr.write("unknown option: %s\n%s" % (a, USAGE))
            return 2
    if len(args) > 1:
        sys.stderr.write(USAGE)
        return 2
    folder = args[0] if args else os.path.join(here, "..", "resources", "cursors")
    os.makedirs(folder, exist_ok=True)
    lines = ["# Colour cursors: id, hot spot x and y (pixels from the top left)."]
    for cid in sorted(NAMES):
        c = Canvas()
        spot = globals()["cursor_%d" % cid](c)
        c.rim()
        with open(os.path.join(folder, "%d.png" % cid), "wb") as f:
            f.write(c.png())
        lines.append("%d %d %d  # %s" % (cid, spot[0], spot[1], NAMES[cid]))
    with open(os.path.join(folder, "cursors.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
