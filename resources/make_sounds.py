#!/usr/bin/env python3
"""Writes the program's WAVE sounds into sounds/: PCM, mono, 8-bit unsigned.

Deterministic: the same files on every run. Run from anywhere:
    python3 resources/make_sounds.py
"""

import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
PEAK = 0.7  # of full scale, leaving headroom


class Noise:
    """A small linear congruential generator, so the noise never changes."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def fade(t, length, attack, release):
    """Linear-in, cosine-out gain so sounds neither start nor stop with a click."""
    gain = 1.0
    if t < attack:
        gain = t / attack
    if t > length - release:
        r = max(0.0, (length - t) / release)
        gain *= 0.5 - 0.5 * math.cos(math.pi * r)
    return gain


def bell(t, freq, decay, partials=((1.0, 1.0), (2.0, 0.3), (3.0, 0.1))):
    """A struck tone: a few harmonics dying away exponentially."""
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)
    value = 0.0
    for ratio, level in partials:
        value += level * math.sin(2 * math.pi * freq * ratio * t) * math.exp(-t * ratio / decay)
    return attack * value


def jingle(rate, length):
    """5206: a rising C major arpeggio ending on a held chord."""
    notes = [523.25, 659.25, 783.99, 1046.5]
    step = 0.22
    out = []
    for i in range(int(rate * length)):
        t = i / rate
        v = 0.0
        for k, f in enumerate(notes):
            v += bell(t - k * step, f, 0.25)
        chord_start = len(notes) * step
        for f in (523.25, 659.25, 783.99, 1046.5):
            v += 0.55 * bell(t - chord_start, f, 0.6, ((1.0, 1.0), (2.0, 0.2)))
        out.append(v * fade(t, length, 0.003, 0.3))
    return out


def click(rate, length):
    """5207: a soft wooden knock: a damped low resonance with a breath of noise."""
    noise = Noise(5207)
    out = []
    for i in range(int(rate * length)):
        t = i / rate
        body = math.sin(2 * math.pi * 620 * t) * math.exp(-t / 0.018)
        body += 0.5 * math.sin(2 * math.pi * 1480 * t) * math.exp(-t / 0.008)
        tap = noise.next() * math.exp(-t / 0.003) * 0.35
        out.append((body + tap) * fade(t, length, 0.0015, 0.03))
    return out


def pop(rate, length):
    """5208: a quick upward pop followed by a light two-note chime."""
    out = []
    phase = 0.0
    for i in range(int(rate * length)):
        t = i / rate
        freq = 300 + 900 * min(1.0, t / 0.025)
        phase += 2 * math.pi * freq / rate
        v = math.sin(phase) * math.exp(-t / 0.02)
        v += 0.6 * bell(t - 0.03, 1318.5, 0.07, ((1.0, 1.0), (2.0, 0.15)))
        v += 0.4 * bell(t - 0.06, 1975.5, 0.06, ((1.0, 1.0),))
        out.append(v * fade(t, length, 0.002, 0.06))
    return out


def tumble(rate, length):
    """5210: noise swept downward through a resonant filter, with pieces clattering."""
    noise = Noise(5210)
    clatter = Noise(1)
    hits = []
    t_hit = 0.04
    while t_hit < length - 0.12:
        hits.append((t_hit, 700 + 900 * (clatter.next() + 1) / 2, 1.0 - t_hit / length))
        t_hit += 0.05 + 0.05 * (clatter.next() + 1) / 2
    low = band = 0.0
    out = []
    for i in range(int(rate * length)):
        t = i / rate
        centre = 1800 * (250 / 1800) ** (t / length)  # exponential slide 1800 -> 250 Hz
        f = 2 * math.sin(math.pi * centre / rate)
        x = noise.next()
        # state-variable filter, band-pass output
        low += f * band
        high = x - low - 0.35 * band
        band += f * high
        v = 0.45 * band
        for start, freq, level in hits:
            v += 0.35 * level * bell(t - start, freq, 0.012, ((1.0, 1.0),))
        swell = math.sin(math.pi * min(1.0, t / length)) ** 0.6
        out.append(v * swell * fade(t, length, 0.01, 0.08))
    return out


def alarm(rate, length):
    """5211: an alarm clock: a hammer beating two bells in three rings."""
    out = []
    strike = 1 / 18
    ring, gap = 0.6, 0.2
    for i in range(int(rate * length)):
        t = i / rate
        cycle = t % (ring + gap)
        v = 0.0
        if cycle < ring:
            since = cycle % strike
            n = int(cycle / strike)
            freq = 1245 if n % 2 == 0 else 1480
            v = bell(since, freq, 0.03, ((1.0, 1.0), (2.4, 0.25)))
            v *= fade(cycle, ring, 0.002, 0.05)
        out.append(v * fade(t, length, 0.002, 0.1))
    return out


SOUNDS = [
    (5206, 8000, 2.36, jingle),
    (5207, 11025, 0.10, click),
    (5208, 11025, 0.23, pop),
    (5210, 8000, 0.71, tumble),
    (5211, 8000, 2.24, alarm),
]


def write(path, rate, samples):
    peak = max(abs(s) for s in samples) or 1.0
    data = bytes(max(0, min(255, 128 + round(s / peak * PEAK * 127))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(data)
    return data


def main():
    os.makedirs(os.path.join(HERE, "sounds"), exist_ok=True)
    for number, rate, length, make in SOUNDS:
        path = os.path.join(HERE, "sounds", "%d.wav" % number)
        data = write(path, rate, make(rate, length))
        top = max(abs(b - 128) for b in data)
        print("%s: %d Hz, %.2f s, peak %d of 127" % (os.path.relpath(path), rate,
                                                   len(data) / rate, top))


if __name__ == "__main__":
    main()
