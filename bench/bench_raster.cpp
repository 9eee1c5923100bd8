// Raster throughput in megapixels per second: every rop over a full-HD block transfer,
// a plain memcpy of the same bytes as the ceiling, a 2x stretch and a short text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/graphics.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void Fill(DC& dc, uint32_t seed) {
    Bitmap* b = dc.GetBitmap();
    uint32_t v = seed;
    for (size_t i = 0; i < size_t(b->Width()) * size_t(b->Height()); ++i) {
        v = v * 214013u + 2531011u;
        b->Pixels()[i] = (v >> 8) & 0x00FFFFFFu;
    }
}

void SetPixelRate(benchmark::State& state, int64_t pixelsPerIteration) {
    state.counters["Mpixels"] = benchmark::Counter(double(pixelsPerIteration) * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * pixelsPerIteration * 4);
}

void BM_BitBlt(benchmark::State& state, Rop rop) {
    DC src(CreateBitmap(kWidth, kHeight)), dst(CreateBitmap(kWidth, kHeight));
    Fill(src, 1);
    Fill(dst, 2);
    for (auto _ : state) {
        BitBlt(dst, 0, 0, kWidth, kHeight, &src, 0, 0, rop);
        benchmark::DoNotOptimize(dst.GetBitmap()->Pixels());
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK_CAPTURE(BM_BitBlt, SrcCopy, Rop::SrcCopy);
BENCHMARK_CAPTURE(BM_BitBlt, NotSrcCopy, Rop::NotSrcCopy);
BENCHMARK_CAPTURE(BM_BitBlt, SrcPaint, Rop::SrcPaint);
BENCHMARK_CAPTURE(BM_BitBlt, SrcAnd, Rop::SrcAnd);
BENCHMARK_CAPTURE(BM_BitBlt, SrcInvert, Rop::SrcInvert);
BENCHMARK_CAPTURE(BM_BitBlt, DstInvert, Rop::DstInvert);

// The ceiling for the bitwise rops: copying the same bytes in one call.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 1), dst(src.size(), 2);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_Memcpy);

// A scrolling copy within one bitmap, a row down, which runs bottom-up.
void BM_BitBltScroll(benchmark::State& state) {
    DC dc(CreateBitmap(kWidth, kHeight));
    Fill(dc, 3);
    for (auto _ : state) {
        BitBlt(dc, 0, 1, kWidth, kHeight - 1, &dc, 0, 0, Rop::SrcCopy);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t(kWidth) * (kHeight - 1));
}
BENCHMARK(BM_BitBltScroll);

// Zooming in: a half-size picture stretched onto the full size.
void BM_StretchBlt2xUp(benchmark::State& state, Rop rop) {
    DC src(CreateBitmap(kWidth / 2, kHeight / 2)), dst(CreateBitmap(kWidth, kHeight));
    Fill(src, 4);
    for (auto _ : state) {
        StretchBlt(dst, 0, 0, kWidth, kHeight, src, 0, 0, kWidth / 2, kHeight / 2, rop);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, int64_t(kWidth) * kHeight);
}
BENCHMARK_CAPTURE(BM_StretchBlt2xUp, SrcCopy, Rop::SrcCopy);
BENCHMARK_CAPTURE(BM_StretchBlt2xUp, SrcPaint, Rop::SrcPaint);

// A clock face's worth of text; the rate counts the pixels of its box.
void BM_TextOut(benchmark::State& state) {
    DC dc(CreateBitmap(200, 40));
    dc.bkMode = state.range(0) ? BkMode::Opaque : BkMode::Transparent;
    for (auto _ : state) {
        TextOut(dc, 10, 10, "Pieces: 270");
        benchmark::ClobberMemory();
    }
    Size extent = GetTextExtent("Pieces: 270");
    SetPixelRate(state, int64_t(extent.cx) * extent.cy);
}
BENCHMARK(BM_TextOut)->ArgName("opaque")->Arg(0)->Arg(1);

} // namespace
