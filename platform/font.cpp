// The program's own small proportional bitmap font: 13 pixels a line, ten of them above
// the baseline, one blank column after every glyph, all digits the same width so that
// clock faces can be measured once. At its own height it is monochrome, drawn pixel for
// pixel; at any other height (a denser screen) its glyphs are rendered at that size,
// smoothed at their edges.
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

constexpr int kHeight = kFontHeight;
constexpr int kAscent = 10;

// The glyphs as a font sheet: each band lists its characters, then the 13 rows of their
// glyphs side by side, one space between glyphs; '#' is ink. A glyph is as wide as its
// pattern and advances one column more.
struct Band {
    std::string_view chars;
    std::string_view rows[kHeight];
};

// clang-format off
constexpr Band kBands[] = {
    {" !\"#$%&'()*+,-./",
     {
         ".. . ... ..... ..... ....... ...... . ... ... ..... ..... .. ... . ....",
         ".. . ... ..... ..#.. ....... ...... . ..# #.. ..... ..... .. ... . ....",
         ".. # #.# .#.#. .###. .#...#. .##... # .#. .#. ..#.. ..... .. ... . ...#",
         ".. # #.# .#.#. #.#.# #.#.#.. #..#.. # .#. .#. #.#.# ..... .. ... . ...#",
         ".. # ... ##### #.#.. .#..#.. #..#.. . #.. ..# .###. ..#.. .. ... . ..#.",
         ".. # ... .#.#. .###. ...#... .##... . #.. ..# #.#.# ..#.. .. ... . ..#.",
         ".. # ... .#.#. ..#.# ...#... #..#.# . #.. ..# ..#.. ##### .. ### . .#..",
         ".. # ... ##### ..#.# ..#..#. #...#. . #.. ..# ..... ..#.. .. ... . .#..",
         ".. . ... .#.#. #.#.# ..#.#.# #...#. . #.. ..# ..... ..#.. .. ... . #...",
         ".. # ... .#.#. .###. .#...#. .###.# . .#. .#. ..... ..... .# ... # #...",
         ".. . ... ..... ..#.. ....... ...... . .#. .#. ..... ..... .# ... . ....",
         ".. . ... ..... ..... ....... ...... . ..# #.. ..... ..... #. ... . ....",
         ".. . ... ..... ..... ....... ...... . ... ... ..... ..... .. ... . ....",
     }},
    {"0123456789:;<=>?",
     {
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... . .. .... .... .... .....",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... . .. .... .... .... .....",
         ".###. ..#.. .###. .###. ...#. ##### .###. ##### .###. .###. . .. .... .... .... .###.",
         "#...# .##.. #...# #...# ..##. #.... #...# ....# #...# #...# . .. ...# .... #... #...#",
         "#...# ..#.. ....# ....# .#.#. #.... #.... ...#. #...# #...# # .# ..#. .... .#.. ....#",
         "#...# ..#.. ...#. ..##. #..#. ####. ####. ...#. .###. #...# . .. .#.. #### ..#. ...#.",
         "#...# ..#.. ..#.. ....# ##### ....# #...# ..#.. #...# .#### . .. #... .... ...# ..#..",
         "#...# ..#.. .#... ....# ...#. ....# #...# ..#.. #...# ....# . .. .#.. #### ..#. ..#..",
         "#...# ..#.. #.... #...# ...#. #...# #...# .#... #...# #...# . .. ..#. .... .#.. .....",
         ".###. .###. ##### .###. ...#. .###. .###. .#... .###. .###. # .# ...# .... #... ..#..",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... . .# .... .... .... .....",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... . #. .... .... .... .....",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... . .. .... .... .... .....",
     }},
    {"@ABCDEFGHIJ",
     {
         "........ ..... ..... ..... ..... .... .... ..... ..... . ....",
         "........ ..... ..... ..... ..... .... .... ..... ..... . ....",
         "..####.. ..#.. ####. .###. ####. #### #### .###. #...# # ...#",
         ".#....#. .#.#. #...# #...# #...# #... #... #...# #...# # ...#",
         "#..##..# .#.#. #...# #.... #...# #... #... #.... #...# # ...#",
         "#.#.#..# #...# ####. #.... #...# ###. ###. #.... ##### # ...#",
         "#.#.#..# #...# #...# #.... #...# #... #... #.### #...# # ...#",
         "#..#.##. ##### #...# #.... #...# #... #... #...# #...# # #..#",
         ".#...... #...# #...# #...# #...# #... #... #...# #...# # #..#",
         "..####.. #...# ####. .###. ####. #### #... .###. #...# # .##.",
         "........ ..... ..... ..... ..... .... .... ..... ..... . ....",
         "........ ..... ..... ..... ..... .... .... ..... ..... . ....",
         "........ ..... ..... ..... ..... .... .... ..... ..... . ....",
     }},
    {"KLMNOPQRSTU",
     {
         "..... .... ....... ..... ...... ..... ...... ..... ..... ..... .....",
         "..... .... ....... ..... ...... ..... ...... ..... ..... ..... .....",
         "#...# #... #.....# #...# .####. ####. .####. ####. .###. ##### #...#",
         "#..#. #... ##...## ##..# #....# #...# #....# #...# #...# ..#.. #...#",
         "#.#.. #... #.#.#.# ##..# #....# #...# #....# #...# #.... ..#.. #...#",
         "##... #... #.#.#.# #.#.# #....# #...# #....# #...# .###. ..#.. #...#",
         "##... #... #..#..# #.#.# #....# ####. #....# ####. ....# ..#.. #...#",
         "#.#.. #... #..#..# #..## #....# #.... #..#.# #.#.. ....# ..#.. #...#",
         "#..#. #... #.....# #..## #....# #.... #...#. #..#. #...# ..#.. #...#",
         "#...# #### #.....# #...# .####. #.... .###.# #...# .###. ..#.. .###.",
         "..... .... ....... ..... ...... ..... ...... ..... ..... ..... .....",
         "..... .... ....... ..... ...... ..... ...... ..... ..... ..... .....",
         "..... .... ....... ..... ...... ..... ...... ..... ..... ..... .....",
     }},
    {"VWXYZ[\\]^_`",
     {
         "..... ......... ..... ..... ..... .. .... .. ..... ...... ..",
         "..... ......... ..... ..... ..... ## .... ## ..... ...... ..",
         "#...# #...#...# #...# #...# ##### #. #... .# ..#.. ...... #.",
         "#...# #...#...# #...# #...# ....# #. #... .# .#.#. ...... .#",
         "#...# #...#...# .#.#. .#.#. ...#. #. .#.. .# #...# ...... ..",
         ".#.#. .#.#.#.#. ..#.. .#.#. ..#.. #. .#.. .# ..... ...... ..",
         ".#.#. .#.#.#.#. ..#.. ..#.. ..#.. #. ..#. .# ..... ...... ..",
         ".#.#. .#.#.#.#. .#.#. ..#.. .#... #. ..#. .# ..... ...... ..",
         "..#.. ..#...#.. #...# ..#.. #.... #. ...# .# ..... ...... ..",
         "..#.. ..#...#.. #...# ..#.. ##### #. ...# .# ..... ...... ..",
         "..... ......... ..... ..... ..... #. .... .# ..... ...... ..",
         "..... ......... ..... ..... ..... ## .... ## ..... ###### ..",
         "..... ......... ..... ..... ..... .. .... .. ..... ...... ..",
     }},
    {"abcdefghijklm",
     {
         ".... .... .... .... .... ... .... .... . .. .... . .......",
         ".... .... .... .... .... ... .... .... . .. .... . .......",
         ".... #... .... ...# .... .## .... #... # .# #... # .......",
         ".... #... .... ...# .... #.. .... #... . .. #... # .......",
         ".##. ###. .##. .### .##. ### .### ###. # .# #..# # ###.##.",
         "...# #..# #..# #..# #..# #.. #..# #..# # .# #.#. # #..#..#",
         ".### #..# #... #..# #### #.. #..# #..# # .# ##.. # #..#..#",
         "#..# #..# #... #..# #... #.. #..# #..# # .# ##.. # #..#..#",
         "#..# #..# #..# #..# #..# #.. #..# #..# # .# #.#. # #..#..#",
         ".### ###. .##. .### .##. #.. .### #..# # .# #..# # #..#..#",
         ".... .... .... .... .... ... ...# .... . .# .... . .......",
         ".... .... .... .... .... ... .##. .... . #. .... . .......",
         ".... .... .... .... .... ... .... .... . .. .... . .......",
     }},
    {"nopqrstuvwxyz",
     {
         ".... .... .... .... ... .... ... .... ..... ....... .... .... ....",
         ".... .... .... .... ... .... ... .... ..... ....... .... .... ....",
         ".... .... .... .... ... .... ... .... ..... ....... .... .... ....",
         ".... .... .... .... ... .... .#. .... ..... ....... .... .... ....",
         "###. .##. ###. .### #.# .### ### #..# #...# #.....# #..# #..# ####",
         "#..# #..# #..# #..# ##. #... .#. #..# #...# #..#..# #..# #..# ...#",
         "#..# #..# #..# #..# #.. ##.. .#. #..# .#.#. #..#..# .##. #..# ..#.",
         "#..# #..# #..# #..# #.. ..## .#. #..# .#.#. .#.#.#. .##. #..# .#..",
         "#..# #..# #..# #..# #.. ...# .#. #..# ..#.. .#.#.#. #..# #..# #...",
         "#..# .##. ###. .### #.. ###. ..# .### ..#.. ..#.#.. #..# .### ####",
         ".... .... #... ...# ... .... ... .... ..... ....... .... ...# ....",
         ".... .... #... ...# ... .... ... .... ..... ....... .... .##. ....",
         ".... .... .... .... ... .... ... .... ..... ....... .... .... ....",
     }},
    {"{|}~",
     {
         "... . ... ......",
         "..# # #.. ......",
         ".#. # .#. ......",
         ".#. # .#. ......",
         ".#. # .#. ......",
         ".#. # .#. .##..#",
         "#.. # ..# #..##.",
         ".#. # .#. ......",
         ".#. # .#. ......",
         ".#. # .#. ......",
         ".#. # .#. ......",
         "..# # #.. ......",
         "... . ... ......",
     }},
};

// Any byte outside the printable range draws as this box.
constexpr std::string_view kBox[kHeight] = {
    ".....",
    ".....",
    ".....",
    "#####",
    "#...#",
    "#...#",
    "#...#",
    "#...#",
    "#...#",
    "#####",
    ".....",
    ".....",
    ".....",
};
// clang-format on

// The sheet is checked as it compiles: every row of a band splits into the band's
// glyphs at the same columns, and the bands hold the printable characters in order.
constexpr bool SheetIsConsistent() {
    int expected = 32;
    for (const Band& band : kBands) {
        std::string_view first = band.rows[0];
        size_t glyphs = 1;
        for (char c : first)
            glyphs += c == ' ';
        if (glyphs != band.chars.size()) return false;
        for (std::string_view row : band.rows) {
            if (row.size() != first.size()) return false;
            for (size_t i = 0; i < row.size(); ++i)
                if ((row[i] == ' ') != (first[i] == ' ') ||
                    (row[i] != ' ' && row[i] != '#' && row[i] != '.'))
                    return false;
        }
        for (char c : band.chars)
            if (c != expected++) return false;
    }
    return expected == 127;
}
static_assert(SheetIsConsistent(), "the font sheet is out of line");

struct Glyph {
    int width = 0;                        // ink columns; the advance is one more
    std::array<uint16_t, kHeight> rows{}; // bit c set: ink in column c
};

struct Font {
    std::array<Glyph, 256> glyphs;
};

Glyph ReadGlyph(const std::string_view (&rows)[kHeight], size_t column, int width) {
    Glyph glyph;
    glyph.width = width;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < width; ++c)
            if (column + c < rows[r].size() && rows[r][column + c] == '#')
                glyph.rows[r] |= uint16_t(1u << c);
    return glyph;
}

Font BuildFont() {
    Font font;
    Glyph box = ReadGlyph(kBox, 0, int(kBox[0].size()));
    font.glyphs.fill(box);
    for (const Band& band : kBands) {
        size_t column = 0;
        for (char c : band.chars) {
            size_t end = band.rows[0].find(' ', column);
            if (end == std::string_view::npos) end = band.rows[0].size();
            font.glyphs[uint8_t(c)] = ReadGlyph(band.rows, column, int(end - column));
            column = end + 1;
        }
    }
    return font;
}

const Font& TheFont() {
    static const Font font = BuildFont(); // built once, safely from either thread
    return font;
}

int64_t TextWidth(const Font& font, std::string_view text) {
    int64_t width = 0;
    for (char c : text)
        width += font.glyphs[uint8_t(c)].width + 1;
    return width;
}

// A length of the font's own pixels at a line height.
int64_t Scaled(int64_t length, int lineHeight) {
    return std::llround(double(length) * lineHeight / kHeight);
}

bool Ink(const Glyph& glyph, int column, int row) {
    return column >= 0 && column < glyph.width && row >= 0 && row < kHeight &&
           (glyph.rows[size_t(row)] >> column & 1u);
}

// Whether the point (u, v) of a glyph, in its own pixels, is ink: its ink pixels, and in a
// blank pixel between two ink pixels that meet only at a corner, the half toward that
// corner, so that slopes and rounds come out as lines instead of stairs when drawn larger.
bool InkAt(const Glyph& glyph, double u, double v) {
    if (u < 0 || v < 0) return false;
    const int column = int(u), row = int(v);
    if (column >= glyph.width || row >= kHeight) return false;
    if (Ink(glyph, column, row)) return true;
    const double fu = u - column, fv = v - row;
    for (int dx : {-1, 1})
        for (int dy : {-1, 1}) {
            const double toCorner = (dx < 0 ? fu : 1 - fu) + (dy < 0 ? fv : 1 - fv);
            if (toCorner < 1 && Ink(glyph, column + dx, row) && Ink(glyph, column, row + dy) &&
                !Ink(glyph, column + dx, row + dy))
                return true;
        }
    return false;
}

// One glyph at a scale, its left side at x (fractional) and its top at top, into the
// pixels of box: each pixel takes the ink in proportion to how much of it the glyph
// covers (4 x 4 samples).
void DrawScaledGlyph(Bitmap& b, const Rect& box, const Glyph& glyph, double x, int64_t top,
                     double scale, uint32_t ink) {
    constexpr int kSamples = 4;
    const int64_t first = std::max<int64_t>(int64_t(std::floor(x)), box.left);
    const int64_t last = std::min<int64_t>(int64_t(std::ceil(x + glyph.width * scale)), box.right);
    for (int row = box.top; row < box.bottom; ++row) {
        uint32_t* pixels = b.Row(row);
        for (int64_t px = first; px < last; ++px) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    covered += InkAt(glyph, (double(px) + (sx + 0.5) / kSamples - x) / scale,
                                     (double(row - top) + (sy + 0.5) / kSamples) / scale);
            if (covered == 0) continue;
            uint32_t& p = pixels[px];
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int from = int(p >> shift & 0xFF), to = int(ink >> shift & 0xFF);
                const int mixed = from + (to - from) * covered / (kSamples * kSamples);
                out |= uint32_t(mixed) << shift;
            }
            p = out;
        }
    }
}

} // namespace

int FontHeight() {
    return kHeight;
}

int FontAscent(int lineHeight) {
    return int(Scaled(kAscent, lineHeight));
}

Size GetTextExtent(std::string_view text, int lineHeight) {
    const int64_t width = Scaled(TextWidth(TheFont(), text), lineHeight);
    return {int(std::min<int64_t>(width, INT32_MAX)), lineHeight};
}

void TextOut(DC& dc, int x, int y, std::string_view text) {
    const Font& font = TheFont();
    const int lineHeight = dc.fontHeight;
    int64_t width = Scaled(TextWidth(font, text), lineHeight);
    int64_t left = x, top = y;
    switch (dc.textAlign & AlignCenter) {
    case AlignRight:
        left -= width;
        break;
    case AlignCenter:
        left -= width / 2;
        break;
    }
    switch (dc.textAlign & AlignBaseline) {
    case AlignBottom:
        top -= lineHeight;
        break;
    case AlignBaseline:
        top -= FontAscent(lineHeight);
        break;
    }

    ChangeScope change(dc);
    Bitmap* b = dc.GetBitmap();
    if (!b || b->BitsPerPixel() != 32 || text.empty() || lineHeight <= 0) return;
    // The text's box cut to the bitmap; nothing outside it is touched.
    int64_t boxLeft = std::max<int64_t>(left, 0), boxTop = std::max<int64_t>(top, 0);
    int64_t boxRight = std::min<int64_t>(left + width, b->Width());
    int64_t boxBottom = std::min<int64_t>(top + lineHeight, b->Height());
    if (boxLeft >= boxRight || boxTop >= boxBottom) return;
    Rect box{int(boxLeft), int(boxTop), int(boxRight), int(boxBottom)};
    change.changed = box;

    if (dc.bkMode == BkMode::Opaque) {
        uint32_t background = PixelFromColor(dc.bkColor);
        for (int row = box.top; row < box.bottom; ++row)
            std::fill(b->Row(row) + box.left, b->Row(row) + box.right, background);
    }
    uint32_t ink = PixelFromColor(dc.textColor);
    if (lineHeight != kHeight) {
        const double scale = double(lineHeight) / kHeight;
        int64_t pen = 0; // in the font's own pixels
        for (char c : text) {
            const Glyph& glyph = font.glyphs[uint8_t(c)];
            const double glyphX = double(left) + double(pen) * scale;
            if (glyphX >= box.right) break;
            if (glyphX + glyph.width * scale > box.left)
                DrawScaledGlyph(*b, box, glyph, glyphX, top, scale, ink);
            pen += glyph.width + 1;
        }
        return;
    }
    int64_t penX = left;
    for (char c : text) {
        const Glyph& glyph = font.glyphs[uint8_t(c)];
        if (penX >= box.right) break;
        if (penX + glyph.width > box.left) {
            for (int row = box.top; row < box.bottom; ++row) {
                uint32_t bits = glyph.rows[row - top];
                uint32_t* pixels = b->Row(row);
                for (int col = 0; bits; ++col, bits >>= 1) {
                    int64_t px = penX + col;
                    if ((bits & 1) && px >= box.left && px < box.right) pixels[px] = ink;
                }
            }
        }
        penX += glyph.width + 1;
    }
}
