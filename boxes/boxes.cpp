#include "boxes/boxes.h"

#include <algorithm>

#include "app/errors.h"
#include "app/settings.h"
#include "app/sound.h"
#include "app/state_flags.h"
#include "board/rendering.h"
#include "container/bitmap_resources.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "view/board_view.h"

Box boxes[kBoxCount];
int32_t boxOrder[kBoxCount];
int32_t selectedBox = -1;
DC boxControls;
DC boxUnder;
ColorRef lastBoxBrush = Rgb(0, 0, 128);
Rect boxUnderRect;

namespace {

constexpr int kCannotCreateBitmap = 108;
constexpr int kCannotLoadBitmap = 112;
constexpr int kSoundDump = 5210;
constexpr ColorRef kLightGray = Rgb(192, 192, 192);

struct BoxesState {
    bool releaseHookAdded = false;
};
BoxesState state;

// The inclusive intersection; false when the two do not meet.
bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left <= out.right && out.top <= out.bottom;
}

// Copies the inclusive board rectangle r of box b's picture onto the back buffer.
void CopyToBackBuffer(Box& box, const Rect& r) {
    if (!box.dc) return;
    BitBlt(backBuffer, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, box.dc.get(),
           r.left - box.rect.left, r.top - box.rect.top, Rop::SrcCopy);
}

// Brings pieces lying off the board back onto it, as a dump does.
void BringOntoBoard(Piece& p, const Rect& b) {
    auto shift = [&p](double dx, double dy) {
        if (!p.groupMembers) {
            p.x += dx;
            p.y += dy;
            return;
        }
        for (int32_t m : *p.groupMembers) {
            pieces[size_t(m)].x += dx;
            pieces[size_t(m)].y += dy;
        }
    };
    if (p.groupMembers) {
        if (b.left < 0) shift((cellWidth >> 1) - b.left, 0);
        if (b.top < 0) shift(0, (cellHeight >> 1) - b.top);
    } else {
        if (b.left < 0) p.x = cellWidth >> 1;
        if (b.top < 0) p.y = cellHeight >> 1;
    }
    if (b.top > boardHeight - cellHeight) shift(0, boardHeight - b.top - cellHeight);
    if (b.left > boardWidth - cellWidth) shift(boardWidth - b.left - cellWidth, 0);
}

// Empties box b onto the board without presenting. Boxes cannot be minimised yet, so
// there is no box to restore first.
void DumpBox(int32_t b) {
    if (HasFlags(FlagMaking) || !IsBoxInUse(b)) return;
    Box& box = boxes[b];
    DirtyReset();
    for (int i = pieceCount - 1; i >= 0; --i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box != b) continue;
        p.box = -1;
        const Rect bounds = PieceBounds(p);
        RepairArea(p, false);
        BringOntoBoard(p, bounds);
        DrawPiece(p, &backBuffer, false);
    }
    if (!box.minimised) DrawBoxContents(b, box.rect, true);
    const Rect area = dirtyRect;
    DrawBoxesOver(area, false);
    if (HasFlags(FlagSound)) PlayWave(kSoundDump);
    box.count = 0;
}

} // namespace

int InitBoxes() {
    for (int i = 0; i < kBoxCount; ++i) {
        boxOrder[i] = i;
        boxes[i].number = i;
    }
    boxControls.Select(LoadBitmapResource("boxcontrols"));
    if (!boxControls.GetBitmap()) {
        ReportError(nullptr, kCannotLoadBitmap, 688);
        return 0;
    }
    lastBoxBrush =
        Rgb(ReadSetting(kSettingLastBoxColor.red), ReadSetting(kSettingLastBoxColor.green),
            ReadSetting(kSettingLastBoxColor.blue));
    if (!state.releaseHookAdded) {
        AddReleaseHook([](bool recut) {
            if (recut) return;
            DumpAllBoxes();
            selectedBox = -1;
        });
        state.releaseHookAdded = true;
    }
    return 1;
}

void FreeBoxes() {
    for (Box& box : boxes)
        box.dc.reset(); // the DC owns its bitmap
    boxControls.Select(nullptr);
    EndBoxMove();
}

void DestroyAllBoxes() {
    for (int b = 0; b < kBoxCount; ++b)
        if (IsBoxInUse(b)) DestroyBox(b);
}

void DestroyBox(int32_t b) {
    if (!IsBoxInUse(b)) return;
    DumpBox(b);
    const Rect kept = dirtyRect;
    boxes[b].free = 1;
    if (selectedBox == b) selectedBox = -1;
    BeginBoxMove(b);
    EndBoxMove();
    boxes[b].minimised = 0;
    Present(kept);
}

void DumpAllBoxes() {
    DirtyReset();
    const int32_t* order = boxOrder;
    for (int i = 0; i < kBoxCount; ++i)
        if (IsBoxInUse(order[i])) DumpBox(order[i]);
    Present(dirtyRect);
}

void DrawBoxesOver(const Rect& area, bool redrawContents) {
    for (int i = kBoxCount - 1; i >= 0; --i) {
        const int32_t b = boxOrder[i];
        if (!IsBoxInUse(b)) continue;
        Rect part;
        if (!Intersect(area, boxes[b].rect, part)) continue;
        if (redrawContents)
            DrawBoxContents(b, part, false);
        else
            CopyBoxToBoard(b, part, false);
    }
}

void DrawBoxContents(int32_t b, const Rect& area, bool bringToFront) {
    if (HasFlags(FlagMaking) || b < 0 || b >= kBoxCount) return;
    Box& box = boxes[b];
    const Rect& r = box.rect;
    if (!box.minimised && box.dc) {
        Rect m = area;
        m.top = std::max(m.top, r.top + kBoxTitleHeight);
        m.left = std::max(m.left, r.left);
        if (m.bottom > r.bottom - 18)
            m.bottom = r.bottom - 18;
        else
            m.bottom -= 1;
        m.right += 1;
        m.bottom += 1;
        DirtyAdd(m);

        const Rect interior{r.left + 1, r.top + kBoxTitleHeight, r.right - 1, r.bottom - 17};
        Rect fill;
        if (Intersect({area.left, area.top, area.right + 1, area.bottom + 1}, interior, fill))
            FillRect(*box.dc,
                     {fill.left - r.left, fill.top - r.top, fill.right - r.left + 1,
                      fill.bottom - r.top + 1},
                     kLightGray);

        const Rect inside{r.left + 1, m.top, r.right - 1, r.bottom - 1};
        for (int i = pieceCount - 1; i >= 0; --i) {
            Piece& p = pieces[size_t(stackOrder[size_t(i)])];
            if (p.box != b || !p.maskDC || !p.imageDC) continue;
            const Rect bounds = PieceBounds(p);
            Rect c;
            if (!Intersect(bounds, m, c) || !Intersect(c, inside, c)) continue;
            const int x = c.left - r.left, y = c.top - r.top;
            const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
            const int sx = c.left - bounds.left, sy = c.top - bounds.top;
            BitBlt(*box.dc, x, y, w, h, p.maskDC.get(), sx, sy, Rop::SrcPaint);
            BitBlt(*box.dc, x, y, w, h, p.imageDC.get(), sx, sy, Rop::SrcAnd);
        }
    }
    CopyBoxToBoard(b, area, bringToFront);
}

void CopyBoxToBoard(int32_t b, const Rect& area, bool bringToFront) {
    if (b < 0 || b >= kBoxCount) return;
    Rect part;
    if (Intersect(area, boxes[b].rect, part)) CopyToBackBuffer(boxes[b], part);
    DirtyAdd(area);
    if (bringToFront) BoxToFront(b);
}

void BoxToFront(int32_t b) {
    if (b < 0 || b >= kBoxCount || boxOrder[0] == b) return;
    int32_t* at = std::find(boxOrder, boxOrder + kBoxCount, b);
    if (at == boxOrder + kBoxCount) return;
    std::rotate(boxOrder, at, at + 1);
}

void BeginBoxMove(int32_t b) {
    if (b < 0 || b >= kBoxCount) return;
    const Rect area = boxes[b].rect;
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    boxUnderRect = area;
    boxUnder.Select(nullptr);
    boxUnder.Select(CreateBitmap(w, h));
    if (!boxUnder.GetBitmap()) {
        ReportError(nullptr, kCannotCreateBitmap, 528);
        return;
    }

    BitBlt(backBuffer, area.left, area.top, w, h, &backgroundBuffer, area.left, area.top,
           Rop::SrcCopy);
    for (int i = pieceCount - 1; i >= 0; --i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box != -1) continue;
        const Rect bounds = PieceBounds(p);
        Rect clip;
        if (!Intersect({bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1}, area,
                       clip))
            continue;
        // Only the piece's own pixels: the clip stays inside its bounds.
        if (Intersect(clip, bounds, clip)) DrawPiece(p, &backBuffer, false, &clip);
    }
    for (int i = kBoxCount - 1; i >= 0; --i) {
        const int32_t other = boxOrder[i];
        Rect part;
        if (other != b && IsBoxInUse(other) && Intersect(area, boxes[other].rect, part))
            DrawBoxContents(other, part, false);
    }
    BitBlt(boxUnder, 0, 0, w, h, &backBuffer, area.left, area.top, Rop::SrcCopy);
}

void EndBoxMove() {
    boxUnder.Select(nullptr);
}

void ResetBoxes() {
    for (int i = 0; i < kBoxCount; ++i) {
        boxes[i] = Box{};
        boxes[i].number = i;
        boxOrder[i] = i;
    }
    selectedBox = -1;
    boxControls.Select(nullptr);
    boxUnder.Select(nullptr);
    boxUnderRect = Rect{};
    lastBoxBrush = Rgb(0, 0, 128);
    state = BoxesState{};
}
