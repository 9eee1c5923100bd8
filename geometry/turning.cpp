// Turning pieces: the bitmaps are turned as blocks of memory, the fields by the rules that
// keep them describing the turned bitmaps.
#include "geometry/turning.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "services/errors.h"

namespace {

// Square tiles of the quarter turn: the source rows a tile reads stay in cache while its
// columns are gathered.
constexpr int kTile = 32;

bool IsTurnCode(int code) {
    return code == TurnLeft || code == TurnRight || code == TurnHalf;
}

// Writes the w x h pixels s turned a quarter into d, h wide and w high, rows unpadded.
// Counter-clockwise (px, py) -> (py, W - 1 - px); clockwise (px, py) -> (H - 1 - py, px).
template <typename T> void TurnQuarter(const T* s, int w, int h, T* d, bool clockwise) {
    for (int qy0 = 0; qy0 < w; qy0 += kTile) {
        const int qy1 = std::min(qy0 + kTile, w);
        for (int qx0 = 0; qx0 < h; qx0 += kTile) {
            const int qx1 = std::min(qx0 + kTile, h);
            for (int qy = qy0; qy < qy1; ++qy) {
                T* row = d + size_t(qy) * size_t(h);
                if (clockwise) {
                    // Destination row qy is source column qy read from the bottom up.
                    const T* column = s + qy;
                    for (int qx = qx0; qx < qx1; ++qx)
                        row[qx] = column[size_t(h - 1 - qx) * size_t(w)];
                } else {
                    // Destination row qy is source column w - 1 - qy read from the top down.
                    const T* column = s + (w - 1 - qy);
                    for (int qx = qx0; qx < qx1; ++qx)
                        row[qx] = column[size_t(qx) * size_t(w)];
                }
            }
        }
    }
}

// A one-bit bitmap as one byte (0 or 1) a pixel, rows unpadded, so that it turns as a
// colour one does; and back. Eight pixels at a time: a byte spread over eight bytes, and
// eight bytes gathered into one by a multiplication that moves byte k's low bit to bit
// 56 + k (no two partial products meet, so nothing carries).
uint64_t Spread(unsigned byte) {
    uint64_t eight = 0;
    for (int k = 0; k < 8; ++k)
        eight |= uint64_t((byte >> k) & 1) << (8 * k);
    return eight;
}
uint8_t Gather(uint64_t eight) {
    return uint8_t((eight * 0x0102040810204080ull) >> 56);
}

void Unpack(const Bitmap& b, uint8_t* out) {
    static const auto spread = [] {
        std::array<uint64_t, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte)
            table[byte] = Spread(byte);
        return table;
    }();
    const int w = b.Width();
    for (int y = 0; y < b.Height(); ++y, out += w) {
        const uint8_t* row = b.BitRow(y);
        int x = 0;
        for (; x + 8 <= w; x += 8)
            std::memcpy(out + x, &spread[row[x >> 3]], 8);
        for (; x < w; ++x)
            out[x] = (row[x >> 3] >> (x & 7)) & 1;
    }
}
void Pack(const uint8_t* in, Bitmap& b) {
    const int w = b.Width();
    for (int y = 0; y < b.Height(); ++y, in += w) {
        uint8_t* row = b.BitRow(y);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, in + x, 8);
            row[x >> 3] = Gather(eight);
        }
        if (x < w) {
            uint64_t eight = 0;
            std::memcpy(&eight, in + x, size_t(w - x));
            row[x >> 3] = Gather(eight);
        }
    }
}

// (px, py) -> (W - 1 - px, H - 1 - py) of a colour bitmap: its rows have no padding, so
// that reverses the whole block.
void TurnHalfInPlace(Bitmap& bitmap) {
    uint32_t* p = bitmap.Pixels();
    std::reverse(p, p + size_t(bitmap.Width()) * size_t(bitmap.Height()));
}

// A colour bitmap's half turn is done in place; every other turn makes a new bitmap.
bool TurnsIntoNew(const Bitmap& b, int code) {
    return code != TurnHalf || b.BitsPerPixel() == 1;
}

// The bitmap turned by code into a new one, or null when memory runs out.
std::unique_ptr<Bitmap> Turned(const Bitmap& src, int code) {
    const int w = src.Width(), h = src.Height();
    const bool quarter = code != TurnHalf, clockwise = code == TurnRight;
    std::unique_ptr<Bitmap> dst =
        quarter ? CreateBitmap(h, w, src.BitsPerPixel()) : CreateBitmap(w, h, src.BitsPerPixel());
    if (!dst) return nullptr;
    if (src.BitsPerPixel() == 32) {
        TurnQuarter(src.Pixels(), w, h, dst->Pixels(), clockwise);
        return dst;
    }
    const size_t n = size_t(w) * size_t(h);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[n]);
    std::unique_ptr<uint8_t[]> turned(quarter ? new (std::nothrow) uint8_t[n] : nullptr);
    if (!bytes || (quarter && !turned)) return nullptr;
    Unpack(src, bytes.get());
    if (quarter)
        TurnQuarter(bytes.get(), w, h, turned.get(), clockwise);
    else
        std::reverse(bytes.get(), bytes.get() + n);
    Pack(quarter ? turned.get() : bytes.get(), *dst);
    return dst;
}

Bitmap* BitmapOf(const std::unique_ptr<DC>& dc) {
    return dc ? dc->GetBitmap() : nullptr;
}

// The corner list of a counter-clockwise quarter turn: each point (x, y) becomes
// (y, width - x), not the pixel rule's width - 1 - x, and the old top-right becomes the
// new top-left.
void TurnCornersLeft(EdgePoint (&corners)[4], int width) {
    EdgePoint turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = {corners[i].y, int16_t(width - corners[i].x)};
    for (int i = 0; i < 4; ++i)
        corners[i] = turned[(i + 1) % 4];
}

// Clockwise: (x, y) becomes (height - y, x), and the old bottom-left the new top-left.
void TurnCornersRight(EdgePoint (&corners)[4], int height) {
    EdgePoint turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = {int16_t(height - corners[i].y), corners[i].x};
    for (int i = 0; i < 4; ++i)
        corners[i] = turned[(i + 3) % 4];
}

// The side fields in the order left, top, right, bottom, read before any is changed.
struct Sides {
    int32_t left, top, right, bottom;
};

void TurnGeometryLeft(Piece& p) {
    const Sides edge{p.leftEdge, p.topEdge, p.rightEdge, p.bottomEdge};
    const Sides extent{p.leftExtent, p.topExtent, p.rightExtent, p.bottomExtent};
    const Sides link{p.leftNeighbour, p.topNeighbour, p.rightNeighbour, p.bottomNeighbour};
    const int32_t homeX = p.homeX, homeY = p.homeY;

    TurnCornersLeft(p.corners, p.width);
    p.homeX = homeY;
    p.homeY = p.orientedPictureWidth - p.homeWidth - homeX;
    std::swap(p.orientedPictureWidth, p.orientedPictureHeight);
    std::swap(p.width, p.height);
    p.leftEdge = edge.top;
    p.topEdge = edge.right;
    p.rightEdge = edge.bottom;
    p.bottomEdge = edge.left;
    std::swap(p.homeWidth, p.homeHeight);
    p.leftExtent = extent.top;
    p.topExtent = -extent.right;
    p.rightExtent = extent.bottom;
    p.bottomExtent = -extent.left;
    p.leftNeighbour = link.top;
    p.topNeighbour = link.right;
    p.rightNeighbour = link.bottom;
    p.bottomNeighbour = link.left;
    p.rotation = NormaliseAngle(p.rotation - 90);
}

void TurnGeometryRight(Piece& p) {
    const Sides edge{p.leftEdge, p.topEdge, p.rightEdge, p.bottomEdge};
    const Sides extent{p.leftExtent, p.topExtent, p.rightExtent, p.bottomExtent};
    const Sides link{p.leftNeighbour, p.topNeighbour, p.rightNeighbour, p.bottomNeighbour};
    const int32_t homeX = p.homeX, homeY = p.homeY;

    TurnCornersRight(p.corners, p.height);
    p.homeX = p.orientedPictureHeight - p.homeHeight - homeY;
    p.homeY = homeX;
    std::swap(p.orientedPictureWidth, p.orientedPictureHeight);
    std::swap(p.width, p.height);
    p.leftEdge = edge.bottom;
    p.topEdge = edge.left;
    p.rightEdge = edge.top;
    p.bottomEdge = edge.right;
    std::swap(p.homeWidth, p.homeHeight);
    p.leftExtent = -extent.bottom;
    p.topExtent = extent.left;
    p.rightExtent = -extent.top;
    p.bottomExtent = extent.right;
    p.leftNeighbour = link.bottom;
    p.topNeighbour = link.left;
    p.rightNeighbour = link.top;
    p.bottomNeighbour = link.right;
    p.rotation = NormaliseAngle(p.rotation + 90);
}

// Sizes stay: only positions, sides and the sign of the extents change.
void TurnGeometryHalf(Piece& p) {
    const Sides extent{p.leftExtent, p.topExtent, p.rightExtent, p.bottomExtent};

    // Two counter-clockwise quarter turns of the corners, both with the unswapped sizes.
    TurnCornersLeft(p.corners, p.width);
    TurnCornersLeft(p.corners, p.height);
    p.homeX = p.orientedPictureWidth - p.homeWidth - p.homeX;
    p.homeY = p.orientedPictureHeight - p.homeHeight - p.homeY;
    std::swap(p.leftEdge, p.rightEdge);
    std::swap(p.topEdge, p.bottomEdge);
    p.leftExtent = -extent.right;
    p.topExtent = -extent.bottom;
    p.rightExtent = -extent.left;
    p.bottomExtent = -extent.top;
    std::swap(p.leftNeighbour, p.rightNeighbour);
    std::swap(p.topNeighbour, p.bottomNeighbour);
    p.rotation = NormaliseAngle(p.rotation + 180);
}

// Applies a turn to bitmaps and fields, the fields last: they describe the bitmaps.
void Turn(Piece& piece, int code) {
    RotateBitmaps(piece, code);
    RotateGeometry(piece, code);
}

} // namespace

void RotateBitmaps(Piece& piece, int code) {
    if (!IsTurnCode(code)) {
        ShowErrorBox(nullptr, "Impossible rotate direction!", 0);
        return;
    }
    // Every new bitmap exists before any old one changes, so a failure leaves the piece as
    // it was.
    std::unique_ptr<DC>* dcs[] = {&piece.imageDC, &piece.maskDC};
    std::unique_ptr<Bitmap> turned[2];
    for (int i = 0; i < 2; ++i) {
        const Bitmap* b = BitmapOf(*dcs[i]);
        if (!b || !TurnsIntoNew(*b, code)) continue;
        turned[i] = Turned(*b, code);
        if (!turned[i]) {
            ReportError(nullptr, ErrorAllocate, 0);
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (turned[i])
            (*dcs[i])->Select(std::move(turned[i]));
        else if (Bitmap* b = BitmapOf(*dcs[i]))
            TurnHalfInPlace(*b);
    }
}

void RotateGeometry(Piece& piece, int code) {
    switch (code) {
    case TurnLeft:
        TurnGeometryLeft(piece);
        break;
    case TurnRight:
        TurnGeometryRight(piece);
        break;
    case TurnHalf:
        TurnGeometryHalf(piece);
        break;
    default:
        break; // RotateBitmaps has already refused it
    }
}

int NormaliseAngle(int angle) {
    if (angle > 180) return angle - 360;
    if (angle < -180) return angle + 360;
    return angle;
}

void UnturnForRemake(Piece& piece) {
    piece.savedRotation = piece.rotation;
    switch (piece.rotation) {
    case 90:
        RotateGeometry(piece, TurnLeft);
        break;
    case -90:
        RotateGeometry(piece, TurnRight);
        break;
    case 180:
    case -180:
        RotateGeometry(piece, TurnHalf);
        break;
    default:
        break;
    }
}

void RestoreSavedTurn(Piece& piece) {
    switch (piece.savedRotation) {
    case -90:
        piece.rotation = 0;
        Turn(piece, TurnLeft);
        break;
    case 90:
        piece.rotation = 0;
        Turn(piece, TurnRight);
        break;
    case 180:
    case -180:
        piece.rotation = 0;
        Turn(piece, TurnHalf);
        break;
    default:
        break;
    }
}
