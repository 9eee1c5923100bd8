#pragma once
// Raster graphics with the semantics of the classic desktop drawing calls, on 32-bit
// true-colour bitmaps. Plain C++: game code draws through this header without seeing Qt.
//
// Bitmap pixels are 0x00RRGGBB. Colour references (ColorRef) keep red in the low byte
// (0x00BBGGRR), as stored colours and settings do; the calls convert between the two.
// Rectangles (Rect) are half-open: right and bottom are not part of them.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using ColorRef = uint32_t;
constexpr ColorRef kInvalidColor = 0xFFFFFFFFu;

constexpr ColorRef Rgb(int r, int g, int b) {
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}
constexpr int RedOf(ColorRef c) {
    return int(c & 0xFF);
}
constexpr int GreenOf(ColorRef c) {
    return int((c >> 8) & 0xFF);
}
constexpr int BlueOf(ColorRef c) {
    return int((c >> 16) & 0xFF);
}
constexpr uint32_t PixelFromColor(ColorRef c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr ColorRef ColorFromPixel(uint32_t p) {
    return PixelFromColor(p & 0xFFFFFF);
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct Size {
    int cx = 0, cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The rectangle helpers of the classic interface.
Rect IntersectRect(const Rect& a, const Rect& b); // empty (all zero) when they do not meet
Rect OffsetRect(const Rect& r, int dx, int dy);
bool PtInRect(const Rect& r, int x, int y);

// A w x h block of pixels, rows top to bottom. A colour bitmap has 32 bits a pixel and no
// row padding. A one-bit bitmap holds black (0) and white (1), pixel x of a row in bit
// x % 8 of byte x / 8, each row padded to whole bytes: the form of masks, a 32nd of the
// memory. A colour written into a one-bit bitmap becomes white when it is white and black
// otherwise; read back as colour, its pixels are 0x000000 and 0xFFFFFF.
class Bitmap {
  public:
    // Filled with black; throws bad_alloc (see CreateBitmap). bitsPerPixel is 32 or 1.
    Bitmap(int width, int height, int bitsPerPixel = 32);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    // Colour bitmaps only.
    uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(BitRow(y)); }
    const uint32_t* Row(int y) const { return reinterpret_cast<const uint32_t*>(BitRow(y)); }
    uint32_t* Pixels() { return Row(0); }
    const uint32_t* Pixels() const { return Row(0); }
    // The bytes of row y, of either kind.
    uint8_t* BitRow(int y) { return bytes_.get() + size_t(y) * stride_; }
    const uint8_t* BitRow(int y) const { return bytes_.get() + size_t(y) * stride_; }
    // Takes a new positive size within the memory the bitmap holds, true when it fits (the
    // pixels are then what that memory holds, not cleared); false and unchanged when not.
    bool Reshape(int width, int height);

  private:
    // calloc'd, or mapped as big bitmaps are.
    struct FreePixels {
        size_t mapped; // 0: calloc'd
        void operator()(uint8_t* p) const;
    };
    int width_, height_, bitsPerPixel_;
    size_t stride_;       // bytes from one row to the next
    size_t capacity_ = 0; // bytes held
    std::unique_ptr<uint8_t[], FreePixels> bytes_;
};

// Creates a bitmap, or returns null when the size is not positive, above 2^31 - 1 pixels,
// or memory runs out (the caller reports "Can't create bitmap !").
std::unique_ptr<Bitmap> CreateBitmap(int width, int height, int bitsPerPixel = 32);

// Raster operations of BitBlt and StretchBlt; D is the destination, S the source.
enum class Rop {
    SrcCopy,    // D = S
    NotSrcCopy, // D = ~S
    SrcPaint,   // D = D | S
    SrcAnd,     // D = D & S
    SrcInvert,  // D = D ^ S
    DstInvert,  // D = ~D (the source is not read)
};

enum class BkMode { Transparent, Opaque };

// Text alignment bits, combined with |: one horizontal and one vertical choice.
enum TextAlign : unsigned {
    AlignLeft = 0,
    AlignRight = 2,
    AlignCenter = 6,
    AlignTop = 0,
    AlignBottom = 8,
    AlignBaseline = 24,
};

// Receives notice of drawing into a DC that stands for a window surface: the surface
// locks around each change and repaints the changed rectangle.
class SurfaceSink {
  public:
    virtual void BeginChange() = 0;
    virtual void EndChange(const Rect& changed) = 0; // changed may be empty
  protected:
    ~SurfaceSink() = default;
};

// The line height of the program's font as it was drawn, in pixels.
constexpr int kFontHeight = 13;

// A memory device context: owns the bitmap selected into it (selecting another releases
// the first) and carries the text and pen state that the drawing calls use.
class DC {
  public:
    DC() = default;
    explicit DC(std::unique_ptr<Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    void Select(std::unique_ptr<Bitmap> bitmap) { bitmap_ = std::move(bitmap); }
    std::unique_ptr<Bitmap> Release() { return std::move(bitmap_); }
    Bitmap* GetBitmap() { return bitmap_.get(); }
    const Bitmap* GetBitmap() const { return bitmap_.get(); }
    int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
    int Height() const { return bitmap_ ? bitmap_->Height() : 0; }

    ColorRef textColor = Rgb(0, 0, 0);
    ColorRef bkColor = Rgb(255, 255, 255);
    BkMode bkMode = BkMode::Opaque;
    unsigned textAlign = AlignLeft | AlignTop;
    int fontHeight = kFontHeight; // the line height TextOut draws at
    int penX = 0, penY = 0;       // current position of MoveTo / LineTo
    SurfaceSink* sink = nullptr;  // set only on a window surface's DC

  private:
    std::unique_ptr<Bitmap> bitmap_;
};

// Brackets a change to a DC's pixels: the window surface behind it (if any) is locked from
// construction to destruction and then told the rectangle in `changed`. Every drawing call
// below uses one; code that writes through Bitmap::Row into a DC that may have a sink
// should, too. Not nestable on the same DC.
class ChangeScope {
  public:
    explicit ChangeScope(DC& dc) : sink_(dc.sink) {
        if (sink_) sink_->BeginChange();
    }
    ~ChangeScope() {
        if (sink_) sink_->EndChange(changed);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    Rect changed; // what was written, in the DC's pixels; empty if nothing

  private:
    SurfaceSink* sink_;
};

// Device capabilities as the game asks them: a true-colour display.
constexpr int kDisplayBitsPerPixel = 32;
constexpr bool kDisplayIsPaletteDevice = false;
constexpr bool kDisplayCanStretchDib = true;

// Every call clips to the bitmaps of both DCs and draws nothing outside them; a DC
// without a bitmap, or a zero or negative width or height, draws nothing.
// Each returns true when the call was valid (even if clipping left nothing to draw):
// false only when a DC it needs has no bitmap (or, for StretchBlt, memory runs out).
// BitBlt's source may be the destination itself with overlapping rectangles: the
// result is as if the source had been copied first. DstInvert needs no source (null).
// BitBlt, SetPixel, GetPixel and FillRect take one-bit bitmaps on either side, converting
// as Bitmap says; the other calls draw into colour bitmaps only, and read colour sources.
bool BitBlt(DC& dst, int x, int y, int w, int h, const DC* src, int sx, int sy, Rop rop);
// Nearest-neighbour scaling of sw x sh source pixels onto w x h destination pixels:
// destination pixel i of a row takes source column sx + floor(i * sw / w), rows alike.
// A negative extent stands for the rectangle on the other side of its origin (x + w .. x,
// right exclusive); the image is mirrored along an axis when the signs of the two
// extents on it differ. DstInvert reads no source. The source must not overlap the
// destination in the same bitmap.
bool StretchBlt(DC& dst, int x, int y, int w, int h, const DC& src, int sx, int sy, int sw, int sh,
                Rop rop);
// A sprite laid over what lies under it, in one pass: w x h pixels at (x, y) become those
// of under at (ux, uy) with mask's ORed in and then image's ANDed in, both at (sx, sy), as
// BitBlt's SrcCopy, SrcPaint and SrcAnd would leave them. Cut to where every bitmap has
// the pixel. Colour bitmaps only, but for the mask, which may be one-bit; dst must not be
// one of the others.
bool ComposeSprite(DC& dst, int x, int y, int w, int h, const DC& under, int ux, int uy,
                   const DC& mask, const DC& image, int sx, int sy);
// A piece laid on what dst holds, in one pass: w x h pixels at (x, y) take mask's ORed in
// and then image's ANDed in, both at (sx, sy), as BitBlt's SrcPaint and SrcAnd would leave
// them where both have the pixel. Colour bitmaps only, but for the mask, which may be
// one-bit; dst must be neither of the others.
bool ComposeOnto(DC& dst, int x, int y, int w, int h, const DC& mask, const DC& image, int sx,
                 int sy);

ColorRef SetPixel(DC& dc, int x, int y, ColorRef color); // the colour set, or kInvalidColor
ColorRef GetPixel(const DC& dc, int x, int y);           // kInvalidColor outside the bitmap
void FillRect(DC& dc, const Rect& r, ColorRef color);
// One-pixel black outline on the border of (left, top)..(right, bottom) exclusive,
// the inside filled with brush.
void Rectangle(DC& dc, int left, int top, int right, int bottom, ColorRef brush);
// Like Rectangle, with no brush: the inside is left as it is.
void FrameRectangle(DC& dc, int left, int top, int right, int bottom);
void MoveTo(DC& dc, int x, int y);
// A one-pixel line in color from the current position up to, not including, (x, y);
// (x, y) becomes the current position.
void LineTo(DC& dc, int x, int y, ColorRef color = Rgb(0, 0, 0));

// Text in the program's small proportional font (the stand-in for the system's
// variable-pitch font), Latin-1 text, one line, drawn with the DC's colour, background
// mode, alignment and line height. At kFontHeight the font is its own pixels; at any other
// height it is rendered at that size, its widths scaled alike (rounded once per text),
// its edges smoothed toward what lies under it.
void TextOut(DC& dc, int x, int y, std::string_view text);
Size GetTextExtent(std::string_view text, int lineHeight = kFontHeight);
int FontHeight();                             // the height of a line of text: kFontHeight
int FontAscent(int lineHeight = kFontHeight); // from the top of a line to its baseline
