// Piece masks and images, built with block transfers around the per-pixel outline and
// fill work.
#include "geometry/piece_image.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "geometry/outline.h"
#include "geometry/tab_curves.h"
#include "geometry/turning.h"
#include "services/errors.h"
#include "services/state_flags.h"

namespace {

constexpr ColorRef kBlack = Rgb(0, 0, 0);
constexpr ColorRef kWhite = Rgb(255, 255, 255);

std::vector<ReleaseHook> releaseHooks;

// Gives the memory back, not just the elements.
template <typename T> void FreeArray(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

} // namespace

int BuildPieceImage(Piece& piece) {
    const Rect bounds = PieceBounds(piece);
    const int width = bounds.right - bounds.left + 1, height = bounds.bottom - bounds.top + 1;
    piece.width = width;
    piece.height = height;
    // A piece is a cell and its tabs, never wider or taller than the picture's two sides
    // together; a damaged record that says otherwise would ask for gigabytes of bitmap.
    const int64_t largest = int64_t(pictureWidth) + pictureHeight;
    if (width > largest || height > largest) {
        ReportError(nullptr, ErrorCreateBitmap, __LINE__);
        return 0;
    }

    if (HasFlags(FlagLoadingContainer)) {
        for (int32_t e : {piece.leftEdge, piece.rightEdge, piece.topEdge, piece.bottomEdge})
            if (e >= 0) MeasureEdgeCurve(e);
        ComputeCorners(piece);
    }

    piece.imageDC.reset();
    piece.maskDC.reset();
    try {
        piece.imageDC = std::make_unique<DC>();
        piece.maskDC = std::make_unique<DC>();
    } catch (const std::bad_alloc&) {
        ReportError(nullptr, ErrorCreateDC, __LINE__);
        return 0;
    }
    DC& image = *piece.imageDC;
    DC& mask = *piece.maskDC;

    image.Select(CreateBitmap(width, height));
    if (!image.GetBitmap()) {
        ReportError(nullptr, ErrorCreateBitmap, __LINE__);
        return 0;
    }
    // The mask is shaped in a scratch bitmap with a two-pixel margin: a white field in a
    // black frame, the outline in black, and everything between frame and outline filled
    // black from just inside the frame.
    mask.Select(CreateBitmap(width + 5, height + 5));
    if (!mask.GetBitmap()) {
        ReportError(nullptr, ErrorCreateBitmap, __LINE__);
        return 0;
    }
    Rectangle(mask, 0, 0, width + 4, height + 4, kWhite);
    DrawPieceOutline(piece, mask, 2, 2, kBlack, false);
    if (HasFlags(FlagFill)) FloodFill(1, 1, 1, 1, 1, mask, kBlack, kBlack, width + 5, height + 5);
    BitBlt(image, 0, 0, width, height, &mask, 2, 2, Rop::SrcCopy);
    DrawPieceOutline(piece, image, 0, 0, kWhite, false); // the outline belongs to the inside

    mask.Select(CreateBitmap(width, height)); // frees the scratch bitmap
    if (!mask.GetBitmap()) {
        ReportError(nullptr, ErrorCreateBitmap, __LINE__);
        return 0;
    }
    BitBlt(mask, 0, 0, width, height, &image, 0, 0, Rop::SrcCopy);
    BitBlt(image, 0, 0, width, height, &mask, 0, 0, Rop::NotSrcCopy); // black inside
    BitBlt(image, 0, 0, width, height, &pictureDC, piece.homeX + piece.leftExtent,
           piece.homeY + piece.topExtent, Rop::SrcPaint);
    DrawPieceOutline(piece, image, 0, 0, piece.index == lastPiece ? lastPieceColor : curveColor,
                     false);

    // The picture is always cut upright; a turned piece gets its turn back here.
    if (HasAnyFlag(FlagLoadingContainer | FlagRecut)) RestoreSavedTurn(piece);
    return 1;
}

int ReleasePieceGraphics(Piece& piece) {
    piece.imageDC.reset();
    piece.maskDC.reset();
    if (HasFlags(FlagRecut)) return -1; // the group survives a re-cut
    if (auto members = piece.groupMembers) {
        for (int32_t m : *members)
            if (m != piece.index && size_t(m) < pieces.size())
                pieces[size_t(m)].groupMembers.reset();
        piece.groupMembers.reset(); // the list goes with the last holder, once
    }
    return -1;
}

void ReleasePuzzle() {
    while (busyCount.load() != 0)
        std::this_thread::yield();
    const bool recut = HasFlags(FlagRecut);
    for (const ReleaseHook& hook : releaseHooks)
        hook(recut);
    if (!recut) SetFlags(FlagStopClock);
    busyCount.store(0);

    const size_t count = std::min(pieces.size(), size_t(std::max(pieceCount, 0)));
    for (size_t i = 0; i < count; ++i)
        ReleasePieceGraphics(pieces[i]); // never fails: nothing to report
    // A re-cut keeps the records, edges and arrays.
    if (recut) return;

    FreeArray(pieces);
    FreeArray(edges);
    FreeArray(stackOrder);
    if (!HasFlags(FlagLoadingContainer)) edgeCount = 0;
    lastPiece = -1;
    pieceCount = 0;
}

void AddReleaseHook(ReleaseHook hook) {
    releaseHooks.push_back(std::move(hook));
}

void ClearReleaseHooks() {
    releaseHooks.clear();
}
