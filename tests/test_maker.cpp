// jigsaw-make run as a process, as a user runs it, and the stacking-order shuffle its cut
// ends with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "container/puzzle_grid.h"
#include "container/records.h"
#include "formats/bmp_decoder.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Fixtures made here ----------------------------------------------------------------

uint32_t TestColor(int x, int y) {
    return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
           uint32_t((x ^ y) & 0xFF);
}

// A 24-bit bottom-up BMP with a 40-byte info header.
Bytes MakeBmp24(int w, int h) {
    return MakeTestBmp(w, h, TestColor);
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBig32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBig32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(&png[start], png.size() - start));
}

// An 8-bit RGBA PNG whose pixels are TestColor, transparent where x + y is a multiple of
// 5, half transparent where it is one more. The image data is stored uncompressed.
Bytes MakePngRgba(int w, int h) {
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; ++x) {
            const uint32_t c = TestColor(x, y);
            const int k = (x + y) % 5;
            raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c),
                                   uint8_t(k == 0   ? 0
                                           : k == 1 ? 128
                                                    : 255)});
        }
    }
    Bytes z{0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, b << 16 | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, uint32_t(w));
    PutBig32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    return png;
}

// A player that tells it was run by its exit status.
const std::string kPlayer = "#!/bin/sh\nexit 42\n";

// ---- Running the maker -----------------------------------------------------------------

struct RunResult {
    int status = -1; // exit status; -1 when it did not exit normally
    std::string out, err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ReadBytes(const fs::path& path) {
    const std::string s = ReadText(path);
    return Bytes(s.begin(), s.end());
}

// Runs program with args in dir, with no display of any kind.
RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& dir) {
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

class MakerTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("jigsaw-maker-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteTestFile(dir / "player", Bytes(kPlayer.begin(), kPlayer.end()));
        ResetPuzzleModel();
    }
    void TearDown() override {
        fs::remove_all(dir);
        ResetPuzzleModel();
    }

    RunResult Make(std::vector<std::string> args) {
        args.insert(args.begin(), {"--player", (dir / "player").string()});
        return RunProgram(JIGSAW_MAKE_PATH, args, dir);
    }
    // The names in the work directory, to show that a refusal left nothing behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// The player's new-puzzle cut of a picture, done here through the same library calls.
PuzzleRecord CutHere(int width, int height, int requested, uint32_t seed) {
    ResetPuzzleModel();
    pictureWidth = width;
    pictureHeight = height;
    SeedRandom(seed);
    EXPECT_TRUE(GridForNewPuzzle(requested));
    CutTestGrid(Rect{0, 0, 1024, 768});
    ShuffleOrder();
    return RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
}

TEST_F(MakerTest, CutOf247PiecesReadsBackAsTheSameRecords) {
    const Bytes bmp = MakeBmp24(721, 500);
    WriteTestFile(dir / "picture.bmp", bmp);
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved, 25 minutes" : "fresh");
        std::vector<std::string> args{"--pieces", "250", "--seed", "4711"};
        if (saved) args.insert(args.end(), {"--saved", "--time-limit", "25"});
        args.insert(args.end(), {"picture.bmp", "puzzle"});
        const RunResult r = Make(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        const Bytes file = ReadBytes(dir / "puzzle");
        PuzzleRecord record;
        ContainerPlace place;
        ASSERT_EQ(ParseContainer(file, record, &place), ContainerStatus::Ok);
        // Player, the BMP byte for byte, a record of 415 + 50 P + 88 E bytes, the trailer.
        EXPECT_EQ(place.containerOffset, kPlayer.size());
        EXPECT_TRUE(std::equal(kPlayer.begin(), kPlayer.end(), file.begin()));
        EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), file.begin() + long(kPlayer.size())));
        EXPECT_EQ(file.size(), kPlayer.size() + bmp.size() + 53421 + 4);

        EXPECT_EQ(record.header.rows, 13);
        EXPECT_EQ(record.header.columns, 19);
        EXPECT_EQ(record.header.edgeCount, 462);
        EXPECT_EQ(record.header.fresh, !saved);
        EXPECT_EQ(record.header.zoom, 100);
        EXPECT_EQ(record.header.layoutZoom, 100);
        EXPECT_EQ(record.header.timeLimit, saved ? 25u * 60000u : 0u);
        for (const BoxRecord& box : record.boxes)
            EXPECT_TRUE(box.IsFree());
        EXPECT_EQ(record.boxOrder, (std::array<int16_t, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

        PuzzleRecord expected = CutHere(721, 500, 250, 4711);
        expected.header.fresh = !saved;
        expected.header.timeLimit = saved ? 25u * 60000u : 0u;
        EXPECT_EQ(record, expected);
        fs::remove(dir / "puzzle");
    }
}

TEST_F(MakerTest, SameInputsAndSeedGiveTheSameFile) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(300, 200));
    const std::vector<std::string> seeds{"1", "1", "2"};
    std::vector<Bytes> files;
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string out = "out" + std::to_string(i);
        const RunResult r = Make({"--pieces", "40", "--seed", seeds[i], "picture.bmp", out});
        ASSERT_EQ(r.status, 0) << r.err;
        files.push_back(ReadBytes(dir / out));
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[0], files[2]);
}

TEST_F(MakerTest, OutputIsAnExecutableThatRunsThePlayer) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(100, 50));
    ASSERT_EQ(Make({"--pieces", "2", "--seed", "3", "picture.bmp", "puzzle"}).status, 0);
    const fs::perms perms = fs::status(dir / "puzzle").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(RunProgram(dir / "puzzle", {}, dir).status, 42);
}

TEST_F(MakerTest, DefaultPlayerIsTheOneBesideTheMaker) {
    fs::copy_file(JIGSAW_MAKE_PATH, dir / "jigsaw-make");
    WriteTestFile(dir / "jigsaw", Bytes(kPlayer.begin(), kPlayer.end()));
    WriteTestFile(dir / "picture.bmp", MakeBmp24(100, 50));
    const RunResult r =
        RunProgram(dir / "jigsaw-make", {"--pieces", "2", "picture.bmp", "puzzle"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes file = ReadBytes(dir / "puzzle");
    EXPECT_TRUE(std::equal(kPlayer.begin(), kPlayer.end(), file.begin()));
}

TEST_F(MakerTest, PngIsStoredAs24BitBmpOverWhite) {
    const int w = 40, h = 36;
    WriteTestFile(dir / "picture.png", MakePngRgba(w, h));
    const RunResult r = Make({"--pieces", "2", "--seed", "9", "picture.png", "puzzle"});
    ASSERT_EQ(r.status, 0) << r.err;

    const Bytes file = ReadBytes(dir / "puzzle");
    PuzzleRecord record;
    ContainerPlace place;
    ASSERT_EQ(ParseContainer(file, record, &place), ContainerStatus::Ok);
    EXPECT_EQ(record.header.rows * record.header.columns, 2);
    const uint8_t* picture = file.data() + place.containerOffset;
    BmpLayout layout;
    ASSERT_TRUE(ParseBmp(picture, place.pictureFileSize, layout));
    EXPECT_EQ(layout.bitCount, 24);
    EXPECT_EQ(layout.headerSize, 40u);
    ASSERT_EQ(layout.width, w);
    ASSERT_EQ(layout.height, h);
    const std::unique_ptr<Bitmap> bitmap = DecodeBmp(picture, layout);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = TestColor(x, y);
            const int k = (x + y) % 5;
            auto half = [](uint32_t v) { return (v * 128 + 255 * 127 + 127) / 255; };
            const uint32_t want =
                k == 0   ? 0xFFFFFFu
                : k == 1 ? half(c >> 16) << 16 | half((c >> 8) & 0xFF) << 8 | half(c & 0xFF)
                         : c;
            ASSERT_EQ(bitmap->Row(y)[x], want) << "at " << x << ", " << y;
        }
}

struct Refusal {
    std::vector<std::string> args;
    std::string says; // part of the one line on standard error
};

TEST_F(MakerTest, RefusalsSayWhyInOneLineAndWriteNothing) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(721, 500));
    WriteTestFile(dir / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes truncated = MakeBmp24(64, 64);
    truncated.resize(truncated.size() / 2);
    WriteTestFile(dir / "half.bmp", truncated);
    const std::vector<std::string> before = Files();

    const Refusal cases[] = {
        {{"--pieces", "300", "picture.bmp", "out"},
         "Too many pieces. The maximum number of pieces is"},
        {{"--pieces", "1000", "picture.bmp", "out"},
         "Too many pieces. The maximum number of pieces is"},
        {{"--pieces", "1", "picture.bmp", "out"}, "A puzzle cannot have less than 2 pieces"},
        {{"notes.txt", "out"}, "notes.txt"},
        {{"half.bmp", "out"}, "half.bmp"},
        {{"missing.png", "out"}, "missing.png"},
        {{"--player", "no-player", "picture.bmp", "out"}, "no-player"},
        {{"--time-limit", "5", "picture.bmp", "out"}, "--saved"},
        {{"--pieces", "many", "picture.bmp", "out"}, "many"},
        {{"picture.bmp", "no-such-dir/out"}, "no-such-dir/out"},
        {{"picture.bmp"}, "OUTPUT"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = Make(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("jigsaw-make: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(MakerTest, HelpDescribesTheCommand) {
    const RunResult r = Make({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--pieces", "--seed", "--saved", "--time-limit", "--player", "PICTURE",
                             "OUTPUT", "PNG", "JPEG", "status 1"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// ---- The shuffle ---------------------------------------------------------------------------

TEST(ShuffleOrder, SwapsEachEntryWithADrawnOne) {
    ResetPuzzleModel();
    pieceCount = 7;
    stackOrder = {0, 1, 2, 3, 4, 5, 6};
    SeedRandom(12345);
    ShuffleOrder();
    // Worked out from the generator: its first seven draws mod 7 are 3 5 0 5 4 4 2.
    EXPECT_EQ(stackOrder, (std::vector<int32_t>{2, 5, 6, 1, 0, 4, 3}));
    ResetPuzzleModel();
}

TEST(ShuffleOrder, GivesAPermutationTheSeedDecides) {
    for (uint32_t seed : {1u, 77u, 4000000000u}) {
        SCOPED_TRACE(seed);
        auto shuffled = [seed] {
            ResetPuzzleModel();
            pieceCount = 270;
            stackOrder.resize(270);
            std::iota(stackOrder.begin(), stackOrder.end(), 0);
            SeedRandom(seed);
            ShuffleOrder();
            return stackOrder;
        };
        const std::vector<int32_t> first = shuffled();
        EXPECT_EQ(shuffled(), first);
        std::vector<int32_t> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> identity(270);
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(sorted, identity);
        EXPECT_NE(first, identity);
    }
    ResetPuzzleModel();
}

} // namespace
