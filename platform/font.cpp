// The program's own small proportional bitmap font: 13 pixels a line, ten of them above
// the baseline, one blank column after every glyph, all digits the same width so that
// clock faces can be measured once. Monochrome, no smoothing.
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr int kHeight = 13;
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

} // namespace

int FontHeight() {
    return kHeight;
}

int FontAscent() {
    return kAscent;
}

Size GetTextExtent(std::string_view text) {
    return {int(std::min<int64_t>(TextWidth(TheFont(), text), INT32_MAX)), kHeight};
}

void TextOut(DC& dc, int x, int y, std::string_view text) {
    const Font& font = TheFont();
    int64_t width = TextWidth(font, text);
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
        top -= kHeight;
        break;
    case AlignBaseline:
        top -= kAscent;
        break;
    }

    ChangeScope change(dc);
    Bitmap* b = dc.GetBitmap();
    if (!b || b->BitsPerPixel() != 32 || text.empty()) return;
    // The text's box cut to the bitmap; nothing outside it is touched.
    int64_t boxLeft = std::max<int64_t>(left, 0), boxTop = std::max<int64_t>(top, 0);
    int64_t boxRight = std::min<int64_t>(left + width, b->Width());
    int64_t boxBottom = std::min<int64_t>(top + kHeight, b->Height());
    if (boxLeft >= boxRight || boxTop >= boxBottom) return;
    Rect box{int(boxLeft), int(boxTop), int(boxRight), int(boxBottom)};
    change.changed = box;

    if (dc.bkMode == BkMode::Opaque) {
        uint32_t background = PixelFromColor(dc.bkColor);
        for (int row = box.top; row < box.bottom; ++row)
            std::fill(b->Row(row) + box.left, b->Row(row) + box.right, background);
    }
    uint32_t ink = PixelFromColor(dc.textColor);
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
