// The container's byte layout: decoding, checking and writing records.
#include "formats/container_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Converts between the bytes of a container and a PuzzleRecord. Reading starts at the end:
// ParseContainer takes the container's offset from the trailer, adds the size the picture states
// for itself to find the record, and hands that to ParseRecord, which decodes the header, then the
// blocks it sizes, and finally checks how the parts refer to each other. WriteContainer lays down
// player, picture, record and trailer in that order. The fields carry no tags, so each Encode
// function must keep exactly the order and widths of its Decode counterpart.
constexpr uint16_t kBmpSignature = 0x4D42; // "BM" read as a little-endian 16-bit value
constexpr size_t kVersionSize = 2;
constexpr size_t kBoxBlockSize = kRecordBoxCount * kBoxRecordSize;
constexpr size_t kBoxOrderSize = kRecordBoxCount * 2;

// ---- Little-endian fields -------------------------------------------------------------

// Reads fields one after another from a block whose size the caller has checked.
struct Cursor {
    // The next unread byte. Decoders take the Cursor by reference, so each one continues where the
    // last stopped.
    const uint8_t* p;

    uint8_t U8() { return *p++; }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() {
        // Putting the value together from single bytes makes it independent of the host's byte
        // order and of alignment.
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        p += 2;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                     (uint32_t(p[3]) << 24);
        p += 4;
        return v;
    }
    double F64() {
        // Two statements, because the order in which the operands of one expression are evaluated
        // is not fixed and the low half must be read first.
        uint64_t low = U32();
        uint64_t high = U32();
        return std::bit_cast<double>(low | (high << 32));
    }
    void Bytes(void* out, size_t n) {
        std::memcpy(out, p, n);
        p += n;
    }
};

struct Writer {
    // The caller's vector, which must outlive the Writer; everything is appended after what it
    // already holds.
    std::vector<uint8_t>& out;

    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F64(double v) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        U32(uint32_t(bits));
        U32(uint32_t(bits >> 32));
    }
    void Bytes(const void* data, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        out.insert(out.end(), b, b + n);
    }
};

// ---- Records --------------------------------------------------------------------------

PieceRecord DecodePiece(Cursor& c) {
    PieceRecord r;
    r.x = c.F64();
    r.y = c.F64();
    r.leftEdge = c.I16();
    r.rightEdge = c.I16();
    r.topEdge = c.I16();
    r.bottomEdge = c.I16();
    // The extents run left, top, right, bottom, whereas the edges above run left, right, top,
    // bottom.
    r.leftExtent = c.I16();
    r.topExtent = c.I16();
    r.rightExtent = c.I16();
    r.bottomExtent = c.I16();
    r.homeWidth = c.I16();
    r.homeHeight = c.I16();
    r.homeX = c.I16();
    r.homeY = c.I16();
    r.orientedPictureWidth = c.I16();
    r.orientedPictureHeight = c.I16();
    r.rotation = c.I16();
    r.box = c.I8();
    r.arranged = c.I8();
    return r;
}

void EncodePiece(Writer& w, const PieceRecord& r) {
    w.F64(r.x);
    w.F64(r.y);
    for (int16_t v : {r.leftEdge, r.rightEdge, r.topEdge, r.bottomEdge, r.leftExtent, r.topExtent,
                      r.rightExtent, r.bottomExtent, r.homeWidth, r.homeHeight, r.homeX, r.homeY,
                      r.orientedPictureWidth, r.orientedPictureHeight, r.rotation})
        w.I16(v);
    // A box of -1 is stored as 0xFF and comes back as -1 through I8.
    w.U8(uint8_t(r.box));
    w.U8(uint8_t(r.arranged));
}

EdgeRecord DecodeEdge(Cursor& c) {
    EdgeRecord r;
    for (EdgePoint& p : r.basePoints) {
        p.x = c.I16();
        p.y = c.I16();
    }
    r.orientation = c.I8();
    // Kept although nothing here interprets it, so that a record read and written again has the
    // same byte.
    r.reserved = c.U8();
    r.owner = c.I16();
    return r;
}

void EncodeEdge(Writer& w, const EdgeRecord& r) {
    for (const EdgePoint& p : r.basePoints) {
        w.I16(p.x);
        w.I16(p.y);
    }
    w.U8(uint8_t(r.orientation));
    w.U8(r.reserved);
    w.I16(r.owner);
}

BoxRecord DecodeBox(Cursor& c) {
    BoxRecord r;
    r.left = c.I16();
    r.top = c.I16();
    r.right = c.I16();
    r.bottom = c.I16();
    r.restoreLeft = c.I16();
    r.restoreTop = c.I16();
    r.restoreRight = c.I16();
    r.restoreBottom = c.I16();
    r.flags = c.U8();
    r.reserved = c.U8();
    r.pieceCount = c.I16();
    // All the bytes are copied as they are, with or without a terminator; BoxRecord::Name copes
    // with both.
    c.Bytes(r.name, kRecordBoxNameSize);
    return r;
}

void EncodeBox(Writer& w, const BoxRecord& r) {
    for (int16_t v : {r.left, r.top, r.right, r.bottom, r.restoreLeft, r.restoreTop, r.restoreRight,
                      r.restoreBottom})
        w.I16(v);
    w.U8(r.flags);
    w.U8(r.reserved);
    w.I16(r.pieceCount);
    w.Bytes(r.name, kRecordBoxNameSize);
}

void EncodeHeader(Writer& w, const RecordHeader& h) {
    w.I16(h.rows);
    // The fresh flag shares the 16-bit field of the column count, and DecodeHeader takes the two
    // apart again.
    w.U16(uint16_t(uint16_t(h.columns) | (h.fresh ? kFreshMark : 0)));
    w.U32(h.playSeconds);
    w.I16(h.edgeCount);
    w.I16(h.zoom);
    w.I16(h.layoutZoom);
    w.I16(h.reserved);
    w.U32(h.timeLimit);
}

// ---- Checks ---------------------------------------------------------------------------

// The sides of a stored piece as they are once the driver has turned it upright: the
// stored sides are those of the turned piece.
struct Sides {
    int left, right, top, bottom;
};

// Lets RecordIsValid compare neighbours as if no piece were turned. After a quarter turn clockwise
// the upright left side is on top, so left is taken from topEdge; a half turn is the same in
// either direction.
Sides UprightSides(const PieceRecord& p) {
    switch (p.rotation) {
    case 90: // turned clockwise: its left side is the upright bottom
        return {p.topEdge, p.bottomEdge, p.rightEdge, p.leftEdge};
    case -90:
        return {p.bottomEdge, p.topEdge, p.leftEdge, p.rightEdge};
    case 180:
    case -180:
        return {p.rightEdge, p.leftEdge, p.bottomEdge, p.topEdge};
    default:
        return {p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge};
    }
}

bool IsRotation(int r) {
    return r == -180 || r == -90 || r == 0 || r == 90 || r == 180;
}

bool IsPosition(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxPosition;
}

// As many values as places, each in range and none repeated, must cover every index once. With
// count 3, the order 0, 2, 2 fails at the second 2. The test for negative values has to come
// before the conversion to size_t.
template <typename T> bool IsPermutation(const T& order, size_t count) {
    if (order.size() != count) return false;
    std::vector<bool> seen(count, false);
    for (auto v : order) {
        if (v < 0 || size_t(v) >= count || seen[size_t(v)]) return false;
        seen[size_t(v)] = true;
    }
    return true;
}

// An inner side of piece n names edge e: e must exist, be made for that boundary (owned by
// the left or upper piece, with the boundary's orientation) and be named from the other
// side too.
bool SideNamesEdge(const PuzzleRecord& r, int e, int owner, int orientation, int otherSide) {
    // Only -1 can arrive here as a negative, meaning no edge, which an inner side may not have.
    // The upper limit was checked by RecordIsValid before its grid pass.
    if (e < 0) return false;
    const EdgeRecord& edge = r.edges[size_t(e)];
    return edge.owner == owner && edge.orientation == orientation && otherSide == e;
}

} // namespace

// The search stops one short of the array, so a name without a terminator still ends inside it and
// loses its last character.
std::string BoxRecord::Name() const {
    return std::string(name, strnlen(name, kRecordBoxNameSize - 1));
}

// Covers the magic, version, header and blocks, but neither the picture before the record nor the
// trailer after it.
uint64_t RecordSize(int64_t pieceCount, int64_t edgeCount) {
    return kRecordMagic.size() + kVersionSize + kRecordHeaderSize +
           RecordBlocksSize(pieceCount, edgeCount);
}

uint64_t RecordBlocksSize(int64_t pieceCount, int64_t edgeCount) {
    // The 2 added per piece is its 16-bit entry in the stack order.
    return uint64_t(pieceCount) * (kPieceRecordSize + 2) + uint64_t(edgeCount) * kEdgeRecordSize +
           kBoxBlockSize + kBoxOrderSize;
}

uint32_t ReadTrailer(std::span<const uint8_t, kTrailerSize> trailer) {
    return Cursor{trailer.data()}.U32();
}

// On false, fileSize is left untouched. The size is reported as stored, and comparing it with the
// bytes at hand is up to the caller.
bool ReadBmpFileSize(std::span<const uint8_t, kPictureHeaderSize> header, uint32_t& fileSize) {
    Cursor c{header.data()};
    if (c.U16() != kBmpSignature) return false;
    fileSize = c.U32();
    return true;
}

RecordHeader DecodeHeader(std::span<const uint8_t, kRecordHeaderSize> bytes) {
    Cursor c{bytes.data()};
    RecordHeader h;
    h.rows = c.I16();
    // Read unsigned so that the mark can be tested and removed before the rest becomes a signed
    // count.
    uint16_t storedColumns = c.U16();
    h.fresh = (storedColumns & kFreshMark) != 0;
    h.columns = int16_t(storedColumns & ~kFreshMark);
    h.playSeconds = c.U32();
    h.edgeCount = c.I16();
    h.zoom = c.I16();
    h.layoutZoom = c.I16();
    h.reserved = c.I16();
    h.timeLimit = c.U32();
    return h;
}

bool HeaderIsValid(const RecordHeader& h) {
    if (h.rows <= 0 || h.columns <= 0) return false;
    int64_t rows = h.rows, cols = h.columns;
    // One edge for each inner boundary: rows * (cols - 1) upright ones and cols * (rows - 1) level
    // ones. For 3 rows and 4 columns that is 9 + 8 = 17, and 24 - 3 - 4 = 17. The 16-bit edge
    // count thereby also limits the pieces, which can outnumber the edges by one at most.
    return h.edgeCount == 2 * rows * cols - rows - cols;
}

// Needs record.header filled in beforehand, since every block length follows from it.
bool DecodeBlocks(std::span<const uint8_t> bytes, PuzzleRecord& record) {
    const RecordHeader& h = record.header;
    if (!HeaderIsValid(h)) return false;
    size_t pieceCount = size_t(h.rows) * size_t(h.columns);
    size_t edgeCount = size_t(h.edgeCount);
    // The one bounds check for all the reads below, made before anything is allocated. Bytes left
    // over after the blocks are accepted.
    if (bytes.size() < RecordBlocksSize(int64_t(pieceCount), int64_t(edgeCount))) return false;
    Cursor c{bytes.data()};
    record.pieces.resize(pieceCount);
    for (PieceRecord& p : record.pieces)
        p = DecodePiece(c);
    record.edges.resize(edgeCount);
    for (EdgeRecord& e : record.edges)
        e = DecodeEdge(c);
    record.stackOrder.resize(pieceCount);
    for (int16_t& s : record.stackOrder)
        s = c.I16();
    for (BoxRecord& b : record.boxes)
        b = DecodeBox(c);
    for (int16_t& b : record.boxOrder)
        b = c.I16();
    return true;
}

bool RecordIsValid(const PuzzleRecord& r) {
    const RecordHeader& h = r.header;
    if (!HeaderIsValid(h)) return false;
    const int rows = h.rows, cols = h.columns, edgeCount = h.edgeCount;
    const size_t pieceCount = size_t(rows) * size_t(cols);
    // The indexing below depends on these sizes.
    if (r.pieces.size() != pieceCount || r.edges.size() != size_t(edgeCount)) return false;

    // The ranges of all pieces come first, because the grid pass uses the edge numbers as indexes
    // and expects only known rotations.
    for (const PieceRecord& p : r.pieces) {
        if (!IsRotation(p.rotation) || p.box < -1 || p.box >= kRecordBoxCount) return false;
        if (!IsPosition(p.x) || !IsPosition(p.y)) return false;
        for (int e : {p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge})
            if (e < -1 || e >= edgeCount) return false;
    }

    std::vector<Sides> sides(pieceCount);
    std::transform(r.pieces.begin(), r.pieces.end(), sides.begin(), UprightSides);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // Pieces are numbered row by row, so the right neighbour is n + 1 and the lower one n
            // + cols: with 4 columns, piece 5 has 6 and 9.
            const int n = row * cols + col;
            const Sides& s = sides[size_t(n)];
            // Left and top sides are checked from the neighbour that owns their edge.
            if ((col == 0 && s.left != -1) || (row == 0 && s.top != -1)) return false;
            // Outer sides must be -1. Testing for the last column first also keeps sides[n + 1]
            // from being read where there is no neighbour.
            if (col == cols - 1
                    ? s.right != -1
                    : !SideNamesEdge(r, s.right, n, EdgeVertical, sides[size_t(n + 1)].left))
                return false;
            if (row == rows - 1
                    ? s.bottom != -1
                    : !SideNamesEdge(r, s.bottom, n, EdgeHorizontal, sides[size_t(n + cols)].top))
                return false;
        }
    }
    return IsPermutation(r.stackOrder, pieceCount) && IsPermutation(r.boxOrder, kRecordBoxCount);
}

ContainerStatus ParseRecord(std::span<const uint8_t> bytes, PuzzleRecord& record) {
    const size_t magicSize = kRecordMagic.size();
    if (bytes.size() < magicSize + kVersionSize) return ContainerStatus::ReadFailed;
    if (std::memcmp(bytes.data(), kRecordMagic.data(), magicSize) != 0)
        return ContainerStatus::NotPuzzle;
    Cursor c{bytes.data() + magicSize};
    // Tested before the header, so that a record of another version is not read with this layout.
    if (c.I16() != kRecordVersion) return ContainerStatus::VersionDiffers;
    bytes = bytes.subspan(magicSize + kVersionSize);

    if (bytes.size() < kRecordHeaderSize) return ContainerStatus::ReadFailed;
    // Up to here a failure leaves the caller's record alone; later ones leave it partly or wholly
    // filled, so it counts only with Ok.
    record = PuzzleRecord{};
    record.header = DecodeHeader(bytes.first<kRecordHeaderSize>());
    if (!HeaderIsValid(record.header)) return ContainerStatus::NotPuzzle;
    // The header has just passed, so the only failure left here is too few bytes.
    if (!DecodeBlocks(bytes.subspan(kRecordHeaderSize), record)) return ContainerStatus::ReadFailed;
    return RecordIsValid(record) ? ContainerStatus::Ok : ContainerStatus::NotPuzzle;
}

ContainerStatus ParseContainer(std::span<const uint8_t> file, PuzzleRecord& record,
                               ContainerPlace* place) {
    if (file.size() < kTrailerSize) return ContainerStatus::ReadFailed;
    // Everything of the container lies before the trailer.
    const uint64_t end = file.size() - kTrailerSize;
    ContainerPlace at;
    at.containerOffset = ReadTrailer(file.last<kTrailerSize>());
    // An offset outside the file means there is no container; one that leaves no room for a
    // picture header before the trailer is a read failure.
    if (at.containerOffset >= file.size()) return ContainerStatus::NoPuzzle;
    if (at.containerOffset > end || end - at.containerOffset < kPictureHeaderSize)
        return ContainerStatus::ReadFailed;
    if (!ReadBmpFileSize(file.subspan(at.containerOffset).first<kPictureHeaderSize>(),
                         at.pictureFileSize))
        return ContainerStatus::NoPicture;
    // Added in 64 bits, as two 32-bit values could wrap to a small offset that looks valid.
    at.recordOffset = uint64_t(at.containerOffset) + at.pictureFileSize;
    // Filled before the record is looked at, so the caller has the offsets even when the record
    // turns out to be bad.
    if (place) *place = at;
    if (at.recordOffset > end) return ContainerStatus::ReadFailed;
    return ParseRecord(file.subspan(size_t(at.recordOffset), size_t(end - at.recordOffset)),
                       record);
}

bool WriteRecord(const PuzzleRecord& r, std::vector<uint8_t>& out) {
    const RecordHeader& h = r.header;
    // The reader works out every block length from the header, so counts that differ from the
    // vectors would shift all that follows. This is tested before the first byte is appended.
    if (h.rows < 0 || h.columns < 0 || h.edgeCount < 0 ||
        r.pieces.size() != size_t(h.rows) * size_t(h.columns) ||
        r.stackOrder.size() != r.pieces.size() || r.edges.size() != size_t(h.edgeCount))
        return false;
    out.reserve(out.size() + RecordSize(int64_t(r.pieces.size()), h.edgeCount));
    Writer w{out};
    w.Bytes(kRecordMagic.data(), kRecordMagic.size());
    w.I16(int16_t(kRecordVersion));
    EncodeHeader(w, h);
    for (const PieceRecord& p : r.pieces)
        EncodePiece(w, p);
    for (const EdgeRecord& e : r.edges)
        EncodeEdge(w, e);
    for (int16_t s : r.stackOrder)
        w.I16(s);
    for (const BoxRecord& b : r.boxes)
        EncodeBox(w, b);
    for (int16_t b : r.boxOrder)
        w.I16(b);
    return true;
}

bool WriteContainer(std::span<const uint8_t> player, std::span<const uint8_t> bmp,
                    const PuzzleRecord& record, std::vector<uint8_t>& out) {
    uint32_t fileSize = 0;
    // The picture's size field must match the bytes given, because ParseContainer finds the record
    // by adding that field to the container's offset.
    if (bmp.size() < kPictureHeaderSize ||
        !ReadBmpFileSize(bmp.first<kPictureHeaderSize>(), fileSize) || fileSize != bmp.size())
        return false;
    // The trailer stores this length in 32 bits.
    if (player.size() > UINT32_MAX) return false;
    // Built apart from out, so that a refused record leaves out unchanged.
    std::vector<uint8_t> written;
    written.reserve(player.size() + bmp.size() +
                    RecordSize(int64_t(record.pieces.size()), record.header.edgeCount) +
                    kTrailerSize);
    written.insert(written.end(), player.begin(), player.end());
    written.insert(written.end(), bmp.begin(), bmp.end());
    if (!WriteRecord(record, written)) return false;
    // The player's length is also the picture's offset. With a player of 1000 bytes and a picture
    // of 500, the trailer says 1000 and the record is found at 1500.
    Writer{written}.U32(uint32_t(player.size()));
    out.insert(out.end(), written.begin(), written.end());
    return true;
}
