// Decoding a 4096 x 3072 BMP (24 and 8 bits per pixel, and run-length 8 bits), headers
// checked and a fresh bitmap made each time as the loader does, beside memcpy of the
// same file bytes (into a buffer that is reused) as the ceiling, and the cost of the
// fresh bitmap's first touch alone, which the decoder cannot avoid.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "formats/bmp_decoder.h"

namespace {

constexpr int kWidth = 4096, kHeight = 3072;

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A bottom-up BMP with a 40-byte header and pseudo-random bits (or the given run data).
Bytes MakeBmp(int bitCount, uint32_t compression = BmpRgb, const Bytes& runs = {}) {
    const size_t stride = (size_t(kWidth) * bitCount + 31) / 32 * 4;
    const size_t table = bitCount <= 8 ? 4u << bitCount : 0;
    const size_t bits = compression == BmpRgb ? stride * kHeight : runs.size();
    Bytes b(54 + table + bits, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(54 + table));
    Put32(b, 14, 40);
    Put32(b, 18, kWidth);
    Put32(b, 22, kHeight);
    b[26] = 1;
    b[28] = uint8_t(bitCount);
    Put32(b, 30, compression);
    uint32_t v = 12345;
    for (size_t i = 54; i < 54 + table + (compression == BmpRgb ? bits : 0); ++i) {
        v = v * 214013u + 2531011u;
        b[i] = uint8_t(v >> 16);
    }
    std::copy(runs.begin(), runs.end(), b.begin() + 54 + table);
    return b;
}

// Rows of alternating runs of 3 and absolute groups of 5, as a photograph gives.
Bytes MakeRuns() {
    Bytes r;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x + 8 <= kWidth; x += 8) {
            r.insert(r.end(), {3, uint8_t(x), 0, 5, 1, 2, 3, 4, 5, 0});
        }
        r.insert(r.end(), {0, 0});
    }
    r.insert(r.end(), {0, 1});
    return r;
}

void BM_Decode(benchmark::State& state, const Bytes& bmp) {
    for (auto _ : state) {
        BmpLayout layout;
        if (!ParseBmp(bmp.data(), bmp.size(), layout)) {
            state.SkipWithError("not decodable");
            return;
        }
        std::unique_ptr<Bitmap> bitmap = DecodeBmp(bmp.data(), layout);
        benchmark::DoNotOptimize(bitmap->Pixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
    state.counters["Mpixels"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Decode24(benchmark::State& state) {
    static const Bytes bmp = MakeBmp(24);
    BM_Decode(state, bmp);
}
void BM_Decode8(benchmark::State& state) {
    static const Bytes bmp = MakeBmp(8);
    BM_Decode(state, bmp);
}
void BM_DecodeRle8(benchmark::State& state) {
    static const Bytes bmp = MakeBmp(8, BmpRle8, MakeRuns());
    BM_Decode(state, bmp);
}

void BM_Memcpy(benchmark::State& state, int bitCount) {
    const Bytes bmp = MakeBmp(bitCount);
    Bytes copy(bmp.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bmp.data(), bmp.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}

void BM_FreshBitmap(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Bitmap> bitmap = CreateBitmap(kWidth, kHeight);
        uint32_t* p = bitmap->Pixels();
        for (size_t i = 0; i < size_t(kWidth) * kHeight; i += 1024)
            p[i] = 1;
        benchmark::DoNotOptimize(p);
    }
}

} // namespace

BENCHMARK(BM_Decode24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRle8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, Bits24, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memcpy, Bits8, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshBitmap)->Unit(benchmark::kMillisecond);
