#!/usr/bin/env python3
"""Paints the bundled sample picture: a lake among mountains at sunset, with a meadow of
flowers, pine trees and a few hot-air balloons, so that every part of the puzzle has
something to recognise. Python standard library only; deterministic.

    python3 resources/make_sample_picture.py   # writes resources/sample/sunset-lake.png
"""
import math
import os
import random
import struct
import zlib

WIDTH, HEIGHT = 800, 600
HORIZON = 360  # the lake's far shore


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


def ridge(seed, base, amplitude, x):
    """A mountain ridge height at column x: a sum of a few sines with fixed phases."""
    rng = random.Random(seed)
    h = base
    for octave in range(5):
        freq = (octave + 1) * 0.004 * (1.7 ** octave)
        phase = rng.uniform(0, 2 * math.pi)
        h += amplitude / (1.8 ** octave) * math.sin(x * freq + phase)
    return h


def sky(x, y):
    t = y / HORIZON
    top, middle, low = (28, 40, 110), (190, 90, 120), (255, 170, 80)
    colour = mix(top, middle, t / 0.6) if t < 0.6 else mix(middle, low, (t - 0.6) / 0.4)
    # The sun and its glow, low over the ridges.
    sx, sy, radius = 540, 205, 38
    d = math.hypot(x - sx, y - sy)
    if d < radius:
        return mix((255, 240, 190), (255, 210, 120), d / radius)
    glow = max(0.0, 1 - (d - radius) / 220)
    return mix(colour, (255, 200, 120), glow * glow * 0.8)


RIDGES = [  # seed, base height, amplitude, colour near, colour far
    (3, 230, 40, (120, 80, 130), (160, 110, 150)),
    (7, 275, 35, (80, 60, 110), (110, 80, 130)),
    (11, 320, 25, (45, 50, 80), (70, 70, 100)),
]
RIDGE_HEIGHTS = [[ridge(s, b, a, x) for x in range(WIDTH)] for s, b, a, _, _ in RIDGES]


def land(x, y):
    """The mountains, far to near; None above the farthest ridge."""
    colour = None
    for (seed, base, amp, near, far), heights in zip(RIDGES, RIDGE_HEIGHTS):
        top = heights[x]
        if y >= top:
            depth = (y - top) / max(1.0, HORIZON - top)
            shade = 0.15 * math.sin(x * 0.05 + seed) * (1 - depth)
            colour = mix(far, near, depth + shade)
    return colour


def scene_above_horizon(x, y):
    return land(x, y) or sky(x, y)


def balloon(canvas, cx, cy, r, colours):
    for y in range(int(cy - r), int(cy + r * 1.6)):
        for x in range(int(cx - r), int(cx + r) + 1):
            if not (0 <= x < WIDTH and 0 <= y < HEIGHT):
                continue
            dx, dy = (x - cx) / r, (y - cy) / r
            inside = dx * dx + dy * dy <= 1 or (0 <= dy <= 1.25 and abs(dx) <= 1 - dy * 0.75)
            if inside and dy <= 1.25:
                stripe = int((math.atan2(dx, 1.2 - dy) + 1.6) * 3) % len(colours)
                light = 1 - 0.35 * max(0.0, dx)
                canvas[y][x] = tuple(c * light for c in colours[stripe])
    # The basket.
    for y in range(int(cy + r * 1.55), int(cy + r * 1.85)):
        for x in range(int(cx - r * 0.2), int(cx + r * 0.2) + 1):
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                canvas[y][x] = (110, 70, 40)


def pine(canvas, cx, base, height):
    for y in range(int(base - height), int(base)):
        if not 0 <= y < HEIGHT:
            continue
        t = (y - (base - height)) / height
        half = height * 0.28 * t * (0.75 + 0.25 * math.sin(t * 18))
        for x in range(int(cx - half), int(cx + half) + 1):
            if 0 <= x < WIDTH:
                canvas[y][x] = mix((20, 70, 40), (10, 40, 25), abs(x - cx) / (half + 1))
    for y in range(int(base), int(base + height * 0.08)):
        for x in range(int(cx - 2), int(cx + 3)):
            if 0 <= x < WIDTH and 0 <= y < HEIGHT:
                canvas[y][x] = (70, 45, 30)


def paint():
    rng = random.Random(2026)
    canvas = [[(0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    for y in range(HORIZON):
        for x in range(WIDTH):
            canvas[y][x] = scene_above_horizon(x, y)
    balloon(canvas, 170, 120, 26, [(220, 50, 50), (250, 210, 60), (40, 120, 200)])
    balloon(canvas, 330, 70, 16, [(90, 190, 90), (250, 250, 250)])
    balloon(canvas, 690, 150, 20, [(160, 60, 180), (250, 140, 40)])
    shore = 440
    for y in range(HORIZON, shore):
        for x in range(WIDTH):
            # The lake mirrors the scene above, rippled and darkened.
            depth = (y - HORIZON) / (shore - HORIZON)
            ripple = int(3 * math.sin(y * 0.9 + x * 0.02) * (0.3 + depth))
            mx = min(WIDTH - 1, max(0, x + ripple))
            my = max(0, 2 * HORIZON - y - 1)
            colour = canvas[my][mx]
            canvas[y][x] = mix(colour, (30, 50, 90), 0.3 + 0.4 * depth)
    for y in range(shore, HEIGHT):
        for x in range(WIDTH):
            t = (y - shore) / (HEIGHT - shore)
            wave = 0.08 * math.sin(x * 0.03 + y * 0.1)
            canvas[y][x] = mix((90, 140, 60), (40, 95, 35), t + wave)
    flowers = [(240, 80, 80), (250, 220, 70), (250, 250, 250), (180, 100, 220), (255, 150, 60)]
    for _ in range(900):
        x, y = rng.randrange(WIDTH), rng.randrange(shore + 6, HEIGHT)
        size = 1 + (y - shore) // 45
        colour = rng.choice(flowers)
        for dy in range(-size, size + 1):
            for dx in range(-size, size + 1):
                if dx * dx + dy * dy <= size * size and 0 <= x + dx < WIDTH and y + dy < HEIGHT:
                    canvas[y + dy][x + dx] = colour
    for cx, height in [(40, 150), (95, 110), (720, 170), (770, 120), (640, 90)]:
        pine(canvas, cx, shore + 10 + height * 0.25, height)
    return canvas


def write_png(path, canvas):
    raw = bytearray()
    for row in canvas:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((int(r) & 255, int(g) & 255, int(b) & 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample", "sunset-lake.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    write_png(out, paint())
    print(out)
