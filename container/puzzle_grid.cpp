#include "container/puzzle_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "resources/strings.h"

namespace {

void Warn(int stringId) {
    const std::string text = LoadString(stringId, 128);
    MessageBox(text.c_str(), LoadString(StringCaption), BoxIcon::Warning);
}

// Point 0 of the right edge of piece p, or null when the records do not have one.
const EdgePoint* RightEdgeStart(int p) {
    if (p < 0 || p >= int(pieces.size())) return nullptr;
    const int e = pieces[size_t(p)].rightEdge;
    if (e < 0 || e >= edgeCount || e >= int(edges.size())) return nullptr;
    return &edges[size_t(e)].points[0];
}

void SetEnd(EdgePoint* points, int first, int x, int y) {
    for (int k = first; k < first + 3; ++k)
        points[k] = {int16_t(x), int16_t(y)};
}

// CheckGrid without a word: 0 when the grid can be made, else the string that says why.
int GridRefusal() {
    bool raised = false;
    if (cellWidth < kMinCellSize) {
        cellWidth = kMinCellSize;
        raised = true;
    }
    if (cellHeight < kMinCellSize) {
        cellHeight = kMinCellSize;
        raised = true;
    }
    if (raised) return StringTooManyPieces;
    if (int64_t(pictureHeight / cellHeight) * (pictureWidth / cellWidth) > kMaxPieces)
        return StringTooManyPieces;
    if (int64_t(rows) * columns < kMinPieces) return StringTooFewPieces;
    return 0;
}

} // namespace

int GridFromCount(int requested) {
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        Warn(ErrorUnknown);
        return 0;
    }
    const double aspect = double(pictureWidth) / double(pictureHeight);
    rows = int(std::sqrt(requested / aspect) + 0.5);
    if (rows < 1) rows = 1; // the columns below divide by it
    const int64_t n = requested;
    const int c1 = int(aspect * rows);
    const int c2 = requested / rows;
    columns = std::llabs(int64_t(c1) * rows - n) < std::llabs(int64_t(c2) * rows - n) ? c1 : c2;
    if (columns < 1) columns = 1;
    cellWidth = pictureWidth / columns;
    cellHeight = pictureHeight / rows;
    return 1;
}

int CheckGrid() {
    const int refusal = GridRefusal();
    if (refusal) Warn(refusal);
    return refusal == 0;
}

int NewGridRefusal(int requested) {
    if (requested <= 1) return StringTooFewPieces;
    if (pictureWidth <= 0 || pictureHeight <= 0) return ErrorUnknown;
    GridFromCount(requested);
    // Fewer pieces than asked at the smallest cell: more would not fit, so the check is
    // made to refuse it as too many.
    if (int64_t(rows) * columns < requested &&
        (cellWidth == kMinCellSize || cellHeight == kMinCellSize)) {
        --cellWidth;
        --cellHeight;
    }
    return GridRefusal();
}

int GridForNewPuzzle(int requested) {
    if (requested <= 1) return 0;
    const int refusal = NewGridRefusal(requested);
    if (refusal) Warn(refusal);
    return refusal == 0;
}

int MostPiecesAllowed() {
    const int32_t kept[] = {rows, columns, cellWidth, cellHeight};
    int most = 0;
    for (int n = kMaxPieces; n >= kMinPieces && most == 0; --n)
        if (NewGridRefusal(n) == 0) most = n;
    rows = kept[0];
    columns = kept[1];
    cellWidth = kept[2];
    cellHeight = kept[3];
    return most;
}

void FixEdgeEnds() {
    const int count = std::min(edgeCount, int(edges.size()));
    for (int i = 0; i < count; ++i) {
        Edge& e = edges[size_t(i)];
        for (int k = 0; k < kEdgePointCount; ++k)
            e.points[k] = {int16_t(int(e.basePoints[k].x * zoom)),
                           int16_t(int(e.basePoints[k].y * zoom))};
    }
    if (columns <= 0) return;
    for (int i = 0; i < count; ++i) {
        Edge& e = edges[size_t(i)];
        const int p = e.owner;
        const int c = p % columns;
        const int r = p / columns;
        if (e.orientation == EdgeVertical) {
            if (p + columns >= pieceCount)
                for (int k = 0; k < 3; ++k)
                    e.points[k].y = int16_t(pictureHeight - r * cellHeight - 1);
            if (r > 0)
                if (const EdgePoint* above = RightEdgeStart(p - columns))
                    SetEnd(e.points, 18, above->x, above->y - cellHeight);
        } else {
            // The start is the bottom end of the owner's own right edge, the far end that
            // of its left neighbour's; both are stored (along, across) = (x, y).
            if (c == columns - 1) {
                for (int k = 0; k < 3; ++k)
                    e.points[k].x = int16_t(pictureWidth - c * cellWidth - 1);
            } else if (const EdgePoint* own = RightEdgeStart(p)) {
                SetEnd(e.points, 0, own->x + cellWidth, own->y - cellHeight);
            }
            if (c > 0)
                if (const EdgePoint* left = RightEdgeStart(p - 1))
                    SetEnd(e.points, 18, left->x, left->y - cellHeight);
        }
    }
}
