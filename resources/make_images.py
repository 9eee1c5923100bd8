#!/usr/bin/env python3
"""Draws the program's bitmaps and icon into images/.

boxcontrols.bmp  27 x 9, the destroy, minimise and restore buttons of a box's title bar
mask.bmp         224 x 226, one sample piece, white on black (160 pixels = one cell)
MainIcon<N>.png  the program icon, a colourful piece with transparency, N x N pixels for
                 N in ICON_SIZES: 32 and 16 are compiled in, all go to the icon theme

Standard library only, deterministic. Run from anywhere:
    python3 resources/make_images.py
"""

import colorsys
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- file writers -----------------------------------------------------------------


def write_bmp(path, width, height, pixel):
    """24-bit uncompressed BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):  # stored bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + bits)


def write_png(path, width, height, pixel):
    """8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw += bytes(pixel(x, y))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---- the piece shape ----------------------------------------------------------------
# A signed distance in units of the piece's body (the unit square; negative inside).
# Knobs stick out at the top and right, blanks bite in at the bottom and left.
BLEND = 0.025


class Knob:
    """centre: of the head beyond the edge; radius: of the head; neck: its half-width."""

    def __init__(self, centre, radius, neck):
        self.centre, self.radius, self.neck = centre, radius, neck

    def distance(self, t, n):
        """t runs along the edge (0..1), n is the distance outward from it."""
        head = math.hypot(t - 0.5, n - self.centre) - self.radius
        neck = box_distance(t, n, 0.5, self.centre / 2 - 0.02, self.neck, self.centre / 2 + 0.02)
        return smooth_min(head, neck)


MASK_KNOB = Knob(0.09, 0.105, 0.055)  # sticks out 0.195: 31 of the 32 spare pixels
ICON_KNOB = Knob(0.11, 0.13, 0.065)  # bolder, to read at 16 pixels
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def smooth_min(a, b, k=BLEND):
    h = max(0.0, min(1.0, 0.5 + 0.5 * (b - a) / k))
    return b + (a - b) * h - k * h * (1 - h)


def box_distance(px, py, cx, cy, hx, hy):
    dx, dy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0)


def piece_distance(u, v, knob):
    d = box_distance(u, v, 0.5, 0.5, 0.5, 0.5)
    d = smooth_min(d, knob.distance(u, -v))  # top: out
    d = smooth_min(d, knob.distance(v, u - 1))  # right: out
    d = -smooth_min(-d, knob.distance(u, 1 - v))  # bottom: in
    d = -smooth_min(-d, knob.distance(v, u))  # left: in
    return d


# ---- the images -----------------------------------------------------------------------

FACE, LIGHT, SHADOW, DARK, GLYPH = (192, 192, 192), (255, 255, 255), (128, 128, 128), (
    64, 64, 64), (0, 0, 0)

DESTROY = ["         ",
           "         ",
           "  #   #  ",
           "   # #   ",
           "    #    ",
           "   # #   ",
           "  #   #  ",
           "         ",
           "         "]
MINIMISE = ["         ",
            "         ",
            "         ",
            "         ",
            "         ",
            "  #####  ",
            "  #####  ",
            "         ",
            "         "]
RESTORE = ["         ",
           "         ",
           "  #####  ",
           "  #####  ",
           "  #   #  ",
           "  #   #  ",
           "  #####  ",
           "         ",
           "         "]


def box_controls(x, y):
    glyph = (DESTROY, MINIMISE, RESTORE)[x // 9]
    bx = x % 9
    if bx == 8 or y == 8:
        return DARK
    if bx == 0 or y == 0:
        return LIGHT
    if bx == 7 or y == 7:
        return SHADOW
    return GLYPH if glyph[y][bx] == "#" else FACE


def mask(x, y):
    # the body's 160 pixels sit in the middle, leaving room for the knobs
    u, v = (x + 0.5 - 32) / 160, (y + 0.5 - 33) / 160
    return (255, 255, 255) if piece_distance(u, v, MASK_KNOB) <= 0 else (0, 0, 0)


def icon(size, outline):
    body = (size - 1) / (1 + ICON_KNOB.centre + ICON_KNOB.radius)  # pixels per unit
    left, top = 0.5, size - 0.5 - body

    def pixel(x, y):
        u, v = (x + 0.5 - left) / body, (y + 0.5 - top) / body
        d = piece_distance(u, v, ICON_KNOB) * body  # in pixels
        alpha = max(0.0, min(1.0, 0.5 - d))
        if alpha == 0:
            return (0, 0, 0, 0)
        hue = (0.95 + 0.75 * (u + v) / 2) % 1.0
        light = 1.0 - 0.25 * max(0.0, min(1.0, (u + v) / 2))
        fill = colorsys.hsv_to_rgb(hue, 0.75, light)
        edge = max(0.0, min(1.0, -d - outline))  # a thin dark outline
        rgb = [round(255 * (c * edge + 0.12 * (1 - edge))) for c in fill]
        return (*rgb, round(255 * alpha))

    return pixel


def main():
    out = os.path.join(HERE, "images")
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "boxcontrols.bmp"), 27, 9, box_controls)
    write_bmp(os.path.join(out, "mask.bmp"), 224, 226, mask)
    for size in ICON_SIZES:
        write_png(os.path.join(out, "MainIcon%d.png" % size), size, size, icon(size, size / 40))


if __name__ == "__main__":
    main()
