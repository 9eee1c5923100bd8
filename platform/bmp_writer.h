#pragma once
// Writing a 24-bit BMP row by row, at the picture's own size or scaled down by area
// averaging, and the size a picture is scaled to so that it fits a box.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PictureSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A box every picture fits: the picture is kept at its own size.
constexpr PictureSize kAnySize{UINT32_MAX, UINT32_MAX};

// The size a picture of size is stored at within box: its own when it fits, else the
// largest that fits keeping its shape (the side that decides is the box's, the other
// rounded, at least 1).
PictureSize FitWithin(PictureSize size, PictureSize box);

// The file size of a 24-bit BMP of size: its two headers and rows padded to four bytes.
uint64_t Bmp24FileSize(PictureSize size);

// A complete 24-bit BMP file image (14-byte file header, 40-byte info header, bottom-up
// rows, exact file size) made of the source's rows given top to bottom as blue, green,
// red bytes. At the source's size the rows are stored as they come; at a smaller target
// every stored pixel is the mean of the source area it covers, each source pixel weighted
// by the part of it that lies inside, in one pass over the source.
class Bmp24Writer {
  public:
    // False when the BMP would not fit its 32-bit size field or memory runs out. The
    // target is at most the source's size on either side and at least 1.
    bool Start(PictureSize source, PictureSize target, std::vector<uint8_t>& bmp);
    // Where the next source row goes: source width x 3 bytes.
    uint8_t* NextRow();
    // The row NextRow gave is filled.
    void RowDone();

  private:
    // Along one side: each source pixel's first target pixel and its share of it (out of
    // the target length); the rest of its weight goes to the next target pixel.
    struct Span {
        uint32_t first = 0, weight = 0;
    };
    static std::vector<Span> Spans(uint32_t source, uint32_t target);
    void EmitRow(uint32_t row);

    std::vector<uint8_t>* bmp_ = nullptr;
    PictureSize source_, target_;
    size_t stride_ = 0;
    uint32_t y_ = 0; // source rows done
    bool scaled_ = false;
    std::vector<Span> columns_, rows_;
    std::vector<uint8_t> row_;      // the source row being given, when scaled
    std::vector<uint32_t> across_;  // that row averaged across, times the source width
    std::vector<uint64_t> sums_[2]; // target rows being summed, even and odd
    double scale_ = 0;              // 1 / (source width x source height)
};
