// The picture loader: one read of the whole BMP, decoded into pictureDC; the bytes go once
// decoded, as a zoom stretches the decoded picture and a zoom's re-cut reads the file again.
#include "container/picture.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "board/background.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "formats/container_format.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "timers/timer.h"

std::string picturePath;
uint32_t pictureFileSize = 0;
std::vector<uint8_t> pictureInfo;
BmpPalette picturePalette{};

namespace {

// What the BMP's headers say, where it was read from, and whether pictureDC is still the
// picture as decoded, at zoom 1.
BmpLayout pictureLayout;
uint32_t pictureOffset = 0;
bool pictureDecoded = false;

// A zoomed picture may be four times the largest BMP we read (zoom 4 of a quarter of it).
constexpr uint64_t kMaxStretchedPixels = 4 * kBmpMaxPixels;

void NotDibBitmap() {
    MessageBox("This is not a DIB bitmap file!", nullptr, BoxIcon::Warning);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Bytes of the file from the current position to its end.
uint64_t BytesLeft(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return 0;
    const off_t at = ftello(f);
    return at >= 0 && st.st_size > at ? uint64_t(st.st_size - at) : 0;
}

} // namespace

namespace {

// ReadDib, telling of failures only when report is set; fileSize is set once the file
// header is read.
int ReadDibInto(const char* path, DibResult& result, uint32_t offset, bool report,
                uint32_t& fileSize) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        if (report) ReportError(nullptr, ErrorOpenFile, 128);
        return 0;
    }
    uint8_t header[kBmpFileHeaderSize];
    if (fseeko(file.get(), off_t(offset), SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        if (report) ReportError(nullptr, ErrorReadFile, 134);
        return 0;
    }
    if (!ReadBmpFileSize(header, fileSize) || fileSize < kBmpFileHeaderSize) {
        if (report) NotDibBitmap();
        return 0;
    }
    const size_t contentSize = fileSize - kBmpFileHeaderSize;
    // A size field beyond the end of the file would fail the read: fail it before
    // allocating what the field claims.
    if (contentSize > BytesLeft(file.get())) {
        if (report) ReportError(nullptr, ErrorReadFile, 150);
        return 0;
    }
    // The block holds the file header too, so that it is the whole BMP.
    try {
        result.file.assign(fileSize, 0);
    } catch (const std::bad_alloc&) {
        if (report) ReportError(nullptr, ErrorAllocate, 146);
        return 0;
    }
    std::copy(header, header + kBmpFileHeaderSize, result.file.begin());
    if (std::fread(result.file.data() + kBmpFileHeaderSize, 1, contentSize, file.get()) !=
        contentSize) {
        if (report) ReportError(nullptr, ErrorReadFile, 150);
        result.file = {};
        return 0;
    }

    if (!ParseBmp(result.file.data(), result.file.size(), result.layout)) {
        if (report) NotDibBitmap();
        result.file = {};
        return 0;
    }
    const uint8_t* infoStart = result.file.data() + kBmpFileHeaderSize;
    try {
        result.info.assign(infoStart, infoStart + result.layout.infoSize);
    } catch (const std::bad_alloc&) {
        if (report) ReportError(nullptr, ErrorAllocate, 208);
        result.file = {};
        return 0;
    }
    result.bits = result.file.data() + result.layout.bitsOffset;
    if (!MakePalette(result.info.data(), result.info.size(), result.palette)) {
        if (report) ReportError(nullptr, ErrorLoadPalette, 225);
        result.info = {};
        result.file = {};
        return 0;
    }
    result.bitmap = DecodeBmp(result.file.data(), result.layout);
    if (!result.bitmap) {
        if (report) ReportError(nullptr, ErrorCreateBitmap, 234);
        result.info = {};
        result.file = {};
        result.bits = nullptr;
        return 0;
    }
    return 1;
}

// A read started ahead of LoadPicture on a thread of its own, which touches nothing else.
// Unlocked: path and offset are set before the thread starts, and the rest is only read
// once it has been joined.
struct Prefetch {
    std::thread thread;
    std::string path;
    uint32_t offset = 0;
    DibResult result;
    uint32_t fileSize = 0;
    bool read = false;
} prefetch;

void JoinPrefetch() {
    if (prefetch.thread.joinable()) prefetch.thread.join();
}

// The prefetched picture, if it is of path at offset and was read without a fault.
bool TakePrefetched(const char* path, uint32_t offset, DibResult& dib) {
    JoinPrefetch();
    const bool taken = prefetch.read && prefetch.path == path && prefetch.offset == offset;
    if (taken) {
        dib = std::move(prefetch.result);
        pictureFileSize = prefetch.fileSize;
    }
    DropPrefetchedPicture();
    return taken;
}

} // namespace

int ReadDib(const char* path, DibResult& result, uint32_t offset) {
    return ReadDibInto(path, result, offset, true, pictureFileSize);
}

void PrefetchPicture(const char* path, uint32_t offset) {
    DropPrefetchedPicture();
    prefetch.path = path;
    prefetch.offset = offset;
    try {
        prefetch.thread = std::thread([] {
            prefetch.read = ReadDibInto(prefetch.path.c_str(), prefetch.result, prefetch.offset,
                                        false, prefetch.fileSize) != 0;
        });
    } catch (const std::system_error&) {
        // No thread: LoadPicture reads the picture itself.
    }
}

void WaitForPrefetchedPicture() {
    JoinPrefetch();
}

void DropPrefetchedPicture() {
    JoinPrefetch();
    prefetch.result = {};
    prefetch.read = false;
}

void ReleaseWholePuzzle() {
    TimerListGuard guard(kOnceAnimationsEnd);
    ReleasePuzzle();
}

int LoadPicture(const char* path, uint32_t offset) {
    if (!windowDC) {
        ReportError(nullptr, ErrorGetDC, 497);
        UpdateTitle();
        return 1;
    }
    templateDC.Select(nullptr); // the template belongs to the old picture
    picturePath = path;
    if (!HasFlags(FlagRecut)) {
        ReleaseWholePuzzle();
        zoom = layoutZoom = 1.0;
    }
    ClearFlags(FlagPictureShown);
    {
        // The empty board, shown before the picture is read.
        TimerListGuard guard;
        PaintBackground(false);
        CopyBackground(ClientRect(), true);
        OnPaint(ClientRect());
    }
    pictureWidth = pictureHeight = 0;
    UpdateTitle();
    if (!ReleasePicture()) return 0;

    DibResult dib;
    if (!TakePrefetched(path, offset, dib) && !ReadDib(path, dib, offset)) return 0;
    pictureDC.Select(std::move(dib.bitmap));
    picturePalette = dib.palette;
    pictureInfo = std::move(dib.info);
    pictureLayout = dib.layout; // the file's bytes go with dib
    pictureOffset = offset;
    pictureDecoded = true;
    pictureWidth = pictureDC.Width();
    pictureHeight = pictureDC.Height();

    scrollX = scrollY = 0;
    if (!HasFlags(FlagRecut)) {
        AdjustBoard();
        SetFlags(FlagPictureShown); // the picture itself lies on the board while making
        RedrawPreview();
    }
    if (!MakingShowsThePicture()) {
        TimerListGuard guard;
        PaintBackground(false);
        CopyBackground(ClientRect(), true);
        if (!HasAnyFlag(FlagRecut | FlagLoadingContainer)) {
            const Rect client = OffsetRect(ClientRect(), scrollX, scrollY);
            DrawBoxesOver({client.left, client.top, client.right - 1, client.bottom - 1}, true);
        }
        RepaintWindow();
    }
    UpdateTitle();
    return 1;
}

bool MakingShowsThePicture() {
    return HasFlags(FlagLoadingContainer) && DeviceRatio() != 1.0;
}

int StretchPicture() {
    if (pictureLayout.width == 0) return 1; // nothing loaded, as without a window: nothing to do
    // The size comes from the BMP, which is the picture at zoom 1.
    const int width = int(pictureLayout.width * zoom);
    const int height = int(pictureLayout.height * zoom);
    std::unique_ptr<Bitmap> stretched;
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kMaxStretchedPixels)
        stretched = CreateBitmap(width, height);
    if (!stretched) {
        ReportError(nullptr, ErrorCreateBitmap, 0);
        return 0;
    }
    // The decoded picture is the source; one stretched already is read again from the file.
    DC reread;
    if (!pictureDecoded) {
        DibResult dib;
        if (!ReadDib(picturePath.c_str(), dib, pictureOffset)) return 0;
        reread.Select(std::move(dib.bitmap));
    }
    const DC& from = pictureDecoded ? pictureDC : reread;
    DC to(std::move(stretched));
    const bool done = StretchBlt(to, 0, 0, width, height, from, 0, 0, pictureLayout.width,
                                 pictureLayout.height, Rop::SrcCopy);
    pictureDC.Select(to.Release()); // the zoom-1 bitmap goes with the selection
    pictureDecoded = false;
    pictureWidth = pictureDC.Width();
    pictureHeight = pictureDC.Height();
    return done ? 1 : 0;
}

int ReleasePicture() {
    pictureDC.Select(nullptr);
    picturePalette = {};
    pictureInfo = {};
    pictureLayout = {};
    pictureOffset = 0;
    pictureDecoded = false;
    return 1;
}

int ReleasePicture(bool clearView) {
    if (!ReleasePicture()) return 0;
    if (!clearView) return 1;
    ClearFlags(FlagPictureShown);
    {
        TimerListGuard guard;
        PaintBackground(false);
        CopyBackground(Rect{}, true);
    }
    RepaintWindow();
    pictureWidth = pictureHeight = 0;
    UpdateTitle();
    return 1;
}

namespace {
void (*previewRedraw)() = nullptr;
}

void SetPreviewRedraw(void (*redraw)()) {
    previewRedraw = redraw;
}

void RedrawPreview() {
    if (previewRedraw) previewRedraw();
}

void ResetPicture() {
    DropPrefetchedPicture();
    ReleasePicture();
    picturePath.clear();
    pictureFileSize = 0;
}
