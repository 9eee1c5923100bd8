/*
 * Keeps the boxes that lie over the board and hold pieces. ResizeBox makes a box's own picture and
 * paints its frame, title bar and buttons; DrawBoxContents adds the pieces, and CopyBoxToBoard
 * copies the picture to backBuffer and marks dirtyRect for Present. Membership is stored in
 * Piece::box, -1 for a loose piece, and piece positions stay board coordinates, so pieces must be
 * moved along with their box. Drawing walks boxOrder from its end, hit tests from its start. Box
 * rectangles are inclusive: right - left = W means a picture W + 1 wide. TimerListGuard keeps
 * timed animations off the shared buffers meanwhile.
 */
#include "boxes/boxes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "dialogs/small_dialogs.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/bitmap_resources.h"
#include "services/errors.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "timers/timer.h"

Box boxes[kBoxCount];
// Box numbers from front to back, each number once; BoxToFront rotates it, so a loop that may
// bring a box forward walks a copy.
int32_t boxOrder[kBoxCount];
// The box whose title bar is painted in lastBoxBrush, -1 for none. Set it before ResizeBox paints
// a title bar, as the colour is chosen there.
int32_t selectedBox = -1;
// The button images side by side, kBoxButtonSize wide each: destroy, minimise, restore from the
// left.
DC boxControls;
// The board as it looks beneath the box being moved. MoveBox takes a bitmap in here as the sign
// that a move is under way.
DC boxUnder;
ColorRef lastBoxBrush = Rgb(0, 0, 128);
// Where boxUnder belongs on the board; it is shifted together with the moving box.
Rect boxUnderRect;

namespace {

constexpr int kSoundDump = 5210;
constexpr int kSoundCreate = 5208;
constexpr ColorRef kLightGray = Rgb(192, 192, 192);
constexpr ColorRef kDarkGray = Rgb(64, 64, 64);
constexpr int kBorderReach = 3;                  // logical pixels, as the lengths below
constexpr int kMinimisedWidth = 60;              // a minimised box is its title bar this wide
constexpr int kNewWidth = 50, kNewInterior = 10; // a new box before it grows
constexpr int kButtonSpace = 1;                  // between the minimise and the restore button

struct BoxesState {
    // Keeps a second InitBoxes from adding the release hook twice.
    bool releaseHookAdded = false;
};
BoxesState state;

// The inclusive intersection; false when the two do not meet.
bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    // The result is built before it is assigned, so out may be one of the inputs. Edges are
    // inclusive: ranges 0..10 and 10..20 meet in the one column 10. On false, out holds an
    // inverted rectangle that must not be used.
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left <= out.right && out.top <= out.bottom;
}

// Copies the inclusive board rectangle r of box b's picture onto the back buffer.
void CopyToBackBuffer(Box& box, const Rect& r) {
    // The caller has to cut r to box.rect first, since the source position is taken relative to
    // the box's corner. The + 1 turns inclusive edges into a width and height.
    if (!box.dc) return;
    BitBlt(backBuffer, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, box.dc.get(),
           r.left - box.rect.left, r.top - box.rect.top, Rop::SrcCopy);
}

// Brings a piece lying off the board back onto it, as a dump does: half a cell in from
// the left or top, or up to a cell from the right or bottom. A group moves as a whole, by
// the members farthest out, so that every member ends on the board.
void BringOntoBoard(Piece& p) {
    // With cells 40 wide on a board of 800, a piece whose bounds start at -15 gets x = 20, and one
    // starting at 790 is shifted by 800 - 790 - 40 = -30, to start at 760. The tests use the
    // bounds measured before any shift.
    if (!p.groupMembers) {
        const Rect b = PieceBounds(p);
        if (b.left < 0) p.x = cellWidth >> 1;
        if (b.top < 0) p.y = cellHeight >> 1;
        if (b.top > boardHeight - cellHeight) p.y += boardHeight - b.top - cellHeight;
        if (b.left > boardWidth - cellWidth) p.x += boardWidth - b.left - cellWidth;
        return;
    }
    // The extremes are those of the members' left and top edges, not of their right and bottom
    // ones. One shift for all keeps the group's shape: with lefts of -30 and 100 and cells 40
    // wide, dx is 20 + 30 = 50, giving 20 and 150.
    int leftmost = INT_MAX, rightmost = INT_MIN, topmost = INT_MAX, bottommost = INT_MIN;
    for (int32_t m : *p.groupMembers) {
        const Rect b = PieceBounds(pieces[size_t(m)]);
        leftmost = std::min(leftmost, b.left);
        rightmost = std::max(rightmost, b.left);
        topmost = std::min(topmost, b.top);
        bottommost = std::max(bottommost, b.top);
    }
    int dx = 0, dy = 0;
    if (leftmost < 0) dx = (cellWidth >> 1) - leftmost;
    if (topmost < 0) dy = (cellHeight >> 1) - topmost;
    if (bottommost > boardHeight - cellHeight) dy += boardHeight - bottommost - cellHeight;
    if (rightmost > boardWidth - cellWidth) dx += boardWidth - rightmost - cellWidth;
    for (int32_t m : *p.groupMembers) {
        pieces[size_t(m)].x += dx;
        pieces[size_t(m)].y += dy;
    }
}

bool IsBoxNumber(int32_t b) {
    return b >= 0 && b < kBoxCount;
}

bool Holds(const Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Whether a box in use in front of box b covers the board point: there b is hidden, and
// no part of it may take a press or a drop.
bool HiddenAt(int32_t b, int x, int y) {
    // The walk stops at b itself, so b is not hidden by its own rectangle and boxes behind it do
    // not count.
    for (int32_t front : boxOrder) {
        if (front == b) return false;
        if (IsBoxInUse(front) && Holds(boxes[front].rect, x, y)) return true;
    }
    return false;
}

// The left sides of a box's title-bar buttons in its picture, W wide, and their top; each
// button takes the press from its left side and top to one pixel past its size.
struct ButtonPlaces {
    int destroy, restore, minimise, top;
};
ButtonPlaces ButtonsOf(int W, const BoxLayout& layout) {
    // Placed from the right edge inwards. With W 200, gap 5, button 11 and ratio 1, destroy starts
    // at 184, restore at 168 and minimise at 156.
    const int destroy = W - layout.gap - layout.button;
    const int restore = destroy - layout.gap - layout.button;
    const int minimise = restore - DevicePixels(kButtonSpace) - layout.button;
    return {destroy, restore, minimise, (layout.title - layout.button) / 2};
}

// Where a box lies minimised: its title bar alone, in its slot of the strip along the
// bottom of the view.
Rect MinimisedPlace(const Box& box) {
    // The slot depends on the box number alone, so a box returns to the same slot each time, and a
    // slot is at least a gap and a strip wide, so strips do not overlap. At ratio 1 with a gap of
    // 5 that is 65 pixels. One title-bar height stays free below the strip, and the scroll bars'
    // room is left out.
    const BoxLayout layout = CurrentBoxLayout();
    Rect view = OffsetRect(ClientRect(), scrollX, scrollY);
    if (VerticalBar().exists) view.right -= scrollBarSize;
    const int width = DevicePixels(kMinimisedWidth);
    const int slot = std::max(view.right / 10, layout.gap + width);
    const int left = scrollX + layout.gap + slot * box.number;
    const int top = view.bottom - 2 * layout.title - (HorizontalBar().exists ? scrollBarSize : 0);
    return {left, top, left + width, top + layout.title - 1};
}

// The blink of a piece in box b shows that box: selected and in front.
void BringBoxForward(int32_t b) {
    // A box already selected is left alone, so repeated blink ticks cost nothing. SelectBox puts
    // only the title bars on the board; the move by 0, 0 then copies the whole box in front and
    // presents it.
    if (!IsBoxInUse(b) || selectedBox == b) return;
    SelectBox(b);
    MoveBox(b, 0, 0, true);
}

} // namespace

// Worked out anew at each call, so the lengths follow a change of the device ratio.
BoxLayout CurrentBoxLayout() {
    return {DevicePixels(kBoxTitleHeight), DevicePixels(kBoxFooterHeight),
            DevicePixels(kBoxButtonSize), DevicePixels(kBoxGap), DevicePixels(kFontHeight)};
}

// Turns the box's pieces loose where they lie and leaves the box in use, empty. With present false
// the changed area stays in dirtyRect for the caller.
void DumpBox(int32_t b, bool present) {
    if (HasFlags(FlagMaking) || !IsBoxInUse(b)) return;
    TimerListGuard guard; // an animation may be drawing on the board meanwhile
    Box& box = boxes[b];
    // Minimising carried the pieces along to the strip; restoring moves them back, so that they
    // are dumped where the box stood. It also presents on its own, hence before DirtyReset.
    if (box.minimised) RestoreBox(b);
    DirtyReset();
    // A group is brought in whole when its first member is met, so that no member is
    // drawn before another one moves it again.
    std::vector<const std::vector<int32_t>*> broughtIn;
    // From the end of stackOrder to its start, so that the piece at index 0 is drawn last and ends
    // on top.
    for (int i = pieceCount - 1; i >= 0; --i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box != b) continue;
        // Set first, because DrawBoxContents below paints whatever still carries this box's
        // number.
        p.box = -1;
        RepairArea(p, false);
        // Null for a single piece. Null is not put on the list, so each single piece is brought in
        // by itself.
        const std::vector<int32_t>* group = p.groupMembers.get();
        if (std::find(broughtIn.begin(), broughtIn.end(), group) == broughtIn.end()) {
            BringOntoBoard(p);
            if (group) broughtIn.push_back(group);
        }
        DrawPiece(p, &backBuffer, false);
    }
    // The emptied box is laid over the pieces just drawn, in front of the other boxes.
    if (!box.minimised) DrawBoxContents(b, box.rect, true);
    // A copy, since DrawBoxesOver takes its area by reference and adds to dirtyRect while it runs.
    const Rect area = dirtyRect;
    DrawBoxesOver(area, false);
    if (present) Present(dirtyRect);
    if (HasFlags(FlagSound)) PlayWhenUnlocked(kSoundDump);
    // A box that was already empty has the right footer.
    if (box.count == 0) return;
    box.count = 0;
    if (!box.minimised) DrawBoxFooter(b, present);
}

int32_t FindFreeBox() {
    for (int32_t b = 0; b < kBoxCount; ++b)
        if (boxes[b].free == 1) return b;
    return -1;
}

void SetBoxName(int32_t b, const char* text) {
    if (!IsBoxNumber(b)) return;
    // Clearing the whole field and copying at most kBoxNameSize - 1 characters keeps the name
    // terminated, also when the text is cut. Null gives an empty name.
    std::memset(boxes[b].name, 0, sizeof boxes[b].name);
    if (text) std::memcpy(boxes[b].name, text, strnlen(text, kBoxNameSize - 1));
}

// Returns 1 once the box stands, 0 for a bad number, a slot in use, a cancelled name or a picture
// that could not be made. While FlagLoadingContainer is set, the name, count and rectangles are
// taken as already filled in.
int CreateBox(int32_t b) {
    if (!IsBoxNumber(b) || boxes[b].free == 0) return 0;
    Box& box = boxes[b];
    const bool loading = HasFlags(FlagLoadingContainer);
    if (!loading) {
        // Asked before the lock is taken: nothing under it waits for the user.
        char name[kBoxNameSize + 1] = {};
        // Cancelled: the slot has not been touched and stays free.
        if (!DlgGetName(name, kBoxNameSize)) return 0;
        SetBoxName(b, name);
        box.count = 0;
    }
    {
        TimerListGuard guard;
        box.minimised = 0;
        // Taken into use before the picture is made: if that fails, ResizeBox calls DestroyBox,
        // which works on boxes in use only and sets free again for the test at the end.
        box.free = 0;
        if (!loading) {
            // A third of the client area, centred in it. With a client width of 900 and scrollX at
            // 100, left is 100 + (900 - 300) / 2 = 400 and right is 700.
            const Rect client = ClientRect();
            const int cw = client.Width(), ch = client.Height();
            Rect& to = box.restoreRect;
            to.left = scrollX + (cw - cw / 3) / 2;
            to.right = to.left + cw / 3;
            to.top = scrollY + (ch - ch / 3) / 2;
            to.bottom = to.top + ch / 3;
            const BoxLayout layout = CurrentBoxLayout();
            box.rect = {to.left, to.top, to.left + DevicePixels(kNewWidth),
                        to.top + 2 * layout.title + DevicePixels(kNewInterior)};
        }
        const int32_t old = selectedBox;
        if (IsBoxInUse(old) && old != b) {
            // The new selection is entered first, so that ResizeBox, called here only to repaint,
            // gives the old box the unselected title colour.
            selectedBox = b;
            ResizeBox(old, 0, 0, 0, 0, false);
            ShowBox(old, false);
        }
        selectedBox = b;
        // The size of restoreRect is added to the starting size: at ratio 1 a box 50 wide with a
        // 300 wide restoreRect grows to 350, unless the limits cut it. While loading, ResizeBox
        // keeps box.rect and the growth serves only to have the picture made.
        const Rect& to = box.restoreRect;
        // A refused growth (a saved box as wide or as tall as the window) still leaves the
        // box standing, with a picture of the size it has.
        if (!ResizeBox(b, 0, 0, to.right - to.left, to.bottom - to.top, true) && !box.free)
            ResizeBox(b, 0, 0, 0, 0, true);
        if (!loading) BoxToFront(b);
    }
    if (box.free) return 0; // its picture could not be made
    if (!loading && HasFlags(FlagSound)) PlayWhenUnlocked(kSoundCreate);
    return 1;
}

// Paints the count into the box's picture; with present it also brings the text to the board and
// the window.
void DrawBoxFooter(int32_t b, bool present) {
    Box& box = boxes[b];
    // A minimised box is its title bar alone, without a footer.
    if (box.minimised || !box.dc || !box.dc->GetBitmap()) return;
    const int W = box.rect.right - box.rect.left, H = box.rect.bottom - box.rect.top;
    const BoxLayout layout = CurrentBoxLayout();
    // No interior would be left between title bar and footer, so none is drawn.
    if (H <= layout.title + layout.footer + 2) return;
    DC& dc = *box.dc;
    // Half-open, so column 0, column W and row H, where the frame runs, stay untouched.
    FillRect(dc, {1, H - layout.footer, W, H}, Rgb(255, 255, 255));
    const std::string footer =
        std::string(LoadString(StringPieces)) + ": " + std::to_string(box.count);
    dc.textColor = Rgb(0, 0, 0);
    dc.fontHeight = layout.fontHeight;
    const int y = H - layout.footer + (layout.footer - layout.fontHeight) / 2;
    TextOut(dc, layout.gap, y, footer);
    if (!present) return;
    // Twice the text's width is presented, so that the end of a longer earlier text goes from the
    // window too, as when 10 becomes 9.
    const Size extent = GetTextExtent(footer, layout.fontHeight);
    const int x = box.rect.left + layout.gap;
    const Rect text{x, box.rect.top + y, x + 2 * extent.cx, box.rect.top + y + extent.cy};
    // All boxes are laid over this area in order, not just this one, so that a box in front keeps
    // covering the footer.
    DrawBoxesOver(text, false);
    Present(text);
}

int InitBoxes() {
    // Hands the drawing functions to the board's rendering, which reaches the boxes through them.
    SetBoxLayer({DrawBoxesOver, DrawBoxContents, BringBoxForward});
    for (int i = 0; i < kBoxCount; ++i) {
        boxOrder[i] = i;
        boxes[i].number = i;
    }
    boxControls.Select(LoadBitmapResource("boxcontrols"));
    // Without the button images the start fails with 0; the hook has not been added by then.
    if (!boxControls.GetBitmap()) {
        ReportError(nullptr, ErrorLoadBitmap, 688);
        return 0;
    }
    lastBoxBrush =
        Rgb(ReadSetting(kSettingLastBoxColor.red), ReadSetting(kSettingLastBoxColor.green),
            ReadSetting(kSettingLastBoxColor.blue));
    if (!state.releaseHookAdded) {
        AddReleaseHook([](bool recut) {
            // With recut set, the boxes and their contents are left as they are.
            if (recut) return;
            DumpAllBoxes();
            selectedBox = -1;
        });
        state.releaseHookAdded = true;
    }
    return 1;
}

// Frees the pictures but not the slots: names, places and counts stay, and ResizeBox makes a
// missing picture anew.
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

// The pieces survive: they are dumped on the board before the slot is freed. The order matters, as
// DumpBox does nothing for a box no longer in use.
void DestroyBox(int32_t b) {
    if (!IsBoxInUse(b)) return;
    TimerListGuard guard;
    DumpBox(b, false);
    // Saved because BeginBoxMove may redraw other boxes and so change dirtyRect.
    const Rect kept = dirtyRect;
    boxes[b].free = 1;
    if (selectedBox == b) selectedBox = -1;
    // Used for its side effect: it repaints the board under the box without the box. The copy it
    // keeps for a move is dropped at once.
    BeginBoxMove(b);
    EndBoxMove();
    boxes[b].minimised = 0;
    Present(kept);
}

// The boxes themselves remain, emptied and then minimised.
void DumpAllBoxes() {
    TimerListGuard guard;
    DirtyReset();
    // A copy: restoring a minimised box brings it to the front of boxOrder.
    int32_t order[kBoxCount];
    std::copy(boxOrder, boxOrder + kBoxCount, order);
    for (int32_t b : order)
        if (IsBoxInUse(b)) DumpBox(b, false);
    HideAllBoxes();
    Present(dirtyRect);
}

// Restoring brings a box to the front, so going from back to front keeps the order: with 2, 0, 1
// all minimised, box 1 comes first and box 2 last, which ends in front again.
void ShowAllBoxes() {
    TimerListGuard guard;
    int32_t order[kBoxCount];
    std::copy(boxOrder, boxOrder + kBoxCount, order);
    for (int i = kBoxCount - 1; i >= 0; --i)
        if (IsBoxInUse(order[i])) RestoreBox(order[i]);
}

// From back to front for the same reason: the resize to a strip brings each box to the front.
void HideAllBoxes() {
    TimerListGuard guard;
    int32_t order[kBoxCount];
    std::copy(boxOrder, boxOrder + kBoxCount, order);
    for (int i = kBoxCount - 1; i >= 0; --i)
        if (IsBoxInUse(order[i])) MinimiseBox(order[i]);
}

// Lays the boxes over a board area that was just redrawn. Without redrawContents their stored
// pictures are copied as they are; with it, the pieces inside are painted again first.
void DrawBoxesOver(const Rect& area, bool redrawContents) {
    for (int i = kBoxCount - 1; i >= 0; --i) {
        const int32_t b = boxOrder[i];
        if (!IsBoxInUse(b)) continue;
        Rect part;
        if (!Intersect(area, boxes[b].rect, part)) continue;
        // Bringing to front has to be off here, as it would rotate boxOrder under this loop.
        if (redrawContents)
            DrawBoxContents(b, part, false);
        else
            CopyBoxToBoard(b, part, false);
    }
}

// The area is in board coordinates and may reach beyond the box.
void DrawBoxContents(int32_t b, const Rect& area, bool bringToFront) {
    if (HasFlags(FlagMaking) || b < 0 || b >= kBoxCount) return;
    Box& box = boxes[b];
    const Rect& r = box.rect;
    // A minimised box skips the painting, and its title-bar picture is just copied below.
    if (!box.minimised && box.dc) {
        const BoxLayout layout = CurrentBoxLayout();
        // The interior lies between the title bar and the line above the footer.
        const int interiorBottom = r.bottom - layout.footer - 2;
        // The part of the interior to repaint. The steps on the bottom edge amount to the lower of
        // the area's bottom and interiorBottom: with interiorBottom 300, an area ending at 350
        // gives 299 + 1 = 300, one ending at 200 gives 199 + 1 = 200.
        Rect m = area;
        m.top = std::max(m.top, r.top + layout.title);
        m.left = std::max(m.left, r.left);
        if (m.bottom > interiorBottom - 1)
            m.bottom = interiorBottom - 1;
        else
            m.bottom -= 1;
        m.right += 1;
        m.bottom += 1;
        DirtyAdd(m);

        // Leaves out the frame's columns. The fill wipes the old pieces before the new ones are
        // combined in; without it a piece taken out would stay visible.
        const Rect interior{r.left + 1, r.top + layout.title, r.right - 1, interiorBottom};
        Rect fill;
        if (Intersect({area.left, area.top, area.right + 1, area.bottom + 1}, interior, fill))
            FillRect(*box.dc,
                     {fill.left - r.left, fill.top - r.top, fill.right - r.left + 1,
                      fill.bottom - r.top + 1},
                     kLightGray);

        // Keeps pieces that stick out of the box from being drawn over its frame or title bar.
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
            // The mask is combined by OR, which turns its white pixels white in the box; the AND
            // then puts the image there. Where the mask is black and the image white, the box
            // stays as it was, so the two calls cannot be swapped.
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
    // The whole area is marked, not just the part that meets the box, so the caller's own changes
    // beside the box are presented as well.
    DirtyAdd(area);
    if (bringToFront) BoxToFront(b);
}

void BoxToFront(int32_t b) {
    if (b < 0 || b >= kBoxCount || boxOrder[0] == b) return;
    int32_t* at = std::find(boxOrder, boxOrder + kBoxCount, b);
    if (at == boxOrder + kBoxCount) return;
    // Moves b to index 0 and the ones before it back by one: 3, 1, 4, 0 becomes 4, 3, 1, 0 for b =
    // 4. The others keep their order.
    std::rotate(boxOrder, at, at + 1);
}

// Rebuilds the board in the box's area as if the box were not there and saves it in boxUnder.
// Afterwards backBuffer lacks the box, so a caller that keeps it has to draw it again.
void BeginBoxMove(int32_t b) {
    if (b < 0 || b >= kBoxCount) return;
    TimerListGuard guard;
    const Rect area = boxes[b].rect;
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    boxUnderRect = area;
    boxUnder.Select(nullptr);
    boxUnder.Select(CreateBitmap(w, h));
    if (!boxUnder.GetBitmap()) {
        ReportError(nullptr, ErrorCreateBitmap, 528);
        // backBuffer is still untouched here, and the empty boxUnder tells MoveBox that nothing is
        // held.
        return;
    }

    BitBlt(backBuffer, area.left, area.top, w, h, &backgroundBuffer, area.left, area.top,
           Rop::SrcCopy);
    for (int i = pieceCount - 1; i >= 0; --i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        // Pieces in a box are not drawn on the board itself; they come with their box's picture.
        if (p.box != -1) continue;
        const Rect bounds = PieceBounds(p);
        Rect clip;
        if (!Intersect({bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1}, area,
                       clip))
            continue;
        // Only the piece's own pixels: the clip stays inside its bounds.
        if (Intersect(clip, bounds, clip)) DrawPiece(p, &backBuffer, false, &clip);
    }
    // The other boxes go on top of the loose pieces, back to front and without reordering.
    for (int i = kBoxCount - 1; i >= 0; --i) {
        const int32_t other = boxOrder[i];
        Rect part;
        if (other != b && IsBoxInUse(other) && Intersect(area, boxes[other].rect, part))
            DrawBoxContents(other, part, false);
    }
    BitBlt(boxUnder, 0, 0, w, h, &backBuffer, area.left, area.top, Rop::SrcCopy);
}

void EndBoxMove() {
    TimerListGuard guard;
    // Without the bitmap, MoveBox no longer restores or saves what lies under the box.
    boxUnder.Select(nullptr);
}

void MovePiecesWithBox(int32_t b, int dx, int dy) {
    for (Piece& p : pieces)
        if (p.box == b) {
            p.x += dx;
            p.y += dy;
        }
}

// For a visible shift, BeginBoxMove must have been called, or the old place is not restored on
// backBuffer. Without show, backBuffer is left without the box at its new place.
void MoveBox(int32_t b, int dx, int dy, bool show) {
    if (HasFlags(FlagMaking) || !IsBoxNumber(b)) return;
    TimerListGuard guard;
    Box& box = boxes[b];
    DirtyReset();
    // The old place; CopyBoxToBoard adds the new one, so a single Present covers both.
    DirtyAdd(box.rect);
    const bool held = boxUnder.GetBitmap() != nullptr;
    const int w = boxUnder.Width(), h = boxUnder.Height();
    if (held)
        BitBlt(backBuffer, boxUnderRect.left, boxUnderRect.top, w, h, &boxUnder, 0, 0,
               Rop::SrcCopy);
    box.rect = OffsetRect(box.rect, dx, dy);
    boxUnderRect = OffsetRect(boxUnderRect, dx, dy);
    MovePiecesWithBox(b, dx, dy);
    // Saved before the box is drawn at its new place, or the box itself would be in the copy and
    // leave a trail on the next move.
    if (held)
        BitBlt(boxUnder, 0, 0, w, h, &backBuffer, boxUnderRect.left, boxUnderRect.top,
               Rop::SrcCopy);
    if (show) {
        CopyBoxToBoard(b, box.rect, true);
        Present(dirtyRect);
    }
}

void ShowBox(int32_t b, bool present) {
    if (!IsBoxNumber(b)) return;
    // Copies the stored picture without repainting the pieces. dirtyRect is not reset, so what was
    // marked before is presented too.
    CopyBoxToBoard(b, boxes[b].rect, true);
    if (present) Present(dirtyRect);
}

// Pass -1 to select none. Only title bars reach the window here, so a caller that wants the whole
// box in front follows with ShowBox or MoveBox.
void SelectBox(int32_t a) {
    TimerListGuard guard;
    const int32_t old = selectedBox;
    // Entered before the repaint below, which compares each box with selectedBox to pick its title
    // colour.
    selectedBox = a;
    if (old == a) return;
    DirtyReset();
    if (IsBoxInUse(a)) BoxToFront(a);
    for (int32_t b : {old, a}) {
        if (!IsBoxInUse(b)) continue;
        // No size change and apply false: only the frame, title bar and footer in the box's
        // picture are painted again.
        ResizeBox(b, 0, 0, 0, 0, false);
        const Rect& r = boxes[b].rect;
        // Laid with the boxes as they lie: the old selection's may be under boxes in front.
        DrawBoxesOver({r.left, r.top, r.right, r.top + CurrentBoxLayout().title - 1}, false);
    }
    Present(dirtyRect);
}

// Pure arithmetic. dx and dy move the near corner, dw and dh change the size; a side dragged on
// the left or top therefore comes with both. A minimised box or an empty client area is not
// limited, as a strip is lower than the least height.
BoxResize ComputeBoxResize(const Rect& rect, int dx, int dy, int dw, int dh, bool minimised,
                           const BoxLimits& limits) {
    if (!minimised && !limits.client.IsEmpty()) {
        // One axis: the size may not drop below lowest nor grow past highest. A moving
        // near side is cut along with the size, so that the far side stays.
        auto limit = [](int size, int& delta, int& move, int lowest, int highest) {
            // Width 200, lowest 150, left side dragged right by 80: dw -80 would give 120, so dw
            // becomes -50 and dx 50, and the right side stays. A box already at the limit refuses
            // the whole resize, including the other axis.
            if (delta < 0 && size + delta < lowest) {
                if (size <= lowest) return false;
                delta = lowest - size;
                if (move != 0) move = size - lowest;
            } else if (delta > 0 && size + delta > highest) {
                if (size >= highest) return false;
                delta = highest - size;
                if (move != 0) move = size - highest;
            }
            return true;
        };
        const BoxLayout& layout = limits.layout;
        // Room for a short text and four button widths, or one and a half cells if that is more:
        // text 20, button 12 and cell 60 give max(68, 90) = 90.
        const int minWidth =
            std::max(limits.textWidth + 4 * layout.button, limits.cellWidth + limits.cellWidth / 2);
        const int minHeight =
            layout.title + layout.footer + 2 + limits.cellHeight + limits.cellHeight / 2;
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (!limit(width, dw, dx, minWidth, limits.client.Width())) return {false, rect};
        if (!limit(height, dh, dy, minHeight, limits.client.Height())) return {false, rect};
    }
    Rect moved = OffsetRect(rect, dx, dy);
    moved.right += dw;
    moved.bottom += dh;
    return {true, moved};
}

// Also the way to repaint a box's picture, with zero changes. With apply the new rectangle is
// taken over and presented. Returns 0 when the limits refuse, or when no bitmap could be made, in
// which case the box is destroyed.
int ResizeBox(int32_t b, int dx, int dy, int dw, int dh, bool apply) {
    if (!IsBoxNumber(b)) return 0;
    Box& box = boxes[b];
    const bool loading = HasFlags(FlagLoadingContainer);
    const BoxLayout layout = CurrentBoxLayout();
    const BoxLimits limits{ClientRect(), GetTextExtent("Ww", layout.fontHeight).cx, cellWidth,
                           cellHeight, layout};
    const BoxResize resize = ComputeBoxResize(box.rect, dx, dy, dw, dh, box.minimised != 0, limits);
    if (!resize.accepted) return 0;
    // The moves as the limits cut them; the size change decides below whether the
    // picture is made anew, even when the rectangle is not applied.
    dx = resize.rect.left - box.rect.left;
    dy = resize.rect.top - box.rect.top;
    dw = resize.rect.Width() - box.rect.Width();
    dh = resize.rect.Height() - box.rect.Height();
    // Clears the box from backBuffer at its old place, so it has to run before box.rect changes.
    // Pieces follow the near corner only; growth to the right or bottom leaves them where they
    // are.
    if (apply && !loading) {
        BeginBoxMove(b);
        EndBoxMove();
        box.rect = resize.rect;
        MovePiecesWithBox(b, dx, dy);
    }
    const int W = box.rect.right - box.rect.left, H = box.rect.bottom - box.rect.top;
    // A picture kept from the box's last use may have another size than the box it is
    // made again at (a saved box read back on Restart).
    const bool pictureFits =
        box.dc && box.dc->GetBitmap() && box.dc->Width() == W + 1 && box.dc->Height() == H + 1;
    if ((dw != 0 || dh != 0 || !pictureFits) && windowDC) {
        if (!box.dc) box.dc = std::make_unique<DC>();
        box.dc->Select(nullptr);
        box.dc->Select(CreateBitmap(W + 1, H + 1));
        if (!box.dc->GetBitmap()) {
            ReportError(nullptr, ErrorCreateBitmap, 244);
            // A box cannot stand without its picture; its pieces go back to the board.
            DestroyBox(b);
            return 0;
        }
        // Lets the name and the footer text be drawn without wiping the colour behind them.
        box.dc->bkMode = BkMode::Transparent;
    }
    if (box.dc && box.dc->GetBitmap()) {
        DC& dc = *box.dc;
        // The fill runs over the top row and the right column, so the frame is drawn after it.
        FillRect(dc, {1, 0, W + 1, layout.title}, b == selectedBox ? lastBoxBrush : kDarkGray);
        FrameRectangle(dc, 0, 0, W + 1, H + 1);
        MoveTo(dc, 0, layout.title - 1);
        LineTo(dc, W, layout.title - 1);
        MoveTo(dc, 0, H - layout.footer - 1);
        LineTo(dc, W, H - layout.footer - 1);
        // The longest beginning of the name that fits beside the buttons, one at least.
        const ButtonPlaces buttons = ButtonsOf(W, layout);
        std::string_view name(box.name);
        while (name.size() > 1 && GetTextExtent(name, layout.fontHeight).cx + layout.gap >
                                      buttons.minimise - layout.gap)
            name.remove_suffix(1);
        dc.textColor = Rgb(255, 255, 255);
        dc.fontHeight = layout.fontHeight;
        TextOut(dc, layout.gap, (layout.title - layout.fontHeight) / 2, name);
        // Refills the footer, which a new bitmap lacks; it is not presented here.
        DrawBoxFooter(b, false);
        // The button images are drawn at ratio 1; on a denser screen they are scaled up.
        const int size = layout.button;
        // The second number is the image's index in boxControls, whose order differs from that on
        // the title bar: restore stands second here but is image 2.
        for (auto [x, from] :
             {std::pair{buttons.destroy, 0}, {buttons.restore, 2}, {buttons.minimise, 1}})
            StretchBlt(dc, x, buttons.top, size, size, boxControls, from * kBoxButtonSize, 0,
                       kBoxButtonSize, kBoxButtonSize, Rop::SrcCopy);
    }
    if (apply && !loading) {
        DrawBoxContents(b, box.rect, true);
        // When minimising, restoreRect is the place just left, which has to be shown again without
        // the box.
        DirtyAdd(box.restoreRect);
        DirtyAdd(box.rect);
        Present(dirtyRect);
    }
    return 1;
}

void MinimiseBox(int32_t b) {
    if (!IsBoxInUse(b) || boxes[b].minimised) return;
    TimerListGuard guard;
    Box& box = boxes[b];
    // Set before ResizeBox, so that the size limits do not refuse the strip.
    box.minimised = 1;
    DirtyReset();
    DirtyAdd(box.rect);
    const Rect to = MinimisedPlace(box);
    const int width = box.rect.right - box.rect.left, height = box.rect.bottom - box.rect.top;
    if (width == to.Width() && height == to.Height()) return;
    // The way back for RestoreBox. The pieces shift with the box to the strip and return by the
    // same amount.
    box.restoreRect = box.rect;
    ResizeBox(b, to.left - box.rect.left, to.top - box.rect.top, to.Width() - width,
              to.Height() - height, true);
}

// Call it with the new device ratio already set, as MinimisedPlace and the layout read the current
// one. from must not be 0.
void FollowBoxesRatio(double from, double to, double pieceScale) {
    TimerListGuard guard;
    // Rounds to the nearest pixel: from ratio 1 to 1.5, 101 becomes 151.5 and then 152.
    auto place = [k = to / from](int v) { return int(std::lround(v * k)); };
    auto scaled = [&](const Rect& r) {
        return Rect{place(r.left), place(r.top), place(r.right), place(r.bottom)};
    };
    bool any = false;
    for (int32_t b = 0; b < kBoxCount; ++b) {
        if (!IsBoxInUse(b)) continue;
        Box& box = boxes[b];
        const Rect old = box.rect;
        box.restoreRect = scaled(box.restoreRect);
        // A strip's place comes from the view and the slot width, so it is worked out anew and not
        // scaled.
        box.rect = box.minimised ? MinimisedPlace(box) : scaled(old);
        for (Piece& p : pieces)
            if (p.box == b) {
                // Scaled about the box's corner, so the piece keeps its place inside: corner from
                // 100 to 150, piece at 140 and scale 1.5 give 150 + 60 = 210.
                p.x = box.rect.left + (p.x - old.left) * pieceScale;
                p.y = box.rect.top + (p.y - old.top) * pieceScale;
            }
        ResizeBox(b, 0, 0, 0, 0, false); // its picture at the new size and lengths
        any = true;
    }
    if (!any || !windowDC) return;
    const Rect client = ClientRect();
    // One redraw for all boxes, in client coordinates; Present takes board coordinates, hence the
    // scroll offset.
    RedrawWindowRect(client);
    Present(OffsetRect(client, scrollX, scrollY));
}

void RestoreBox(int32_t b) {
    if (!IsBoxInUse(b)) return;
    TimerListGuard guard;
    Box& box = boxes[b];
    const Rect& to = box.restoreRect;
    const int width = box.rect.right - box.rect.left, height = box.rect.bottom - box.rect.top;
    // Size decides here, not the minimised flag, so a standing box that was resized since also
    // goes back to restoreRect.
    if (to.right - to.left == width && to.bottom - to.top == height) return;
    SelectBox(b);
    // Cleared before ResizeBox, so that the limits apply again and the footer and pieces are
    // painted.
    box.minimised = 0;
    ResizeBox(b, to.left - box.rect.left, to.top - box.rect.top, to.right - to.left - width,
              to.bottom - to.top - height, true);
    // The limits may have cut the size, for instance in a smaller window; keeping the size reached
    // makes the test above hold next time.
    box.restoreRect = box.rect;
    BoxToFront(b);
}

// Takes the piece with its whole group out and returns the box it was in, -1 for none. Without
// update, the count and the box's picture are left as they were.
int32_t TakeFromBox(int32_t g, bool update) {
    if (!IsValidPiece(g)) return -1;
    Piece& p = pieces[size_t(g)];
    const int32_t old = p.box;
    // Comes before the redraw, which would otherwise paint the members into the box again.
    ForEachMember(p, [](Piece& m) { m.box = -1; });
    if (!IsBoxNumber(old) || !update) return old;
    Box& box = boxes[old];
    box.count -= p.groupMembers ? int32_t(p.groupMembers->size()) : 1;
    if (!box.minimised)
        ForEachMember(p, [old](Piece& m) { DrawBoxContents(old, PieceBounds(m), false); });
    // During automatic solving the count changes but the footer is not redrawn for each piece.
    if (!HasFlags(FlagAutoSolving)) DrawBoxFooter(old, true);
    return old;
}

// Puts the piece's whole group in the box. Without present, dirtyRect is not reset and gathers the
// changes for the caller.
void PutInBox(int32_t b, int32_t g, bool present) {
    if (HasFlags(FlagMaking) || !IsValidPiece(g) || !IsBoxNumber(b)) return;
    // Held to the end: a join below starts a blink in this box, whose ticks draw on the
    // same box picture and dirtyRect. The drop's sound waits until the lock goes.
    TimerListGuard guard;
    Box& box = boxes[b];
    if (present) DirtyReset();
    ForEachMember(pieces[size_t(g)], [&](Piece& m) {
        m.box = b;
        RepairArea(m, true);
        box.count += 1;
    });
    DrawBoxFooter(b, present);
    // MoveGroup works with dirtyRect itself, so the area marked so far is kept aside and added
    // again.
    const Rect kept = dirtyRect;
    MoveGroup(g, 0, 0, true, false);
    DirtyAdd(kept);
    // Done again because a join may have enlarged the group; the members it has now all get this
    // box.
    ForEachMember(pieces[size_t(g)], [b](Piece& m) { m.box = b; });
    DrawBoxContents(b, box.rect, true);
    if (present) Present(dirtyRect);
}

int32_t BoxAtPoint(int x, int y) {
    // While busyCount is not zero, no box is found at any point.
    if (busyCount.load() != 0) return -1;
    for (int32_t b : boxOrder)
        if (IsBoxInUse(b) && Holds(boxes[b].rect, x, y)) return b;
    return -1;
}

// Returns -1 for no box, the box number for a press on its title bar, and -2 for a press further
// down, which has then selected the box and brought it to the front.
int32_t BoxClick(int x, int y) {
    // The box the point lies on: a minimised strip ends a row above top + 15, and the row
    // below it belongs to whatever lies there.
    const int32_t b = BoxAtPoint(x, y);
    if (b == -1) return -1;
    if (y <= boxes[b].rect.top + CurrentBoxLayout().title) return b;
    SelectBox(b);
    ShowBox(b, true);
    return -2;
}

// Returns 0 for the left, 1 for the right, 2 for the top and 3 for the bottom border, with the box
// in the reference; -1 in both for none. Points just outside the box count as well.
int32_t BoxBorderAt(int x, int y, int32_t& box) {
    TimerListGuard guard; // a blink may reorder the boxes meanwhile
    const int reach = DevicePixels(kBorderReach);
    for (int32_t b : boxOrder) {
        if (!IsBoxInUse(b) || boxes[b].minimised) continue;
        const Rect& r = boxes[b].rect;
        int border = -1;
        // Corners belong to no side: with reach 3 and a box at left 100, top 50, the left border
        // takes x from 97 to 103 but y only from 53 on.
        const bool alongSide = y >= r.top + reach && y <= r.bottom - reach;
        const bool alongTop = x >= r.left + reach && x <= r.right - reach;
        if (std::abs(x - r.left) <= reach && alongSide)
            border = 0;
        else if (std::abs(x - r.right) <= reach && alongSide)
            border = 1;
        else if (std::abs(y - r.top) <= reach && alongTop)
            border = 2;
        else if (std::abs(y - r.bottom) <= reach && alongTop)
            border = 3;
        // A covered border does not end the search, since a box further back may still have one
        // showing here.
        if (border == -1 || HiddenAt(b, x, y)) continue;
        box = b;
        return border;
    }
    box = -1;
    return -1;
}

// Returns 1 when a button took the press, 0 otherwise. Each hit returns at once, which also
// matters because the actions can reorder boxOrder under this loop.
int BoxButtonClick(int x, int y) {
    TimerListGuard guard;
    const BoxLayout layout = CurrentBoxLayout();
    for (int32_t b : boxOrder) {
        if (!IsBoxInUse(b)) continue;
        const Rect& r = boxes[b].rect;
        const ButtonPlaces buttons = ButtonsOf(r.right - r.left, layout);
        const int bx = x - r.left, by = y - r.top;
        auto on = [&](int left) { return bx >= left && bx <= left + layout.button; };
        if (by < buttons.top || by > buttons.top + layout.button || HiddenAt(b, x, y)) continue;
        if (on(buttons.destroy)) {
            // On a minimised box the press is taken but destroys nothing.
            if (!boxes[b].minimised) DestroyBox(b);
            return 1;
        }
        if (on(buttons.restore)) {
            RestoreBox(b);
            return 1;
        }
        if (on(buttons.minimise)) {
            MinimiseBox(b);
            return 1;
        }
    }
    return 0;
}

// Has a side effect: when no box is found, the piece and its group are taken out of the box they
// were in.
int32_t BoxUnderPiece(int32_t g, int x, int y) {
    (void)x;
    if (!IsValidPiece(g)) return -1;
    const Rect bounds = PieceBounds(pieces[size_t(g)]);
    // The centre of the piece's bounds decides, not its corner; over a title bar it does not count
    // as inside.
    const int cx = (bounds.left + bounds.right) >> 1, cy = (bounds.top + bounds.bottom) >> 1;
    const BoxLayout layout = CurrentBoxLayout();
    if (busyCount.load() == 0)
        for (int32_t b : boxOrder) {
            if (!IsBoxInUse(b) || boxes[b].minimised) continue;
            const Rect& r = boxes[b].rect;
            if (cx >= r.left && cx <= r.right && cy >= r.top + layout.title &&
                y <= r.bottom - layout.footer && !HiddenAt(b, cx, cy))
                return b;
        }
    // Reached also while busyCount is not zero, since the search is skipped then.
    TakeFromBox(g, true);
    return -1;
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
    // Forgets the hook as well, so the next InitBoxes adds it again.
    state = BoxesState{};
    SetBoxLayer({DrawBoxesOver, DrawBoxContents, BringBoxForward});
}
