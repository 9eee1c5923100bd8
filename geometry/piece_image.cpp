// Piece masks and images, built with block transfers around the per-pixel outline and
// fill work.
#include "geometry/piece_image.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/outline.h"
#include "geometry/tab_curves.h"
#include "geometry/turning.h"
#include "services/errors.h"
#include "services/state_flags.h"

namespace {

constexpr ColorRef kBlack = Rgb(0, 0, 0);
constexpr ColorRef kWhite = Rgb(255, 255, 255);

std::vector<ReleaseHook> releaseHooks;

// Gives the memory back, not just the elements.
template <typename T> void FreeArray(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

} // namespace

namespace {

// A failure found while building a piece, reported later by the thread that may show
// boxes. Code 0: none.
struct BuildFailure {
    int code = 0;
    int line = 0;
};

// The part of a build that reads or writes more than the piece: its size against the
// picture's and, restoring, its edges' extents and its corners.
BuildFailure Prepare(Piece& piece) {
    const Rect bounds = PieceBounds(piece);
    const int width = bounds.right - bounds.left + 1, height = bounds.bottom - bounds.top + 1;
    piece.width = width;
    piece.height = height;
    // A piece is a cell and its tabs, never wider or taller than the picture's two sides
    // together; a damaged record that says otherwise would ask for gigabytes of bitmap.
    const int64_t largest = int64_t(pictureWidth) + pictureHeight;
    if (width > largest || height > largest) return {ErrorCreateBitmap, __LINE__};

    if (HasFlags(FlagLoadingContainer)) {
        for (int32_t e : {piece.leftEdge, piece.rightEdge, piece.topEdge, piece.bottomEdge})
            if (e >= 0) MeasureEdgeCurve(e);
        ComputeCorners(piece);
    }
    return {};
}

// The scratch outline's colour: neither the frame's black nor the field's white, so that
// after the fill the scratch tells the inside, the outline and the outside apart. The fill
// stops at it and at black, the very pixels that stop it when the outline is black.
constexpr ColorRef kScratchOutline = Rgb(255, 0, 0);

// The thread's scratch DC at width x height: the bitmap of its last piece reshaped, as the
// pieces of a puzzle are much of a size, or a new one (none when it cannot be had). What
// it held does not matter: the frame and field are painted over it, and its last row and
// column, outside the frame, are read by neither the fill nor the mask.
DC& ScratchOfSize(int width, int height) {
    thread_local DC scratch;
    Bitmap* bitmap = scratch.GetBitmap();
    if (!bitmap || !bitmap->Reshape(width, height)) {
        scratch.Select(nullptr); // the old memory goes before the new is asked for
        scratch.Select(CreateBitmap(width, height));
    }
    return scratch;
}

// The mask and the inside of the image from the shaped scratch, one row at a time: a pixel
// belongs to the piece unless the fill or the frame made it black. The image is white
// outside the piece and the picture inside it, black where the picture does not reach:
// the inverted mask with the picture ORed in.
void MaskAndImageFromScratch(const Bitmap& scratch, const Bitmap* picture, int pictureX,
                             int pictureY, Bitmap& image, Bitmap& mask) {
    constexpr uint32_t kWhitePixel = PixelFromColor(kWhite);
    const int width = image.Width(), height = image.Height();
    // The columns the picture covers.
    const int first = picture ? std::clamp(-pictureX, 0, width) : 0;
    const int end = picture ? std::clamp(picture->Width() - pictureX, first, width) : 0;
    // Eight pixels, a byte of the mask, at a time: fixed blocks the compiler vectorises.
    auto pixels = [](const uint32_t* shape, uint32_t* out, int n) {
        unsigned byte = 0;
        for (int k = 0; k < n; ++k) {
            const bool inside = shape[k] != 0;
            out[k] = inside ? 0 : kWhitePixel;
            byte |= unsigned(inside) << k;
        }
        return uint8_t(byte);
    };
    for (int y = 0; y < height; ++y) {
        const uint32_t* shape = scratch.Row(y + 2) + 2;
        uint32_t* out = image.Row(y);
        uint8_t* bits = mask.BitRow(y);
        int x = 0;
        for (; x + 8 <= width; x += 8)
            bits[x >> 3] = pixels(shape + x, out + x, 8);
        if (x < width) bits[x >> 3] = pixels(shape + x, out + x, width - x);
        if (picture && unsigned(pictureY + y) < unsigned(picture->Height())) {
            const uint32_t* from = picture->Row(pictureY + y);
            for (int i = first; i < end; ++i)
                out[i] |= from[pictureX + i];
        }
    }
}

// The piece's two bitmaps. Writes nothing but the piece's DCs and bitmaps (and the
// thread's scratch) once its edges' extents are reset, so that pieces may be cut side by
// side.
BuildFailure Cut(Piece& piece) {
    const int width = piece.width, height = piece.height;
    piece.imageDC.reset();
    piece.maskDC.reset();
    try {
        piece.imageDC = std::make_unique<DC>();
        piece.maskDC = std::make_unique<DC>();
    } catch (const std::bad_alloc&) {
        return {ErrorCreateDC, __LINE__};
    }
    DC& image = *piece.imageDC;
    DC& mask = *piece.maskDC;

    image.Select(CreateBitmap(width, height));
    if (!image.GetBitmap()) return {ErrorCreateBitmap, __LINE__};
    // The mask is shaped in a scratch bitmap with a two-pixel margin: a white field in a
    // black frame, the outline, and everything between frame and outline filled black from
    // just inside the frame.
    DC& scratch = ScratchOfSize(width + 5, height + 5);
    if (!scratch.GetBitmap()) return {ErrorCreateBitmap, __LINE__};
    Rectangle(scratch, 0, 0, width + 4, height + 4, kWhite);
    DrawPieceOutline(piece, scratch, 2, 2, kScratchOutline, false);
    if (HasFlags(FlagFill))
        FloodFill(1, 1, 1, 1, 1, scratch, kScratchOutline, kBlack, width + 5, height + 5);

    // The mask keeps one bit a pixel: it is only ever black and white.
    mask.Select(CreateBitmap(width, height, 1));
    if (!mask.GetBitmap()) return {ErrorCreateBitmap, __LINE__};
    MaskAndImageFromScratch(*scratch.GetBitmap(), pictureDC.GetBitmap(),
                            piece.homeX + piece.leftExtent, piece.homeY + piece.topExtent,
                            *image.GetBitmap(), *mask.GetBitmap());
    DrawPieceOutline(piece, image, 0, 0, piece.index == lastPiece ? lastPieceColor : curveColor,
                     false);
    return {};
}

// The picture is always cut upright; a turned piece gets its turn back here.
void Finish(Piece& piece) {
    if (HasAnyFlag(FlagLoadingContainer | FlagRecut)) RestoreSavedTurn(piece);
}

void Report(const BuildFailure& failure) {
    ReportError(nullptr, failure.code, failure.line);
}

} // namespace

int BuildPieceImage(Piece& piece) {
    BuildFailure failure = Prepare(piece);
    if (!failure.code) failure = Cut(piece);
    if (failure.code) {
        Report(failure);
        return 0;
    }
    Finish(piece);
    return 1;
}

// ---- The cutter's pool ------------------------------------------------------------------

struct PieceCutter::Pool {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    uint64_t round = 0; // counts the batches handed out
    int working = 0;    // helpers still on this round
    bool quitting = false;
    std::atomic<int> next{0}; // the next piece to claim
    int end = 0;
    std::vector<BuildFailure> failures; // of pieces first .. end - 1
    int first = 0;

    // Claims pieces until none is left; each worker writes only its own pieces.
    void CutClaimed() {
        for (int i = next.fetch_add(1); i < end; i = next.fetch_add(1))
            failures[size_t(i - first)] = Cut(pieces[size_t(i)]);
    }

    void Serve() {
        uint64_t seen = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quitting || round != seen; });
            if (quitting) return;
            seen = round;
            lock.unlock();
            CutClaimed();
            lock.lock();
            if (--working == 0) done.notify_one();
        }
    }
};

PieceCutter::PieceCutter(int threads) : pool_(std::make_unique<Pool>()) {
    try {
        for (int t = 1; t < threads; ++t)
            pool_->threads.emplace_back([pool = pool_.get()] { pool->Serve(); });
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the calling thread cuts whatever they do not.
    }
}

PieceCutter::~PieceCutter() {
    {
        std::lock_guard lock(pool_->mutex);
        pool_->quitting = true;
    }
    pool_->wake.notify_all();
    for (std::thread& t : pool_->threads)
        t.join();
}

int PieceCutter::Threads() const {
    return int(pool_->threads.size()) + 1;
}

int PieceCutter::BatchLength() const {
    constexpr int64_t kBatchPixels = 2'000'000;
    // Image and mask of a cell with its tabs: about three cells' worth of pixels.
    const int64_t perPiece = std::max<int64_t>(3 * int64_t(cellWidth) * cellHeight, 1);
    return int(std::clamp<int64_t>(kBatchPixels / perPiece, 4 * Threads(), 1 << 20));
}

int PieceCutter::Build(int first, int last) {
    Pool& pool = *pool_;
    // Sizes, and restoring the edges and corners, in order as one piece after another.
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(size_t(std::max(last - first, 0)));
    BuildFailure failure;
    int prepared = first;
    for (; prepared < last && !failure.code; ++prepared) {
        Piece& p = pieces[size_t(prepared)];
        sizes.emplace_back(p.width, p.height);
        failure = Prepare(p);
    }
    if (failure.code) --prepared; // the failed piece is not cut
    for (int i = first; i < prepared; ++i) {
        const Piece& p = pieces[size_t(i)];
        for (int32_t e : {p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge})
            if (e >= 0) ResetEdgeExtent(e);
    }

    {
        std::lock_guard lock(pool.mutex);
        pool.first = first;
        pool.end = prepared;
        pool.next = first;
        pool.failures.assign(size_t(std::max(prepared - first, 0)), BuildFailure{});
        pool.working = int(pool.threads.size());
        ++pool.round;
    }
    pool.wake.notify_all();
    pool.CutClaimed();
    {
        std::unique_lock lock(pool.mutex);
        pool.done.wait(lock, [&] { return pool.working == 0; });
    }

    // The first failure in order is the one a build one piece after another reports; the
    // pieces after it get back the bitmaps (none) and sizes that build leaves them.
    int built = first;
    while (built < prepared && !pool.failures[size_t(built - first)].code)
        ++built;
    if (built < prepared) failure = pool.failures[size_t(built - first)];
    for (int i = built + 1; i <= std::min(prepared, last - 1); ++i) {
        Piece& p = pieces[size_t(i)];
        p.imageDC.reset();
        p.maskDC.reset();
        std::tie(p.width, p.height) = sizes[size_t(i - first)];
    }
    for (int i = first; i < built; ++i)
        Finish(pieces[size_t(i)]);
    if (failure.code) Report(failure);
    return built - first;
}

int ReleasePieceGraphics(Piece& piece) {
    piece.imageDC.reset();
    piece.maskDC.reset();
    if (HasFlags(FlagRecut)) return -1; // the group survives a re-cut
    if (auto members = piece.groupMembers) {
        for (int32_t m : *members)
            if (m != piece.index && size_t(m) < pieces.size())
                pieces[size_t(m)].groupMembers.reset();
        piece.groupMembers.reset(); // the list goes with the last holder, once
    }
    return -1;
}

void ReleasePuzzle() {
    while (busyCount.load() != 0)
        std::this_thread::yield();
    const bool recut = HasFlags(FlagRecut);
    for (const ReleaseHook& hook : releaseHooks)
        hook(recut);
    if (!recut) SetFlags(FlagStopClock);
    busyCount.store(0);

    const size_t count = std::min(pieces.size(), size_t(std::max(pieceCount, 0)));
    for (size_t i = 0; i < count; ++i)
        ReleasePieceGraphics(pieces[i]); // never fails: nothing to report
    // A re-cut keeps the records, edges and arrays.
    if (recut) return;

    FreeArray(pieces);
    FreeArray(edges);
    FreeArray(stackOrder);
    if (!HasFlags(FlagLoadingContainer)) edgeCount = 0;
    lastPiece = -1;
    pieceCount = 0;
}

void AddReleaseHook(ReleaseHook hook) {
    releaseHooks.push_back(std::move(hook));
}

void ClearReleaseHooks() {
    releaseHooks.clear();
}
