/*
 * Lays out the puzzle's pieces: scattered at random, in a grid, or in a ring around the middle of
 * the board. Grid and ring take the same course: offer to break up the groups, then under the
 * timer list's lock shuffle the stacking order, raise the remaining groups and place the loose
 * pieces one by one, and finally redraw and present. Grouped or boxed pieces get no new place from
 * these two, while the scatter moves every piece. The scatter, the shuffle and the dissolving of
 * groups take no lock themselves.
 */
#include "input/arrange.h"

#include <algorithm>
#include <utility>

#include <cmath>
#include <string>
#include <vector>

#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "pieces/piece_commands.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {

constexpr int kMessageSize = 128; // a string-table text for a message box

// Pushes the piece inside the area w x h by at least margin, a random amount further; the
// bounds are taken once, before any correction.
void KeepInside(Piece& p, int w, int h, int margin) {
    const Rect b = PieceBounds(p);
    // The new left edge is margin + 1 plus up to half a cell: with margin 16, left edge -40 and a
    // draw of 30, x grows by 15 + 40 + 16 + 1 = 72 and the edge lands at 32.
    if (b.left < margin) p.x += (Rand() % cellWidth) / 2 - b.left + margin + 1;
    if (b.top < margin) p.y += (Rand() % cellHeight) / 2 - b.top + margin + 1;
    if (b.right > w - margin) p.x += w - (Rand() % cellWidth) / 2 - margin - b.right - 1;
    if (b.bottom > h - margin) p.y += h - (Rand() % cellHeight) / 2 - margin - b.bottom - 1;
}

bool IsLoose(const Piece& p) {
    return !p.groupMembers && p.box == -1;
}

// The question first, outside the lock; the groups broken on Yes.
void OfferUnlock() {
    // No leaves the groups whole and the layout still goes ahead around them.
    if (AskUnlockAll() != BoxYes) return;
    TimerListGuard guard;
    DissolveGroups();
}

// The shuffled stacking order, with every group brought to the top member by member.
std::vector<int32_t> ShuffledWithGroupsOnTop() {
    ShuffleOrder();
    // A copy, because Puzzle_ChangeLast reorders the stack while the loop runs; the caller also
    // raises pieces while walking it.
    std::vector<int32_t> list(stackOrder.begin(), stackOrder.begin() + pieceCount);
    for (int32_t n : list)
        if (pieces[size_t(n)].groupMembers)
            ForEachMember(pieces[size_t(n)], [](Piece& m) { Puzzle_ChangeLast(m.index); });
    return list;
}

void PresentClient() {
    // Present takes board coordinates: at scrollX 200 the client's column 0 is board column 200.
    Present(OffsetRect(ClientRect(), scrollX, scrollY));
}

} // namespace

void ShuffleOrder() {
    if (pieceCount <= 0 || int(stackOrder.size()) < pieceCount) return;
    for (int i = 0; i < pieceCount; ++i) {
        const int j = Rand() % pieceCount;
        // Swapping keeps the order a permutation, so no piece is lost or doubled.
        std::swap(stackOrder[size_t(i)], stackOrder[size_t(j)]);
    }
}

void Scatter() {
    if (!HasPuzzle()) return;
    const Rect client = ClientRect();
    const int w = std::max(pictureWidth, client.Width());
    const int h = std::max(pictureHeight, client.Height());
    const int m = scrollBarSize;
    for (int i = 0; i < pieceCount; ++i) {
        Piece& p = pieces[size_t(i)];
        p.x = Rand() % w - cellWidth;
        p.y = Rand() % h - cellHeight;
        KeepInside(p, w, h, m);
    }
}

void RotateRandomly(int passes, bool top) {
    static constexpr int kTurns[3] = {TurnLeft, TurnRight, TurnHalf};
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < pieceCount; ++i) {
            // In one pass a piece stays as it is with chance 1/2 and gets each of the three turns
            // with chance 1/6.
            if ((Rand() & 1) == 0) continue;
            RotatePiece(i, kTurns[Rand() % 3], top);
        }
}

int AskUnlockAll() {
    bool grouped = false;
    {
        // Auto solve may be merging groups on the timer thread; the question waits outside.
        TimerListGuard guard;
        grouped = std::any_of(pieces.begin(), pieces.begin() + std::max(pieceCount, 0),
                              [](const Piece& p) { return p.groupMembers != nullptr; });
    }
    // With nothing to unlock the answer counts as Yes and no box appears.
    if (!grouped) return BoxYes;
    const std::string text = LoadString(StringUnlockAll, kMessageSize);
    return MessageBox(text.c_str(), LoadString(StringCaption), BoxIcon::Question,
                      BoxButtons::YesNo);
}

void DissolveGroups() {
    for (int i = 0; i < pieceCount; ++i) {
        Piece& p = pieces[size_t(i)];
        // The lowest-numbered member clears the whole group: for 2, 5 and 7 the work is done at i
        // = 2, and 5 and 7 are skipped here later.
        if (!p.groupMembers) continue;
        // Holding the list keeps it alive while the members drop their references to it.
        const std::shared_ptr<std::vector<int32_t>> members = p.groupMembers;
        for (int32_t n : *members) {
            if (n == i) continue;
            Piece& m = pieces[size_t(n)];
            m.groupMembers.reset();
            m.leftNeighbour = m.rightNeighbour = m.topNeighbour = m.bottomNeighbour = -1;
            if (m.box != -1) TakeFromBox(n, true);
        }
        p.groupMembers.reset();
        // Its links would still mark sides as solved that no longer are.
        p.leftNeighbour = p.rightNeighbour = p.topNeighbour = p.bottomNeighbour = -1;
    }
}

void ArrangeInGrid() {
    if (!HasPuzzle()) return;
    // Every path from here on must reach SetBusy(false), so an early return added below would have
    // to call it too.
    SetBusy(true);
    OfferUnlock();
    {
        TimerListGuard guard;
        ForgetDragSprite(); // it holds the board as it was before the pieces move
        const int m = scrollBarSize;
        // The longer side of the puzzle always runs across: 8 columns by 12 rows are laid as 8
        // lines of 12.
        const int perLine = std::max(rows, columns);
        const int lines = std::min(rows, columns);
        const int stepX = (boardWidth - 2 * m) / perLine;
        const int stepY = (boardHeight - 2 * m) / lines;
        DirtyReset();
        const int x0 = (stepX - cellWidth) >> 1;
        int x = x0;
        int y = (stepY - cellHeight) >> 1;
        CopyBackground(Rect{}, true);
        const std::vector<int32_t> list = ShuffledWithGroupsOnTop();
        int k = 0;
        for (int32_t n : list) {
            Piece& p = pieces[size_t(n)];
            if (!IsLoose(p)) continue;
            // Counts placed pieces only, so skipped ones leave no gaps in the grid.
            ++k;
            p.x = x;
            p.y = y;
            if (k % perLine != 0) {
                x += stepX;
            } else {
                y += stepY;
                x = x0;
            }
            // Raising each piece as it is placed makes the stacking follow the shuffled list.
            Puzzle_ChangeLast(n);
            p.arranged = 0;
        }
        RedrawWindowRect(ClientRect());
    }
    if (HasFlags(FlagOutlineSolved)) RedrawBoard();
    {
        TimerListGuard guard;
        PresentClient();
    }
    SetBusy(false);
}

void ArrangeAtEdge() {
    if (!HasPuzzle()) return;
    SetBusy(true);
    OfferUnlock();
    {
        TimerListGuard guard;
        ForgetDragSprite(); // it holds the board as it was before the pieces move
        DirtyReset();
        CopyBackground(Rect{}, true);
        const std::vector<int32_t> list = ShuffledWithGroupsOnTop();
        const int n = int(std::count_if(list.begin(), list.end(),
                                        [](int32_t i) { return !pieces[size_t(i)].groupMembers; }));
        // Guards the division below when every piece is grouped.
        if (n > 0) {
            const int m = scrollBarSize;
            // Slightly more than a full turn (about 6.28) shared among the ungrouped pieces; boxed
            // ones count in n but take no place.
            const double step = 7.03 / n;
            double theta = 0;
            const int cx = (boardWidth - cellWidth) >> 1;
            const int cy = (boardHeight - cellHeight) >> 1;
            const double r0 = 0.3846153846153846 * std::min(boardWidth, boardHeight);
            for (int32_t i : list) {
                Piece& p = pieces[size_t(i)];
                if (!IsLoose(p)) continue;
                const double s = std::sin(theta), c = std::cos(theta);
                // The radius runs from 1.2 r0 above and below the centre to 1.8 r0 at its sides:
                // with a shorter board side of 1000, r0 is about 385 and the radius 462 to 692.
                // Where that passes the board's edge, KeepInside pulls the piece back in.
                const double rho = r0 + std::fabs(0.2 * r0 * s) + std::fabs(0.8 * r0 * c);
                p.x = int(rho * c) + cx;
                p.y = int(rho * s) + cy;
                KeepInside(p, boardWidth, boardHeight, m);
                // The angle grows a little faster near the top and bottom, where the sine is
                // largest.
                theta += std::fabs(0.03 * s) + step;
                p.arranged = 1;
                Puzzle_ChangeLast(i);
            }
        }
    }
    if (HasFlags(FlagOutlineSolved)) RedrawBoard();
    {
        TimerListGuard guard;
        RedrawWindowRect(ClientRect());
        PresentClient();
    }
    SetBusy(false);
}
