#include "pieces/piece_commands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/outline.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "timers/timer.h"

namespace {

void Outline(Piece& p, ColorRef color) {
    if (p.imageDC) DrawPieceOutline(p, *p.imageDC, 0, 0, color, false);
}

ColorRef OwnColour(const Piece& p) {
    return p.index == lastPiece ? lastPieceColor : curveColor;
}

// The group's members, or the piece alone.
std::vector<int32_t> MembersOf(const Piece& p) {
    if (p.groupMembers) return *p.groupMembers;
    return {p.index};
}

} // namespace

void RotatePiece(int32_t piece, int direction, bool top) {
    if (!IsValidPiece(piece)) return;
    TimerListGuard guard; // a blink may be drawing the board meanwhile
    Piece& p = pieces[size_t(piece)];
    int fromBox = -1, sumX = 0, sumY = 0;
    if (top) {
        fromBox = TakeFromBox(piece, true);
        DirtyReset();
        const Rect b = PieceBounds(p);
        sumX = b.left + b.right;
        sumY = b.top + b.bottom;
    }
    StampGroup(p);
    RepairArea(p, true);
    RotateBitmaps(p, direction);
    RotateGeometry(p, direction);
    if (!top) return;

    const Rect b = PieceBounds(p);
    p.x -= (b.left + b.right - sumX) >> 1; // arithmetic shift: toward minus infinity
    p.y -= (b.top + b.bottom - sumY) >> 1;
    const std::vector<int32_t> members = MembersOf(p);
    for (int32_t m : members)
        if (m != piece) RotatePiece(m, direction, false);
    AlignGroup(piece, false);
    if (IsBoxInUse(fromBox)) {
        PutInBox(fromBox, piece, true);
        return;
    }
    // Members swung round a piece near an edge could land out of the user's reach.
    const GroupShift shift = ShiftOntoBoard(piece);
    for (int32_t m : members) {
        pieces[size_t(m)].x += shift.dx;
        pieces[size_t(m)].y += shift.dy;
    }
    for (int32_t m : members)
        if (m != piece) DrawPiece(pieces[size_t(m)], &backBuffer, true);
    if (piece == lastPiece) Outline(p, lastPieceColor);
    DrawPiece(p, &backBuffer, true);
    Present(dirtyRect);
}

void UnlockPiece(int32_t piece) {
    if (!IsValidPiece(piece)) return;
    TimerListGuard guard;
    Piece& p = pieces[size_t(piece)];
    ++moveCounter;
    if (!p.groupMembers) return;
    const std::vector<int32_t> members = *p.groupMembers;

    // The sides it leaves are no longer solved; drawn before the links go.
    const int32_t former[4] = {p.leftNeighbour, p.topNeighbour, p.rightNeighbour,
                               p.bottomNeighbour};
    for (int32_t n : former)
        if (n >= 0) Outline(pieces[size_t(n)], curveColor);
    for (int32_t m : members) {
        Piece& q = pieces[size_t(m)];
        q.groupMembers.reset();
        q.leftNeighbour = q.topNeighbour = q.rightNeighbour = q.bottomNeighbour = -1;
    }
    DirtyReset();
    RepairArea(p, true);

    // Out of reach of every neighbour, so that the others rejoin without it.
    const int push = snapTolerance + 1;
    p.x += Rand() > 16383 ? push : -push;
    p.y += Rand() > 16383 ? push : -push;
    for (int32_t m : members) {
        if (m == piece) continue;
        for (int i = 0; i < 4; ++i)
            if (LinkNeighbours(pieces[size_t(m)], true) == -1) break;
    }

    for (int32_t n : former)
        if (n >= 0) DrawPiece(pieces[size_t(n)], &backBuffer, false);
    Outline(p, OwnColour(p));
    DrawPiece(p, &backBuffer, true);
    if (IsBoxInUse(p.box)) {
        const int32_t b = p.box;
        SelectBox(b);
        --boxes[b].count;
        PutInBox(b, piece, false);
        DirtyAdd(boxes[b].rect);
    }
    Present(dirtyRect);
}

void SendToBack(int32_t piece) {
    if (!IsValidPiece(piece)) return;
    TimerListGuard guard;
    Piece& p = pieces[size_t(piece)];
    if (p.GroupCount() == pieceCount) return;
    const std::vector<int32_t> members = MembersOf(p);
    for (int32_t m : members)
        Puzzle_ChangeLast(m);
    const size_t k = std::min(members.size(), stackOrder.size());
    std::rotate(stackOrder.begin(), stackOrder.begin() + std::ptrdiff_t(k), stackOrder.end());

    DirtyReset();
    Outline(p, curveColor);
    lastPiece = -1;
    if (IsBoxInUse(p.box)) {
        DrawBoxContents(p.box, boxes[p.box].rect, true);
    } else {
        StampGroup(p);
        RedrawWindowRect({0, 0, boardWidth, boardHeight});
    }
    Present(dirtyRect);
}

void RightWayUp(int32_t piece, int32_t reference) {
    if (!IsValidPiece(piece)) return;
    const Piece& a = pieces[size_t(piece)];
    int target = 0;
    if (IsValidPiece(reference)) {
        const int r = pieces[size_t(reference)].rotation;
        target = (r == 180 || r == -180) && a.rotation == 180 ? 180 : r;
    }
    switch (NormaliseAngle(target - a.rotation)) {
    case 90:
        RotatePiece(piece, TurnRight, true);
        break;
    case -90:
        RotatePiece(piece, TurnLeft, true);
        break;
    case 180:
    case -180:
        RotatePiece(piece, TurnHalf, true);
        break;
    default:
        break;
    }
}
