#!/usr/bin/env bash
# Regenerates fuzz/corpus/load: small real puzzles cut by the maker (a fresh one, saved
# games with and without a time limit) behind a stand-in player of a few bytes, and
# puzzles that carry a kept game (fuzz_load.cpp): one moved, one cut short.
# Usage: fuzz/make_load_seeds.sh build/bin/jigsaw-make
set -euo pipefail
maker=${1:?usage: make_load_seeds.sh path/to/jigsaw-make}
corpus=$(cd "$(dirname "$0")" && pwd)/corpus/load
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$corpus"
printf '#!player\n' >"$tmp/player"
python3 - "$tmp/picture.bmp" <<'PY'
import struct, sys
w, h = 64, 40
row = (w * 3 + 3) & ~3
bits = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        line += bytes(((x * 4) & 255, (y * 6) & 255, ((x + y) * 3) & 255))
    bits += line + bytes(row - len(line))
header = struct.pack('<2sIHHI', b'BM', 54 + len(bits), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(header + info + bits)
PY
cut() { "$maker" --player "$tmp/player" "$@"; }
cut --pieces 4 --seed 1 "$tmp/picture.bmp" "$corpus/fresh-2x2"
cut --pieces 6 --seed 2 --saved "$tmp/picture.bmp" "$corpus/saved-3x2"
cut --pieces 4 --seed 3 --saved --time-limit 5 "$tmp/picture.bmp" "$corpus/saved-timed"
python3 - "$corpus" <<'PY'
import struct, sys
corpus = sys.argv[1]
def kept_seed(source, name, cut=None):
    data = open(f"{corpus}/{source}", "rb").read()
    (start,) = struct.unpack_from("<I", data, len(data) - 4)
    (bmp_size,) = struct.unpack_from("<I", data, start + 2)
    record = bytearray(data[start + bmp_size:-4])
    (columns,) = struct.unpack_from("<H", record, 17)
    struct.pack_into("<H", record, 17, columns & 0x7FFF)  # a kept game is a saved one
    (x,) = struct.unpack_from("<d", record, 35)
    struct.pack_into("<d", record, 35, x + 7)  # piece 0 moved
    if cut:
        record = record[:len(record) // cut]
    open(f"{corpus}/{name}", "wb").write(data + record + struct.pack("<I", len(record)) + b"kept")
kept_seed("saved-3x2", "kept-saved-3x2")
kept_seed("fresh-2x2", "kept-fresh-2x2")
kept_seed("saved-3x2", "kept-cut-short", cut=2)
PY
chmod -x "$corpus"/*
