#!/usr/bin/env python3
"""Writes the seed BMPs of the BMP decoder's fuzz target into corpus/bmp: every depth
and header form in both row orders, colour masks, and run-length data with every
escape. Run it again after changing it; the files it writes are committed."""

import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "bmp")


def bmp(header_size, bit_count, width, height, bits, compression=0, colours=None,
        colours_used=0, masks=None, image_size=0):
    core = header_size == 12
    if core:
        head = struct.pack("<IHHHH", 12, width, height, 1, bit_count)
    else:
        head = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bit_count,
                           compression, image_size, 2835, 2835, colours_used, 0)
        head += b"\0" * (header_size - 40)
    if masks:
        packed = struct.pack("<III", *masks)
        head = head + packed if header_size == 40 else head[:40] + packed + head[52:]
    table = b""
    if bit_count <= 8:
        n = colours_used or (1 << bit_count)
        colours = colours or [((i * 73 + 19) & 255, (i * 151 + 7) & 255, (i * 31 + 200) & 255)
                              for i in range(n)]
        for r, g, b in colours[:n]:
            table += bytes([b, g, r]) if core else bytes([b, g, r, 0])
    offset = 14 + len(head) + len(table)
    size = offset + len(bits)
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset) + head + table + bits


def rows(bit_count, width, height, value):
    """Stored values (index or raw pixel) packed into padded rows, bottom row first."""
    stride = (width * bit_count + 31) // 32 * 4
    out = b""
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            v = value(x, y)
            if bit_count < 8:
                bit = x * bit_count
                row[bit // 8] |= v << (8 - bit_count - bit % 8)
            else:
                row[x * bit_count // 8:(x + 1) * bit_count // 8] = \
                    v.to_bytes(bit_count // 8, "little")
        out += bytes(row)
    return out


def value(bit_count):
    if bit_count <= 8:
        return lambda x, y: (x * 5 + y * 3) % (1 << bit_count)
    if bit_count == 16:
        return lambda x, y: ((x * 7 + y) & 31) << 10 | ((x * 3 + y) & 31) << 5 | ((x + y) & 31)
    return lambda x, y: ((x * 40 + y) & 255) << 16 | ((y * 90 + x) & 255) << 8 | (x * y & 255)


def seeds():
    w, h = 11, 5
    for header in (12, 40, 108, 124):
        for bits in (1, 4, 8, 16, 24, 32):
            if header == 12 and bits in (16, 32):
                continue
            data = rows(bits, w, h, value(bits))
            yield f"h{header}_{bits}bit.bmp", bmp(header, bits, w, h, data)
            if header != 12:
                # Top-down: the same rows, the height negative.
                yield f"h{header}_{bits}bit_topdown.bmp", bmp(header, bits, w, -h, data)
    mask565 = (0xF800, 0x07E0, 0x001F)
    data16 = rows(16, w, h, lambda x, y: (x * 2977 + y * 91) & 0xFFFF)
    yield "bitfields16_h40.bmp", bmp(40, 16, w, h, data16, 3, masks=mask565)
    yield "bitfields16_h108.bmp", bmp(108, 16, w, h, data16, 3, masks=mask565)
    data32 = rows(32, w, h, lambda x, y: (x * 0x01234567 + y * 0x89ABCDEF) & 0xFFFFFFFF)
    yield "bitfields32_h40_101010.bmp", bmp(40, 32, w, h, data32, 3,
                                            masks=(0x3FF00000, 0x000FFC00, 0x3FF))
    yield "bitfields32_h124_swapped.bmp", bmp(124, 32, w, h, data32, 3,
                                              masks=(0xFF, 0xFF00, 0xFF0000))
    yield "colours_used_2.bmp", bmp(40, 8, 4, 1, bytes([0, 1, 2, 255]) + bytes(1024),
                                    colours_used=2)

    rle8 = bytes([
        3, 1, 0, 3, 2, 3, 4, 0,  # run, absolute run with padding
        5, 5, 0, 0,              # a run clipped at the right edge, end of line
        0, 2, 2, 1, 2, 6, 0, 0,  # delta, run, end of line
        0, 4, 7, 8, 9, 10,       # absolute run without padding
        0, 2, 0, 1, 8, 11,       # delta past the top row
        0, 1,                    # end of bitmap
    ])
    yield "rle8_escapes.bmp", bmp(40, 8, 8, 4, rle8, 1)
    yield "rle8_image_size.bmp", bmp(40, 8, 8, 4, rle8, 1, image_size=12)
    yield "rle8_cut_short.bmp", bmp(40, 8, 8, 4, bytes([0, 6, 1, 2, 3]), 1)
    rle4 = bytes([
        5, 0x12, 0, 3, 0x34, 0x50, 0, 0,
        0, 5, 0x67, 0x89, 0xA0, 0, 0, 2, 1, 1,
        4, 0xBC, 1, 0xDE, 0, 0, 0, 2, 200, 0, 2, 0x0F,
        0, 1,
    ])
    yield "rle4_escapes.bmp", bmp(40, 4, 7, 3, rle4, 2)


def main():
    for name, data in seeds():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
