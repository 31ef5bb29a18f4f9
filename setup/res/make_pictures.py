#!/usr/bin/env python3
"""Draws the setup program's icons and button pictures for every scale.

Usage: make_pictures.py OUTDIR --percents PERCENT... --window-rgb R G B
                        --button install WIDTH HEIGHT --button cancel WIDTH HEIGHT

The build (setup/CMakeLists.txt) states the facts given as arguments: the
display scales to draw for, the window's colour and the buttons' size at
100%, which the setup program's code takes from the same place.

Writes the icons (app.ico, brand.ico: the title-bar sizes as bitmaps, the
larger ones as PNG), the button pictures for each scale (NAME-PERCENT.zdib,
in the format of ui/picture_format.h, which the setup program reads), and
pictures.rc, which lists them.

Everything is drawn from shapes; the captions in two ways. At 100% a stroke
is one pixel wide, and smoothed it would blur into two grey half-strength
columns, so a small pixel font sets each pixel; from 125% on strokes are
wider than a pixel, and letter outlines stroked and smoothed against the
face give round letters. Only the standard library is used, so the build
needs no image tools. The output is the same byte for byte on every run.
"""

import argparse
import collections
import math
import os
import struct
import zlib

# ---------------------------------------------------------------------------
# Canvas and compositing. Pixels are straight (non-premultiplied) RGBA floats
# in 0..255 for colour and 0..1 for alpha.


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0), alpha=1.0):
        self.width, self.height = width, height
        self.px = [[list(colour) + [alpha] for _ in range(width)]
                   for _ in range(height)]

    def blend(self, x, y, colour, alpha):
        """Composites `colour` with coverage `alpha` over pixel (x, y)."""
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        dst = self.px[y][x]
        out_a = alpha + dst[3] * (1 - alpha)
        for i in range(3):
            dst[i] = (colour[i] * alpha + dst[i] * dst[3] * (1 - alpha)) / out_a
        dst[3] = out_a

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = list(colour) + [1.0]

    def get(self, x, y):
        r, g, b, a = self.px[y][x]
        return (round(r), round(g), round(b), round(a * 255))

    def fill(self, inside, colour, samples=4):
        """Anti-aliased fill of the region where inside(x, y) is true."""
        step = 1.0 / samples
        offsets = [(i + 0.5) * step for i in range(samples)]
        for y in range(self.height):
            for x in range(self.width):
                hits = sum(1 for oy in offsets for ox in offsets
                           if inside(x + ox, y + oy))
                self.blend(x, y, colour, hits / (samples * samples))


# ---------------------------------------------------------------------------
# Shapes, as predicates on continuous coordinates (pixel (0,0) spans 0..1).


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(cx, cy, r_out, r_in):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r_in * r_in <= d <= r_out * r_out
    return inside


def tapered_stroke(x0, y0, x1, y1, w0, w1):
    """A segment whose half-width goes from w0 at one end to w1 at the other."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = min(max(((x - x0) * dx + (y - y0) * dy) / length2, 0.0), 1.0)
        w = w0 + (w1 - w0) * t
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= w * w
    return inside


def polygon(points):
    """Convex polygon, points in either winding order."""
    def inside(x, y):
        sign = 0
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            c = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
            if c != 0:
                if sign and (c > 0) != (sign > 0):
                    return False
                sign = c
        return True
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def gradient(top, bottom, t):
    return tuple(a + (b - a) * t for a, b in zip(top, bottom))


# ---------------------------------------------------------------------------
# A small serif pixel font for the button captions at 100%, where each stroke
# is one pixel: 7 rows, baseline on the last row, lower case x-height of 5
# rows. OUTLINES below draws the same letters for the larger scales.

FONT = {
    'I': ["###",
          ".#.",
          ".#.",
          ".#.",
          ".#.",
          ".#.",
          "###"],
    'n': ["",
          "",
          "##.#.",
          ".##.#",
          ".#..#",
          ".#..#",
          "##.##"],
    's': ["",
          "",
          ".####",
          "#....",
          ".###.",
          "....#",
          "####."],
    't': ["",
          ".#..",
          "####",
          ".#..",
          ".#..",
          ".#.#",
          "..#."],
    'a': ["",
          "",
          ".###.",
          "....#",
          ".####",
          "#...#",
          ".####"],
    'l': ["##.",
          ".#.",
          ".#.",
          ".#.",
          ".#.",
          ".#.",
          "###"],
    'c': ["",
          "",
          ".###.",
          "#...#",
          "#....",
          "#...#",
          ".###."],
    'e': ["",
          "",
          ".###.",
          "#...#",
          "#####",
          "#....",
          ".####"],
}
FONT_HEIGHT = 7


def glyph_width(ch):
    return max(len(row) for row in FONT[ch])


def text_width(text, spacing=1):
    return sum(glyph_width(ch) for ch in text) + spacing * (len(text) - 1)


def draw_text(canvas, x, y, text, colour, spacing=1):
    for ch in text:
        for row_index, row in enumerate(FONT[ch]):
            for col, cell in enumerate(row):
                if cell == '#':
                    canvas.set(x + col, y + row_index, colour)
        x += glyph_width(ch) + spacing


# ---------------------------------------------------------------------------
# File writers.


def bmp_bytes(canvas):
    """24-bit bottom-up BMP."""
    stride = (canvas.width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(canvas.height)):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b, _ = canvas.get(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b'\0' * (stride - len(row)))
    pixels = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, 24,
                       0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return header + info + pixels


def ico_image(canvas):
    """32-bit DIB with AND mask; the mask is set where alpha is zero."""
    w, h = canvas.width, canvas.height
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    for y in reversed(range(h)):
        bits = bytearray(mask_stride)
        for x in range(w):
            r, g, b, a = canvas.get(x, y)
            if a == 0:
                r = g = b = 0
                bits[x // 8] |= 0x80 >> (x % 8)
            xor += bytes((b, g, r, a))
        mask += bits
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


# ---------------------------------------------------------------------------
# The pictures.


def app_icon(size=32):
    """Scissors on a black square: grey blades, red handles. Drawn on a
    grid of 32 units, whatever the size."""
    canvas = Canvas(size, size, (0, 0, 0))
    k = size / 32.0

    class Scaled:
        def fill(self, shape, colour):
            canvas.fill(lambda x, y: shape(x / k, y / k), colour)

    c = Scaled()
    pivot = (16.0, 14.0)

    def half(ring_x, tip_x):
        # One half of the scissors: a finger ring, a shank up to the pivot and
        # a blade on through the pivot to the opposite top corner.
        ring_y = 24.5
        shank_start = (ring_x + (pivot[0] - ring_x) * 0.35, 20.5)

        def shank(grow):
            return tapered_stroke(*shank_start, *pivot, 1.0 + grow, 1.3 + grow)

        def blade(grow):
            return tapered_stroke(*pivot, tip_x, 2.0, 2.3 + grow, 0.5 + grow)

        # A black rim separates this half from the one drawn before it.
        c.fill(union(ring(ring_x, ring_y, 5.7, 1.9), blade(1.1)), (0, 0, 0))
        c.fill(union(ring(ring_x, ring_y, 5.7, 1.9), shank(0.6)), (110, 0, 8))
        c.fill(union(ring(ring_x, ring_y, 5.0, 2.6), shank(0.0)), (214, 28, 32))
        c.fill(blade(0.6), (90, 92, 100))
        c.fill(blade(0.0), (212, 214, 220))

    half(8.0, 25.5)
    half(24.0, 6.5)
    # The pivot screw, with a small glint.
    c.fill(ring(*pivot, 1.6, 0.0), (60, 60, 66))
    c.fill(ring(pivot[0] - 0.4, pivot[1] - 0.4, 0.6, 0.0), (235, 235, 240))
    return canvas


def brand_icon(size):
    """Monogram: a blue K with a smaller dark red e over its lower right."""
    c = Canvas(size, size, (0, 0, 0), alpha=0.0)
    s = float(size)
    blue, red, white = (24, 72, 196), (150, 18, 28), (255, 255, 255)

    def P(*pts):
        return [(x * s, y * s) for x, y in pts]

    c.fill(rounded_rect(0, 0, s, s, 0.2 * s), white)
    k = union(polygon(P((0.10, 0.08), (0.27, 0.08), (0.27, 0.92), (0.10, 0.92))),
              polygon(P((0.25, 0.50), (0.64, 0.08), (0.86, 0.08),
                        (0.25, 0.72))),
              polygon(P((0.30, 0.52), (0.43, 0.41), (0.74, 0.92),
                        (0.54, 0.92))))
    c.fill(k, blue)

    cx, cy, r_out, r_in = 0.74 * s, 0.73 * s, 0.21 * s, 0.12 * s
    bar = 0.045 * s

    def e_shape(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > r_out:
            return False
        if abs(y - cy + bar * 0.3) <= bar:  # the cross bar
            return True
        if d < r_in:
            return False
        # Open mouth on the lower right, below the bar.
        angle = math.degrees(math.atan2(y - cy, x - cx))
        return not 8 < angle < 42

    # A white halo keeps the e readable where it crosses the K.
    c.fill(lambda x, y: math.hypot(x - cx, y - cy) <= r_out + 0.045 * s, white)
    c.fill(e_shape, red)
    return c


# The transparent colour of the 100% buttons, which is their bottom-left
# pixel's (ui/picture_format.h).
TRANSPARENT_BUTTON = (254, 254, 254)


def button(width, height, caption):
    """Glossy rounded button face; outside the corners is the transparent
    colour, so the corners stay crisp on any background."""
    c = Canvas(width, height, TRANSPARENT_BUTTON)
    r = 5.0
    inside = rounded_rect(0, 0, width, height, r)
    face = [[inside(x + 0.5, y + 0.5) for x in range(width)]
            for y in range(height)]

    def in_face(x, y):
        return 0 <= x < width and 0 <= y < height and face[y][x]

    mid = height // 2
    for y in range(height):
        if y < mid:  # bright upper half, the gloss
            colour = gradient((255, 255, 255), (240, 242, 246), y / (mid - 1))
        else:
            colour = gradient((222, 224, 230), (196, 198, 206),
                              (y - mid) / (height - 1 - mid))
        for x in range(width):
            if not face[y][x]:
                continue
            edge = not all(in_face(x + dx, y + dy)
                           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            c.set(x, y, (80, 80, 86) if edge else colour)

    tx = (width - text_width(caption)) // 2
    ty = (height - FONT_HEIGHT) // 2
    draw_text(c, tx, ty, caption, (0, 0, 0))

    # The key colour must never appear on the face itself.
    for y in range(height):
        for x in range(width):
            if face[y][x] and c.get(x, y)[:3] == TRANSPARENT_BUTTON:
                c.set(x, y, (255, 255, 255))
    return c


def copy_picture():
    """Two overlapping pages: grey one behind, blue one in front."""
    ground = (222, 236, 254)
    c = Canvas(21, 20, ground)

    def page(x0, y0, x1, y1, outline, lines):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                c.set(x, y, outline if border else (255, 255, 255))
        for i, y in enumerate(range(y0 + 3, y1 - 1, 2)):
            end = x1 - 3 if i % 3 == 2 else x1 - 2
            for x in range(x0 + 2, end + 1):
                c.set(x, y, lines)

    page(1, 1, 12, 14, (128, 128, 132), (176, 176, 180))
    page(7, 5, 19, 18, (30, 84, 196), (110, 146, 214))
    return c


# ---------------------------------------------------------------------------
# The larger scales: captions stroked from letter outlines, smoothed against
# the button face, and faces whose rounded corners are smoothed against the
# window's colour, so no key colour leaves a fringe. The pixels left in the
# window's colour (the bottom-left one among them) are the transparent ones.


def arc(cx, cy, rx, ry, start, end, steps=16):
    """Points along an ellipse; angles in degrees, y pointing down."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


# Letters as strokes (polylines) in the pixel font's units: cap height 7,
# x-height 5, baseline at 7. Each entry: advance width, strokes.
OUTLINES = {
    'I': (3, [[(1.5, 0.5), (1.5, 6.5)], [(0.2, 0.5), (2.8, 0.5)],
              [(0.2, 6.5), (2.8, 6.5)]]),
    'n': (5, [[(1.2, 2.4), (1.2, 6.5)], [(0.2, 2.5), (1.2, 2.5)],
              arc(2.6, 3.9, 1.4, 1.4, 180, 360) + [(4.0, 6.5)],
              [(0.2, 6.5), (2.2, 6.5)], [(3.2, 6.5), (4.8, 6.5)]]),
    's': (5, [[(4.2, 2.9)] + arc(2.5, 3.5, 1.6, 1.0, -30, -240, 8) +
              arc(2.5, 5.6, 1.6, 1.0, -90, 150, 10)]),
    't': (4, [[(1.4, 1.0), (1.4, 5.8)] + arc(2.4, 5.8, 1.0, 0.8, 180, 60, 6),
              [(0.2, 2.6), (3.4, 2.6)]]),
    'a': (5, [arc(2.3, 3.9, 1.6, 1.4, 200, 360, 8) + [(3.9, 6.2), (4.6, 6.6)],
              arc(2.2, 5.4, 1.6, 1.2, 0, 360, 18)]),
    'l': (3, [[(1.5, 0.2), (1.5, 6.5)], [(0.3, 0.5), (1.5, 0.5)],
              [(0.2, 6.5), (2.8, 6.5)]]),
    'c': (5, [arc(2.6, 4.6, 2.0, 2.1, -40, -320, 20)]),
    'e': (5, [[(0.6, 4.5), (4.5, 4.5)] + arc(2.5, 4.6, 1.95, 2.1, 0, -310, 22)]),
}


def outline_width(text):
    return sum(OUTLINES[ch][0] for ch in text) + len(text) - 1


def stroke_coverage(width, height, segments, half_width, samples=4):
    """Coverage (0..1) per pixel of the union of thick segments."""
    n = samples
    hit = [[False] * (width * n) for _ in range(height * n)]
    for (ax, ay), (bx, by) in segments:
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9
        x0 = max(0, int((min(ax, bx) - half_width) * n))
        x1 = min(width * n, int((max(ax, bx) + half_width) * n) + 1)
        y0 = max(0, int((min(ay, by) - half_width) * n))
        y1 = min(height * n, int((max(ay, by) + half_width) * n) + 1)
        for sy in range(y0, y1):
            y = (sy + 0.5) / n
            row = hit[sy]
            for sx in range(x0, x1):
                if row[sx]:
                    continue
                x = (sx + 0.5) / n
                t = min(max(((x - ax) * dx + (y - ay) * dy) / length2, 0.0), 1.0)
                ex, ey = x - ax - t * dx, y - ay - t * dy
                if ex * ex + ey * ey <= half_width * half_width:
                    row[sx] = True
    return [[sum(hit[y * n + j][x * n + i] for j in range(n) for i in range(n)) / (n * n)
             for x in range(width)] for y in range(height)]


def draw_outline_text(canvas, x, y, text, scale, colour):
    """`text` with its cap top at (x, y), `scale` pixels per font unit."""
    segments = []
    for ch in text:
        advance, strokes = OUTLINES[ch]
        for stroke in strokes:
            points = [(x + px * scale, y + py * scale) for px, py in stroke]
            segments += list(zip(points, points[1:]))
        x += (advance + 1) * scale
    cover = stroke_coverage(canvas.width, canvas.height, segments, 0.55 * scale)
    for py in range(canvas.height):
        for px in range(canvas.width):
            canvas.blend(px, py, colour, cover[py][px])


def smooth_button(width, height, caption, scale, window_colour):
    """The glossy face of button(), drawn for `scale`, smooth over the window."""
    c = Canvas(width, height, window_colour)
    r = 5.0 * scale
    edge = max(1.0, round(scale))
    mid = height / 2
    samples = 4
    outer = rounded_rect(0, 0, width, height, r)
    inner = rounded_rect(edge, edge, width - edge, height - edge, r - edge)
    for y in range(height):
        if y < mid:
            face = gradient((255, 255, 255), (240, 242, 246), y / max(mid - 1, 1))
        else:
            face = gradient((222, 224, 230), (196, 198, 206),
                            (y - mid) / max(height - 1 - mid, 1))
        for x in range(width):
            pts = [(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                   for j in range(samples) for i in range(samples)]
            n_outer = sum(outer(px, py) for px, py in pts)
            n_inner = sum(inner(px, py) for px, py in pts)
            total = samples * samples
            c.blend(x, y, (80, 80, 86), n_outer / total)
            if n_inner:
                c.blend(x, y, face, n_inner / max(n_outer, 1))
    text_w = outline_width(caption) * scale
    draw_outline_text(c, (width - text_w) / 2, (height - 7 * scale) / 2, caption, scale,
                      (0, 0, 0))
    return c


def scaled_copy_picture(scale):
    """copy_picture() with its pages and lines `scale` times as large."""
    ground = (222, 236, 254)
    t = max(1, round(scale))

    def s(v):
        return int(v * scale + 0.5)

    c = Canvas(s(21), s(20), ground)

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                c.set(x, y, colour)

    def page(x0, y0, x1, y1, outline, lines):
        X0, Y0, X1, Y1 = s(x0), s(y0), s(x1 + 1), s(y1 + 1)
        rect(X0, Y0, X1, Y1, outline)
        rect(X0 + t, Y0 + t, X1 - t, Y1 - t, (255, 255, 255))
        for i, y in enumerate(range(y0 + 3, y1 - 1, 2)):
            end = x1 - 3 if i % 3 == 2 else x1 - 2
            rect(s(x0 + 2), s(y), s(end + 1), s(y) + t, lines)

    page(1, 1, 12, 14, (128, 128, 132), (176, 176, 180))
    page(7, 5, 19, 18, (30, 84, 196), (110, 146, 214))
    return c


CAPTIONS = {'install': 'Install', 'cancel': 'cancel'}

# What the build states: the scales, the window's colour and, by button
# name, the button's (width, height) at 100%.
Facts = collections.namedtuple('Facts', 'percents window_colour buttons')


def button_picture(name, percent, facts):
    """The button as large as the window lays it out at `percent`: its size
    at 100% scaled and rounded as MulDiv rounds."""
    width, height = facts.buttons[name]
    if percent == 100:
        return button(width, height, CAPTIONS[name])
    scale = percent / 100
    return smooth_button(int(width * scale + 0.5), int(height * scale + 0.5), CAPTIONS[name],
                         scale, facts.window_colour)


def picture(name, percent, facts):
    if name == 'copy':
        return copy_picture() if percent == 100 else scaled_copy_picture(percent / 100)
    return button_picture(name, percent, facts)


def zdib_bytes(canvas):
    """The picture in the format of ui/picture_format.h: the size of the
    packed 24-bit DIB (header and rows), then the DIB zlib-compressed."""
    dib = bmp_bytes(canvas)[14:]
    return struct.pack('<I', len(dib)) + zlib.compress(dib, 9)


# ---------------------------------------------------------------------------
# PNG images inside icons.


def png_bytes(canvas):
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            raw += bytes(canvas.get(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def mixed_ico_bytes(canvases, bitmap_sizes=()):
    """An icon whose images of `bitmap_sizes` are bitmaps, which every
    system reads, and the others PNG, which take far less room."""
    images = [ico_image(c) if c.width in bitmap_sizes else png_bytes(c)
              for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        out += struct.pack('<BBBBHHII', canvas.width % 256, canvas.height % 256,
                           0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b''.join(images)


PICTURE_IDS = {'install': 'KELVO_IDB_INSTALL', 'cancel': 'KELVO_IDB_CANCEL',
               'copy': 'KELVO_IDB_COPY'}


def pictures_rc(names, percents):
    lines = ['// Made by make_pictures.py: the button pictures for each scale.']
    for name in names:
        for i, percent in enumerate(percents):
            lines.append('%s + %d * KELVO_IDB_SCALE_STEP RCDATA "%s-%d.zdib"'
                         % (PICTURE_IDS[name], i, name, percent))
    return ('\n'.join(lines) + '\n').encode()


# The title bar's small icon (16 to 32 at 100 to 200%) and the large one
# (32 to 64), the smallest as a bitmap, the others PNG (read since Vista,
# the oldest system the program declares); the logo, 32 to 64, which only
# the program's own window shows.
APP_ICON_SIZES = (16, 20, 24, 32, 40, 48, 64)
BRAND_ICON_SIZES = (32, 40, 48, 56, 64)


def parse_arguments():
    parser = argparse.ArgumentParser(
        description="Draws the setup program's icons and button pictures for every scale.")
    parser.add_argument('outdir')
    parser.add_argument('--percents', type=int, nargs='+', required=True,
                        help='the display scales to draw the pictures for, ascending from 100')
    parser.add_argument('--window-rgb', type=int, nargs=3, required=True,
                        metavar=('RED', 'GREEN', 'BLUE'), help="the window's colour")
    parser.add_argument('--button', nargs=3, action='append', required=True,
                        metavar=('NAME', 'WIDTH', 'HEIGHT'), help="a button's size at 100%%")
    args = parser.parse_args()
    buttons = {name: (int(width), int(height)) for name, width, height in args.button}
    if sorted(buttons) != sorted(CAPTIONS):
        parser.error('--button is needed once for each of: ' + ', '.join(CAPTIONS))
    # The smallest pictures serve smaller displays too, unscaled.
    if args.percents[0] != 100 or args.percents != sorted(set(args.percents)):
        parser.error('--percents are ascending, from 100')
    return args.outdir, Facts(args.percents, tuple(args.window_rgb), buttons)


def main():
    out, facts = parse_arguments()
    os.makedirs(out, exist_ok=True)
    files = {
        'app.ico': mixed_ico_bytes([app_icon(size) for size in APP_ICON_SIZES], (16,)),
        'brand.ico': mixed_ico_bytes([brand_icon(size) for size in BRAND_ICON_SIZES]),
        'pictures.rc': pictures_rc(PICTURE_IDS, facts.percents),
    }
    for name in PICTURE_IDS:
        for percent in facts.percents:
            files['%s-%d.zdib' % (name, percent)] = zdib_bytes(picture(name, percent, facts))
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
