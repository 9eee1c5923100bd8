#include "platform/bmp_writer.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kHeaders = 14 + 40;

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

uint64_t Stride(uint32_t width) {
    return (uint64_t(width) * 3 + 3) & ~uint64_t(3);
}

// a x b / c rounded to the nearest, at least 1.
uint32_t ScaledSide(uint32_t a, uint32_t b, uint32_t c) {
    return std::max<uint32_t>(1, uint32_t((uint64_t(a) * b + c / 2) / c));
}

} // namespace

PictureSize FitWithin(PictureSize size, PictureSize box) {
    if (size.width <= box.width && size.height <= box.height) return size;
    // Relatively wider than the box: its width decides.
    if (uint64_t(size.width) * box.height >= uint64_t(size.height) * box.width)
        return {box.width, ScaledSide(size.height, box.width, size.width)};
    return {ScaledSide(size.width, box.height, size.height), box.height};
}

uint64_t Bmp24FileSize(PictureSize size) {
    return kHeaders + Stride(size.width) * size.height;
}

std::vector<Bmp24Writer::Span> Bmp24Writer::Spans(uint32_t source, uint32_t target) {
    // Source pixel i covers [i x target, (i + 1) x target), target pixel j covers
    // [j x source, (j + 1) x source): every overlap is whole, and a source pixel, no
    // longer than a target one, meets at most two.
    std::vector<Span> spans(source);
    for (uint32_t i = 0; i < source; ++i) {
        const uint64_t start = uint64_t(i) * target, end = start + target;
        const uint32_t first = uint32_t(start / source);
        const uint64_t boundary = uint64_t(first + 1) * source;
        spans[i] = {first, uint32_t(std::min(end, boundary) - start)};
    }
    return spans;
}

bool Bmp24Writer::Start(PictureSize source, PictureSize target, std::vector<uint8_t>& bmp) {
    bmp_ = &bmp;
    source_ = source;
    target_ = target;
    y_ = 0;
    scaled_ = !(source == target);
    stride_ = size_t(Stride(target.width));
    const uint64_t fileSize = Bmp24FileSize(target);
    if (fileSize > UINT32_MAX) return false;
    try {
        bmp.assign(size_t(fileSize), 0);
        if (scaled_) {
            columns_ = Spans(source.width, target.width);
            rows_ = Spans(source.height, target.height);
            row_.assign(size_t(source.width) * 3, 0);
            across_.assign(size_t(target.width) * 3, 0);
            for (std::vector<uint64_t>& sums : sums_)
                sums.assign(size_t(target.width) * 3, 0);
        }
    } catch (const std::bad_alloc&) {
        bmp.clear();
        return false;
    }
    scale_ = 1.0 / (double(source.width) * double(source.height));
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, uint32_t(fileSize));
    Put32(bmp, 10, kHeaders);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, target.width);
    Put32(bmp, 22, target.height);
    Put16(bmp, 26, 1);  // planes
    Put16(bmp, 28, 24); // bits per pixel; compression 0
    Put32(bmp, 34, uint32_t(fileSize - kHeaders));
    Put32(bmp, 38, 2835); // 72 dots per inch
    Put32(bmp, 42, 2835);
    return true;
}

uint8_t* Bmp24Writer::NextRow() {
    if (scaled_) return row_.data();
    return bmp_->data() + kHeaders + size_t(target_.height - 1 - y_) * stride_; // bottom-up
}

void Bmp24Writer::RowDone() {
    const uint32_t y = y_++;
    if (!scaled_) return;
    std::fill(across_.begin(), across_.end(), 0);
    const uint8_t* src = row_.data();
    const uint32_t full = target_.width;
    for (uint32_t x = 0; x < source_.width; ++x, src += 3) {
        const Span span = columns_[x];
        uint32_t* first = &across_[size_t(span.first) * 3];
        for (int c = 0; c < 3; ++c)
            first[c] += span.weight * src[c];
        if (span.weight < full)
            for (int c = 0; c < 3; ++c)
                first[3 + c] += (full - span.weight) * src[c];
    }
    const Span span = rows_[y];
    const uint32_t rest = target_.height - span.weight;
    std::vector<uint64_t>& sums = sums_[span.first & 1];
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] += uint64_t(span.weight) * across_[i];
    if (rest) {
        std::vector<uint64_t>& next = sums_[(span.first + 1) & 1];
        for (size_t i = 0; i < next.size(); ++i)
            next[i] += uint64_t(rest) * across_[i];
    }
    // The target row is whole once this source row reaches its end.
    const uint64_t end = uint64_t(y + 1) * target_.height;
    if (rest || end == uint64_t(span.first + 1) * source_.height) EmitRow(span.first);
}

void Bmp24Writer::EmitRow(uint32_t row) {
    std::vector<uint64_t>& sums = sums_[row & 1];
    uint8_t* dst = bmp_->data() + kHeaders + size_t(target_.height - 1 - row) * stride_;
    for (size_t i = 0; i < sums.size(); ++i)
        dst[i] = uint8_t(double(sums[i]) * scale_ + 0.5);
    std::fill(sums.begin(), sums.end(), 0);
}
