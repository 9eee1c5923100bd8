// Turning pieces: the bitmaps are turned as blocks of memory, the fields by the rules that
// keep them describing the turned bitmaps.
#include "geometry/turning.h"

#include <algorithm>
#include <utility>

#include "services/errors.h"

namespace {

// Square tiles of the quarter turn: the source rows a tile reads stay in cache while its
// columns are gathered.
constexpr int kTile = 32;

bool IsTurnCode(int code) {
    return code == TurnLeft || code == TurnRight || code == TurnHalf;
}

// Writes src turned a quarter into dst, which is src.Height() wide and src.Width() high.
// Counter-clockwise (px, py) -> (py, W - 1 - px); clockwise (px, py) -> (H - 1 - py, px).
void TurnQuarter(const Bitmap& src, Bitmap& dst, bool clockwise) {
    const int w = src.Width(), h = src.Height();
    const uint32_t* s = src.Pixels();
    for (int qy0 = 0; qy0 < w; qy0 += kTile) {
        const int qy1 = std::min(qy0 + kTile, w);
        for (int qx0 = 0; qx0 < h; qx0 += kTile) {
            const int qx1 = std::min(qx0 + kTile, h);
            for (int qy = qy0; qy < qy1; ++qy) {
                uint32_t* d = dst.Row(qy);
                if (clockwise) {
                    // Destination row qy is source column qy read from the bottom up.
                    const uint32_t* column = s + qy;
                    for (int qx = qx0; qx < qx1; ++qx)
                        d[qx] = column[size_t(h - 1 - qx) * size_t(w)];
                } else {
                    // Destination row qy is source column w - 1 - qy read from the top down.
                    const uint32_t* column = s + (w - 1 - qy);
                    for (int qx = qx0; qx < qx1; ++qx)
                        d[qx] = column[size_t(qx) * size_t(w)];
                }
            }
        }
    }
}

bool BitAt(const Bitmap& b, int x, int y) {
    return (b.BitRow(y)[x >> 3] >> (x & 7)) & 1;
}
void SetBitAt(Bitmap& b, int x, int y, bool white) {
    uint8_t& byte = b.BitRow(y)[x >> 3];
    const uint8_t bit = uint8_t(1u << (x & 7));
    byte = white ? byte | bit : byte & uint8_t(~bit);
}

// The same turn of a one-bit bitmap into a black one; a mask's rows fit in the cache.
void TurnQuarterBits(const Bitmap& src, Bitmap& dst, bool clockwise) {
    const int w = src.Width(), h = src.Height();
    for (int qy = 0; qy < w; ++qy)
        for (int qx = 0; qx < h; ++qx)
            if (clockwise ? BitAt(src, qy, h - 1 - qx) : BitAt(src, w - 1 - qy, qx))
                SetBitAt(dst, qx, qy, true);
}

// (px, py) -> (W - 1 - px, H - 1 - py). Colour rows have no padding, so that reverses
// the whole block; one-bit pixels are swapped pairwise.
void TurnHalfInPlace(Bitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (bitmap.BitsPerPixel() == 32) {
        uint32_t* p = bitmap.Pixels();
        std::reverse(p, p + size_t(w) * size_t(h));
        return;
    }
    for (int y = 0; y < (h + 1) / 2; ++y)
        for (int x = 0; x < (y == h - 1 - y ? w / 2 : w); ++x) {
            const bool a = BitAt(bitmap, x, y), b = BitAt(bitmap, w - 1 - x, h - 1 - y);
            SetBitAt(bitmap, x, y, b);
            SetBitAt(bitmap, w - 1 - x, h - 1 - y, a);
        }
}

void TurnQuarterOf(const Bitmap& src, Bitmap& dst, bool clockwise) {
    if (src.BitsPerPixel() == 1)
        TurnQuarterBits(src, dst, clockwise);
    else
        TurnQuarter(src, dst, clockwise);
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
    Bitmap* image = BitmapOf(piece.imageDC);
    Bitmap* mask = BitmapOf(piece.maskDC);
    if (code == TurnHalf) {
        if (image) TurnHalfInPlace(*image);
        if (mask) TurnHalfInPlace(*mask);
        return;
    }
    // Both new bitmaps exist before either old one goes, so a failure leaves the piece as
    // it was.
    std::unique_ptr<Bitmap> newImage, newMask;
    if (image) newImage = CreateBitmap(image->Height(), image->Width(), image->BitsPerPixel());
    if (mask) newMask = CreateBitmap(mask->Height(), mask->Width(), mask->BitsPerPixel());
    if ((image && !newImage) || (mask && !newMask)) {
        ReportError(nullptr, ErrorAllocate, 0);
        return;
    }
    const bool clockwise = code == TurnRight;
    if (image) {
        TurnQuarterOf(*image, *newImage, clockwise);
        piece.imageDC->Select(std::move(newImage));
    }
    if (mask) {
        TurnQuarterOf(*mask, *newMask, clockwise);
        piece.maskDC->Select(std::move(newMask));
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
