#include "board/rendering.h"

#include <algorithm>
#include <vector>

#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "timers/timer.h"

std::vector<int32_t> redrawList, redrawScratch;
std::vector<Rect> clipRects;
std::unique_ptr<DC> dragUnder, dragMask, dragImage, frameEdges;
Rect dragRect, frameRect;
FloatingSprite floatingSprite;

namespace {

struct RenderingState {
    // Marks the repair candidates by piece number, so that the draw list can be built in
    // one walk over stackOrder.
    std::vector<char> isCandidate;
    bool releaseHookAdded = false;
    bool listsHookAdded = false;
};
BoxLayer boxLayer; // a registration of the boxes, not state: kept by ResetRendering
RenderingState state;

int WidthOf(const Rect& r) {
    return r.right - r.left + 1;
}
int HeightOf(const Rect& r) {
    return r.bottom - r.top + 1;
}

// The inclusive intersection; false when the two do not meet.
bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left <= out.right && out.top <= out.bottom;
}

// The piece's mask ORed and its image ANDed onto destination, width x height at (x, y)
// from (sx, sy) of the piece's bitmaps.
void Compose(DC& destination, Piece& p, int x, int y, int w, int h, int sx, int sy) {
    if (!p.maskDC || !p.imageDC) return;
    ComposeOnto(destination, x, y, w, h, *p.maskDC, *p.imageDC, sx, sy);
}

bool InGroupOfPieceZero(const Piece& p) {
    const Piece& zero = pieces[0];
    if (!zero.groupMembers) return p.index == 0;
    return p.groupMembers == zero.groupMembers;
}

// compose(wanted) draws the pieces that wanted(piece) picks; the boxes are laid over them
// with layBoxes. While Auto solve runs the solver's cluster is composed after the boxes, so
// that it stays above them.
template <typename Compose, typename LayBoxes>
void ComposeAroundBoxes(Compose compose, LayBoxes layBoxes) {
    const bool holdBack = HasFlags(FlagAutoSolving) && HasPuzzle();
    compose([holdBack](const Piece& p) { return !holdBack || !InGroupOfPieceZero(p); });
    layBoxes();
    if (holdBack) compose([](const Piece& p) { return InGroupOfPieceZero(p); });
}

// A new bitmap of w x h in dc, or none when it cannot be had.
void ReplaceBitmap(DC& dc, int w, int h, int bitsPerPixel = 32) {
    dc.Select(nullptr);
    dc.Select(CreateBitmap(w, h, bitsPerPixel));
}

} // namespace

// ---- The board's lists --------------------------------------------------------------

void AllocateBoardLists(size_t n) {
    redrawList.assign(n, 0);
    redrawScratch.assign(n, 0);
    clipRects.assign(n, Rect{});
    if (state.listsHookAdded) return;
    AddReleaseHook([](bool recut) {
        if (recut) return;
        std::vector<int32_t>().swap(redrawList);
        std::vector<int32_t>().swap(redrawScratch);
        std::vector<Rect>().swap(clipRects);
    });
    state.listsHookAdded = true;
}

// ---- The boxes' layer ---------------------------------------------------------------

void SetBoxLayer(const BoxLayer& layer) {
    boxLayer = layer;
}

void LayBoxesOver(const Rect& area, bool redrawContents) {
    if (boxLayer.drawOver) boxLayer.drawOver(area, redrawContents);
}

void LayBoxContents(int32_t box, const Rect& area, bool bringToFront) {
    if (boxLayer.drawContents) boxLayer.drawContents(box, area, bringToFront);
}

// ---- Stacking order -----------------------------------------------------------------

void Puzzle_ChangeLast(int32_t piece) {
    if (pieceCount <= 0 || stackOrder.empty() || stackOrder[0] == piece) return;
    const auto end = stackOrder.begin() + pieceCount;
    const auto at = std::find(stackOrder.begin(), end, piece);
    if (at == end) {
        ShowErrorBox("Puzzle_ChangeLast", "Error found!", 1228);
        return;
    }
    std::rotate(stackOrder.begin(), at, at + 1);
}

// ---- Composing and repairing ----------------------------------------------------------

void DrawPiece(Piece& piece, DC* destination, bool toTop, const Rect* clip) {
    if (toTop) Puzzle_ChangeLast(piece.index);
    const Rect bounds = PieceBounds(piece);
    Rect drawn{bounds.left, bounds.top, bounds.left + piece.width - 1,
               bounds.top + piece.height - 1};
    int sx = 0, sy = 0;
    if (clip) {
        drawn = *clip;
        sx = clip->left - bounds.left;
        sy = clip->top - bounds.top;
    }
    DirtyAdd(drawn);
    if (destination == &backBuffer && CarriedBySprite(piece)) return;
    if (destination)
        Compose(*destination, piece, drawn.left, drawn.top, WidthOf(drawn), HeightOf(drawn), sx,
                sy);
}

void RepairArea(Piece& piece, bool skipStamped, const Rect* area) {
    if (size_t(pieceCount) > redrawList.size() || size_t(pieceCount) > clipRects.size()) return;
    TimerListGuard guard;
    Rect r = area ? *area : PieceBounds(piece);
    r.left -= 1;
    r.top -= 1;

    std::vector<char>& isCandidate = state.isCandidate;
    isCandidate.assign(size_t(pieceCount), 0);
    for (int j = pieceCount - 1; j >= 0; --j) {
        const Piece& q = pieces[size_t(j)];
        if (j == piece.index || q.box != -1) continue;
        if (skipStamped && q.moveStamp == moveCounter) continue;
        Rect grown = PieceBounds(q);
        grown = {grown.left - 1, grown.top - 1, grown.right + 1, grown.bottom + 1};
        Rect clip;
        if (!Intersect(grown, r, clip)) continue;
        clipRects[size_t(j)] = clip;
        DirtyAdd(clip);
        isCandidate[size_t(j)] = 1;
    }

    int n = 0;
    for (int i = 0; i < pieceCount; ++i) {
        const int32_t k = stackOrder[size_t(i)];
        if (isCandidate[size_t(k)]) redrawList[size_t(n++)] = k;
    }
    redrawList[size_t(n)] = -1;

    DirtyAdd(r);
    RedrawList(r, clipRects.data(), redrawList.data());
}

void RedrawList(const Rect& area, const Rect* clips, const int32_t* list) {
    BitBlt(backBuffer, area.left, area.top, WidthOf(area), HeightOf(area), &backgroundBuffer,
           area.left, area.top, Rop::SrcCopy);
    int n = 0;
    while (list[n] != -1)
        ++n;
    ComposeAroundBoxes(
        [&](auto wanted) {
            for (int i = n - 1; i >= 0; --i) {
                Piece& p = pieces[size_t(list[i])];
                if (wanted(p)) DrawPiece(p, &backBuffer, false, &clips[list[i]]);
            }
        },
        [&] { LayBoxesOver(area, false); });
}

void StampGroup(Piece& piece) {
    ++moveCounter;
    ForEachMember(piece, [](Piece& m) { m.moveStamp = moveCounter; });
}

void EraseGroup(int32_t piece) {
    TimerListGuard guard;
    Piece& p = pieces[size_t(piece)];
    ForEachMember(p, [](Piece& m) { DirtyAdd(PieceBounds(m)); });
    const Rect area = dirtyRect;
    RepairArea(p, true, &area);
}

void ShowPiece(Piece& piece, bool visible, bool present) {
    TimerListGuard guard;
    DirtyReset();
    if (piece.box == -1) {
        RepairArea(piece, false);
        if (visible) DrawPiece(piece, &backBuffer, true);
    } else {
        const int32_t b = piece.box;
        const Rect bounds = PieceBounds(piece);
        Puzzle_ChangeLast(piece.index);
        if (boxLayer.bringForward) boxLayer.bringForward(b);
        // The box is drawn as if the hidden piece did not belong to it.
        if (!visible) piece.box = -1;
        LayBoxContents(b, bounds, false);
        piece.box = b;
        DirtyAdd(bounds);
    }
    if (present) Present(dirtyRect);
}

void RedrawWindowRect(const Rect& windowRect) {
    CopyBackground(windowRect, false);
    ComposeWindowRect(windowRect);
}

void ComposeWindowRect(const Rect& windowRect) {
    const Rect b = OffsetRect(windowRect, scrollX, scrollY);
    const Rect area{b.left, b.top, b.right - 1, b.bottom - 1}; // inclusive, as the board's
    const bool withPieces = !HasFlags(FlagMaking) && HasPuzzle();
    ComposeAroundBoxes(
        [&](auto wanted) {
            if (!withPieces) return;
            for (auto it = stackOrder.rbegin(); it != stackOrder.rend(); ++it) {
                Piece& p = pieces[size_t(*it)];
                Rect clip;
                if (p.box == -1 && wanted(p) && Intersect(PieceBounds(p), area, clip))
                    DrawPiece(p, &backBuffer, false, &clip);
            }
        },
        [&] { LayBoxesOver(area, true); });
}

void RedrawBoard() {
    if (!HasPuzzle() || edges.empty()) return;
    SetBusy(true);
    TimerListGuard guard; // a blink may be drawing meanwhile

    for (bool straightOnly : {false, true})
        for (int i = pieceCount - 1; i >= 0; --i) {
            Piece& p = pieces[size_t(stackOrder[size_t(i)])];
            if (!p.imageDC) continue;
            DrawPieceOutline(p, *p.imageDC, 0, 0,
                             p.index == lastPiece ? lastPieceColor : curveColor, straightOnly);
        }
    const Rect visible = OffsetRect(ClientRect(), scrollX, scrollY);
    ComposeAroundBoxes(
        [](auto wanted) {
            for (int i = pieceCount - 1; i >= 0; --i) {
                Piece& p = pieces[size_t(stackOrder[size_t(i)])];
                if (p.box == -1 && wanted(p)) DrawPiece(p, &backBuffer, false);
            }
        },
        [&] { LayBoxesOver(visible, true); });
    Present(visible);

    SetBusy(false);
}

// ---- The drag sprite ------------------------------------------------------------------

int CreateDragDCs() {
    for (std::unique_ptr<DC>* dc : {&dragUnder, &dragMask, &dragImage, &frameEdges})
        if (!*dc) *dc = std::make_unique<DC>();
    if (!state.releaseHookAdded) {
        AddReleaseHook([](bool recut) {
            if (!recut) ReleaseDragBuffers();
        });
        state.releaseHookAdded = true;
    }
    return dragUnder && dragMask && dragImage && frameEdges;
}

bool CarriedBySprite(const Piece& p) {
    return floatingSprite.piece != -1 &&
           (p.index == floatingSprite.piece ||
            (floatingSprite.group && p.groupMembers == floatingSprite.group));
}

void ReleaseDragBuffers() {
    floatingSprite = FloatingSprite{};
    windowOverlay = nullptr;
    // A DC owns its bitmap, so deleting the one deletes the other.
    dragUnder.reset();
    dragMask.reset();
    dragImage.reset();
    frameEdges.reset();
}

void BuildDragImage(int32_t g, bool grabbedOnly, bool takeNewSize) {
    TimerListGuard guard;
    Piece& grabbed = pieces[size_t(g)];
    ClearArranged(grabbed);
    if (!dragImage || !dragMask || !dragUnder) return;

    const int w = WidthOf(dirtyRect), h = HeightOf(dirtyRect);
    if (dragImage->GetBitmap() && w == WidthOf(dragRect) && h == HeightOf(dragRect)) {
        dragRect = dirtyRect;
    } else if (takeNewSize) {
        dragRect = dirtyRect;
        ReplaceBitmap(*dragImage, w, h);
        ReplaceBitmap(*dragMask, w, h, 1); // masks hold black and white only
        ReplaceBitmap(*dragUnder, w, h);
    }

    const Rect whole{0, 0, WidthOf(dragRect), HeightOf(dragRect)};
    FillRect(*dragImage, whole, Rgb(255, 255, 255));
    FillRect(*dragMask, whole, Rgb(0, 0, 0));

    auto place = [](Piece& p, Rop maskOnImage) {
        if (!p.maskDC || !p.imageDC) return;
        const Rect b = PieceBounds(p);
        const int x = b.left - dragRect.left, y = b.top - dragRect.top;
        BitBlt(*dragMask, x, y, p.width, p.height, p.maskDC.get(), 0, 0, Rop::SrcPaint);
        if (maskOnImage == Rop::SrcPaint)
            BitBlt(*dragImage, x, y, p.width, p.height, p.maskDC.get(), 0, 0, Rop::SrcPaint);
        BitBlt(*dragImage, x, y, p.width, p.height, p.imageDC.get(), 0, 0, Rop::SrcAnd);
    };
    if (grabbedOnly || !grabbed.groupMembers) {
        place(grabbed, Rop::SrcAnd);
        return;
    }
    // The grabbed piece goes on top: its mask first whitens what the others left there.
    for (int32_t m : *grabbed.groupMembers)
        if (m != g) place(pieces[size_t(m)], Rop::SrcAnd);
    place(grabbed, Rop::SrcPaint);
}

void ClearArranged(Piece& piece) {
    ForEachMember(piece, [](Piece& m) { m.arranged = 0; });
}

// ---- The fast-drag frame --------------------------------------------------------------

void PrepareFrame() {
    if (!frameEdges) return;
    frameRect = {dirtyRect.left - 1, dirtyRect.top - 1, dirtyRect.right + 1, dirtyRect.bottom + 1};
    ReplaceBitmap(*frameEdges, WidthOf(frameRect), HeightOf(frameRect));
    frameRect.right = frameRect.left + frameEdges->Width() - 1;
    frameRect.bottom = frameRect.top + frameEdges->Height() - 1;
}

namespace {

// Copies the frame's four one-pixel strips between the back buffer and frameEdges.
void CopyFrameStrips(bool save) {
    if (!frameEdges || !frameEdges->GetBitmap()) return;
    const int w = WidthOf(frameRect), h = HeightOf(frameRect);
    const int x = frameRect.left, y = frameRect.top;
    struct Strip {
        int x, y, w, h;
    };
    const Strip strips[] = {{0, 0, w, 1}, {0, 0, 1, h}, {w - 1, 0, 1, h}, {0, h - 1, w, 1}};
    for (const Strip& s : strips) {
        if (save)
            BitBlt(*frameEdges, s.x, s.y, s.w, s.h, &backBuffer, x + s.x, y + s.y, Rop::SrcCopy);
        else
            BitBlt(backBuffer, x + s.x, y + s.y, s.w, s.h, frameEdges.get(), s.x, s.y,
                   Rop::SrcCopy);
    }
}

} // namespace

void SaveFrameEdges() {
    CopyFrameStrips(true);
}

void RestoreFrameEdges() {
    CopyFrameStrips(false);
    DirtyAdd(frameRect);
}

void DrawFrame() {
    MoveTo(backBuffer, frameRect.left, frameRect.top);
    LineTo(backBuffer, frameRect.right, frameRect.top);
    LineTo(backBuffer, frameRect.right, frameRect.bottom);
    LineTo(backBuffer, frameRect.left, frameRect.bottom);
    LineTo(backBuffer, frameRect.left, frameRect.top);
}

void ResetRendering() {
    DirtyReset();
    redrawList.clear();
    redrawScratch.clear();
    clipRects.clear();
    ReleaseDragBuffers();
    dragRect = frameRect = Rect{};
    state = RenderingState{};
}
