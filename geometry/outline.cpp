// Piece outlines and the scan-line fill of masks.
#include "geometry/outline.h"

#include <algorithm>
#include <vector>

#include "geometry/tab_curves.h"

void DrawPieceOutline(const Piece& piece, DC& dc, int offsetX, int offsetY, ColorRef color,
                      bool straightOnly) {
    const int32_t sides[4] = {piece.leftEdge, piece.rightEdge, piece.topEdge, piece.bottomEdge};
    if (!straightOnly)
        for (int side = SideLeft; side <= SideBottom; ++side)
            if (sides[side] != -1)
                DrawEdgeCurve(sides[side], &dc, offsetX, offsetY, color, CurveDraw, piece.index,
                              side, false);

    // Straight border sides run between the corner points. The left one stops a pixel short
    // of the bottom-left corner, which the bottom side always draws.
    const EdgePoint* c = piece.corners;
    const int x = offsetX, y = offsetY, right = x + piece.width - 1, bottom = y + piece.height - 1;
    if (sides[SideLeft] == -1) FillRect(dc, {x, y + c[0].y, x + 1, y + c[3].y}, color);
    if (sides[SideRight] == -1) FillRect(dc, {right, y + c[1].y, right + 1, y + c[2].y + 1}, color);
    if (sides[SideTop] == -1) FillRect(dc, {x + c[0].x, y, x + c[1].x + 1, y + 1}, color);
    if (sides[SideBottom] == -1)
        FillRect(dc, {x + c[3].x, bottom, x + c[2].x + 1, bottom + 1}, color);
}

namespace {

// One pending call of the recursive scan-line fill: its filled span and how far its
// loops over the next row (onward) and the previous row (turning back) have got.
struct FillFrame {
    int y, dy, left, right, parentLeft, parentRight;
    enum Stage { Onward, BackLeft, BackRight } stage;
    int i;
};

class Filler {
  public:
    Filler(DC& dc, ColorRef boundary, ColorRef fill, int width, int height,
           std::vector<FillFrame>& stack)
        : bitmap_(dc.GetBitmap()), boundary_(PixelFromColor(boundary)), fill_(PixelFromColor(fill)),
          width_(width), height_(height), stack_(stack),
          callsLeft_(int64_t(std::max(width, 0)) * std::max(height, 0) + 1) {}

    int Run(int x, int y, int dy, int parentLeft, int parentRight) {
        stack_.clear();
        if (!Enter(x, y, dy, parentLeft, parentRight)) return width_;
        const int result = stack_.front().right;
        while (!stack_.empty()) {
            FillFrame f = stack_.back();
            int childY = 0;
            if (!NextChild(f, childY)) {
                stack_.pop_back();
                if (!stack_.empty()) stack_.back().i = f.right + 1; // after the child's span
                continue;
            }
            stack_.back() = f;
            const int childDy = f.stage == FillFrame::Onward ? f.dy : -f.dy;
            if (!Enter(f.i, childY, childDy, f.left, f.right)) stack_.back().i = width_ + 1;
        }
        return result;
    }

  private:
    // The row's pixels, or null outside the bitmap, where nothing stops the fill (and
    // nothing is written).
    const uint32_t* RowOf(int y) const {
        return bitmap_ && unsigned(y) < unsigned(bitmap_->Height()) ? bitmap_->Row(y) : nullptr;
    }
    bool Stops(uint32_t pixel) const { return pixel == boundary_ || pixel == fill_; }

    // The call for (x, y): fills its span and stacks it, or false when out of range.
    bool Enter(int x, int y, int dy, int parentLeft, int parentRight) {
        auto outside = [this](int column) { return column < 0 || column >= width_; };
        if (outside(x) || outside(parentLeft) || outside(parentRight) || y < 0 || y >= height_)
            return false;
        // Only a fill of a region that cannot be marked (outside the bitmap) could come
        // back to the same span again and again; a real fill makes far fewer calls.
        if (--callsLeft_ < 0) return false;
        const uint32_t* row = RowOf(y);
        int left = x, right = x;
        if (!row) {
            left = 0;
            right = width_ - 1;
        } else {
            // Within the bitmap the scans look at pixels; beyond it nothing stops them.
            const int inside = std::min(width_, bitmap_->Width());
            if (left > inside) left = inside;
            while (left > 0 && !Stops(row[left - 1]))
                --left;
            if (right + 1 < inside) {
                while (right + 1 < inside && !Stops(row[right + 1]))
                    ++right;
                if (right + 1 == inside) right = width_ - 1;
            } else {
                right = width_ - 1;
            }
            if (left < inside) {
                uint32_t* out = bitmap_->Row(y);
                std::fill(out + left, out + std::min(right + 1, inside), fill_);
            }
        }
        stack_.push_back({y, dy, left, right, parentLeft, parentRight, FillFrame::Onward, left});
        return true;
    }

    // Advances f to the next column whose pixel on the next or the previous row starts a
    // call; false when the frame is done.
    bool NextChild(FillFrame& f, int& childY) const {
        for (;;) {
            int end = 0; // the stage's last column
            switch (f.stage) {
            case FillFrame::Onward:
                childY = f.y + f.dy;
                end = f.right;
                break;
            case FillFrame::BackLeft: // where the span overhangs its parent on the left
                childY = f.y - f.dy;
                end = f.parentLeft - 1;
                break;
            case FillFrame::BackRight:
                childY = f.y - f.dy;
                end = f.right;
                break;
            }
            const uint32_t* row = RowOf(childY);
            if (f.i <= end && !row) return true;
            const int inside = row ? std::min(end + 1, bitmap_->Width()) : 0;
            while (f.i < inside && Stops(row[f.i]))
                ++f.i;
            if (f.i <= end) return true;
            if (f.stage == FillFrame::BackRight) return false;
            if (f.stage == FillFrame::Onward) {
                f.stage = FillFrame::BackLeft;
                f.i = f.left;
            } else {
                f.stage = FillFrame::BackRight;
                f.i = f.parentRight + 1;
            }
        }
    }

    Bitmap* bitmap_;
    uint32_t boundary_, fill_;
    int width_, height_;
    std::vector<FillFrame>& stack_;
    int64_t callsLeft_;
};

} // namespace

int FloodFill(int x, int y, int dy, int parentLeft, int parentRight, DC& dc, ColorRef boundary,
              ColorRef fill, int width, int height) {
    thread_local std::vector<FillFrame> stack; // kept between calls: no allocation per mask
    ChangeScope change(dc);
    int result =
        Filler(dc, boundary, fill, width, height, stack).Run(x, y, dy, parentLeft, parentRight);
    if (dc.GetBitmap()) change.changed = {0, 0, dc.Width(), dc.Height()};
    return result;
}
