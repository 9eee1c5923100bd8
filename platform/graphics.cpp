// Raster operations on 32-bit bitmaps, clipped as the classic drawing calls clip.
#include "platform/graphics.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

// Pixels keep their top byte zero, so inverting flips only the colour bits.
constexpr uint32_t kColorBits = 0x00FFFFFFu;

// The inner loops run in fixed blocks that the compiler turns into vector code at the
// default optimisation level, which does not vectorise loops of unknown length.
constexpr int kBlock = 16;

template <typename Op>
inline void ForEachPixel(uint32_t* __restrict d, const uint32_t* __restrict s, int n, Op op) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int k = 0; k < kBlock; ++k)
            d[i + k] = op(d[i + k], s[i + k]);
    for (; i < n; ++i)
        d[i] = op(d[i], s[i]);
}

void InvertRow(uint32_t* d, int n) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int k = 0; k < kBlock; ++k)
            d[i + k] = ~d[i + k] & kColorBits;
    for (; i < n; ++i)
        d[i] = ~d[i] & kColorBits;
}

// Hands each the pixel operation d = op(d, s) of rop; a destination invert needs no source
// and is done here, over n pixels of d.
template <typename Each> void WithRop(Rop rop, uint32_t* d, int n, Each each) {
    switch (rop) {
    case Rop::SrcCopy:
        // Not memcpy, and masked so that the compiler cannot turn it back into one: the
        // string copy that the C library picks for rows of this size crawls on some
        // processors when source and destination share page offsets, as big bitmaps do.
        each([](uint32_t, uint32_t b) { return b & kColorBits; });
        break;
    case Rop::NotSrcCopy:
        each([](uint32_t, uint32_t b) { return ~b & kColorBits; });
        break;
    case Rop::SrcPaint:
        each([](uint32_t a, uint32_t b) { return a | b; });
        break;
    case Rop::SrcAnd:
        each([](uint32_t a, uint32_t b) { return a & b; });
        break;
    case Rop::SrcInvert:
        each([](uint32_t a, uint32_t b) { return a ^ b; });
        break;
    case Rop::DstInvert:
        InvertRow(d, n);
        break;
    }
}

// d = rop(d, s) over n pixels; d and s do not overlap (s is unused for DstInvert).
void ApplyRow(Rop rop, uint32_t* __restrict d, const uint32_t* __restrict s, int n) {
    WithRop(rop, d, n, [&](auto op) { ForEachPixel(d, s, n, op); });
}

// The same when d and s lie in one row of one bitmap and may overlap: the source goes
// through a small buffer, chunk by chunk, in the direction that reads each source pixel
// before it is overwritten.
void ApplyRowOverlapping(Rop rop, uint32_t* d, const uint32_t* s, int n) {
    constexpr int kChunk = 256;
    uint32_t buffer[kChunk];
    if (d <= s) {
        for (int i = 0; i < n; i += kChunk) {
            int m = std::min(kChunk, n - i);
            std::memcpy(buffer, s + i, size_t(m) * sizeof(uint32_t));
            ApplyRow(rop, d + i, buffer, m);
        }
    } else {
        for (int end = n; end > 0; end -= kChunk) {
            int m = std::min(kChunk, end);
            std::memcpy(buffer, s + end - m, size_t(m) * sizeof(uint32_t));
            ApplyRow(rop, d + end - m, buffer, m);
        }
    }
}

// A one-bit pixel as colour.
inline uint32_t BitAt(const uint8_t* bits, int x) {
    return (bits[x >> 3] >> (x & 7)) & 1 ? kColorBits : 0;
}

// Masks are read whole bytes at a time when a piece is drawn: each byte expands through a
// table of its eight colour pixels.
struct ExpandTable {
    uint32_t pixels[256][8] = {};
    constexpr ExpandTable() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                pixels[b][k] = (b >> k) & 1 ? kColorBits : 0;
    }
};
constexpr ExpandTable expandTable;

// Reads a one-bit row eight pixels at a time from column x on: a byte and the next one
// shifted into place, expanded through the table. The byte after a row is always there
// (the next row's, or the spare byte after the last row), and what it adds lies beyond the
// row's last pixel.
class BitReader {
  public:
    BitReader(const Bitmap& b, int y, int x) : bits_(b.BitRow(y) + (x >> 3)), shift_(x & 7) {}
    const uint32_t* Next() {
        const unsigned byte = ((bits_[0] | unsigned(bits_[1]) << 8) >> shift_) & 0xFF;
        ++bits_;
        return expandTable.pixels[byte];
    }

  private:
    const uint8_t* bits_;
    int shift_;
};

// d = op(d, s) over n colour pixels, s the one-bit pixels of reader as colour.
template <typename Op> void ForEachBit(uint32_t* d, BitReader reader, int n, Op op) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint32_t* s = reader.Next();
        for (int k = 0; k < 8; ++k)
            d[i + k] = op(d[i + k], s[k]);
    }
    if (i == n) return;
    const uint32_t* s = reader.Next();
    for (int k = 0; i + k < n; ++k)
        d[i + k] = op(d[i + k], s[k]);
}

// ApplyRow with a one-bit source: how a mask is laid on a colour bitmap.
void ApplyBitsRow(Rop rop, uint32_t* d, BitReader s, int n) {
    WithRop(rop, d, n, [&](auto op) { ForEachBit(d, s, n, op); });
}

// n colour pixels into a one-bit row from column x on: white is 1, anything else 0.
void PackBits(const uint32_t* pixels, int n, uint8_t* bits, int x) {
    // 1 for white: only 0xFFFFFF carries into bit 24.
    auto white = [](uint32_t p) { return ((p & kColorBits) + 1) >> 24; };
    auto one = [&](int i) {
        const int c = x + i;
        const uint8_t bit = uint8_t(1u << (c & 7));
        bits[c >> 3] = white(pixels[i]) ? bits[c >> 3] | bit : bits[c >> 3] & uint8_t(~bit);
    };
    int i = 0;
    for (; i < n && ((x + i) & 7); ++i)
        one(i);
    for (; i + 8 <= n; i += 8) { // whole bytes
        uint32_t byte = 0;
        for (int k = 0; k < 8; ++k)
            byte |= white(pixels[i + k]) << k;
        bits[(x + i) >> 3] = uint8_t(byte);
    }
    for (; i < n; ++i)
        one(i);
}

// ORs n one-bit pixels from column sx of a row into another row from column dx on, eight
// at a time. The byte after a row is there to read (see BitReader); the bits past the n
// are cleared first, so that the writes stay within the destination's pixels.
void OrBits(const uint8_t* s, int sx, uint8_t* d, int dx, int n) {
    for (int i = 0; i < n; i += 8) {
        const int from = sx + i, to = dx + i;
        unsigned byte = ((s[from >> 3] | unsigned(s[(from >> 3) + 1]) << 8) >> (from & 7)) & 0xFF;
        if (n - i < 8) byte &= (1u << (n - i)) - 1;
        const unsigned shifted = byte << (to & 7);
        d[to >> 3] |= uint8_t(shifted);
        if (shifted >> 8) d[(to >> 3) + 1] |= uint8_t(shifted >> 8);
    }
}

// d = rop(d, s) over n pixels of rows of which at least one is one-bit. A colour
// destination (whose source is then one-bit) takes the bits straight; a one-bit one goes
// through colour buffers a chunk at a time, which within one bitmap's row run in the
// direction that reads each source pixel before it is overwritten. s is null for DstInvert.
void ApplyRowMixed(Rop rop, Bitmap& dst, int dy, int dx, const Bitmap* src, int sy, int sx, int n) {
    if (dst.BitsPerPixel() == 32) {
        ApplyBitsRow(rop, dst.Row(dy) + dx, BitReader(*src, sy, sx), n);
        return;
    }
    if (rop == Rop::SrcCopy && src->BitsPerPixel() == 32) { // how a mask is made
        PackBits(src->Row(sy) + sx, n, dst.BitRow(dy), dx);
        return;
    }
    if (rop == Rop::SrcPaint && src && src != &dst && src->BitsPerPixel() == 1) {
        OrBits(src->BitRow(sy), sx, dst.BitRow(dy), dx, n); // how masks are ORed together
        return;
    }
    constexpr int kChunk = 256;
    uint32_t sourceBuffer[kChunk], destinationBuffer[kChunk];
    const bool backwards = src == &dst && dy == sy && dx > sx;
    for (int done = 0; done < n;) {
        const int m = std::min(kChunk, n - done);
        const int i = backwards ? n - done - m : done;
        done += m;
        const uint32_t* s = sourceBuffer;
        if (!src)
            s = nullptr;
        else if (src->BitsPerPixel() == 1)
            ApplyBitsRow(Rop::SrcCopy, sourceBuffer, BitReader(*src, sy, sx + i), m);
        else
            std::memcpy(sourceBuffer, src->Row(sy) + sx + i, size_t(m) * sizeof(uint32_t));
        ApplyBitsRow(Rop::SrcCopy, destinationBuffer, BitReader(dst, dy, dx + i), m);
        ApplyRow(rop, destinationBuffer, s, m);
        PackBits(destinationBuffer, m, dst.BitRow(dy), dx + i);
    }
}

// One axis of a block transfer after clipping: where it starts in the destination and
// in the source, and how many pixels it covers (0: nothing).
struct Span {
    int dst = 0, src = 0, length = 0;
};

// Cuts [d, d + n) to [0, dLimit) and [s, s + n) to [0, sLimit); a cut on one side cuts
// the other the same way. 64-bit so that extreme arguments cannot overflow.
Span ClipSpan(int64_t d, int64_t s, int64_t n, int64_t dLimit, int64_t sLimit) {
    if (d < 0) {
        s -= d;
        n += d;
        d = 0;
    }
    if (s < 0) {
        d -= s;
        n += s;
        s = 0;
    }
    n = std::min({n, dLimit - d, sLimit - s});
    if (n <= 0) return {};
    return {int(d), int(s), int(n)};
}

// Fills r, already inside the bitmap.
void FillInside(Bitmap& bitmap, const Rect& r, uint32_t pixel) {
    if (bitmap.BitsPerPixel() == 1) {
        // The part bytes at the ends bit by bit, the whole ones between in one go.
        const int wholeFrom = std::min((r.left + 7) & ~7, r.right);
        const int wholeTo = std::max(r.right & ~7, wholeFrom);
        uint32_t eight[8];
        std::fill(eight, eight + 8, pixel);
        uint8_t whole = 0;
        PackBits(eight, 8, &whole, 0);
        for (int y = r.top; y < r.bottom; ++y) {
            uint8_t* bits = bitmap.BitRow(y);
            for (int x = r.left; x < wholeFrom; ++x)
                PackBits(&pixel, 1, bits, x);
            std::memset(bits + (wholeFrom >> 3), whole, size_t((wholeTo - wholeFrom) >> 3));
            for (int x = wholeTo; x < r.right; ++x)
                PackBits(&pixel, 1, bits, x);
        }
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = bitmap.Row(y);
        std::fill(row + r.left, row + r.right, pixel);
    }
}

// Fills r cut to the bitmap and returns what it filled.
Rect FillClipped(Bitmap& bitmap, const Rect& r, uint32_t pixel) {
    Rect cut = IntersectRect(r, {0, 0, bitmap.Width(), bitmap.Height()});
    if (!cut.IsEmpty()) FillInside(bitmap, cut, pixel);
    return cut;
}

Rect UnionOf(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// One axis of a stretch: for each destination pixel that survives clipping, in order,
// the source pixel it takes.
struct StretchAxis {
    int first = 0;            // the first destination pixel drawn
    std::vector<int> sources; // the source pixel of each destination pixel from first on
};

// Destination [d, d + n) in [0, dLimit) takes source [s, s + sn) in [0, sLimit); a
// negative extent stands for the span on the other side of its origin, and the image
// is mirrored when the two signs differ. Throws only bad_alloc.
StretchAxis MapStretchAxis(int64_t d, int64_t n, int64_t s, int64_t sn, int64_t dLimit,
                           int64_t sLimit) {
    bool mirror = (n < 0) != (sn < 0);
    if (n < 0) {
        d += n;
        n = -n;
    }
    if (sn < 0) {
        s += sn;
        sn = -sn;
    }
    StretchAxis axis;
    int64_t begin = std::max<int64_t>(0, -d), end = std::min(n, dLimit - d);
    if (end > begin) axis.sources.reserve(size_t(end - begin));
    for (int64_t i = begin; i < end; ++i) {
        int64_t offset = i * sn / n;
        int64_t source = s + (mirror ? sn - 1 - offset : offset);
        if (source < 0 || source >= sLimit) {
            if (!axis.sources.empty()) break; // the mapping is monotone: no more inside
            continue;
        }
        if (axis.sources.empty()) axis.first = int(d + i);
        axis.sources.push_back(int(source));
    }
    return axis;
}

} // namespace

Rect IntersectRect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? Rect{} : r;
}

Rect OffsetRect(const Rect& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool PtInRect(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

namespace {

size_t StrideOf(int width, int bitsPerPixel) {
    return bitsPerPixel == 1 ? (size_t(width) + 7) / 8 : size_t(width) * sizeof(uint32_t);
}

// The bytes of a bitmap: one spare byte after a one-bit bitmap's last row (see BitReader).
size_t BytesOf(int width, int height, int bitsPerPixel) {
    return StrideOf(width, bitsPerPixel) * size_t(height) + (bitsPerPixel == 1);
}

} // namespace

void Bitmap::FreePixels::operator()(uint8_t* p) const {
    if (mapped)
        munmap(p, mapped);
    else
        std::free(p);
}

Bitmap::Bitmap(int width, int height, int bitsPerPixel)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      bitsPerPixel_(bitsPerPixel == 1 ? 1 : 32), stride_(StrideOf(width_, bitsPerPixel_)) {
    // Like the classic interface, refuse absurd sizes outright (here above 2^31 - 1 pixels,
    // 8 GiB) instead of handing them to the allocator.
    if (size_t(width_) * size_t(height_) > INT32_MAX) throw std::bad_alloc();
    capacity_ = std::max<size_t>(1, BytesOf(width_, height_, bitsPerPixel_));
    // Pictures and board buffers are many megabytes: they come straight from the system,
    // black already, on huge pages, so that they are filled without a page fault every
    // 4 KiB and never cleared twice.
    constexpr size_t kHugePage = size_t(2) << 20;
    if (capacity_ < 2 * kHugePage) {
        bytes_.reset(static_cast<uint8_t*>(std::calloc(capacity_, 1)));
        if (!bytes_) throw std::bad_alloc();
        return;
    }
    capacity_ = (capacity_ + kHugePage - 1) & ~(kHugePage - 1);
    // Mapped a huge page longer, then cut to a huge page's alignment.
    void* mapped = mmap(nullptr, capacity_ + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t at = uintptr_t(mapped), start = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (start > at) munmap(mapped, start - at);
    munmap(reinterpret_cast<void*>(start + capacity_), kHugePage - (start - at));
    madvise(reinterpret_cast<void*>(start), capacity_, MADV_HUGEPAGE);
    bytes_ = std::unique_ptr<uint8_t[], FreePixels>(reinterpret_cast<uint8_t*>(start),
                                                    FreePixels{capacity_});
}

bool Bitmap::Reshape(int width, int height) {
    if (width <= 0 || height <= 0 || BytesOf(width, height, bitsPerPixel_) > capacity_)
        return false;
    width_ = width;
    height_ = height;
    stride_ = StrideOf(width, bitsPerPixel_);
    return true;
}

std::unique_ptr<Bitmap> CreateBitmap(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0) return nullptr;
    try {
        return std::make_unique<Bitmap>(width, height, bitsPerPixel);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool BitBlt(DC& dst, int x, int y, int w, int h, const DC* src, int sx, int sy, Rop rop) {
    bool readsSource = rop != Rop::DstInvert;
    if (readsSource && !src) return false;
    ChangeScope change(dst); // before looking at the bitmap: the surface may be resized
    Bitmap* d = dst.GetBitmap();
    const Bitmap* s = readsSource ? src->GetBitmap() : d;
    if (!d || !s) return false;
    if (!readsSource) { // the "source" is the destination itself, so only it cuts
        sx = x;
        sy = y;
    }
    Span cols = ClipSpan(x, sx, w, d->Width(), s->Width());
    Span rows = ClipSpan(y, sy, h, d->Height(), s->Height());
    if (cols.length == 0 || rows.length == 0) return true;

    bool sameBitmap = readsSource && d == s;
    // Copying downwards within one bitmap goes bottom-up, so that no source row is
    // overwritten before it is read.
    bool upwards = sameBitmap && rows.dst > rows.src;
    const bool mixed = d->BitsPerPixel() == 1 || s->BitsPerPixel() == 1;
    for (int k = 0; k < rows.length; ++k) {
        int i = upwards ? rows.length - 1 - k : k;
        if (mixed) {
            ApplyRowMixed(rop, *d, rows.dst + i, cols.dst, readsSource ? s : nullptr, rows.src + i,
                          cols.src, cols.length);
            continue;
        }
        uint32_t* drow = d->Row(rows.dst + i) + cols.dst;
        const uint32_t* srow = s->Row(rows.src + i) + cols.src;
        if (sameBitmap && rows.dst == rows.src)
            ApplyRowOverlapping(rop, drow, srow, cols.length);
        else
            ApplyRow(rop, drow, srow, cols.length);
    }
    change.changed = {cols.dst, rows.dst, cols.dst + cols.length, rows.dst + rows.length};
    return true;
}

namespace {

// One row of ComposeSprite; the pointers are parameters so that the compiler takes their
// __restrict and vectorises the blocks.
void ComposeRow(uint32_t* __restrict d, const uint32_t* __restrict under,
                const uint32_t* __restrict mask, const uint32_t* __restrict image, int n) {
    int j = 0;
    for (; j + kBlock <= n; j += kBlock)
        for (int b = 0; b < kBlock; ++b)
            d[j + b] = ((under[j + b] & kColorBits) | mask[j + b]) & image[j + b];
    for (; j < n; ++j)
        d[j] = ((under[j] & kColorBits) | mask[j]) & image[j];
}

// ComposeRow with a one-bit mask, read eight pixels at a time as colour.
void ComposeBitsRow(uint32_t* __restrict d, const uint32_t* __restrict under, BitReader mask,
                    const uint32_t* __restrict image, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const uint32_t* __restrict m = mask.Next();
        for (int b = 0; b < 8; ++b)
            d[j + b] = ((under[j + b] & kColorBits) | m[b]) & image[j + b];
    }
    if (j == n) return;
    const uint32_t* m = mask.Next();
    for (int b = 0; j + b < n; ++b)
        d[j + b] = ((under[j + b] & kColorBits) | m[b]) & image[j + b];
}

// ComposeOnto's rows: the mask ORed in and the image ANDed in, in one pass.
void LayRow(uint32_t* __restrict d, const uint32_t* __restrict mask,
            const uint32_t* __restrict image, int n) {
    int j = 0;
    for (; j + kBlock <= n; j += kBlock)
        for (int b = 0; b < kBlock; ++b)
            d[j + b] = (d[j + b] | mask[j + b]) & image[j + b];
    for (; j < n; ++j)
        d[j] = (d[j] | mask[j]) & image[j];
}

void LayBitsRow(uint32_t* __restrict d, BitReader mask, const uint32_t* __restrict image, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const uint32_t* __restrict m = mask.Next();
        for (int b = 0; b < 8; ++b)
            d[j + b] = (d[j + b] | m[b]) & image[j + b];
    }
    if (j == n) return;
    const uint32_t* m = mask.Next();
    for (int b = 0; j + b < n; ++b)
        d[j + b] = (d[j + b] | m[b]) & image[j + b];
}

// The offsets from (x, y) of a w x h block at which the destination and every source, each
// placed at its own origin, have the pixel: columns [left, right), rows [top, bottom).
struct Cut {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    Rect At(int x, int y) const {
        return {int(x + left), int(y + top), int(x + right), int(y + bottom)};
    }
};
struct Placed {
    const Bitmap* bitmap;
    int x, y;
};
Cut CutBlock(int x, int y, int w, int h, const Bitmap& dst, std::initializer_list<Placed> sources) {
    Cut c{std::max(int64_t(0), -int64_t(x)), std::min(int64_t(w), int64_t(dst.Width()) - x),
          std::max(int64_t(0), -int64_t(y)), std::min(int64_t(h), int64_t(dst.Height()) - y)};
    for (const Placed& s : sources) {
        c.left = std::max(c.left, -int64_t(s.x));
        c.right = std::min(c.right, int64_t(s.bitmap->Width()) - s.x);
        c.top = std::max(c.top, -int64_t(s.y));
        c.bottom = std::min(c.bottom, int64_t(s.bitmap->Height()) - s.y);
    }
    return c;
}

} // namespace

bool ComposeSprite(DC& dst, int x, int y, int w, int h, const DC& under, int ux, int uy,
                   const DC& mask, const DC& image, int sx, int sy) {
    ChangeScope change(dst);
    Bitmap* d = dst.GetBitmap();
    const Bitmap* u = under.GetBitmap();
    const Bitmap* m = mask.GetBitmap();
    const Bitmap* i = image.GetBitmap();
    if (!d || !u || !m || !i) return false;
    if (d->BitsPerPixel() != 32 || u->BitsPerPixel() != 32 || i->BitsPerPixel() != 32) return false;
    const Cut cut = CutBlock(x, y, w, h, *d, {{u, ux, uy}, {m, sx, sy}, {i, sx, sy}});
    if (cut.Empty()) return true;

    const int n = int(cut.right - cut.left);
    for (int64_t k = cut.top; k < cut.bottom; ++k) {
        uint32_t* drow = d->Row(int(y + k)) + (x + cut.left);
        const uint32_t* urow = u->Row(int(uy + k)) + (ux + cut.left);
        const uint32_t* irow = i->Row(int(sy + k)) + (sx + cut.left);
        if (m->BitsPerPixel() == 1)
            ComposeBitsRow(drow, urow, BitReader(*m, int(sy + k), int(sx + cut.left)), irow, n);
        else
            ComposeRow(drow, urow, m->Row(int(sy + k)) + (sx + cut.left), irow, n);
    }
    change.changed = cut.At(x, y);
    return true;
}

bool ComposeOnto(DC& dst, int x, int y, int w, int h, const DC& mask, const DC& image, int sx,
                 int sy) {
    ChangeScope change(dst);
    Bitmap* d = dst.GetBitmap();
    const Bitmap* m = mask.GetBitmap();
    const Bitmap* i = image.GetBitmap();
    if (!d || !m || !i) return false;
    if (d->BitsPerPixel() != 32 || i->BitsPerPixel() != 32) return false;
    const Cut cut = CutBlock(x, y, w, h, *d, {{m, sx, sy}, {i, sx, sy}});
    if (cut.Empty()) return true;

    const int n = int(cut.right - cut.left);
    for (int64_t k = cut.top; k < cut.bottom; ++k) {
        uint32_t* drow = d->Row(int(y + k)) + (x + cut.left);
        const uint32_t* irow = i->Row(int(sy + k)) + (sx + cut.left);
        if (m->BitsPerPixel() == 1)
            LayBitsRow(drow, BitReader(*m, int(sy + k), int(sx + cut.left)), irow, n);
        else
            LayRow(drow, m->Row(int(sy + k)) + (sx + cut.left), irow, n);
    }
    change.changed = cut.At(x, y);
    return true;
}

bool StretchBlt(DC& dst, int x, int y, int w, int h, const DC& src, int sx, int sy, int sw, int sh,
                Rop rop) {
    if (rop == Rop::DstInvert)
        return BitBlt(dst, w < 0 ? x + w : x, h < 0 ? y + h : y, std::abs(w), std::abs(h), nullptr,
                      0, 0, rop);
    ChangeScope change(dst);
    Bitmap* d = dst.GetBitmap();
    const Bitmap* s = src.GetBitmap();
    if (!d || !s) return false;
    if (w == 0 || h == 0 || sw == 0 || sh == 0 || d->BitsPerPixel() != 32 ||
        s->BitsPerPixel() != 32)
        return true;
    try {
        StretchAxis cols = MapStretchAxis(x, w, sx, sw, d->Width(), s->Width());
        StretchAxis rows = MapStretchAxis(y, h, sy, sh, d->Height(), s->Height());
        int n = int(cols.sources.size()), m = int(rows.sources.size());
        if (n == 0 || m == 0) return true;
        constexpr int kChunk = 256;
        uint32_t buffer[kChunk];
        for (int j = 0; j < m; ++j) {
            uint32_t* drow = d->Row(rows.first + j) + cols.first;
            if (rop == Rop::SrcCopy && j > 0 && rows.sources[j] == rows.sources[j - 1]) {
                ApplyRow(rop, drow, drow - d->Width(), n);
                continue; // a repeated source row is the row just drawn
            }
            const uint32_t* srow = s->Row(rows.sources[j]);
            for (int i = 0; i < n; i += kChunk) {
                int count = std::min(kChunk, n - i);
                const int* columns = cols.sources.data() + i;
                uint32_t* out = rop == Rop::SrcCopy ? drow + i : buffer;
                for (int k = 0; k < count; ++k)
                    out[k] = srow[columns[k]];
                if (rop != Rop::SrcCopy) ApplyRow(rop, drow + i, buffer, count);
            }
        }
        change.changed = {cols.first, rows.first, cols.first + n, rows.first + m};
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

ColorRef SetPixel(DC& dc, int x, int y, ColorRef color) {
    ChangeScope change(dc);
    Bitmap* b = dc.GetBitmap();
    if (!b || x < 0 || y < 0 || x >= b->Width() || y >= b->Height()) return kInvalidColor;
    change.changed = {x, y, x + 1, y + 1};
    const uint32_t pixel = PixelFromColor(color);
    if (b->BitsPerPixel() == 1) {
        PackBits(&pixel, 1, b->BitRow(y), x);
        return ColorFromPixel(BitAt(b->BitRow(y), x));
    }
    b->Row(y)[x] = pixel;
    return ColorFromPixel(pixel);
}

ColorRef GetPixel(const DC& dc, int x, int y) {
    const Bitmap* b = dc.GetBitmap();
    if (!b || x < 0 || y < 0 || x >= b->Width() || y >= b->Height()) return kInvalidColor;
    return ColorFromPixel(b->BitsPerPixel() == 1 ? BitAt(b->BitRow(y), x) : b->Row(y)[x]);
}

void FillRect(DC& dc, const Rect& r, ColorRef color) {
    ChangeScope change(dc);
    if (Bitmap* b = dc.GetBitmap()) change.changed = FillClipped(*b, r, PixelFromColor(color));
}

namespace {

// The outline of Rectangle and FrameRectangle, with the inside filled when brush is given.
void DrawRectangle(DC& dc, int left, int top, int right, int bottom, const uint32_t* brush) {
    ChangeScope change(dc);
    Bitmap* b = dc.GetBitmap();
    if (!b || b->BitsPerPixel() != 32 || right <= left || bottom <= top) return;
    Rect drawn;
    if (brush) drawn = FillClipped(*b, {left + 1, top + 1, right - 1, bottom - 1}, *brush);
    const uint32_t black = 0;
    drawn = UnionOf(drawn, FillClipped(*b, {left, top, right, top + 1}, black));
    drawn = UnionOf(drawn, FillClipped(*b, {left, bottom - 1, right, bottom}, black));
    drawn = UnionOf(drawn, FillClipped(*b, {left, top, left + 1, bottom}, black));
    drawn = UnionOf(drawn, FillClipped(*b, {right - 1, top, right, bottom}, black));
    change.changed = drawn;
}

} // namespace

void Rectangle(DC& dc, int left, int top, int right, int bottom, ColorRef brush) {
    uint32_t pixel = PixelFromColor(brush);
    DrawRectangle(dc, left, top, right, bottom, &pixel);
}

void FrameRectangle(DC& dc, int left, int top, int right, int bottom) {
    DrawRectangle(dc, left, top, right, bottom, nullptr);
}

void MoveTo(DC& dc, int x, int y) {
    dc.penX = x;
    dc.penY = y;
}

void LineTo(DC& dc, int x, int y, ColorRef color) {
    int x0 = dc.penX, y0 = dc.penY;
    dc.penX = x;
    dc.penY = y;
    ChangeScope change(dc);
    Bitmap* b = dc.GetBitmap();
    if (!b || b->BitsPerPixel() != 32 || (x0 == x && y0 == y)) return;
    uint32_t pixel = PixelFromColor(color);
    // Straight lines are spans: from the start up to, not including, the end.
    if (y0 == y) {
        Rect span = x > x0 ? Rect{x0, y, x, y + 1} : Rect{x + 1, y, x0 + 1, y + 1};
        change.changed = FillClipped(*b, span, pixel);
        return;
    }
    if (x0 == x) {
        Rect span = y > y0 ? Rect{x, y0, x + 1, y} : Rect{x, y + 1, x + 1, y0 + 1};
        change.changed = FillClipped(*b, span, pixel);
        return;
    }
    // Bresenham over all octants, one pixel per step of the longer axis.
    int64_t dx = std::abs(int64_t(x) - x0), dy = -std::abs(int64_t(y) - y0);
    int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    int64_t error = dx + dy;
    int cx = x0, cy = y0;
    int width = b->Width(), height = b->Height();
    Rect drawn{width, height, 0, 0};
    while (cx != x || cy != y) {
        if (cx >= 0 && cy >= 0 && cx < width && cy < height) {
            b->Row(cy)[cx] = pixel;
            drawn = {std::min(drawn.left, cx), std::min(drawn.top, cy),
                     std::max(drawn.right, cx + 1), std::max(drawn.bottom, cy + 1)};
        }
        int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += stepX;
        }
        if (twice <= dx) {
            error += dx;
            cy += stepY;
        }
    }
    if (!drawn.IsEmpty()) change.changed = drawn;
}
