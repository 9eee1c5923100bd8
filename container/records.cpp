#include "container/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/screen.h"
#include "boxes/boxes.h"
#include "timers/clock.h"

PieceRecord RecordOfPiece(const Piece& p) {
    PieceRecord r;
    r.x = p.x;
    r.y = p.y;
    r.leftEdge = int16_t(p.leftEdge);
    r.rightEdge = int16_t(p.rightEdge);
    r.topEdge = int16_t(p.topEdge);
    r.bottomEdge = int16_t(p.bottomEdge);
    r.leftExtent = int16_t(p.leftExtent);
    r.topExtent = int16_t(p.topExtent);
    r.rightExtent = int16_t(p.rightExtent);
    r.bottomExtent = int16_t(p.bottomExtent);
    r.homeWidth = int16_t(p.homeWidth);
    r.homeHeight = int16_t(p.homeHeight);
    r.homeX = int16_t(p.homeX);
    r.homeY = int16_t(p.homeY);
    r.orientedPictureWidth = int16_t(p.orientedPictureWidth);
    r.orientedPictureHeight = int16_t(p.orientedPictureHeight);
    r.rotation = int16_t(p.rotation);
    r.box = int8_t(p.box);
    r.arranged = int8_t(p.arranged);
    return r;
}

void PieceFromRecord(const PieceRecord& r, Piece& p) {
    p.x = r.x;
    p.y = r.y;
    p.leftEdge = r.leftEdge;
    p.rightEdge = r.rightEdge;
    p.topEdge = r.topEdge;
    p.bottomEdge = r.bottomEdge;
    p.leftExtent = r.leftExtent;
    p.topExtent = r.topExtent;
    p.rightExtent = r.rightExtent;
    p.bottomExtent = r.bottomExtent;
    p.homeWidth = r.homeWidth;
    p.homeHeight = r.homeHeight;
    p.homeX = r.homeX;
    p.homeY = r.homeY;
    p.orientedPictureWidth = r.orientedPictureWidth;
    p.orientedPictureHeight = r.orientedPictureHeight;
    p.rotation = r.rotation;
    p.box = r.box;
    p.arranged = r.arranged;
}

EdgeRecord RecordOfEdge(const Edge& e) {
    EdgeRecord r;
    std::copy(std::begin(e.basePoints), std::end(e.basePoints), r.basePoints);
    r.orientation = int8_t(e.orientation);
    r.owner = int16_t(e.owner);
    return r;
}

void EdgeFromRecord(const EdgeRecord& r, Edge& e) {
    std::copy(std::begin(r.basePoints), std::end(r.basePoints), e.basePoints);
    e.orientation = r.orientation;
    e.owner = r.owner;
}

PuzzleRecord RecordOfPuzzle(int gridRows, int gridColumns, const std::vector<Piece>& cutPieces,
                            const std::vector<Edge>& cutEdges, const std::vector<int32_t>& order) {
    PuzzleRecord r;
    r.header.rows = int16_t(gridRows);
    r.header.columns = int16_t(gridColumns);
    r.header.edgeCount = int16_t(cutEdges.size());
    for (const Piece& p : cutPieces)
        r.pieces.push_back(RecordOfPiece(p));
    for (const Edge& e : cutEdges)
        r.edges.push_back(RecordOfEdge(e));
    r.stackOrder.assign(order.begin(), order.end());
    return r;
}

namespace {

int16_t Hundredths(double factor) {
    return int16_t(std::lround(factor * 100));
}

BoxRecord RecordOfBox(const Box& box) {
    BoxRecord r;
    if (box.free) return r;
    r.left = int16_t(box.rect.left);
    r.top = int16_t(box.rect.top);
    r.right = int16_t(box.rect.right);
    r.bottom = int16_t(box.rect.bottom);
    r.restoreLeft = int16_t(box.restoreRect.left);
    r.restoreTop = int16_t(box.restoreRect.top);
    r.restoreRight = int16_t(box.restoreRect.right);
    r.restoreBottom = int16_t(box.restoreRect.bottom);
    r.flags = box.minimised ? kBoxMinimised : 0;
    r.pieceCount = int16_t(box.count);
    std::strncpy(r.name, box.name, kRecordBoxNameSize - 1);
    return r;
}

// The game as a standard screen would save it: the zoom and every place in logical pixels,
// the places on the board at the zoom as stored, so that any screen reads it alike.
void InLogicalPixels(PuzzleRecord& r, double ratio) {
    r.header.zoom = Hundredths(zoom / ratio);
    const double scale = r.header.zoom * 0.01 / zoom; // stored pixels per device pixel
    r.header.layoutZoom = Hundredths(layoutZoom * scale);
    auto logical = [ratio](int v) { return int(std::lround(v / ratio)); };
    for (size_t n = 0; n < r.pieces.size(); ++n) {
        PieceRecord& saved = r.pieces[n];
        const Piece& p = pieces[n];
        if (p.arranged != 0) {
            saved.x = p.x / ratio;
            saved.y = p.y / ratio;
        } else if (p.box >= 0 && p.box < kRecordBoxCount) {
            const Box& box = boxes[p.box];
            saved.x = logical(box.rect.left) + (p.x - box.rect.left) * scale;
            saved.y = logical(box.rect.top) + (p.y - box.rect.top) * scale;
        } else {
            saved.x = p.x * scale;
            saved.y = p.y * scale;
        }
    }
    for (int b = 0; b < kRecordBoxCount; ++b) {
        const Box& box = boxes[b];
        if (box.free) continue;
        r.boxes[size_t(b)].left = int16_t(logical(box.rect.left));
        r.boxes[size_t(b)].top = int16_t(logical(box.rect.top));
        r.boxes[size_t(b)].right = int16_t(logical(box.rect.right));
        r.boxes[size_t(b)].bottom = int16_t(logical(box.rect.bottom));
        r.boxes[size_t(b)].restoreLeft = int16_t(logical(box.restoreRect.left));
        r.boxes[size_t(b)].restoreTop = int16_t(logical(box.restoreRect.top));
        r.boxes[size_t(b)].restoreRight = int16_t(logical(box.restoreRect.right));
        r.boxes[size_t(b)].restoreBottom = int16_t(logical(box.restoreRect.bottom));
    }
}

} // namespace

PuzzleRecord RecordOfGame() {
    PuzzleRecord r = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    r.header.zoom = Hundredths(zoom);
    r.header.layoutZoom = Hundredths(layoutZoom);
    r.header.timeLimit = ClockTimeLeft();
    r.header.playSeconds = PlayTime() / 1000;
    for (int b = 0; b < kRecordBoxCount; ++b) {
        r.boxes[size_t(b)] = RecordOfBox(boxes[b]);
        r.boxOrder[size_t(b)] = int16_t(boxOrder[b]);
    }
    const double ratio = DeviceRatio();
    if (ratio != 1.0) InLogicalPixels(r, ratio);
    return r;
}
