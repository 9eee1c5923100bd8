#include "board/joining.h"

#include <cstdlib>
#include <new>

#include "board/rendering.h"
#include "geometry/outline.h"
#include "platform/ui.h"
#include "services/errors.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace {

constexpr int kSoundJoin = 5207;
constexpr int kSoundComplete = 5206;
constexpr int kNoDistance = 100000;

// While a drop joins, the merge that completes the puzzle leaves its sound to the drop,
// which plays it once the timer list's lock is released.
struct {
    bool deferring = false;
    bool completionOwed = false;
} joining;

SolvedListener solvedListener = nullptr;

// Sides in the order a tie is broken.
enum { kLeft, kRight, kTop, kBottom, kSides };

int32_t& Link(Piece& p, int side) {
    switch (side) {
    case kLeft:
        return p.leftNeighbour;
    case kRight:
        return p.rightNeighbour;
    case kTop:
        return p.topNeighbour;
    default:
        return p.bottomNeighbour;
    }
}

int Opposite(int side) {
    static constexpr int opposite[kSides] = {kRight, kLeft, kBottom, kTop};
    return opposite[side];
}

void RenderOutline(Piece& p) {
    if (!p.imageDC) return;
    DrawPieceOutline(p, *p.imageDC, 0, 0, p.index == lastPiece ? lastPieceColor : curveColor,
                     false);
}

bool InGroupOf(const Piece& t, int32_t r) {
    if (r == t.index) return true;
    if (!t.groupMembers) return false;
    for (int32_t m : *t.groupMembers)
        if (m == r) return true;
    return false;
}

} // namespace

int32_t LinkNeighbours(Piece& p, bool join) {
    const int tol = snapTolerance;
    int32_t candidate[kSides];
    int distance[kSides];
    for (int s = 0; s < kSides; ++s) {
        candidate[s] = Link(p, s);
        distance[s] = -1; // none found in this search
    }
    int best = kNoDistance;
    auto take = [&](int side, int32_t q, int d) {
        candidate[side] = q;
        distance[side] = d;
        if (d <= best) best = d;
    };

    for (int i = 0; i < pieceCount; ++i) {
        const int32_t qn = stackOrder[size_t(i)];
        const Piece& q = pieces[size_t(qn)];
        if (join && (qn == p.index || q.box != p.box)) continue;

        const int dv = int(p.y - q.y);
        if (std::abs(dv) < tol) {
            if (candidate[kLeft] == -1) {
                const int h = int(p.x - (q.x + q.homeWidth));
                if (std::abs(h) < tol && p.leftEdge != -1 && q.rightEdge == p.leftEdge)
                    take(kLeft, qn, dv * dv + h * h);
            }
            if (candidate[kRight] == -1) {
                const int h = int(p.x + p.homeWidth - q.x);
                if (std::abs(h) < tol && p.rightEdge != -1 && q.leftEdge == p.rightEdge)
                    take(kRight, qn, dv * dv + h * h);
            }
        }
        const int dh = int(p.x - q.x);
        if (std::abs(dh) < tol) {
            if (candidate[kTop] == -1) {
                const int v = int(p.y - (q.y + q.homeHeight));
                if (std::abs(v) < tol && p.topEdge != -1 && q.bottomEdge == p.topEdge)
                    take(kTop, qn, dh * dh + v * v);
            }
            if (candidate[kBottom] == -1) {
                const int v = int(p.y + p.homeHeight - q.y);
                if (std::abs(v) < tol && p.bottomEdge != -1 && q.topEdge == p.bottomEdge)
                    take(kBottom, qn, dh * dh + v * v);
            }
        }
    }

    const bool outlineSolved = HasFlags(FlagOutlineSolved);
    if (join) {
        for (int s = 0; s < kSides; ++s) {
            if (distance[s] != best) continue;
            const int32_t qn = candidate[s];
            Piece& q = pieces[size_t(qn)];
            Link(p, s) = qn;
            MergeGroups(q, p.index);
            Link(q, Opposite(s)) = p.index;
            if (outlineSolved) {
                RenderOutline(p);
                RenderOutline(q);
            }
            return qn;
        }
        return -1;
    }

    if (outlineSolved)
        for (int s = 0; s < kSides; ++s)
            if (candidate[s] != -1 && candidate[s] != Link(p, s))
                RenderOutline(pieces[size_t(candidate[s])]);
    for (int s = 0; s < kSides; ++s)
        Link(p, s) = candidate[s];
    if (outlineSolved) RenderOutline(p);
    for (int s = 0; s < kSides; ++s)
        if (candidate[s] != -1) Link(pieces[size_t(candidate[s])], Opposite(s)) = p.index;
    return -1;
}

void MergeGroups(Piece& t, int32_t r) {
    if (InGroupOf(t, r)) return;
    Piece& other = pieces[size_t(r)];
    const int n = t.GroupCount(), m = other.GroupCount();
    const int newCount = (n ? n : 1) + (m ? m : 1);
    if (newCount == pieceCount && HasFlags(FlagSound)) {
        if (joining.deferring)
            joining.completionOwed = true;
        else
            PlayWhenUnlocked(kSoundJoin);
    }

    // Keep r's list alive while its members move over.
    const std::shared_ptr<std::vector<int32_t>> old = other.groupMembers;
    try {
        if (!t.groupMembers) t.groupMembers = std::make_shared<std::vector<int32_t>>(1, t.index);
        t.groupMembers->reserve(size_t(newCount));
        if (old)
            t.groupMembers->insert(t.groupMembers->end(), old->begin(), old->end());
        else
            t.groupMembers->push_back(r);
    } catch (const std::bad_alloc&) {
        ReportError(nullptr, ErrorAllocate, 1528);
        t.groupMembers.reset();
        PostCloseRequest(); // the groups can no longer be trusted
        return;
    }
    for (int32_t member : *t.groupMembers)
        if (member != t.index) pieces[size_t(member)].groupMembers = t.groupMembers;
    if (newCount == pieceCount && solvedListener &&
        !HasAnyFlag(FlagLoadingContainer | FlagRecut | FlagMaking))
        solvedListener(PlayTime());
}

void SetSolvedListener(SolvedListener listener) {
    solvedListener = listener;
}

void AlignGroup(int32_t anchor, bool relink) {
    Piece& a = pieces[size_t(anchor)];
    if (!a.groupMembers) return;
    const std::shared_ptr<std::vector<int32_t>> members = a.groupMembers;
    const int ox = int(a.x - a.homeX), oy = int(a.y - a.homeY);
    for (int32_t m : *members) {
        if (m == anchor) continue;
        Piece& p = pieces[size_t(m)];
        p.x = p.homeX + ox;
        p.y = p.homeY + oy;
    }
    if (!relink) return;
    for (int32_t m : *members)
        LinkNeighbours(pieces[size_t(m)], false);
}

JoinResult JoinOnDrop(Piece& g) {
    JoinResult result;
    const int c0 = g.GroupCount();
    joining.deferring = true;
    joining.completionOwed = false;
    if (!HasFlags(FlagAutoSolving) && g.groupMembers) {
        // The joins below replace g's array; walk the one it had.
        const std::shared_ptr<std::vector<int32_t>> members = g.groupMembers;
        for (int32_t m : *members) {
            if (m == g.index) continue;
            result.anchor = LinkNeighbours(pieces[size_t(m)], true);
            if (result.anchor != -1) break;
        }
    }
    if (result.anchor == -1) result.anchor = LinkNeighbours(g, true);
    // The anchor stays the first piece joined: its group keeps its place.
    for (int more = 0; more < 3 && result.anchor != -1; ++more)
        if (LinkNeighbours(g, true) == -1) break;
    joining.deferring = false;
    result.completionOwed = joining.completionOwed;

    if (g.groupMembers) {
        const std::shared_ptr<std::vector<int32_t>> members = g.groupMembers;
        for (int32_t m : *members)
            Puzzle_ChangeLast(m);
    }
    result.grew = g.GroupCount() != c0;
    return result;
}

int DropSound(int32_t g, const JoinResult& join) {
    if (!join.grew || !HasFlags(FlagSound) || !IsValidPiece(g)) return 0;
    return pieces[size_t(g)].GroupCount() == pieceCount ? kSoundComplete : kSoundJoin;
}

void PlayDropSound(int32_t g, const JoinResult& join) {
    if (join.completionOwed) PlayWhenUnlocked(kSoundJoin);
    if (const int sound = DropSound(g, join)) PlayWhenUnlocked(sound);
}
