#pragma once
// The jigsaw container appended to the program file: a complete BMP picture, the puzzle
// record and a four-byte trailer with the file offset of the picture. Pure functions over
// bytes, little-endian throughout: the record layout, a parser that checks a record before
// anything is built from it, and the exact inverse writer.
//
// Record: magic, version (i16), 20-byte header, rows x columns piece records of 48 bytes,
// edgeCount edge records of 88 bytes, the stacking order (i16 each), 10 box records of 36
// bytes, the box order (10 x i16).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/edge_point.h"

// The texts of string resources 2 and 1, which the reader loads and compares against.
inline constexpr std::string_view kRecordMagic = "Piecewrighter";
constexpr int kRecordVersion = 9;

constexpr size_t kPictureHeaderSize = 14; // the BMP file header
constexpr size_t kTrailerSize = 4;
constexpr size_t kRecordHeaderSize = 20;
constexpr size_t kPieceRecordSize = 48;
constexpr size_t kEdgeRecordSize = 88;
constexpr size_t kBoxRecordSize = 36;
constexpr int kRecordBoxCount = 10;
constexpr size_t kRecordBoxNameSize = 16; // a name of at most 15 characters and its terminator

constexpr uint16_t kFreshMark = 0x8000; // in the stored columns: a fresh puzzle
constexpr uint8_t kBoxFree = 0x01;
constexpr uint8_t kBoxMinimised = 0x80;

// Positions further out than this lie on no board at any zoom; refusing them keeps every
// later conversion of a position to an integer defined.
constexpr double kMaxPosition = 1.0e6;

struct RecordHeader {
    int16_t rows = 0;
    int16_t columns = 0; // without the fresh mark
    bool fresh = false;  // bit 15 of the stored columns
    int16_t edgeCount = 0;
    int16_t zoom = 100;       // hundredths
    int16_t layoutZoom = 100; // hundredths
    uint32_t timeLimit = 0;   // milliseconds of a saved game; 0: no clock
    // Seconds played so far, in bytes 4 to 7 (two reserved i16 fields that older readers
    // never read, so their files and ours read either way).
    uint32_t playSeconds = 0;
    // Byte 14, never read; kept so that a record is written back as it was.
    int16_t reserved = 0;
    friend bool operator==(const RecordHeader&, const RecordHeader&) = default;
};

// The stored fields of a Piece, in the piece's turned frame.
struct PieceRecord {
    double x = 0, y = 0;
    int16_t leftEdge = -1, rightEdge = -1, topEdge = -1, bottomEdge = -1;
    int16_t leftExtent = 0, topExtent = 0, rightExtent = 0, bottomExtent = 0;
    int16_t homeWidth = 0, homeHeight = 0, homeX = 0, homeY = 0;
    int16_t orientedPictureWidth = 0, orientedPictureHeight = 0;
    int16_t rotation = 0;
    int8_t box = -1;
    int8_t arranged = 0;
    friend bool operator==(const PieceRecord&, const PieceRecord&) = default;
};

struct EdgeRecord {
    EdgePoint basePoints[kEdgePointCount];
    int8_t orientation = EdgeVertical;
    uint8_t reserved = 0;
    int16_t owner = 0;
    friend bool operator==(const EdgeRecord&, const EdgeRecord&) = default;
};

struct BoxRecord {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t restoreLeft = 0, restoreTop = 0, restoreRight = 0, restoreBottom = 0;
    uint8_t flags = kBoxFree; // the rest of a free box's record means nothing
    uint8_t reserved = 0;
    int16_t pieceCount = 0;
    char name[kRecordBoxNameSize] = {};

    bool IsFree() const { return (flags & kBoxFree) != 0; }
    bool IsMinimised() const { return (flags & kBoxMinimised) != 0; }
    std::string Name() const; // up to the first zero, at most 15 characters
    friend bool operator==(const BoxRecord&, const BoxRecord&) = default;
};

struct PuzzleRecord {
    RecordHeader header;
    std::vector<PieceRecord> pieces; // rows x columns, in piece-number order
    std::vector<EdgeRecord> edges;   // edgeCount, in edge-number order
    std::vector<int16_t> stackOrder; // piece numbers, frontmost first
    std::array<BoxRecord, kRecordBoxCount> boxes{};
    std::array<int16_t, kRecordBoxCount> boxOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; // front box first
    friend bool operator==(const PuzzleRecord&, const PuzzleRecord&) = default;
};

// Why a container or record is refused; the reader shows each as its own message.
enum class ContainerStatus {
    Ok,
    ReadFailed,     // a block reaches past the end of the file
    NoPuzzle,       // the trailer points at or past the end of the file
    NoPicture,      // the container does not start with "BM"
    NotPuzzle,      // wrong magic, or a record that breaks the rules of RecordIsValid
    VersionDiffers, // a record of another version
};

// Where the parts of a container lie in the file.
struct ContainerPlace {
    uint32_t containerOffset = 0; // the trailer: first byte of the picture
    uint32_t pictureFileSize = 0; // the file-size field of the picture's BMP header
    uint64_t recordOffset = 0;    // containerOffset + pictureFileSize
};

// ---- Sizes --------------------------------------------------------------------------

// The whole record, magic to box order: 415 + 50 P + 88 E bytes.
uint64_t RecordSize(int64_t pieceCount, int64_t edgeCount);
// What follows the header: pieces, edges, stacking order, boxes and box order.
uint64_t RecordBlocksSize(int64_t pieceCount, int64_t edgeCount);

// ---- Reading, in the order the file is read ----------------------------------------

uint32_t ReadTrailer(std::span<const uint8_t, kTrailerSize> trailer);
// The picture's file size from a BMP file header; false unless it starts with "BM".
bool ReadBmpFileSize(std::span<const uint8_t, kPictureHeaderSize> header, uint32_t& fileSize);
RecordHeader DecodeHeader(std::span<const uint8_t, kRecordHeaderSize> bytes);
// Rows and columns positive and edgeCount 2 x rows x columns - rows - columns: what the
// block sizes may be computed from.
bool HeaderIsValid(const RecordHeader& header);
// Decodes the blocks after the header into record, whose header is already set and
// valid; false when bytes is too short for them.
bool DecodeBlocks(std::span<const uint8_t> bytes, PuzzleRecord& record);
// The rules a record must keep before the driver is given it: block sizes as the header
// says; every edge number within -1 .. edgeCount - 1; with each piece turned upright (as
// the driver turns it before it uses the edges), straight borders exactly on the picture's
// border and each inner side naming the edge of its neighbour's opposite side, an edge
// whose owner is the left or upper piece and whose orientation fits the side; box within
// -1 .. 9; rotation one of -180, -90, 0, 90, 180; positions finite and within
// kMaxPosition; stacking order and box order permutations.
bool RecordIsValid(const PuzzleRecord& record);

// A record from its magic on (trailing bytes are ignored).
ContainerStatus ParseRecord(std::span<const uint8_t> bytes, PuzzleRecord& record);
// A whole file: trailer, picture header, record. The picture itself is not decoded.
ContainerStatus ParseContainer(std::span<const uint8_t> file, PuzzleRecord& record,
                               ContainerPlace* place = nullptr);

// ---- Writing ------------------------------------------------------------------------

// Appends the record to out; false when its blocks do not have the sizes its header says.
bool WriteRecord(const PuzzleRecord& record, std::vector<uint8_t>& out);
// Appends player, picture, record and trailer to out. False, with out unchanged, when the
// picture is not a BMP whose file-size field is its exact size, when the record's sizes
// disagree, or when the picture would start beyond what the trailer can hold.
bool WriteContainer(std::span<const uint8_t> player, std::span<const uint8_t> bmp,
                    const PuzzleRecord& record, std::vector<uint8_t>& out);
