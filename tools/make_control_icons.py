#!/usr/bin/env python3
"""Writes the control box's button graphics: RGBA PNG files, as
resources/graphics/cicn/<id>.png, one glyph per control drawn in every state
the control box shows it in.

Numbering, by the control's pane n:
  icon button   1000 + n normal, 2000 + n pushed, 3000 + n disabled;
  toggle        4000 + n on, 5000 + n on pressed, 6000 + n on disabled,
                7000 + n off, 8000 + n off pressed, 9000 + n off disabled;
  tools window  the toggle's six from 21000 + n (the duplex window's side
                toggle too, as n = 100);
  bevel faces   the zoom tools' 4106/4107/4110 (tool on) and 7106/7107/7110
                (off), the seam's 21101..21103 and 23101 (no seam), and
                7000 + n for a bevel n with a menu and no other face (refresh
                102, job sort 319, list or thumbnails 3210); drawn on a clear
                ground, the bevel button draws its own.
  data sets     the data-set windows' own buttons, numbered by what they do:
                delete 30002 normal, 30003 pushed, 30004 disabled; delete
                selection 30008 (pushed and disabled as delete); measure
                30011..30013; measure the average 30014..30016; and their
                apply toggle, of type PICT (resources/graphics/PICT), 30000
                on, 30001 on pressed, 30002 on disabled, 30003 off, 30004 off
                pressed, 30005 off disabled.
  paper swatch  the paper-colour button's marks over its swatch, of type icns:
                610 + c shows the view's orientation code c (0 to 7) as an F
                turned and mirrored the way the page is, 609 no page; drawn
                in the top-left 21 pixels of 32, the part the swatch shows.

Pressed states sit on a darker ground, disabled ones are greyed. The
output depends on nothing but this file.

    tools/make_control_icons.py [resource folder]
"""
import math
import os
import struct
import sys
import zlib

# ---- Shapes, in a 24 x 24 design square --------------------------------------


def seg(x0, y0, x1, y1, w=2.0):
    def f(x, y):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= w * w / 4.0
    return f


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w=2.0):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2.0


def arc(cx, cy, r, a0, a1, w=2.0):
    """Angles in degrees, counter-clockwise from +x with y pointing down as drawn."""
    def f(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > w / 2.0:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return (a - a0) % 360.0 <= (a1 - a0) % 360.0
    return f


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w=1.5):
    return lambda x, y: (x0 <= x <= x1 and y0 <= y <= y1 and
                         not (x0 + w < x < x1 - w and y0 + w < y < y1 - w))


def dashed(x0, y0, x1, y1, w=1.5, dash=3.0):
    edge = frame(x0, y0, x1, y1, w)
    return lambda x, y: edge(x, y) and int((x + y) / dash) % 2 == 0


def poly(*pts):
    def f(x, y):
        inside = False
        n = len(pts)
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f


def path(pts, w=2.0):
    parts = [seg(a[0], a[1], b[0], b[1], w) for a, b in zip(pts, pts[1:])]
    return lambda x, y: any(p(x, y) for p in parts)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# Colours of the glyphs.
INK = (40, 44, 52)
BLUE = (20, 100, 200)
RED = (200, 40, 40)
GREEN = (20, 140, 60)
CYAN = (0, 160, 220)
MAGENTA = (210, 0, 130)
YELLOW = (235, 190, 0)
PAPER = (255, 255, 255)


def lens(cx=10, cy=10, r=6):
    """A magnifying glass: the lens ring and its handle."""
    return [(INK, [ring(cx, cy, r, 2.2), seg(cx + r * 0.7, cy + r * 0.7, 20.5, 20.5, 3.2)])]


def plus(cx=10, cy=10, r=3.2):
    return [seg(cx - r, cy, cx + r, cy, 2), seg(cx, cy - r, cx, cy + r, 2)]


def page(x0=5, y0=3, x1=19, y1=21, fill=PAPER):
    return [(fill, [rect(x0, y0, x1, y1)]), (INK, [frame(x0, y0, x1, y1, 1.5)])]


def rotate_arrow(clockwise):
    # A three-quarter circle with its arrow head at the open end.
    if clockwise:
        return [(INK, [arc(12, 13, 6.5, 300, 180, 2.2)]), (BLUE, [poly((16.5, 3.5), (21, 9), (14, 10.5))])]
    return [(INK, [arc(12, 13, 6.5, 0, 240, 2.2)]), (BLUE, [poly((7.5, 3.5), (3, 9), (10, 10.5))])]


def letter_k(x0, y0, h, w=2.2):
    return [seg(x0, y0, x0, y0 + h, w), seg(x0 + h * 0.6, y0, x0 + 0.5, y0 + h * 0.55, w),
            seg(x0 + 2.5, y0 + h * 0.45, x0 + h * 0.62, y0 + h, w)]


def letter_a(x0, y0, h, w=1.8):
    return [seg(x0, y0 + h, x0 + h * 0.35, y0, w), seg(x0 + h * 0.35, y0, x0 + h * 0.7, y0 + h, w),
            seg(x0 + h * 0.15, y0 + h * 0.62, x0 + h * 0.55, y0 + h * 0.62, w)]


def dots():
    out = []
    for i, r in enumerate((1.2, 2.0, 2.8)):
        out.append(disc(5 + i * 7, 12, r))
    return out


def sine_curve():
    pts = [(4 + i, 20 - 16 * (0.5 - 0.5 * math.cos(math.pi * i / 16.0)) ** 1.6) for i in range(17)]
    return path(pts, 2.0)


def bars():
    out, x = [], 4.0
    for width in (1.5, 1.0, 2.5, 1.0, 1.5, 3.0, 1.0, 2.0):
        out.append(rect(x, 5, x + width - 0.01, 19))
        x += width + 1.0
    return out


# The glyph of each control, by pane (tools-window toggles by 21000 + n so they
# keep apart from the tool bars' panes of the same number).
GLYPHS = {
    # Tool bar 0: the input manager.
    101: [(YELLOW, [rect(4, 9, 20, 19)]), (INK, [frame(4, 9, 20, 19, 1.5), seg(8, 4, 8, 12), seg(16, 4, 16, 12)]),
          (BLUE, [poly((12, 16), (7, 10), (17, 10))])],
    # Tool bar 1: hand, selection, measurement tools, view selection.
    104: [(INK, [rect(7, 11, 17, 19), seg(8, 12, 8, 5, 2.2), seg(11, 11, 11, 3.5, 2.2), seg(14, 11, 14, 4, 2.2),
                 seg(17, 12, 17, 6, 2.2), seg(7, 15, 4, 11, 2.2)])],
    141: [(INK, [dashed(4, 5, 20, 19, 1.6)]), (BLUE, [poly((13, 12), (13, 22), (15.5, 19.5), (18.5, 22), (20, 20.5), (17, 18), (20, 17))])],
    105: [(INK, [path([(4, 20), (20, 4)], 4.5)]), (PAPER, [path([(5.5, 18.5), (18.5, 5.5)], 2.0)]),
          (INK, [seg(8, 13, 10, 15, 1.2), seg(11, 10, 13, 12, 1.2), seg(14, 7, 16, 9, 1.2)])],
    142: [(CYAN, [rect(7, 8, 17, 16)]), (INK, [dashed(4, 5, 20, 19, 1.6), frame(7, 8, 17, 16, 1.2)])],
    # Tool bar 2: magnifier window, zoom in and out, actual pixels, best fit, downsample.
    132: [(PAPER, [rect(3, 3, 21, 21)]), (INK, [frame(3, 3, 21, 21, 1.5)])] + lens(10, 10, 4.5),
    110: lens() + [(INK, plus())],
    112: lens() + [(INK, [seg(6.8, 10, 13.2, 10, 2)])],
    108: [(INK, [rect(4 + 6 * i, 4 + 6 * j, 8.5 + 6 * i, 8.5 + 6 * j) for i in range(3) for j in range(3) if (i + j) % 2 == 0]),
          (INK, [frame(3, 3, 21, 21, 1)])],
    109: [(INK, [frame(7, 7, 17, 17, 1.5)]),
          (BLUE, [path([(3, 7), (3, 3), (7, 3)]), path([(17, 3), (21, 3), (21, 7)]), path([(3, 17), (3, 21), (7, 21)]),
                  path([(17, 21), (21, 21), (21, 17)])])],
    113: [(INK, [frame(3, 3, 13, 13, 1.5), frame(9, 9, 16, 16, 1.5), frame(14, 14, 18, 18, 1.5)]),
          (BLUE, [seg(19, 3, 19, 10, 2), poly((16, 9), (22, 9), (19, 13))])],
    # Tool bar 3: rulers and grid.
    114: [(YELLOW, [rect(3, 3, 21, 7), rect(3, 3, 7, 21)]), (INK, [frame(3, 3, 21, 7, 1.2), frame(3, 3, 7, 21, 1.2)]),
          (INK, [seg(x, 3, x, 5.5, 1) for x in (10, 13, 16, 19)] + [seg(3, y, 5.5, y, 1) for y in (10, 13, 16, 19)])],
    115: [(BLUE, [seg(3, y, 21, y, 1.3) for y in (4, 9, 14, 19)] + [seg(x, 3, x, 21, 1.3) for x in (4, 9, 14, 19)])],
    # Tool bar 4: duplex view, compare separations, rotations, mirror.
    139: page(3, 3, 14, 18) + page(10, 7, 21, 22, (210, 225, 245)),
    135: [(CYAN, [poly((3, 4), (12, 4), (12, 20), (3, 20))]), (MAGENTA, [poly((12, 4), (21, 4), (21, 20), (12, 20))]),
          (INK, [frame(3, 4, 21, 20, 1.3), seg(12, 2, 12, 22, 1.5)])],
    117: rotate_arrow(False),
    118: rotate_arrow(True),
    119: [(INK, [poly((10, 5), (10, 19), (3, 19))]), (BLUE, [poly((14, 5), (14, 19), (21, 19))]),
          (INK, [seg(12, 2 + 3 * i, 12, 3.5 + 3 * i, 1.2) for i in range(7)])],
    # Tool bar 5: negative, traps, black, ink limits, dot gain, tone curve,
    # colour management, gamut; 122 is hidden at session start.
    120: [(PAPER, [disc(12, 12, 8)]), (INK, [minus(disc(12, 12, 8), rect(0, 0, 12, 24)), ring(12, 12, 8, 1.5)])],
    123: [(MAGENTA, [rect(7, 7, 17, 17)]), (INK, [frame(4, 4, 20, 20, 3)])],
    147: [(YELLOW, [rect(7, 7, 17, 17)]), (CYAN, [frame(4, 4, 20, 20, 3)])],
    124: [(INK, letter_k(7, 4, 16, 2.6))],
    125: [(INK, [frame(8, 3, 16, 21, 1.3)]), (BLUE, [rect(9.5, 10, 14.5, 19.5)]), (RED, [seg(4, 8, 20, 8, 2)])],
    133: [(INK, dots() + [seg(3, 19, 21, 19, 1.2)])],
    143: [(INK, [seg(3, 3, 3, 21, 1.3), seg(3, 21, 21, 21, 1.3)]), (RED, [sine_curve()])],
    144: [(RED, [disc(9, 9, 5.5)]), (GREEN, [disc(15, 9, 5.5)]), (BLUE, [disc(12, 15, 5.5)]),
          (INK, [ring(9, 9, 5.5, 1), ring(15, 9, 5.5, 1), ring(12, 15, 5.5, 1)])],
    145: [(YELLOW, [poly((12, 3), (21.5, 20), (2.5, 20))]), (INK, [path([(12, 3), (21.5, 20), (2.5, 20), (12, 3)], 1.4),
                                                                 seg(12, 8.5, 12, 14, 2.2), disc(12, 17, 1.3)])],
    122: page() + [(INK, [seg(8, 8, 16, 8, 1.2), seg(8, 11, 16, 11, 1.2), seg(8, 14, 13, 14, 1.2)])],
    # The main window: find a job, the multi-selection dialog, the notes
    # toggle (pane 1) and the control box toggle.
    318: [(INK, [seg(3, 5, 12, 5, 1.5), seg(3, 9, 10, 9, 1.5), seg(3, 13, 8, 13, 1.5)])] + lens(14, 13, 4.5),
    335: [(INK, [frame(3, 3, 21, 21, 1.3)]),
          (GREEN, [path([(5, 7), (7, 9), (10, 5)], 1.6), path([(5, 14), (7, 16), (10, 12)], 1.6)]),
          (INK, [seg(12, 7, 19, 7, 1.5), seg(12, 14, 19, 14, 1.5)])],
    1: [(YELLOW, [poly((4, 3), (20, 3), (20, 15), (14, 21), (4, 21))]),
        (INK, [path([(4, 3), (20, 3), (20, 15), (14, 21), (4, 21), (4, 3)], 1.3), path([(20, 15), (14, 15), (14, 21)], 1.3),
               seg(7, 8, 17, 8, 1.2), seg(7, 11, 15, 11, 1.2)])],
    129: [(PAPER, [rect(3, 4, 21, 20)]), (BLUE, [rect(15, 4, 21, 20)]), (INK, [frame(3, 4, 21, 20, 1.3)])],
    # The tools window: 1D and 2D object, screen, automatic screen, colour,
    # density, barcode and surface pattern measurement.
    21002: [(INK, [seg(3, 12, 21, 12, 1.5), seg(3, 7, 3, 17, 1.5), seg(21, 7, 21, 17, 1.5)]),
            (BLUE, [poly((4, 12), (8, 9.5), (8, 14.5)), poly((20, 12), (16, 9.5), (16, 14.5))])],
    21003: [(CYAN, [rect(7, 3, 21, 17)]), (INK, [frame(7, 3, 21, 17, 1.2), seg(7, 21, 21, 21, 1.3), seg(3, 3, 3, 17, 1.3)])],
    21004: [(INK, [disc(6 + 6 * i + (3 if j % 2 else 0), 6 + 6 * j, 1.4 + 0.5 * j) for i in range(3) for j in range(3)])],
    21005: [(INK, [disc(5 + 5 * i, 5 + 5 * j, 1.2 + 0.3 * (i + j)) for i in range(2) for j in range(2)]),
            (BLUE, letter_a(11, 10, 11, 2.0))],
    21006: [(INK, [seg(5, 19, 15, 9, 3.5), disc(17.5, 6.5, 3.5)]), (MAGENTA, [disc(4.5, 19.5, 2.2)])],
    21007: [(INK, [ring(12, 12, 7, 1.8), seg(12, 2, 12, 22, 1.2), seg(2, 12, 22, 12, 1.2)]), (BLUE, [disc(12, 12, 3)])],
    21008: [(INK, bars())],
    21012: [(INK, [path([(3 + 3 * i, 6 + (2 if i % 2 else 0) + 5 * row) for i in range(7)], 1.6) for row in range(3)])],
    # The duplex window: which side of the sheet is on view.
    21100: page(3, 3, 14, 18, (210, 225, 245)) + page(10, 7, 21, 22) + [(INK, [seg(13, 14, 18, 14, 1.5)])],
}

# Bevel button faces: the zoom tool that is on, or the one shown with none on,
# and the seam setting.
ZOOM_FACES = {106: lens() + [(INK, plus())], 107: lens() + [(INK, [seg(6.8, 10, 13.2, 10, 2)])],
              110: lens() + [(INK, [dashed(6.5, 6.5, 13.5, 13.5, 1.2, 2.0)])]}


# Faces of the bevels whose menu says what they do: refresh, the job sort, the
# page list's list or thumbnails.
MENU_FACES = {
    102: [(INK, [arc(12, 12, 7.5, 110, 20, 2.6)]), (BLUE, [poly((14.5, 1.5), (22.5, 8.5), (13, 11.5))])],
    319: [(INK, [seg(3, 5, 14, 5, 2.2), seg(3, 11, 11, 11, 2.2), seg(3, 17, 8, 17, 2.2)]),
          (BLUE, [seg(18.5, 3, 18.5, 16, 2.2), poly((14, 15), (23, 15), (18.5, 21.5))])],
    3210: [(INK, [seg(2.5, 5 + 5 * i, 4.5, 5 + 5 * i, 2.2) for i in range(4)] +
            [seg(6.5, 5 + 5 * i, 10.5, 5 + 5 * i, 2.0) for i in range(4)]),
           (BLUE, [rect(13.5 + 5.5 * i, 3 + 5.5 * j, 17.5 + 5.5 * i, 7 + 5.5 * j) for i in range(2) for j in range(3)])],
}


def probe():
    """A measuring head seen from the side, its window at the bottom."""
    return [(INK, [poly((8.5, 1.5), (15.5, 1.5), (15.5, 8), (13.5, 11.5), (10.5, 11.5), (8.5, 8))]),
            (PAPER, [rect(10.8, 3.5, 13.2, 6.5)])]


def trash(x0, y0, x1, y1):
    """A waste bin in the box (x0, y0)-(x1, y1): lid, handle, body and ribs."""
    w, h = x1 - x0, y1 - y0
    lid = y0 + h * 0.2
    body = [(x0 + w * 0.1, lid + h * 0.1), (x1 - w * 0.1, lid + h * 0.1), (x1 - w * 0.18, y1), (x0 + w * 0.18, y1)]
    ribs = [seg(x0 + w * f, lid + h * 0.25, x0 + w * f, y1 - h * 0.12, 1.3) for f in (0.37, 0.63)]
    return [((205, 210, 220), [poly(*body)]),
            (INK, [path(body + [body[0]], 1.4), seg(x0, lid, x1, lid, 2.0),
                   path([(x0 + w * 0.35, lid), (x0 + w * 0.38, y0), (x1 - w * 0.38, y0), (x1 - w * 0.35, lid)], 1.4)]),
            (RED, ribs)]


SPECTRUM = ((110, 40, 190), BLUE, CYAN, GREEN, YELLOW, (240, 130, 0), RED)

# The data-set windows' buttons: delete (a set or a colour), delete the
# selection set or selection, measure a spectrum or the light, measure the
# average of several readings.
DATA_SET_GLYPHS = {
    30002: trash(4, 2, 20, 22),
    30008: [(BLUE, [dashed(2, 3, 13, 14, 1.5, 2.5)])] + trash(10, 7, 22, 22),
    30011: probe() + [(INK, [seg(12, 12, 12, 15, 1.2)])] +
           [(c, [rect(3 + 18 * i / 7.0, 16, 3 + 18 * (i + 1) / 7.0, 21)]) for i, c in enumerate(SPECTRUM)],
    30014: probe() + [(RED, [disc(5, 18.5, 2.6)]), (GREEN, [disc(12, 18.5, 2.6)]), (BLUE, [disc(19, 18.5, 2.6)]),
                      (INK, [seg(2, 14.5, 22, 14.5, 1.5)])],
}
# The apply toggle: commits the set, or takes the commitment back.
APPLY_GLYPH = [(GREEN, [path([(5, 12.5), (10, 17.5), (19.5, 6)], 3.4)])]
DATA_SET_SIZE = 22


def oriented(layers, code):
    """The layers as a page of orientation code 0..7 shows them: even codes
    turn clockwise by code / 2 quarter turns, odd ones turn and then mirror
    left to right (1 mirror, 3 turn 270, 5 turn 180, 7 turn 90)."""
    n = 24.0
    back = [lambda x, y: (x, y), lambda x, y: (n - x, y), lambda x, y: (y, n - x), lambda x, y: (n - y, n - x),
            lambda x, y: (n - x, n - y), lambda x, y: (x, n - y), lambda x, y: (n - y, x), lambda x, y: (y, x)][code]

    def moved(f):
        return lambda x, y: f(*back(x, y))
    return [(colour, [moved(f) for f in shapes]) for colour, shapes in layers]


# The page mark over the paper swatch: an F, which looks different in each
# of the eight orientations; no page is a dashed outline.
PAGE_MARK = [(INK, [seg(8, 4, 8, 20, 3), seg(8, 4, 17, 4, 3), seg(8, 11.5, 15, 11.5, 3)])]
NO_PAGE_MARK = [(INK, [dashed(4, 4, 20, 20, 1.5, 3.0)])]
SWATCH_MARK_SIZE = 21
SWATCH_ICON_SIZE = 32


def seam_face(where):
    # A sheet round a cylinder: the seam is the dashed line, at the left, the
    # centre or the right of the sheet.
    layers = [(PAPER, [rect(3, 5, 21, 19)]), (INK, [frame(3, 5, 21, 19, 1.3)])]
    if where is not None:
        x = (6, 12, 18)[where]
        layers.append((RED, [seg(x, 3 + 3 * i, x, 4.5 + 3 * i, 2) for i in range(7)]))
    return layers


# ---- Drawing -------------------------------------------------------------------

SAMPLES = 4  # per pixel and axis


def grey(rgb, light):
    g = (rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11) // 100
    return tuple(int(g + (light - g) * 0.55) for _ in range(3))


def render(size, layers, ground, disabled):
    """ground: (fill, border) or None for a clear ground."""
    scale = 24.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            if ground is not None:
                fill, border = ground
                # A square with cut corners; its border one pixel wide.
                corner = (px in (0, size - 1)) and (py in (0, size - 1))
                if not corner:
                    edge = px in (0, size - 1) or py in (0, size - 1)
                    r, g, b = border if edge else fill
                    a = 1.0
            for colour, shapes in layers:
                if disabled:
                    colour = grey(colour, 200)
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = (px + (sx + 0.5) / SAMPLES) * scale
                        y = (py + (sy + 0.5) / SAMPLES) * scale
                        if any(s(x, y) for s in shapes):
                            hits += 1
                if hits:
                    c = hits / float(SAMPLES * SAMPLES)
                    na = c + a * (1 - c)
                    r = (colour[0] * c + r * a * (1 - c)) / na
                    g = (colour[1] * c + g * a * (1 - c)) / na
                    b = (colour[2] * c + b * a * (1 - c)) / na
                    a = na
            row += [int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)]
        rows.append(row)
    return rows


def png(size, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Grounds: (fill, border). "On" is a lit blue, "off" the bar's grey.
OFF = ((236, 236, 236), (150, 150, 150))
OFF_PRESSED = ((190, 190, 190), (110, 110, 110))
ON = ((190, 215, 245), (70, 110, 170))
ON_PRESSED = ((140, 175, 225), (40, 70, 130))
DISABLED = ((244, 244, 244), (200, 200, 200))
ON_DISABLED = ((225, 232, 240), (185, 195, 210))

ICON_STATES = ((1000, OFF, False), (2000, OFF_PRESSED, False), (3000, DISABLED, True))
TOGGLE_STATES = ((4000, ON, False), (5000, ON_PRESSED, False), (6000, ON_DISABLED, True),
                 (7000, OFF, False), (8000, OFF_PRESSED, False), (9000, DISABLED, True))
TOOLS_STATES = ((21000, ON, False), (22000, ON_PRESSED, False), (23000, ON_DISABLED, True),
                (24000, OFF, False), (25000, OFF_PRESSED, False), (26000, DISABLED, True))

ICON_BUTTONS = (101, 110, 112, 113, 117, 118, 119, 122, 318, 335)
TOGGLES = (104, 141, 105, 142, 132, 108, 109, 114, 115, 139, 135, 120, 123, 147, 124, 125, 133, 143, 144, 145, 1, 129)
TOOLS_TOGGLES = (2, 3, 4, 5, 6, 7, 8, 12, 100)
# Drawn at the button's size so that nothing is scaled: the main window's
# small buttons and the duplex window's toggle.
SIZES = {1: 20, 129: 20, 318: 22, 335: 22, 100: 22}
FACE_SIZE = 16


def in_a_row(first, states):
    """A control's states numbered one after another from first."""
    return [(first + i, ground, off) for i, (_, ground, off) in enumerate(states)]


def icons():
    """(type, number, size, layers, ground, disabled) for every graphic."""
    out = [("cicn",) + g for g in control_box_icons()]
    for first, glyph in DATA_SET_GLYPHS.items():
        # 30008's pushed and disabled forms are delete's 30003 and 30004.
        states = ICON_STATES[:1] if first == 30008 else ICON_STATES
        out += [("cicn", n, DATA_SET_SIZE, glyph, ground, off) for n, ground, off in in_a_row(first, states)]
    out += [("PICT", n, DATA_SET_SIZE, APPLY_GLYPH, ground, off) for n, ground, off in in_a_row(30000, TOGGLE_STATES)]
    out.append(("icns", 609, SWATCH_MARK_SIZE, NO_PAGE_MARK, None, False))
    out += [("icns", 610 + code, SWATCH_MARK_SIZE, oriented(PAGE_MARK, code), None, False) for code in range(8)]
    return out


def padded(rows, size):
    """The picture in the top-left corner of a clear square of size."""
    width = len(rows[0]) // 4
    return [row + [0] * 4 * (size - width) for row in rows] + [[0] * 4 * size for _ in range(size - len(rows))]


def control_box_icons():
    """(number, size, layers, ground, disabled) of the control box's graphics."""
    out = []
    for n in ICON_BUTTONS:
        out += [(base + n, SIZES.get(n, 24), GLYPHS[n], ground, off) for base, ground, off in ICON_STATES]
    for n in TOGGLES:
        out += [(base + n, SIZES.get(n, 24), GLYPHS[n], ground, off) for base, ground, off in TOGGLE_STATES]
    for n in TOOLS_TOGGLES:
        glyph = GLYPHS[21000 + n]
        out += [(base + n, SIZES.get(n, 24), glyph, ground, off) for base, ground, off in TOOLS_STATES]
    for n, glyph in ZOOM_FACES.items():
        out.append((4000 + n, FACE_SIZE, glyph, None, False))
        out.append((7000 + n, FACE_SIZE, glyph, None, True))
    for mode in (1, 2, 3):
        out.append((21100 + mode, FACE_SIZE, seam_face(mode - 1), None, False))
    out.append((23101, FACE_SIZE, seam_face(None), None, True))
    for n, glyph in MENU_FACES.items():
        out.append((7000 + n, FACE_SIZE, glyph, None, False))
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    numbers = set()
    for kind, number, size, layers, ground, disabled in icons():
        if (kind, number) in numbers:
            raise SystemExit("graphic %s %d drawn twice" % (kind, number))
        numbers.add((kind, number))
        folder = os.path.join(root, "graphics", kind)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "%d.png" % number), "wb") as f:
            pixels = render(size, layers, ground, disabled)
            if kind == "icns":
                size, pixels = SWATCH_ICON_SIZE, padded(pixels, SWATCH_ICON_SIZE)
            f.write(png(size, pixels))


if __name__ == "__main__":
    main()
