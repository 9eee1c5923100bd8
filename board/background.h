#pragma once
// The board's background: the background colour with its sixteen custom colours kept in
// the settings, the picture shown while a puzzle is made, and the grayscale template of
// the picture with the puzzle's cut lines on it. The colour dialog is the view's.

#include <cstdint>
#include <optional>

#include "platform/graphics.h"

// ---- State ----------------------------------------------------------------------------

extern ColorRef backgroundColor;                // "Background Color" r, g, b
extern std::optional<ColorRef> backgroundBrush; // the solid brush of it; none if not made
constexpr int kCustomColourCount = 16;
extern ColorRef customColours[kCustomColourCount]; // "Common" cc0 .. cc15
extern DC templateDC; // holds the template's bitmap once built, until another picture

// ---- Operations -----------------------------------------------------------------------

// Start-up: backgroundColor from the settings, backgroundBrush made from it.
void ReadBackgroundColor();
// The colour dialog's custom colours from the settings.
void ReadCustomColours();
// A solid brush of the colour; none after reporting error 124.
std::optional<ColorRef> CreateBackgroundBrush(ColorRef colour);

// Repaints backgroundBuffer: the colour over the client area and the board, then the
// template (FlagGrayTemplate) and the picture (FlagPictureShown) at PicturePlace. With
// newBrush the brush is made again from backgroundColor first.
void PaintBackground(bool newBrush);
// The same painting on another board-sized bitmap: the back buffer, for a frame that the
// background buffer is not needed for.
void PaintBackgroundOn(DC& board);
// Board point of the template's and the picture's top-left corner: centred in the larger
// of the visible client area and the board, never negative. The peek uses it too.
struct BoardPoint {
    int x = 0, y = 0;
    friend bool operator==(const BoardPoint&, const BoardPoint&) = default;
};
BoardPoint PicturePlace();

// Command "Grayscale template" builds or hides; the menu check follows FlagGrayTemplate.
// The template is computed once per picture (with its progress display and Stop); a
// total weight of 0 in the settings counts as r + g + b (and as 1 when that is 0 too).
void BuildGrayTemplate();
void HideGrayTemplate();
// Tells the installed listener (the menu's check mark) whether the template is shown;
// both of the above do so on every way out. From another thread it posts.
void SetGrayTemplateListener(void (*listener)(bool shown));
void NoteGrayTemplate();

// Every edge's curve and the picture's border in curveColor, into dc with the picture's
// top-left corner at (x, y).
void DrawCutLines(DC& dc, int x, int y);
