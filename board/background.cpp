// The board's background: colour, picture and grayscale template.
#include "board/background.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "board/rendering.h"
#include "board/screen.h"
#include "dialogs/progress.h"
#include "geometry/puzzle_model.h"
#include "geometry/tab_curves.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "timers/timer.h"

ColorRef backgroundColor = Rgb(128, 128, 128);
std::optional<ColorRef> backgroundBrush;
ColorRef customColours[kCustomColourCount] = {};
DC templateDC;

namespace {

ColorRef ReadColor(const ColorSetting& s) {
    return Rgb(ReadSetting(s.red) & 0xFF, ReadSetting(s.green) & 0xFF, ReadSetting(s.blue) & 0xFF);
}

// The grey of every weighted sum the picture can give, when there are few enough of them;
// otherwise the division is made per pixel.
struct GreyTable {
    int64_t red[256], green[256], blue[256];
    int64_t low = 0;
    int total = 1;
    std::vector<uint8_t> grey; // grey of sum low + i

    GreyTable(const GrayscaleWeights& w) : total(w.total) {
        if (total == 0) total = w.red + w.green + w.blue;
        if (total == 0) total = 1;
        for (int i = 0; i < 256; ++i) {
            red[i] = int64_t(i) * w.red;
            green[i] = int64_t(i) * w.green;
            blue[i] = int64_t(i) * w.blue;
        }
        const int64_t lo = std::min(red[0], red[255]) + std::min(green[0], green[255]) +
                           std::min(blue[0], blue[255]);
        const int64_t hi = std::max(red[0], red[255]) + std::max(green[0], green[255]) +
                           std::max(blue[0], blue[255]);
        if (hi - lo < (int64_t(1) << 22)) {
            low = lo;
            grey.resize(size_t(hi - lo + 1));
            for (int64_t s = lo; s <= hi; ++s)
                grey[size_t(s - lo)] = uint8_t((s / total) & 0xFF);
        }
    }

    uint32_t Pixel(uint32_t p) const {
        const int64_t s = green[(p >> 8) & 0xFF] + blue[p & 0xFF] + red[(p >> 16) & 0xFF];
        const uint32_t g = grey.empty() ? uint32_t((s / total) & 0xFF) : grey[size_t(s - low)];
        return g * 0x010101u;
    }
};

// Fills the template from the picture row by row, stepping the progress display (if
// shown) after every band of rows. False when Stop was pressed.
bool FillTemplate(const GrayscaleWeights& weights, bool showProgress) {
    const GreyTable table(weights);
    const Bitmap& picture = *pictureDC.GetBitmap();
    Bitmap& tpl = *templateDC.GetBitmap();
    const int w = std::min(picture.Width(), tpl.Width());
    const int h = std::min(picture.Height(), tpl.Height());
    const int band = std::max(1, h / 100);
    for (int y = 0; y < h; ++y) {
        const uint32_t* from = picture.Row(y);
        uint32_t* to = tpl.Row(y);
        for (int x = 0; x < w; ++x)
            to[x] = table.Pixel(from[x]);
        if (showProgress && ((y + 1) % band == 0 || y + 1 == h) &&
            !Progress_Step(int32_t(int64_t(y + 1) * tpl.Width())))
            return false;
    }
    return true;
}

void (*grayTemplateListener)(bool) = nullptr;

// Notes the template's state on the way out of whatever built or dropped it.
struct TemplateNote {
    ~TemplateNote() { NoteGrayTemplate(); }
};

// The board recomposed over the new background and shown.
void RepaintBoard() {
    TimerListGuard guard;
    PaintBackground(false);
    RedrawWindowRect(ClientRect());
    RepaintWindow();
}

} // namespace

void ReadBackgroundColor() {
    backgroundColor = ReadColor(kSettingBackgroundColor);
    backgroundBrush = CreateBackgroundBrush(backgroundColor);
}

void ReadCustomColours() {
    for (int i = 0; i < kCustomColourCount; ++i)
        customColours[i] = ColorRef(ReadSetting(kSettingCustomColor, i));
}

std::optional<ColorRef> CreateBackgroundBrush(ColorRef colour) {
    return colour; // a solid colour cannot fail to be made here
}

void PaintBackground(bool newBrush) {
    if (newBrush) backgroundBrush = CreateBackgroundBrush(backgroundColor);
    PaintBackgroundOn(backgroundBuffer);
}

void PaintBackgroundOn(DC& board) {
    if (!board.GetBitmap()) return;
    Rect r = ClientRect();
    r.right = std::max(r.right, boardWidth);
    r.bottom = std::max(r.bottom, boardHeight);
    if (backgroundBrush) FillRect(board, r, *backgroundBrush);
    const BoardPoint at = PicturePlace();
    if (HasFlags(FlagGrayTemplate))
        PaletteBlt(board, at.x, at.y, pictureWidth, pictureHeight, &templateDC, 0, 0,
                   Rop::SrcCopy);
    if (HasFlags(FlagPictureShown))
        PaletteBlt(board, at.x, at.y, pictureWidth, pictureHeight, &pictureDC, 0, 0,
                   Rop::SrcCopy);
}

BoardPoint PicturePlace() {
    const Rect client = ClientRect();
    const int visibleWidth = client.right - (VerticalBar().exists ? scrollBarSize : 0);
    const int visibleHeight = client.bottom - (HorizontalBar().exists ? scrollBarSize : 0);
    BoardPoint p{
        std::max((visibleWidth - pictureWidth) >> 1, (boardWidth - pictureWidth) >> 1),
        std::max((visibleHeight - pictureHeight) >> 1, (boardHeight - pictureHeight) >> 1)};
    p.x = std::max(p.x, 0);
    p.y = std::max(p.y, 0);
    return p;
}

void BuildGrayTemplate() {
    const TemplateNote note;
    const bool showProgress = !HasFlags(FlagAutoSolving);
    if (int64_t(pictureWidth) * pictureHeight == 0) {
        SetFlags(FlagGrayTemplate);
        return;
    }
    if (HasFlags(FlagGrayTemplate)) return;
    if (templateDC.GetBitmap()) {
        SetFlags(FlagGrayTemplate); // built before: shown again as it was
    } else {
        if (!windowDC) return;
        std::unique_ptr<Bitmap> bitmap = CreateBitmap(pictureWidth, pictureHeight);
        if (!bitmap) {
            ReportError(nullptr, ErrorCreateBitmap, 0);
            return;
        }
        templateDC.Select(std::move(bitmap));
        SetBusy(true);
        const GrayscaleWeights weights = ReadGrayscaleWeights();
        if (pictureDC.GetBitmap()) {
            if (showProgress) {
                progressDisplay.ownDialog = 1;
                if (!Progress_Begin(nullptr, LoadString(StringPreparingTemplate),
                                    kProgressBarControl, kProgressTextControl, kPlaceCentred)) {
                    // Nothing half-made is kept, and the board is usable again.
                    templateDC.Select(nullptr);
                    SetBusy(false);
                    return;
                }
                Progress_SetTotal(int32_t(int64_t(pictureWidth) * pictureHeight));
            }
            if (FillTemplate(weights, showProgress)) {
                DrawCutLines(templateDC, 0, 0);
                if (showProgress) Progress_End();
                SetFlags(FlagGrayTemplate);
            } else {
                if (showProgress) Progress_End();
                ClearFlags(FlagGrayTemplate);
                templateDC.Select(nullptr);
            }
        } else {
            if (showProgress) Progress_End();
            SetFlags(FlagGrayTemplate);
        }
    }
    if (!HasAnyFlag(FlagMaking | FlagRecut)) RepaintBoard();
    SetBusy(false);
}

void HideGrayTemplate() {
    const TemplateNote note;
    if (!HasFlags(FlagGrayTemplate)) return;
    ClearFlags(FlagGrayTemplate);
    RepaintBoard(); // the template bitmap stays for the next time
}

void SetGrayTemplateListener(void (*listener)(bool shown)) {
    grayTemplateListener = listener;
}

void NoteGrayTemplate() {
    void (*listener)(bool) = grayTemplateListener;
    if (!listener) return;
    if (IsUiThread()) {
        listener(HasFlags(FlagGrayTemplate));
        return;
    }
    // Read when it runs, so that the mark shows the last word.
    PostToUiThread([listener] { listener(HasFlags(FlagGrayTemplate)); });
}

void DrawCutLines(DC& dc, int x, int y) {
    if (columns > 0) {
        const int count = std::min(edgeCount, int32_t(edges.size()));
        for (int e = 0; e < count; ++e) {
            const int o = edges[size_t(e)].owner;
            const int column = o % columns, row = o / columns;
            int sx, sy;
            if (edges[size_t(e)].orientation == EdgeHorizontal) {
                sx = x + column * cellWidth;
                sy = y + (row + 1) * cellHeight;
            } else {
                sx = x + (column + 1) * cellWidth;
                sy = y + row * cellHeight;
            }
            DrawEdgeCurve(e, &dc, sx, sy, curveColor, CurveDraw, 0, 0, true);
        }
    }
    // The border, one pixel wide: bottom row, right column, top row, left column.
    const int w = pictureWidth, h = pictureHeight;
    if (w <= 0 || h <= 0) return;
    FillRect(dc, {x, y + h - 1, x + w, y + h}, curveColor);
    FillRect(dc, {x + w - 1, y, x + w, y + h}, curveColor);
    FillRect(dc, {x, y, x + w, y + 1}, curveColor);
    FillRect(dc, {x, y, x + 1, y + h}, curveColor);
}

void ResetBackground() {
    templateDC.Select(nullptr);
    backgroundColor = Rgb(128, 128, 128);
    backgroundBrush.reset();
    std::fill(std::begin(customColours), std::end(customColours), ColorRef(0));
}
