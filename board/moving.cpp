#include "board/moving.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "board/blink.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/outline.h"
#include "platform/surface.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {

int WidthOf(const Rect& r) {
    return r.right - r.left + 1;
}
int HeightOf(const Rect& r) {
    return r.bottom - r.top + 1;
}

// Every member of the piece's group other than the piece itself.
template <typename F> void ForEachOtherMember(Piece& p, F f) {
    if (!p.groupMembers) return;
    const std::shared_ptr<std::vector<int32_t>> members = p.groupMembers;
    for (int32_t m : *members)
        if (m != p.index) f(pieces[size_t(m)]);
}

// Re-renders piece n's outline in color and redraws it where it lies.
void Recolour(int32_t n, ColorRef color) {
    Piece& p = pieces[size_t(n)];
    DirtyReset();
    if (p.imageDC) DrawPieceOutline(p, *p.imageDC, 0, 0, color, false);
    const Rect bounds = PieceBounds(p);
    if (p.box == -1)
        DrawPiece(p, &backBuffer, false);
    else
        LayBoxContents(p.box, bounds, false);
    LayBoxesOver(bounds, false);
    Present(dirtyRect);
}

// dragUnder holds what lies under the sprite as a ring: board point (x, y) of dragRect is
// at ((x - ring.x) mod w, (y - ring.y) mod h) of it, w x h being the sprite's size. A drag
// step then leaves what the old and the new rectangle share where it is and exchanges only
// the strips between them; a whole save starts the ring at dragRect's corner.
struct UnderRing {
    int x = 0, y = 0;
};
UnderRing ring;

int Wrap(int v, int n) {
    v %= n;
    return v < 0 ? v + n : v;
}

// Calls f(part, ux, uy) for each of the up to four parts of r (board, inclusive, no larger
// than dragRect) with where the part's top-left corner lies in dragUnder.
template <typename F> void ForEachRingPart(const Rect& r, F f) {
    const int w = WidthOf(dragRect), h = HeightOf(dragRect);
    if (w <= 0 || h <= 0) return;
    struct Run {
        int board, ring, length;
    };
    const int ux = Wrap(r.left - ring.x, w), uy = Wrap(r.top - ring.y, h);
    const int firstW = std::min(WidthOf(r), w - ux), firstH = std::min(HeightOf(r), h - uy);
    const Run cols[] = {{r.left, ux, firstW}, {r.left + firstW, 0, WidthOf(r) - firstW}};
    const Run rows[] = {{r.top, uy, firstH}, {r.top + firstH, 0, HeightOf(r) - firstH}};
    for (const Run& row : rows)
        for (const Run& col : cols)
            if (row.length > 0 && col.length > 0)
                f(Rect{col.board, row.board, col.board + col.length - 1,
                       row.board + row.length - 1},
                  col.ring, row.ring);
}

void RingToBoard(const Rect& r) {
    ForEachRingPart(r, [](const Rect& part, int ux, int uy) {
        BitBlt(backBuffer, part.left, part.top, WidthOf(part), HeightOf(part), dragUnder.get(), ux,
               uy, Rop::SrcCopy);
    });
}

void BoardToRing(const Rect& r) {
    if (!dragUnder) return;
    ForEachRingPart(r, [](const Rect& part, int ux, int uy) {
        BitBlt(*dragUnder, ux, uy, WidthOf(part), HeightOf(part), &backBuffer, part.left, part.top,
               Rop::SrcCopy);
    });
}

// The sprite composed over what the ring holds under dragRect, as copying the ring back,
// ORing the mask and ANDing the image would leave it, and presented in the same pass: the
// window takes the composite as it is made instead of reading the back buffer again.
void ComposeOverRingAndPresent() {
    ForEachRingPart(dragRect, [](const Rect& part, int ux, int uy) {
        ComposeSprite(backBuffer, part.left, part.top, WidthOf(part), HeightOf(part), *dragUnder,
                      ux, uy, *dragMask, *dragImage, part.left - dragRect.left,
                      part.top - dragRect.top, windowDC, part.left - scrollX, part.top - scrollY);
    });
}

// Presents the parts of outer (inclusive) that inner leaves out.
void PresentAround(const Rect& outer, const Rect& inner) {
    const int top = std::max(outer.top, inner.top), bottom = std::min(outer.bottom, inner.bottom);
    const Rect parts[] = {
        {outer.left, outer.top, outer.right, std::min(outer.bottom, inner.top - 1)},
        {outer.left, std::max(outer.top, inner.bottom + 1), outer.right, outer.bottom},
        {outer.left, top, std::min(outer.right, inner.left - 1), bottom},
        {std::max(outer.left, inner.right + 1), top, outer.right, bottom},
    };
    for (const Rect& part : parts)
        if (part.left <= part.right && part.top <= part.bottom) Present(part);
}

// Calls f for each part of a that b, a rectangle of the same size, leaves uncovered.
template <typename F> void ForEachUncovered(const Rect& a, const Rect& b, F f) {
    Rect rest = a;
    if (b.left > a.left) {
        f(Rect{a.left, a.top, std::min(a.right, b.left - 1), a.bottom});
        rest.left = b.left;
    } else if (b.right < a.right) {
        f(Rect{std::max(a.left, b.right + 1), a.top, a.right, a.bottom});
        rest.right = b.right;
    }
    if (rest.left > rest.right) return;
    if (b.top > a.top)
        f(Rect{rest.left, a.top, rest.right, std::min(a.bottom, b.top - 1)});
    else if (b.bottom < a.bottom)
        f(Rect{rest.left, std::max(a.top, b.bottom + 1), rest.right, a.bottom});
}

// The shift that brings the span lo..hi inside 0..size - 1; where the span is the larger,
// its low end goes to 0.
int ShiftInside(int lo, int hi, int size) {
    if (lo < 0) return -lo;
    if (hi > size - 1) return std::max(size - 1 - hi, -lo);
    return 0;
}

} // namespace

void SelectPiece(int32_t p) {
    if (!HasPuzzle() || p == lastPiece) return;
    TimerListGuard guard;
    if (IsValidPiece(lastPiece)) Recolour(lastPiece, curveColor);
    lastPiece = p;
    if (IsValidPiece(p)) Recolour(p, lastPieceColor);
}

void ClampDrag(int& dx, int& dy) {
    if (!HasFlags(FlagDragging)) return;
    const Rect r = OffsetRect(dragRect, dx, dy);
    if (r.left < 0 && dx < 0)
        dx -= r.left + 1;
    else if (r.right > boardWidth - 1 && dx > 0)
        dx += boardWidth - r.right - 1;
    if (r.top < 0 && dy < 0)
        dy -= r.top + 1;
    else if (r.bottom > boardHeight - 1 && dy > 0)
        dy += boardHeight - r.bottom - 1;
}

GroupShift ShiftOntoBoard(int32_t g) {
    if (!IsValidPiece(g)) return {};
    Piece& p = pieces[size_t(g)];
    if (p.box != -1) return {};
    Rect r = PieceBounds(p);
    ForEachMember(p, [&r](Piece& m) {
        const Rect b = PieceBounds(m);
        r = {std::min(r.left, b.left), std::min(r.top, b.top), std::max(r.right, b.right),
             std::max(r.bottom, b.bottom)};
    });
    return {ShiftInside(r.left, r.right, boardWidth), ShiftInside(r.top, r.bottom, boardHeight)};
}

void KeepGroupOnBoard(int32_t g) {
    const GroupShift shift = ShiftOntoBoard(g);
    if (shift.dx == 0 && shift.dy == 0) return;
    TimerListGuard guard;
    ClearFlags(FlagDragging);
    MoveGroup(g, shift.dx, shift.dy, false, true);
    MoveGroup(g, 0, 0, true, true);
}

void MoveGroup(int32_t g, int dx, int dy, bool drop, bool redraw) {
    if (!IsValidPiece(g)) return;
    Piece& p = pieces[size_t(g)];
    JoinResult joined;
    {
        TimerListGuard guard; // a blink may be drawing on the board meanwhile
        const bool fast = HasFlags(FlagFastDrag);
        if (busyCount.load() == 0) ClampDrag(dx, dy);

        DirtyReset();
        const bool dragging = HasFlags(FlagDragging);
        if (!dragging || drop) DirtyAdd(PieceBounds(p));
        p.x += dx;
        p.y += dy;

        if (drop) joined = JoinOnDrop(p);

        // A plain step moves the sprite over the ring. Fast drag's frame lies partly inside
        // the sprite's rectangle, so it takes the whole under back and saves it afresh.
        const bool step = dragging && !drop;
        const bool spriteStep = step && redraw && !fast && dragUnder && dragMask && dragImage;
        const Rect from = dragRect;
        if (step) {
            if (spriteStep)
                ForEachUncovered(from, OffsetRect(from, dx, dy), RingToBoard);
            else
                RingToBoard(from);
            if (fast) RestoreFrameEdges();
            DirtyAdd(from);
        } else {
            StampGroup(p);
            EraseGroup(g);
            p.x -= dx;
            p.y -= dy;
            BuildDragImage(g, fast, true);
            p.x += dx;
            p.y += dy;
            const Rect kept = dirtyRect;
            DirtyReset();
            DirtyAdd(PieceBounds(p));
            ForEachOtherMember(p, [](Piece& m) { DirtyAdd(PieceBounds(m)); });
            if (fast && !drop)
                PrepareFrame();
            else if (fast)
                RestoreFrameEdges();
            DirtyAdd(kept);
        }

        SetFlags(FlagDragging);
        dragRect = OffsetRect(dragRect, dx, dy);
        ForEachOtherMember(p, [dx, dy](Piece& m) {
            m.x += dx;
            m.y += dy;
        });

        DirtyAdd(dragRect);
        if (spriteStep) {
            ForEachUncovered(dragRect, from, BoardToRing);
        } else {
            ring = {dragRect.left, dragRect.top};
            BoardToRing(dragRect);
        }

        if (fast && !drop) {
            frameRect = OffsetRect(frameRect, dx, dy);
            SaveFrameEdges();
        }

        if (drop) {
            if (joined.anchor == -1) {
                AlignGroup(g, true);
            } else {
                AlignGroup(joined.anchor, true);
                const Rect kept = dirtyRect;
                DirtyReset();
                DirtyAdd(PieceBounds(p));
                ForEachOtherMember(p, [](Piece& m) { DirtyAdd(PieceBounds(m)); });
                BuildDragImage(g, fast, true);
                DirtyAdd(kept);
                if (IsValidPiece(lastPiece)) BlinkPiece(lastPiece);
            }
        }

        if (redraw) {
            if (fast && drop) BuildDragImage(g, false, false);
            const int w = WidthOf(dragRect), h = HeightOf(dragRect);
            if (spriteStep) {
                ComposeOverRingAndPresent();
                PresentAround(dirtyRect, dragRect);
            } else {
                BitBlt(backBuffer, dragRect.left, dragRect.top, w, h, dragMask.get(), 0, 0,
                       Rop::SrcPaint);
                BitBlt(backBuffer, dragRect.left, dragRect.top, w, h, dragImage.get(), 0, 0,
                       Rop::SrcAnd);
            }
            if (fast) {
                if (!drop) DrawFrame();
                const int fw = frameEdges ? frameEdges->Width() : 0;
                const int fh = frameEdges ? frameEdges->Height() : 0;
                DirtyAdd(frameRect.left, frameRect.top, frameRect.left + fw, frameRect.top + fh);
            }
            if (drop && !HasFlags(FlagAutoSolving)) LayBoxesOver(dragRect, false);
            if (!spriteStep) Present(dirtyRect);
        }

        if (drop) {
            Puzzle_ChangeLast(g);
            ClearFlags(FlagDragging);
        }
    }
    // Played with the lock released: a sound lasts, and a tick must not wait for it.
    if (drop) PlayDropSound(g, joined);
}
