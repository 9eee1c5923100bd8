// The container reader: every read is bounded by what the file holds, and the record is
// checked before anything is allocated or restored from it.
#include "container/container_reader.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/records.h"
#include "container/zoom.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "timers/timer.h"

uint32_t containerOffset = 0;
std::string containerSource;

namespace {

constexpr int kStringBufferSize = 128;
constexpr size_t kMagicBufferSize = 256;

constexpr const char* kNoPuzzle = "There is no jigsaw puzzle!";
constexpr const char* kNoPicture = "This file doesn't contain picture!";
constexpr const char* kNotPuzzle = "This file is not jigsaw puzzle!";
constexpr const char* kVersionsDiffer = "Versions of the program and saved jigsaw puzzle differ!";

struct ReaderState {
    PuzzleRecord record; // the temporary buffers
    const PuzzleRecord* replacement = nullptr; // read in place of the file's own record
    bool reading = false;
    // Device pixels at the zoom read per pixel at the zoom stored (1 on a standard screen).
    double scale = 1.0;
    int errorLine = 0;
};
ReaderState reader;

// The open file; reads never go past limit.
struct ContainerFile {
    std::FILE* file = nullptr;
    uint64_t size = 0;
    uint64_t limit = 0;
    uint64_t position = 0;

    bool Read(void* out, size_t count) {
        if (position > limit || count > limit - position) return false;
        if (fseeko(file, off_t(position), SEEK_SET) != 0 ||
            std::fread(out, 1, count, file) != count)
            return false;
        position += count;
        return true;
    }
};

int Fail(int code, int line) {
    reader.errorLine = line;
    ReportError(nullptr, code, line);
    return 0;
}

int Refuse(const char* text) {
    MessageBox(text, nullptr, BoxIcon::Warning);
    return 0;
}

// The leading decimal digits of text.
int LeadingNumber(const std::string& text) {
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        value = value * 10 + (ch - '0');
        if (value > 1000000) break;
    }
    return value;
}

// A zoom of the header in hundredths; one outside 0.1 .. 4.0 is taken as 1.
double HeaderZoom(int16_t hundredths) {
    double value = hundredths * 0.01;
    return value >= 0.1 && value <= 4.0 ? value : 1.0;
}

// Whether the record's home cells were measured on the picture as it is now: not when it
// is read at another zoom than stored, nor when a screen of another ratio saved it at
// its own zoom.
bool CellsFitPicture(const PuzzleRecord& r) {
    for (const PieceRecord& p : r.pieces) {
        const bool across = p.rotation == 90 || p.rotation == -90;
        if (p.orientedPictureWidth != (across ? pictureHeight : pictureWidth) ||
            p.orientedPictureHeight != (across ? pictureWidth : pictureHeight))
            return false;
    }
    return true;
}

// Steps 5 to 22 on the open file.
int ReadOpenContainer(const char* path, ContainerFile& in) {
    if (fseeko(in.file, 0, SEEK_END) != 0) return Fail(ErrorReadFile, 238);
    off_t size = ftello(in.file);
    if (size < off_t(kTrailerSize)) return Fail(ErrorReadFile, 238);
    in.size = uint64_t(size);
    in.limit = in.size;
    in.position = in.size - kTrailerSize;
    uint8_t trailer[kTrailerSize];
    if (!in.Read(trailer, sizeof trailer)) return Fail(ErrorReadFile, 238);
    containerOffset = ReadTrailer(trailer);
    if (containerOffset >= in.size) return Refuse(kNoPuzzle);

    // From here on everything read belongs to the container, which ends at the trailer.
    in.limit = in.size - kTrailerSize;
    in.position = containerOffset;
    uint8_t bmpHeader[kPictureHeaderSize];
    if (!in.Read(bmpHeader, sizeof bmpHeader)) return Fail(ErrorReadFile, 246);
    uint32_t bmpFileSize = 0;
    if (!ReadBmpFileSize(bmpHeader, bmpFileSize)) return Refuse(kNoPicture);
    in.position = uint64_t(containerOffset) + bmpFileSize;

    const std::string magic = LoadString(StringRecordMagic, kStringBufferSize);
    const int version = LeadingNumber(LoadString(StringRecordVersion, kStringBufferSize));
    char readMagic[kMagicBufferSize] = {};
    uint8_t readVersion[2];
    if (!in.Read(readMagic, magic.size()) || !in.Read(readVersion, sizeof readVersion))
        return Fail(ErrorReadFile, 262);
    if (magic != readMagic) return Refuse(kNotPuzzle);
    if (int16_t(readVersion[0] | (readVersion[1] << 8)) != version) return Refuse(kVersionsDiffer);

    if (!LoadPicture(path, containerOffset))
        return 1; // the loader has said why; the program goes on without a puzzle

    in.position = uint64_t(containerOffset) + pictureFileSize + magic.size() + sizeof readVersion;
    uint8_t headerBytes[kRecordHeaderSize];
    if (!in.Read(headerBytes, sizeof headerBytes)) return Fail(ErrorReadFile, 273);
    RecordHeader header = DecodeHeader(headerBytes);

    // The counts decide every size below, so they are checked first, and the blocks must
    // be in the file before anything is allocated for them.
    if (!HeaderIsValid(header)) return Refuse(kNotPuzzle);
    const int pieceTotal = header.rows * header.columns;
    const uint64_t blocksSize = RecordBlocksSize(pieceTotal, header.edgeCount);
    if (in.position > in.limit || blocksSize > in.limit - in.position)
        return Fail(ErrorReadFile, 288);
    std::vector<uint8_t> blocks;
    reader.record.header = header;
    try {
        blocks.resize(size_t(blocksSize));
        reader.record.pieces.reserve(size_t(pieceTotal));
        reader.record.edges.reserve(size_t(header.edgeCount));
        reader.record.stackOrder.reserve(size_t(pieceTotal));
    } catch (const std::bad_alloc&) {
        return Fail(ErrorAllocate, 282);
    }
    if (!in.Read(blocks.data(), blocks.size()) || !DecodeBlocks(blocks, reader.record))
        return Fail(ErrorReadFile, 288);
    if (!RecordIsValid(reader.record)) return Refuse(kNotPuzzle);
    if (reader.replacement) {
        if (!HeaderIsValid(reader.replacement->header) || !RecordIsValid(*reader.replacement))
            return Refuse(kNotPuzzle);
        reader.record = *reader.replacement;
        header = reader.record.header;
    }
    ClearFlags(FlagFreshContainer);
    if (header.fresh) SetFlags(FlagFreshContainer);

    rows = header.rows;
    columns = header.columns;
    edgeCount = header.edgeCount;
    // The record is in logical pixels; the screen's device pixels may be finer.
    const double storedZoom = HeaderZoom(header.zoom);
    zoom = OpeningZoom(storedZoom, DeviceRatio());
    reader.scale = zoom / storedZoom;
    layoutZoom = HeaderZoom(header.layoutZoom) * reader.scale;
    if (zoom != 1.0 && !StretchPicture()) return 0;
    remeasureLoadedPieces = !CellsFitPicture(reader.record);
    reader.reading = true;
    return MakePuzzle(pieceTotal);
}

} // namespace

int ReadContainerWithRecord(const char* path, const PuzzleRecord& record) {
    reader.replacement = &record;
    const int result = ReadContainerFrom(path);
    reader.replacement = nullptr;
    return result;
}

int ReadContainerFrom(const char* path) {
    reader.errorLine = 0;
    containerSource = path ? path : "";
    SetFlags(FlagLoadingContainer);
    DestroyAllBoxes();
    ContainerFile in;
    in.file = path ? std::fopen(path, "rb") : nullptr;
    int result = in.file ? ReadOpenContainer(path, in) : Fail(ErrorOpenFile, 235);
    ClearFlags(FlagFreshContainer);
    reader.record = PuzzleRecord{};
    reader.reading = false;
    reader.scale = 1.0;
    remeasureLoadedPieces = false;
    if (in.file) std::fclose(in.file);
    ClearFlags(FlagLoadingContainer);
    return result;
}

void PrefetchContainerPicture(const char* path) {
    const std::string own = path ? std::string() : ProgramPath();
    if (!path) path = own.c_str();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return; // the read says so
    uint8_t trailer[kTrailerSize];
    const bool found = fseeko(file, -off_t(kTrailerSize), SEEK_END) == 0 &&
                       std::fread(trailer, 1, sizeof trailer, file) == sizeof trailer;
    std::fclose(file);
    if (found) PrefetchPicture(path, ReadTrailer(trailer));
}

int ReadContainer() {
    const std::string path = ProgramPath();
    return ReadContainerFrom(path.c_str());
}

int RestorePieces() {
    const PuzzleRecord& r = reader.record;
    if (!reader.reading || pieces.size() < r.pieces.size() ||
        stackOrder.size() < r.stackOrder.size())
        return 0;
    // A fresh puzzle starts with every piece on the board: its boxes are never restored.
    const bool fresh = HasFlags(FlagFreshContainer);
    for (size_t n = 0; n < r.pieces.size(); ++n) {
        PieceFromRecord(r.pieces[n], pieces[n]);
        if (fresh) pieces[n].box = -1;
        stackOrder[n] = r.stackOrder[n];
    }
    return 1;
}

int RestoreBoxes() {
    if (!reader.reading) return 0;
    const PuzzleRecord& r = reader.record;
    for (int b = 0; b < kRecordBoxCount; ++b) {
        const BoxRecord& saved = r.boxes[size_t(b)];
        if (saved.IsFree()) continue;
        Box& box = boxes[b];
        box.rect = {DevicePixels(saved.left), DevicePixels(saved.top), DevicePixels(saved.right),
                    DevicePixels(saved.bottom)};
        box.restoreRect = {DevicePixels(saved.restoreLeft), DevicePixels(saved.restoreTop),
                           DevicePixels(saved.restoreRight), DevicePixels(saved.restoreBottom)};
        SetBoxName(b, saved.Name().c_str());
        box.count = saved.pieceCount;
        if (CreateBox(b) && saved.IsMinimised()) box.minimised = 1;
    }
    for (int b = 0; b < kRecordBoxCount; ++b)
        boxOrder[b] = r.boxOrder[size_t(b)];
    for (Piece& p : pieces)
        if (p.box != -1 && !IsBoxInUse(p.box)) p.box = -1;
    return 1;
}

int RestorePosition(int n) {
    const PuzzleRecord& r = reader.record;
    if (!reader.reading || n < 0 || size_t(n) >= r.pieces.size() || size_t(n) >= pieces.size())
        return 0;
    const PieceRecord& saved = r.pieces[size_t(n)];
    Piece& p = pieces[size_t(n)];
    const double ratio = DeviceRatio();
    if (saved.arranged != 0) { // laid out in the window: the window's pixels are finer
        p.x = saved.x * ratio;
        p.y = saved.y * ratio;
        return 1;
    }
    if (p.box >= 0 && p.box < kRecordBoxCount) { // its place in its box, scaled
        const BoxRecord& box = r.boxes[size_t(p.box)];
        p.x = DevicePixels(box.left) + (saved.x - box.left) * reader.scale;
        p.y = DevicePixels(box.top) + (saved.y - box.top) * reader.scale;
    } else { // on the board the place scales with the picture
        p.x = saved.x * reader.scale;
        p.y = saved.y * reader.scale;
    }
    return 1;
}

namespace {

// From restored piece n's place to where its picture's corner scaled puts it. The members
// of a group share that corner (their place less their home), but the cells of another
// zoom are not the stored ones scaled: the group meets again only there. The record's
// homes are those of the cut it was saved from, which a dense screen makes finer than the
// stored zoom's. Nothing where the cut read is the cut stored.
std::pair<double, double> JoiningShift(size_t n) {
    const PuzzleRecord& r = reader.record;
    if (!reader.reading || n >= r.pieces.size() || n >= pieces.size()) return {};
    const PieceRecord& saved = r.pieces[n];
    const Piece& p = pieces[n];
    if (saved.arranged != 0 || saved.orientedPictureWidth <= 0 ||
        saved.orientedPictureHeight <= 0 || p.orientedPictureWidth <= 0 ||
        p.orientedPictureHeight <= 0)
        return {};
    const double finerX = double(saved.orientedPictureWidth) / p.orientedPictureWidth;
    const double finerY = double(saved.orientedPictureHeight) / p.orientedPictureHeight;
    if (reader.scale == 1.0 && finerX == 1.0 && finerY == 1.0) return {};
    return {p.homeX - saved.homeX / finerX, p.homeY - saved.homeY / finerY};
}

// Every restored piece moved by its joining shift, or only the ones without a group back.
void ShiftPieces(bool looseBack) {
    TimerListGuard guard;
    for (size_t n = 0; n < size_t(pieceCount) && n < pieces.size(); ++n) {
        Piece& p = pieces[n];
        if (looseBack && p.groupMembers) continue;
        const auto [dx, dy] = JoiningShift(n);
        p.x += looseBack ? -dx : dx;
        p.y += looseBack ? -dy : dy;
    }
}

} // namespace

void PlaceForJoining() {
    ShiftPieces(false);
}

void PlaceLoosePiecesBack() {
    ShiftPieces(true);
}

int RestoreEdges() {
    const PuzzleRecord& r = reader.record;
    if (!reader.reading || edges.size() < r.edges.size()) return 0;
    for (size_t i = 0; i < r.edges.size(); ++i)
        EdgeFromRecord(r.edges[i], edges[i]);
    return 1;
}

uint32_t SavedTimeLimit() {
    return reader.reading ? reader.record.header.timeLimit : 0;
}

uint32_t SavedPlayTime() {
    if (!reader.reading || reader.record.header.fresh) return 0;
    constexpr uint32_t kMostSeconds = UINT32_MAX / 1000;
    return std::min(reader.record.header.playSeconds, kMostSeconds) * 1000;
}

const BoxRecord* SavedBox(int b) {
    if (!reader.reading || b < 0 || b >= kRecordBoxCount) return nullptr;
    return &reader.record.boxes[size_t(b)];
}

int SavedBoxOrder(int b) {
    if (!reader.reading || b < 0 || b >= kRecordBoxCount) return -1;
    return reader.record.boxOrder[size_t(b)];
}

int ContainerErrorLine() {
    return reader.errorLine;
}

void ResetContainerReader() {
    reader = ReaderState{};
    containerOffset = 0;
    containerSource.clear();
}
