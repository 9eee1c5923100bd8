// The jigsaw container: its byte layout, the writer and parser, and the reader with every
// refusal, its checks of the record and its hand-over to the making driver. A stand-in
// for MakePuzzle records the hand-over and checks what the restore operations restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board_window.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/records.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/turning.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/container.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The making driver's stand-in -----------------------------------------------------

struct StandIn {
    int result = 1;                         // what MakePuzzle returns
    const PuzzleRecord* expected = nullptr; // what the restore operations must restore
    // From here on MakePuzzle fills the fields in. The tests look at them after the read, when the
    // reader's own copy of the record is gone.
    int calls = 0, requested = 0;
    uint32_t flags = 0;
    int rows = 0, columns = 0, edgeCount = 0;
    double zoom = 0, layoutZoom = 0;
    int pictureWidth = 0, pictureHeight = 0;
    uint32_t timeLimit = 0;
    std::vector<BoxRecord> boxes;
    std::vector<int> boxOrder;
};
// One instance for all tests. Calls are counted and the box lists appended to, so a test with
// several reads assigns a fresh StandIn before each one whose values it compares.
StandIn standIn;

// n merely labels the failures. By the time this runs, x and y have been spoilt and put back once,
// so they test RestorePosition, while the other fields test RestorePieces.
void ExpectPieceRestored(const Piece& p, const PieceRecord& r, int n) {
    EXPECT_EQ(p.x, r.x) << n;
    EXPECT_EQ(p.y, r.y) << n;
    EXPECT_EQ(p.leftEdge, r.leftEdge) << n;
    EXPECT_EQ(p.rightEdge, r.rightEdge) << n;
    EXPECT_EQ(p.topEdge, r.topEdge) << n;
    EXPECT_EQ(p.bottomEdge, r.bottomEdge) << n;
    EXPECT_EQ(p.leftExtent, r.leftExtent) << n;
    EXPECT_EQ(p.topExtent, r.topExtent) << n;
    EXPECT_EQ(p.rightExtent, r.rightExtent) << n;
    EXPECT_EQ(p.bottomExtent, r.bottomExtent) << n;
    EXPECT_EQ(p.homeWidth, r.homeWidth) << n;
    EXPECT_EQ(p.homeHeight, r.homeHeight) << n;
    EXPECT_EQ(p.homeX, r.homeX) << n;
    EXPECT_EQ(p.homeY, r.homeY) << n;
    EXPECT_EQ(p.orientedPictureWidth, r.orientedPictureWidth) << n;
    EXPECT_EQ(p.orientedPictureHeight, r.orientedPictureHeight) << n;
    EXPECT_EQ(p.rotation, r.rotation) << n;
    EXPECT_EQ(p.box, r.box) << n;
    EXPECT_EQ(p.arranged, r.arranged) << n;
}

} // namespace

// Sizes the arrays as the driver does, restores, and compares with the record written.
int MakePuzzle(int requestedCount) {
    // The globals are copied before anything is restored, so they show what the reader set up for
    // the driver.
    standIn.calls++;
    standIn.requested = requestedCount;
    // The loading flags are cleared when the read ends, so this is the moment at which a test can
    // catch them.
    standIn.flags = stateFlags.load();
    standIn.rows = rows;
    standIn.columns = columns;
    standIn.edgeCount = edgeCount;
    standIn.zoom = zoom;
    standIn.layoutZoom = layoutZoom;
    standIn.pictureWidth = pictureWidth;
    standIn.pictureHeight = pictureHeight;
    standIn.timeLimit = SavedTimeLimit();
    // The boxes are offered only during this call; after the read SavedBox returns null. A missing
    // box is not appended, so the list would also come out too short.
    for (int b = 0; b < kRecordBoxCount; ++b) {
        const BoxRecord* box = SavedBox(b);
        EXPECT_NE(box, nullptr);
        if (box) standIn.boxes.push_back(*box);
        standIn.boxOrder.push_back(SavedBoxOrder(b));
    }

    // Clearing before the resize gives pieces in their default state, with nothing left from an
    // earlier read. The restore operations fill arrays that already have their size, and -1 marks
    // stack places still to be filled.
    pieces.clear();
    pieces.resize(size_t(requestedCount));
    edges.assign(size_t(edgeCount), Edge{});
    stackOrder.assign(size_t(requestedCount), -1);
    EXPECT_EQ(RestorePieces(), 1);
    EXPECT_EQ(RestoreEdges(), 1);
    for (Piece& p : pieces)
        p.x = p.y = -12345; // images built: the driver puts every piece back
    // A piece that RestorePosition skipped would keep -12345 and fail the comparison below. The
    // numbers just outside the range, -1 and the count itself, must be refused with 0.
    for (int n = 0; n < requestedCount; ++n)
        EXPECT_EQ(RestorePosition(n), 1);
    EXPECT_EQ(RestorePosition(-1), 0);
    EXPECT_EQ(RestorePosition(requestedCount), 0);

    // Null skips the comparison. Otherwise it points at the test's own record, which must live
    // until the read returns.
    if (const PuzzleRecord* r = standIn.expected) {
        EXPECT_EQ(pieces.size(), r->pieces.size());
        // A size mismatch is reported but doesn't stop the function, so the loops are bounded by
        // both sizes.
        for (size_t n = 0; n < r->pieces.size() && n < pieces.size(); ++n)
            ExpectPieceRestored(pieces[n], r->pieces[n], int(n));
        EXPECT_EQ(edges.size(), r->edges.size());
        for (size_t i = 0; i < r->edges.size() && i < edges.size(); ++i) {
            EXPECT_TRUE(std::equal(std::begin(edges[i].basePoints), std::end(edges[i].basePoints),
                                   std::begin(r->edges[i].basePoints)))
                << i;
            EXPECT_EQ(edges[i].orientation, r->edges[i].orientation) << i;
            EXPECT_EQ(edges[i].owner, r->edges[i].owner) << i;
        }
        // Both ends are given for both ranges, so a difference in length fails as well.
        EXPECT_TRUE(std::equal(stackOrder.begin(), stackOrder.end(), r->stackOrder.begin(),
                               r->stackOrder.end()));
    }
    return standIn.result;
}

namespace {

// ---- Fixtures made in code --------------------------------------------------------------

void Put(Bytes& b, size_t at, uint64_t value, int size) {
    // Low byte first, and bits beyond size are dropped: 0x8002 in two bytes is stored as 02 80.
    // The buffer must already reach that far.
    for (int i = 0; i < size; ++i)
        b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint64_t Get(const Bytes& b, size_t at, int size) {
    // The reverse of Put, without sign: a stored -7 in two bytes reads as 0xFFF9, which is how the
    // expected values below are written.
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint64_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

// A 24-bit bottom-up BMP; slack bytes after the bits are counted in its file size.
Bytes MakeBmp(int width, int height, int slack = 0) {
    // Rows of a BMP are padded to a multiple of four bytes: 721 pixels take 2163 bytes, stored as
    // 2164.
    const int row = (width * 3 + 3) & ~3;
    // 54 is the file header of 14 bytes plus the info header of 40. For 721 by 500 with two slack
    // bytes this gives 54 + 2164 * 500 + 2 = 1082056.
    const size_t size = 54 + size_t(row) * size_t(height) + size_t(slack);
    Bytes b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, size, 4);
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, uint32_t(width), 4);
    Put(b, 22, uint32_t(height), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, 24, 2);
    // The size of the bits leaves the slack out, unlike the file size at offset 2, so the two
    // fields differ when there is slack.
    Put(b, 34, uint32_t(row * height), 4);
    // A changing pattern instead of zeros, so that bytes moved by a few places show up in a
    // comparison.
    for (size_t i = 54; i < size; ++i)
        b[i] = uint8_t(i * 7);
    return b;
}

// Thirteen bytes in front of the picture. With a length other than zero, an offset counted from
// the wrong place gives a wrong number.
const Bytes kPlayer = {'#', '!', 'p', 'l', 'a', 'y', 'e', 'r', '\n', 0, 1, 2, 3};

// A well-formed upright grid: edges made in row-major order, each piece's right edge then
// its bottom edge, and every field given a value of its own.
PuzzleRecord GridRecord(int rowCount, int columnCount) {
    PuzzleRecord r;
    r.header.rows = int16_t(rowCount);
    r.header.columns = int16_t(columnCount);
    // Counts the inner sides: rows * (columns - 1) upright ones plus (rows - 1) * columns level
    // ones. For 3 by 3 that is 6 + 6 = 12.
    r.header.edgeCount = int16_t(2 * rowCount * columnCount - rowCount - columnCount);
    r.header.timeLimit = 90000;
    const int count = rowCount * columnCount;
    r.pieces.resize(size_t(count));
    // Appends an edge and returns its number. The points depend on the owner, the place in the
    // list and the orientation, so mixed-up edges don't compare equal by chance.
    auto newEdge = [&](int owner, int orientation) {
        EdgeRecord e;
        for (int k = 0; k < kEdgePointCount; ++k)
            e.basePoints[k] = {int16_t(owner * 31 + k), int16_t(-owner * 17 - 3 * k + orientation)};
        e.orientation = int8_t(orientation);
        e.owner = int16_t(owner);
        r.edges.push_back(e);
        return int16_t(r.edges.size() - 1);
    };
    for (int n = 0; n < count; ++n) {
        const int row = n / columnCount, col = n % columnCount;
        PieceRecord& p = r.pieces[size_t(n)];
        p.x = 12.5 + 7 * n;
        p.y = -3.25 + 5 * n;
        // Neighbours share one edge number, taken from the piece to the left and the piece above.
        // Both exist already because the pieces are made row by row. In a 3 by 3 grid the centre
        // piece 4 gets left 5, top 3, right 7 and bottom 8; a border side is -1.
        p.leftEdge = col > 0 ? r.pieces[size_t(n - 1)].rightEdge : int16_t(-1);
        p.topEdge = row > 0 ? r.pieces[size_t(n - columnCount)].bottomEdge : int16_t(-1);
        p.rightEdge = col < columnCount - 1 ? newEdge(n, EdgeVertical) : int16_t(-1);
        p.bottomEdge = row < rowCount - 1 ? newEdge(n, EdgeHorizontal) : int16_t(-1);
        // Left and top extents are zero or negative, right and bottom ones zero or positive. The
        // different divisors keep the four from being equal in step.
        p.leftExtent = int16_t(-(n % 5));
        p.topExtent = int16_t(-(n % 3));
        p.rightExtent = int16_t(n % 4);
        p.bottomExtent = int16_t(n % 6);
        p.homeWidth = int16_t(30 + col % 2);
        p.homeHeight = int16_t(20 + row % 3);
        p.homeX = int16_t(col * 30);
        p.homeY = int16_t(row * 20);
        p.orientedPictureWidth = int16_t(columnCount * 30);
        p.orientedPictureHeight = int16_t(rowCount * 20);
        p.arranged = int8_t(n % 2);
    }
    // Reversed, so that a stacking order left at plain counting order would be noticed.
    for (int n = count - 1; n >= 0; --n)
        r.stackOrder.push_back(int16_t(n));
    return r;
}

// Turns stored piece n as the board turns it: its fields then lie in the turned frame.
void Turn(PuzzleRecord& r, int n, std::initializer_list<int> codes) {
    // The turn goes through the program's own geometry, because a turned piece has its sides and
    // sizes changed along with its rotation. Setting the rotation alone makes a record that the
    // reader refuses. The codes are applied one after the other.
    Piece p;
    PieceFromRecord(r.pieces[size_t(n)], p);
    for (int code : codes)
        RotateGeometry(p, code);
    r.pieces[size_t(n)] = RecordOfPiece(p);
}

Bytes Container(const PuzzleRecord& r, const Bytes& bmp = MakeBmp(8, 6)) {
    Bytes out;
    // The result is player, picture, record, trailer. A test that passes its own picture must give
    // the same one to RecordAt if it wants to patch the record.
    EXPECT_TRUE(WriteContainer(kPlayer, bmp, r, out));
    return out;
}

Bytes RecordBytes(const PuzzleRecord& r) {
    Bytes out;
    EXPECT_TRUE(WriteRecord(r, out));
    return out;
}

// Where the record of Container(r, bmp) starts.
size_t RecordAt(const Bytes& bmp = MakeBmp(8, 6)) {
    // With the default picture of 198 bytes the record starts at 13 + 198 = 211.
    return kPlayer.size() + bmp.size();
}

void SetTrailer(Bytes& file, uint64_t offset) {
    // The trailer is the end of the file and holds the picture's offset from the start of the
    // file, in 32 bits.
    Put(file, file.size() - kTrailerSize, offset, 4);
}

// Player, picture and some bytes of a record, and the trailer.
Bytes Truncated(const PuzzleRecord& r, size_t recordBytes) {
    // Put together by hand, since the writer makes whole records. The trailer stays valid, so the
    // reader gets as far as the record. Its four bytes must not be taken for record data: with 14
    // record bytes, 18 follow the picture, yet reading the 15 of magic and version has to fail.
    Bytes out = kPlayer;
    const Bytes bmp = MakeBmp(8, 6);
    const Bytes rec = RecordBytes(r);
    out.insert(out.end(), bmp.begin(), bmp.end());
    out.insert(out.end(), rec.begin(), rec.begin() + ptrdiff_t(recordBytes));
    // Adds four zero bytes for the trailer, which the next line fills. recordBytes must not be
    // more than the whole record has.
    out.resize(out.size() + kTrailerSize);
    SetTrailer(out, kPlayer.size());
    return out;
}

class ContainerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Flags, reader, puzzle and picture are global state of the program, so each test puts
        // them back before it starts.
        ResetStateFlags();
        ClearTestScript();
        ResetContainerReader();
        ResetPuzzleModel();
        ResetPicture();
        UseTestWindow(64, 48);
        standIn = StandIn{};
        // The process number in the name keeps test programs that run at the same time out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("jigsaw-container-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        standIn = StandIn{};
        ResetView();
    }

    std::string WriteFile(const Bytes& bytes, const std::string& name = "puzzle") {
        const std::filesystem::path path = dir_ / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // Reads bytes as the program's file and checks what is left when the read ends.
    int Read(const Bytes& bytes) {
        // Drops the boxes of an earlier read, so that ShownBoxes afterwards lists just what this
        // one showed.
        ClearTestScript();
        int result = ReadContainerFrom(WriteFile(bytes).c_str());
        // These checks hold for every outcome, refusals included: a flag left set would make later
        // work believe that a container is still being loaded.
        EXPECT_FALSE(HasAnyFlag(FlagLoadingContainer | FlagFreshContainer));
        EXPECT_EQ(RestorePieces(), 0); // the record is gone with the read
        EXPECT_EQ(SavedBox(0), nullptr);
        return result;
    }

    std::filesystem::path dir_;
};

// ---- The layout ---------------------------------------------------------------------

TEST_F(ContainerTest, MagicAndVersionAreTheStringTablesTexts) {
    // The magic and the version exist twice, in the string table and as constants of the format.
    // Changing one without the other fails here.
    EXPECT_EQ(LoadString(2), kRecordMagic);
    EXPECT_EQ(std::atoi(LoadString(1)), kRecordVersion);
}

TEST_F(ContainerTest, WriterPutsEveryFieldAtItsOffset) {
    PuzzleRecord r = GridRecord(1, 2); // 2 pieces, 1 edge
    // The fresh mark is the top bit of the columns field, so two columns are stored as 0x8002.
    r.header.fresh = true;
    r.header.zoom = 250;
    r.header.layoutZoom = -7;
    r.header.timeLimit = 0x01020304;
    r.header.playSeconds = 0x11223344;
    r.header.reserved = 0x3333;
    PieceRecord& p = r.pieces[1];
    p.x = 1.5;
    p.y = -2.0;
    p.homeX = 0x1234;
    p.orientedPictureHeight = -5;
    p.rotation = -90;
    p.box = 7;
    p.arranged = -1;
    r.edges[0].basePoints[20] = {-2, 3};
    r.edges[0].reserved = 0xAB;
    r.boxes[3].flags = kBoxMinimised;
    r.boxes[3].pieceCount = 2;
    std::copy_n("Shelf", 6, r.boxes[3].name);
    r.boxOrder = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const Bytes b = RecordBytes(r);

    // 415 is the fixed part: 35 of header, 10 boxes of 36 and 20 for the box order. A piece adds
    // 48 and its 2 in the stacking order, an edge 88. Here that makes 603.
    ASSERT_EQ(b.size(), 415u + 50 * 2 + 88 * 1);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 13), "Piecewrighter");
    // The blocks follow each other as pieces, edges, stacking order and boxes. With two pieces and
    // one edge they give piece 1 at 83, edge 0 at 131, the stacking order at 219 and box 3 at 331.
    const size_t piece1 = 35 + 48, edge0 = 35 + 96, stack = edge0 + 88, box3 = stack + 4 + 3 * 36;
    struct Field {
        size_t at;
        int size;
        uint64_t value;
    };
    // Values are the raw bits at the field's width, negative ones in two's complement: -90 in two
    // bytes is 0xFFA6. Point 20 of an edge lies at 80 because each point takes two 16-bit numbers.
    // Text reads backwards, as its first letter is the lowest byte.
    const Field fields[] = {
        {13, 2, 9},
        {15, 2, 1},
        {17, 2, 0x8002},
        {19, 4, 0x11223344}, // the play time over the two reserved fields
        {23, 2, 1},
        {25, 2, 250},
        {27, 2, 0xFFF9},
        {29, 2, 0x3333},
        {31, 4, 0x01020304},
        {piece1, 8, 0x3FF8000000000000},     // 1.5
        {piece1 + 8, 8, 0xC000000000000000}, // -2.0
        {piece1 + 16, 2, 0},                 // leftEdge: edge 0
        {piece1 + 18, 2, 0xFFFF},            // rightEdge: border
        {piece1 + 36, 2, 0x1234},
        {piece1 + 42, 2, 0xFFFB},
        {piece1 + 44, 2, 0xFFA6},
        {piece1 + 46, 1, 7},
        {piece1 + 47, 1, 0xFF},
        {edge0 + 80, 2, 0xFFFE},
        {edge0 + 82, 2, 3},
        {edge0 + 84, 1, 0},
        {edge0 + 85, 1, 0xAB},
        {edge0 + 86, 2, 0},
        {stack, 2, 1},
        {stack + 2, 2, 0},
        {stack + 4 + 16, 1, kBoxFree}, // box 0
        {box3 + 16, 1, kBoxMinimised},
        {box3 + 18, 2, 2},
        {box3 + 20, 6, 0x00666c656853},
        {stack + 4 + 360, 2, 9},
        {b.size() - 2, 2, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Get(b, f.at, f.size), f.value) << "offset " << f.at;
}

TEST_F(ContainerTest, SampleSizes) {
    // 13 x 19 pieces of a 721 x 500 picture whose BMP carries two bytes after its bits.
    const PuzzleRecord r = GridRecord(13, 19);
    ASSERT_EQ(r.edges.size(), 462u);
    // 415 + 50 * 247 + 88 * 462 = 53421. The size function and the writer are checked separately
    // against the same number.
    EXPECT_EQ(RecordSize(247, 462), 53421u);
    EXPECT_EQ(RecordBytes(r).size(), 53421u);
    // The slack bytes belong to the picture, so the record starts after them. A reader that worked
    // out the picture's end from width and height would begin two bytes early.
    const Bytes bmp = MakeBmp(721, 500, 2);
    ASSERT_EQ(bmp.size(), 1082056u);

    const Bytes file = Container(r, bmp);
    EXPECT_EQ(file.size(), kPlayer.size() + 1082056 + 53421 + 4);
    standIn.expected = &r;
    EXPECT_EQ(Read(file), 1);
    EXPECT_EQ(standIn.requested, 247);
    EXPECT_EQ(standIn.edgeCount, 462);
    EXPECT_EQ(standIn.pictureWidth, 721);
    EXPECT_EQ(containerOffset, kPlayer.size());
}

// ---- Writer and parser ----------------------------------------------------------------

TEST_F(ContainerTest, WrittenContainersParseBackByteForByte) {
    // One record as newly made and one as saved in the middle of a game, so that both states of
    // the fresh mark and the fields used by just one of them are covered.
    PuzzleRecord fresh = GridRecord(3, 4);
    fresh.header.fresh = true;
    PuzzleRecord saved = GridRecord(4, 3);
    saved.header.timeLimit = 600000;
    saved.header.zoom = 200;
    saved.header.layoutZoom = 50;
    // Above the range of a signed 32-bit number, so a sign mistake along the way would show.
    saved.header.playSeconds = 0xFFFF0000;
    Turn(saved, 0, {TurnRight});
    Turn(saved, 4, {TurnHalf});
    Turn(saved, 11, {TurnLeft, TurnLeft});
    saved.pieces[5].box = 2;
    saved.boxes[2] = BoxRecord{10, 20, 110, 80, 5, 6, 7, 8, 0, 0x5A, 1, "Corners"};
    saved.boxes[6].flags = 0xFF; // free, whatever else it says
    // All bytes of the name are used and no terminator is left. The parser must carry them as they
    // are.
    std::fill_n(saved.boxes[6].name, kRecordBoxNameSize, 'x');
    saved.edges[3].reserved = 0x42;
    saved.boxOrder = {2, 0, 1, 3, 4, 5, 6, 7, 8, 9};

    for (const PuzzleRecord* r : {&fresh, &saved}) {
        const Bytes file = Container(*r);
        PuzzleRecord parsed;
        ContainerPlace place;
        ASSERT_EQ(ParseContainer(file, parsed, &place), ContainerStatus::Ok);
        // First the values, then below the bytes of a second writing. The second check also covers
        // reserved bytes and the contents of free boxes, which must survive a round trip
        // unchanged.
        EXPECT_EQ(parsed, *r);
        EXPECT_EQ(place.containerOffset, kPlayer.size());
        EXPECT_EQ(place.recordOffset, RecordAt());
        EXPECT_EQ(Container(parsed), file);
    }
}

TEST_F(ContainerTest, WriterRefusesAPictureWhoseSizeFieldIsNotExact) {
    const PuzzleRecord r = GridRecord(2, 2);
    // The record is placed right behind the picture's last byte, so the picture's own size field
    // has to match its length exactly; one byte either way is refused.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        bool written;
    };
    const Case cases[] = {
        {"exact", [](Bytes&) {}, true},
        {"size field one more", [](Bytes& b) { Put(b, 2, b.size() + 1, 4); }, false},
        {"size field one less", [](Bytes& b) { Put(b, 2, b.size() - 1, 4); }, false},
        {"not BM", [](Bytes& b) { b[1] = 'A'; }, false},
        {"shorter than a file header", [](Bytes& b) { b.resize(10); }, false},
    };
    for (const Case& c : cases) {
        Bytes bmp = MakeBmp(5, 5);
        c.edit(bmp);
        // The writer appends. The byte already there must stay in front on success and be all
        // there is on refusal. When written, the total is 1 + 13 + 134 + 967 + 4 = 1119 bytes.
        Bytes out = {0xEE};
        EXPECT_EQ(WriteContainer(kPlayer, bmp, r, out), c.written) << c.name;
        EXPECT_EQ(out.size(),
                  c.written ? 1 + kPlayer.size() + bmp.size() + 415 + 200 + 4 * 88 + 4 : 1u)
            << c.name;
    }
    // One entry fewer in the stacking order than there are pieces. The refusal comes before any
    // output, so not even the player is written.
    PuzzleRecord broken = r;
    broken.stackOrder.pop_back();
    Bytes out;
    EXPECT_FALSE(WriteContainer(kPlayer, MakeBmp(5, 5), broken, out));
    EXPECT_TRUE(out.empty());
}

// ---- The reader's refusals --------------------------------------------------------------

TEST_F(ContainerTest, ReaderRefusesWithItsMessages) {
    const PuzzleRecord r = GridRecord(2, 2);
    const Bytes valid = Container(r);
    const size_t at = RecordAt();
    const char* noPuzzle = "There is no jigsaw puzzle!";
    const char* notPuzzle = "This file is not jigsaw puzzle!";
    const char* versions = "Versions of the program and saved jigsaw puzzle differ!";
    const char* cantRead = "Can't read file !";
    // Works on a copy, so each case differs from the valid file by its own edit alone.
    auto edited = [&](std::function<void(Bytes&)> edit) {
        Bytes b = valid;
        edit(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* text;
        BoxIcon icon;
        int line; // of the error report; 0 for a message
    };
    // Counts that agree with each other, for blocks the file does not hold.
    Bytes hugeHeader = valid;
    // 127 rows and 128 columns need 2 * 127 * 128 - 127 - 128 = 32257 edges, so the counts pass
    // the header's rule. The refusal must then come from the blocks not being in the file.
    Put(hugeHeader, at + 15, 127, 2);
    Put(hugeHeader, at + 17, 128, 2);
    Put(hugeHeader, at + 23, 32257, 2);
    // The cases follow the order of the reader's steps, each passing the ones before it: a file
    // shorter than the trailer, an offset with no room behind it, ten bytes where a file header
    // needs 14, then magic, version, header and blocks. Both the version below 9 and the one above
    // are refused. The cut header has 34 of its 35 bytes.
    const Case cases[] = {
        {"trailer unreadable", {1, 2}, cantRead, BoxIcon::Stop, 238},
        {"trailer at the file size", edited([](Bytes& b) { SetTrailer(b, b.size()); }), noPuzzle,
         BoxIcon::Warning, 0},
        {"trailer past the file size", edited([](Bytes& b) { SetTrailer(b, 0xFFFFFFFF); }),
         noPuzzle, BoxIcon::Warning, 0},
        {"picture header cut short", edited([](Bytes& b) { SetTrailer(b, b.size() - 10); }),
         cantRead, BoxIcon::Stop, 246},
        {"no BM", edited([](Bytes& b) { b[kPlayer.size()] = 'X'; }),
         "This file doesn't contain picture!", BoxIcon::Warning, 0},
        {"magic cut short", Truncated(r, 8), cantRead, BoxIcon::Stop, 262},
        {"version cut short", Truncated(r, 14), cantRead, BoxIcon::Stop, 262},
        {"wrong magic", edited([&](Bytes& b) { b[at + 12] = 's'; }), notPuzzle, BoxIcon::Warning,
         0},
        {"magic in small letters", edited([&](Bytes& b) { b[at] = 'p'; }), notPuzzle,
         BoxIcon::Warning, 0},
        {"version 8", edited([&](Bytes& b) { Put(b, at + 13, 8, 2); }), versions, BoxIcon::Warning,
         0},
        {"version 10", edited([&](Bytes& b) { Put(b, at + 13, 10, 2); }), versions,
         BoxIcon::Warning, 0},
        {"header cut short", Truncated(r, 15 + 19), cantRead, BoxIcon::Stop, 273},
        {"blocks cut short", Truncated(r, RecordBytes(r).size() - 1), cantRead, BoxIcon::Stop, 288},
        {"counts beyond the file", hugeHeader, cantRead, BoxIcon::Stop, 288},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.file), 0) << c.name;
        const std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.text) << c.name;
        EXPECT_EQ(boxes[0].caption, std::nullopt) << c.name;
        EXPECT_EQ(boxes[0].icon, c.icon) << c.name;
        // Several failures share the text about reading, and this number tells which read it was.
        EXPECT_EQ(ContainerErrorLine(), c.line) << c.name;
        EXPECT_EQ(standIn.calls, 0) << c.name;
    }

    // Called directly, since Read would first create the file that has to be missing here.
    ClearTestScript();
    EXPECT_EQ(ReadContainerFrom((dir_ / "no such file").c_str()), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't open file !");
    EXPECT_EQ(ShownBoxes()[0].caption, std::nullopt);
    EXPECT_EQ(ContainerErrorLine(), 235);
    EXPECT_FALSE(HasAnyFlag(FlagLoadingContainer));
}

TEST_F(ContainerTest, ProgramWithNothingAppendedIsRefused) {
    // The test program itself carries no container. Its last four bytes decide which refusal
    // appears, so the test asks for one message without naming it.
    EXPECT_EQ(ReadContainer(), 0);
    EXPECT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(standIn.calls, 0);
}

TEST_F(ContainerTest, UnreadablePictureEndsTheReadWithoutAPuzzle) {
    Bytes file = Container(GridRecord(2, 2));
    // The file header stays valid, so the reader accepts the picture's place and the picture
    // loader is the one that fails.
    Put(file, kPlayer.size() + 14, 7, 4); // an info header of no known size
    // The result is 1 although no puzzle was made, so a caller can't take 1 as proof that the
    // driver ran.
    EXPECT_EQ(Read(file), 1);
    EXPECT_FALSE(ShownBoxes().empty()); // the loader's own message
    EXPECT_EQ(standIn.calls, 0);
}

// ---- The record's rules ---------------------------------------------------------------

TEST_F(ContainerTest, RecordsThatBreakTheRulesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(PuzzleRecord&)> edit;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Piece 4 is the centre, piece 2 the right end of the top row. Where both neighbours are
    // edited, they still agree, so just the rule on edge numbers is broken: 12 is one past the
    // last of 0 to 11. A rotation of 270 is refused although -90 would mean the same turn. Boxes
    // run from 0 to 9, with -1 for the board, and each order must name every number once.
    const Case cases[] = {
        {"as made", [](PuzzleRecord&) {}, true},
        {"pieces turned every way",
         [](PuzzleRecord& r) {
             Turn(r, 0, {TurnRight});
             Turn(r, 1, {TurnLeft});
             Turn(r, 4, {TurnHalf});
             Turn(r, 5, {TurnLeft, TurnLeft}); // -180
             Turn(r, 8, {TurnRight, TurnHalf});
         },
         true},
        {"in boxes and on the board", [](PuzzleRecord& r) { r.pieces[3].box = 9; }, true},
        {"edge number past the last",
         [](PuzzleRecord& r) { r.pieces[4].rightEdge = r.pieces[5].leftEdge = 12; }, false},
        {"edge number below -1",
         [](PuzzleRecord& r) { r.pieces[0].rightEdge = r.pieces[1].leftEdge = -2; }, false},
        {"inner side straight on both pieces",
         [](PuzzleRecord& r) { r.pieces[0].rightEdge = r.pieces[1].leftEdge = -1; }, false},
        {"border side with an edge", [](PuzzleRecord& r) { r.pieces[2].rightEdge = 0; }, false},
        {"neighbours naming different edges",
         [](PuzzleRecord& r) { r.pieces[1].leftEdge = r.pieces[1].rightEdge; }, false},
        {"edge owned by another piece",
         [](PuzzleRecord& r) { r.edges[size_t(r.pieces[0].rightEdge)].owner = 1; }, false},
        {"edge of the other orientation",
         [](PuzzleRecord& r) { r.edges[size_t(r.pieces[0].rightEdge)].orientation = 1; }, false},
        {"turn stored without its sides", [](PuzzleRecord& r) { r.pieces[4].rotation = 90; },
         false},
        {"rotation 45", [](PuzzleRecord& r) { r.pieces[0].rotation = 45; }, false},
        {"rotation 270", [](PuzzleRecord& r) { r.pieces[0].rotation = 270; }, false},
        {"box 10", [](PuzzleRecord& r) { r.pieces[0].box = 10; }, false},
        {"box -2", [](PuzzleRecord& r) { r.pieces[0].box = -2; }, false},
        {"stacking order repeats a piece",
         [](PuzzleRecord& r) { r.stackOrder[1] = r.stackOrder[0]; }, false},
        {"stacking order names no piece", [](PuzzleRecord& r) { r.stackOrder[0] = 9; }, false},
        {"box order repeats a box", [](PuzzleRecord& r) { r.boxOrder[9] = 0; }, false},
        {"box order names no box", [](PuzzleRecord& r) { r.boxOrder[0] = -1; }, false},
        {"position not a number", [nan](PuzzleRecord& r) { r.pieces[2].x = nan; }, false},
        {"position infinite",
         [](PuzzleRecord& r) { r.pieces[2].y = -std::numeric_limits<double>::infinity(); }, false},
        {"position far off every board", [](PuzzleRecord& r) { r.pieces[7].y = 1e300; }, false},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so an edit doesn't reach the next one.
        PuzzleRecord r = GridRecord(3, 3);
        c.edit(r);
        standIn = StandIn{};
        standIn.expected = &r;
        // Container succeeds for the broken records too: the writer checks the array sizes but not
        // these rules, so it is the reading side that has to refuse them.
        EXPECT_EQ(Read(Container(r)), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(standIn.calls, c.accepted ? 1 : 0) << c.name;
        if (!c.accepted) {
            ASSERT_EQ(ShownBoxes().size(), 1u) << c.name;
            EXPECT_EQ(ShownBoxes()[0].text, "This file is not jigsaw puzzle!") << c.name;
            EXPECT_EQ(ShownBoxes()[0].caption, std::nullopt) << c.name;
            EXPECT_EQ(ShownBoxes()[0].icon, BoxIcon::Warning) << c.name;
        }
        PuzzleRecord parsed;
        // The parser alone must come to the same verdict as the full read, without a window or a
        // driver.
        EXPECT_EQ(ParseContainer(Container(r), parsed),
                  c.accepted ? ContainerStatus::Ok : ContainerStatus::NotPuzzle)
            << c.name;
    }
}

TEST_F(ContainerTest, HeaderCountsThatBreakTheRulesAreRefused) {
    const PuzzleRecord r = GridRecord(3, 3); // 12 edges
    struct Case {
        const char* name;
        size_t field; // offset in the header
        uint16_t value;
    };
    // With the mark taken off, the second columns case is 0 as well, so the mark must be removed
    // before the count is checked. A negative row count is stored as 65533. The edge count has to
    // be exactly 12.
    const Case cases[] = {
        {"rows 0", 0, 0},
        {"rows negative", 0, uint16_t(-3)},
        {"columns 0", 2, 0},
        {"columns 0 with the fresh mark", 2, kFreshMark},
        {"edge count one more", 8, 13},
        {"edge count one less", 8, 11},
    };
    for (const Case& c : cases) {
        Bytes file = Container(r);
        // Patched in the finished file; 15 skips the 13 bytes of magic and the 2 of version.
        Put(file, RecordAt() + 15 + c.field, c.value, 2);
        EXPECT_EQ(Read(file), 0) << c.name;
        ASSERT_EQ(ShownBoxes().size(), 1u) << c.name;
        EXPECT_EQ(ShownBoxes()[0].text, "This file is not jigsaw puzzle!") << c.name;
        EXPECT_EQ(standIn.calls, 0) << c.name;
    }
}

TEST_F(ContainerTest, MoreThan270PiecesAreLeftToTheDriver) {
    const PuzzleRecord r = GridRecord(15, 19); // 285
    standIn.expected = &r;
    // The reader hands the 285 pieces over without a limit of its own and passes the driver's 0
    // on. It must add no message, or the user would see two.
    standIn.result = 0; // the driver refuses, with its own message
    EXPECT_EQ(Read(Container(r, MakeBmp(60, 50))), 0);
    EXPECT_EQ(standIn.requested, 285);
    EXPECT_TRUE(ShownBoxes().empty());
}

// ---- The hand-over ------------------------------------------------------------------

TEST_F(ContainerTest, FreshMarkAndSavedGame) {
    struct Case {
        uint16_t columnsField;
        bool fresh;
        int makeResult;
    };
    // 0x8013 is the mark plus 19 columns. The last case shows that a failure of the driver becomes
    // the result of the read.
    const Case cases[] = {{0x8013, true, 1}, {0x0013, false, 1}, {0x0013, false, 0}};
    for (const Case& c : cases) {
        PuzzleRecord r = GridRecord(2, 19);
        r.header.timeLimit = 123456;
        // Piece 20 is the second one of the second row. A turned piece in the file must be
        // restored with either mark.
        Turn(r, 20, {TurnLeft});
        Bytes file = Container(r);
        // Confirms that the writer left the mark out, so the patch below is what makes the
        // difference between the cases.
        EXPECT_EQ(Get(file, RecordAt() + 17, 2), 0x0013u);
        Put(file, RecordAt() + 17, c.columnsField, 2);

        standIn = StandIn{};
        standIn.expected = &r;
        standIn.result = c.makeResult;
        EXPECT_EQ(Read(file), c.makeResult) << c.columnsField;
        EXPECT_EQ(standIn.calls, 1);
        EXPECT_EQ(standIn.requested, 38);
        EXPECT_EQ(standIn.rows, 2);
        EXPECT_EQ(standIn.columns, 19);
        EXPECT_EQ(standIn.edgeCount, 55);
        EXPECT_TRUE(standIn.flags & FlagLoadingContainer);
        EXPECT_EQ((standIn.flags & FlagFreshContainer) != 0, c.fresh) << c.columnsField;
        EXPECT_EQ(standIn.timeLimit, 123456u);
        EXPECT_EQ(containerOffset, kPlayer.size());
        EXPECT_TRUE(ShownBoxes().empty());
    }
}

TEST_F(ContainerTest, ZoomOutsideItsRangeIsTakenAsOne) {
    struct Case {
        int16_t zoomField, layoutField;
        double zoom, layoutZoom;
        int pictureWidth; // the 40-pixel picture stretched to the zoom
    };
    // The fields are percentages: 250 becomes 2.5. Both ends, 10 and 400, are accepted, while 5,
    // 500, 0 and negative values give 1.0. The picture follows the first zoom and not the layout
    // zoom: with 400 and 10 its 40 pixels become 160.
    const Case cases[] = {
        {5, 100, 1.0, 1.0, 40},   {500, 100, 1.0, 1.0, 40},  {10, 400, 0.1, 4.0, 4},
        {400, 10, 4.0, 0.1, 160}, {100, 5, 1.0, 1.0, 40},    {100, 500, 1.0, 1.0, 40},
        {-100, 0, 1.0, 1.0, 40},  {250, 100, 2.5, 1.0, 100},
    };
    for (const Case& c : cases) {
        PuzzleRecord r = GridRecord(2, 2);
        r.header.zoom = c.zoomField;
        r.header.layoutZoom = c.layoutField;
        standIn = StandIn{};
        EXPECT_EQ(Read(Container(r, MakeBmp(40, 30))), 1) << c.zoomField;
        EXPECT_EQ(standIn.zoom, c.zoom) << c.zoomField;
        EXPECT_EQ(standIn.layoutZoom, c.layoutZoom) << c.layoutField;
        EXPECT_EQ(standIn.pictureWidth, c.pictureWidth) << c.zoomField;
    }
}

TEST_F(ContainerTest, BoxRecordsAndBoxOrderAreOfferedAsStored) {
    PuzzleRecord r = GridRecord(2, 2);
    r.pieces[1].box = 0;
    r.boxes[0] = BoxRecord{1, 2, 3, 4, 5, 6, 7, 8, kBoxMinimised, 0, 1, {}};
    // Name() must stop at 15 characters even when all 16 bytes are filled, so the P is left out
    // below.
    std::copy_n("ABCDEFGHIJKLMNOP", 16, r.boxes[0].name); // no terminator
    r.boxes[1].flags = kBoxFree | kBoxMinimised;          // free: the rest means nothing
    // A count and a name that would make no sense for a box in use. The record must still be
    // accepted, because the free flag outweighs them.
    r.boxes[1].pieceCount = -77;
    std::fill_n(r.boxes[1].name, kRecordBoxNameSize, '?');
    std::copy_n("Sky", 4, r.boxes[4].name);
    // Boxes start out free, so clearing the flags is what puts box 4 in use, and not minimised.
    r.boxes[4].flags = 0;
    r.boxOrder = {4, 1, 0, 9, 8, 7, 6, 5, 3, 2};
    EXPECT_EQ(Read(Container(r)), 1);

    ASSERT_EQ(standIn.boxes.size(), size_t(kRecordBoxCount));
    EXPECT_EQ(standIn.boxes[0].Name(), "ABCDEFGHIJKLMNO");
    EXPECT_FALSE(standIn.boxes[0].IsFree());
    EXPECT_TRUE(standIn.boxes[0].IsMinimised());
    EXPECT_EQ(standIn.boxes[0].restoreBottom, 8);
    EXPECT_TRUE(standIn.boxes[1].IsFree());
    EXPECT_EQ(standIn.boxes[4].Name(), "Sky");
    EXPECT_FALSE(standIn.boxes[4].IsMinimised());
    // Box 4 is the one box from 2 on that was put in use; the others must keep their free flag
    // through file and reader.
    for (int b = 2; b < kRecordBoxCount; ++b)
        EXPECT_EQ(standIn.boxes[size_t(b)].IsFree(), b != 4) << b;
    EXPECT_EQ(standIn.boxOrder, (std::vector<int>{4, 1, 0, 9, 8, 7, 6, 5, 3, 2}));
}

// ---- The fuzz corpus ----------------------------------------------------------------

// The seed inputs of the container's fuzz target; with JIGSAW_WRITE_CORPUS set to a folder
// they are written there (fuzz/corpus/container is made this way).
TEST_F(ContainerTest, SeedCorpus) {
    PuzzleRecord saved = GridRecord(3, 3);
    Turn(saved, 4, {TurnRight});
    saved.pieces[2].box = 1;
    saved.boxes[1] = BoxRecord{0, 0, 90, 60, 0, 0, 90, 60, 0, 0, 1, "Box"};
    PuzzleRecord fresh = GridRecord(2, 1);
    fresh.header.fresh = true;
    PuzzleRecord broken = GridRecord(2, 2);
    // Edge 3 exists in a 2 by 2 grid but belongs to piece 2, while piece 1 still names edge 0 on
    // the shared side. The number is in range, so it is the disagreement between neighbours that
    // makes the record bad.
    broken.pieces[0].rightEdge = 3;
    struct Seed {
        const char* name;
        Bytes bytes;
        ContainerStatus status;
    };
    Bytes version10 = Container(fresh);
    // The version follows the 13 bytes of the magic.
    Put(version10, RecordAt() + 13, 10, 2);
    Bytes noPicture = Container(fresh);
    noPicture[kPlayer.size()] = 'X';
    Bytes badTrailer = Container(fresh);
    SetTrailer(badTrailer, badTrailer.size());
    // Three good containers, among them a single piece without any edge, and one input for each of
    // five ways to fail, so that fuzzing starts from different depths of the parser.
    const Seed seeds[] = {
        {"saved-3x3", Container(saved), ContainerStatus::Ok},
        {"fresh-2x1", Container(fresh), ContainerStatus::Ok},
        {"single-piece", Container(GridRecord(1, 1)), ContainerStatus::Ok},
        {"bad-edge", Container(broken), ContainerStatus::NotPuzzle},
        {"version-10", version10, ContainerStatus::VersionDiffers},
        {"no-picture", noPicture, ContainerStatus::NoPicture},
        {"trailer-at-end", badTrailer, ContainerStatus::NoPuzzle},
        {"blocks-short", Truncated(saved, RecordBytes(saved).size() - 3),
         ContainerStatus::ReadFailed},
    };
    // Null when the variable isn't set; the test then just checks the statuses. The folder must
    // exist beforehand, because opening a file for writing doesn't create folders.
    const char* folder = std::getenv("JIGSAW_WRITE_CORPUS");
    for (const Seed& s : seeds) {
        PuzzleRecord parsed;
        EXPECT_EQ(ParseContainer(s.bytes, parsed), s.status) << s.name;
        if (folder)
            std::ofstream(std::filesystem::path(folder) / s.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(s.bytes.data()),
                       std::streamsize(s.bytes.size()));
    }
}

} // namespace
