#!/usr/bin/env python3
"""Writes the seed BMPs of the BMP decoder's fuzz target into corpus/bmp: every depth
and header form in both row orders, colour masks, and run-length data with every
escape. Also the seeds of the maker's picture target (corpus/picture: BMPs, one wider
than the box the maker fits pictures to, PNGs of every colour type, and JPEGs, WebPs,
TIFFs, a HEIC and an AVIF through ImageMagick's convert) and of the settings target
(corpus/settings). Run it again after changing it; the files it writes are committed."""

import os
import struct
import subprocess
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
HERE = os.path.join(CORPUS, "bmp")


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


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, interlace=0, palette=None, alpha=None):
    """Rows of pseudo-random samples, each row with its own filter type."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    # Adam7's passes (first column and row, steps), or the whole picture in one.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
              (1, 0, 2, 2), (0, 1, 1, 2)] if interlace else [(0, 0, 1, 1)]
    raw, v = b"", 7
    for x0, y0, dx, dy in passes:
        pass_w, pass_h = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if pass_w <= 0 or pass_h <= 0:
            continue
        for y in range(pass_h):
            row = bytearray()
            for _ in range((pass_w * channels * depth + 7) // 8):
                v = (v * 1103515245 + 12345) & 0x7FFFFFFF
                row.append((v >> 16) & 0xFF)
            raw += bytes([y % 5]) + bytes(row)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(
        ">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if palette:
        out += png_chunk(b"PLTE", palette)
    if alpha:
        out += png_chunk(b"tRNS", alpha)
    return out + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")


def picture_seeds():
    yield "small.bmp", bmp(40, 24, 5, 3, rows(24, 5, 3, value(24)))
    yield "gray8.png", png(6, 4, 0, 8)
    yield "gray1.png", png(9, 3, 0, 1)
    yield "rgb8.png", png(5, 4, 2, 8)
    yield "rgb16.png", png(3, 3, 2, 16)
    yield "palette4.png", png(7, 3, 3, 4, palette=bytes(range(48)), alpha=bytes([0, 128]))
    yield "gray_alpha8.png", png(4, 4, 4, 8)
    yield "rgba8.png", png(4, 3, 6, 8)
    yield "rgba16_interlaced.png", png(3, 2, 6, 16, interlace=1)
    jpegs = {}
    for name, options in (("baseline.jpg", []), ("progressive.jpg", ["-interlace", "JPEG"]),
                          ("gray.jpg", ["-colorspace", "Gray"])):
        jpegs[name] = subprocess.run(
            ["convert", "-seed", "3", "-size", "12x8", "plasma:", *options, "-quality", "70",
             "jpg:-"], check=True, stdout=subprocess.PIPE).stdout
        yield name, jpegs[name]
    # An Exif block after the start marker whose one tag says: turned a quarter (6).
    tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
    exif = b"Exif\0\0" + tiff
    base = jpegs["baseline.jpg"]
    yield "rotated.jpg", base[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + base[2:]
    yield "wide.bmp", bmp(40, 24, 2600, 1, rows(24, 2600, 1, value(24)))
    for name, options in (("lossy.webp", ["-quality", "70"]),
                          ("lossless.webp", ["-define", "webp:lossless=true"]),
                          ("alpha.webp", ["-alpha", "set", "-channel", "A", "-evaluate", "set",
                                          "50%", "+channel"]),
                          ("plain.tiff", ["-compress", "None"]),
                          ("rotated.tiff", ["-compress", "LZW", "-orient", "RightTop"]),
                          ("small.heic", ["-quality", "50"]),
                          ("small.avif", ["-quality", "50"])):
        kind = name.split(".")[1]
        yield name, subprocess.run(
            ["convert", "-seed", "3", "-size", "12x8", "plasma:", *options, kind + ":-"],
            check=True, stdout=subprocess.PIPE).stdout


def settings_seeds():
    """A file, then NUL-separated the section, key and value that the target writes."""
    def seed(text, section="Common", key="size", value="1"):
        return "\0".join((text, section, key, value)).encode("latin-1")
    yield "empty", seed("")
    yield "sections", seed("[Common]\nsize=0\nsound=1\n\n[Clock]\nmax=3\n", "Clock", "step", "500")
    yield "comments", seed("; first\n\n[Common]\n; about the size\nsize=1\r\n# the end\n")
    yield "quotes", seed('[Q]\nq3="""x"""\nq1="x"\nlone="\npadded="  x  "\n', "Q", "new", '"y"')
    yield "signature", seed("\xef\xbb\xbf[Common]\nsound=0\n", "Common", "sound", "1")
    yield "signature_late", seed("\n\t\xef\xbb\xbfkey=1\n[Common]\nsound=0\n", "", "k", "2")
    yield "nameless", seed("a=1\nb = 2 \n[S]\nc=3\n", "", "a", " spaced ")
    yield "garbled", seed("[Common]\nsound=0\nsome words\n")


def main():
    for folder, items in ((HERE, seeds()), (os.path.join(CORPUS, "picture"), picture_seeds()),
                          (os.path.join(CORPUS, "settings"), settings_seeds())):
        os.makedirs(folder, exist_ok=True)
        for name, data in items:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
