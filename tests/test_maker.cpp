// jigsaw-make run as a process, as a user runs it, and the stacking-order shuffle its cut
// ends with.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "container/container_reader.h"
#include "container/puzzle_grid.h"
#include "container/records.h"
#include "container/zoom.h"
#include "formats/bmp_decoder.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "making/maker_input.h"
#include "platform/heif_writer.h"
#include "platform/image_files.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"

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

uint32_t Crc32Of(const Bytes& bytes) {
    return Crc32(bytes.data(), bytes.size());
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

// A w x h RGB PNG of one colour, at 8 or 16 bits a channel, compressed as it is written.
Bytes MakeFlatPng(uint32_t w, uint32_t h, int bitDepth, uint8_t r, uint8_t g, uint8_t b) {
    const size_t channel = size_t(bitDepth / 8);
    Bytes row(1 + size_t(w) * 3 * channel, 0); // filter byte 0, then the pixels
    for (size_t x = 0; x < w; ++x)
        for (size_t k = 0; k < 3; ++k)
            for (size_t c = 0; c < channel; ++c)
                row[1 + (x * 3 + k) * channel + c] = std::array<uint8_t, 3>{r, g, b}[k];
    Bytes z(1 << 16);
    Bytes idat;
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
    for (uint32_t y = 0; y <= h; ++y) {
        stream.next_in = y < h ? row.data() : nullptr;
        stream.avail_in = y < h ? uInt(row.size()) : 0;
        int result = Z_OK;
        do {
            stream.next_out = z.data();
            stream.avail_out = uInt(z.size());
            result = deflate(&stream, y < h ? Z_NO_FLUSH : Z_FINISH);
            idat.insert(idat.end(), z.data(), z.data() + (z.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (y == h && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, w);
    PutBig32(ihdr, h);
    ihdr.insert(ihdr.end(), {uint8_t(bitDepth), 2, 0, 0, 0}); // RGB
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", idat);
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

// Straight into the vector: big files are read under the sanitizers too.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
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
        alarm(100); // a maker that hangs is killed, and the case fails on its status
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
    // Every entry of the work directory with its kind, inode, size and contents (or where
    // a link leads), to show that a refusal neither wrote nor replaced anything.
    std::vector<std::string> Files() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir)) {
            struct stat st {};
            EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
            std::string line = entry.path().filename().string() + " mode " +
                               std::to_string(st.st_mode) + " inode " + std::to_string(st.st_ino) +
                               " size " + std::to_string(st.st_size);
            if (S_ISLNK(st.st_mode))
                line += " -> " + fs::read_symlink(entry.path()).string();
            else if (S_ISREG(st.st_mode))
                line += " crc " + std::to_string(Crc32Of(ReadBytes(entry.path())));
            entries.push_back(line);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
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

TEST_F(MakerTest, OutputThroughALinkReplacesTheFileItNames) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(100, 50));
    fs::create_directory(dir / "puzzles");
    WriteTestFile(dir / "puzzles" / "old", Bytes{'o', 'l', 'd'});
    fs::create_symlink("puzzles/old", dir / "link");
    ASSERT_EQ(Make({"--pieces", "2", "--seed", "3", "picture.bmp", "link"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(RunProgram(dir / "puzzles" / "old", {}, dir).status, 42);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "puzzles"), fs::directory_iterator()),
              1); // nothing left beside it
}

// Without --player the stripped copy beside the maker is taken, else jigsaw beside it.
TEST_F(MakerTest, DefaultPlayerIsTheStrippedCopyBesideTheMakerElseJigsaw) {
    const std::string stripped = "#!/bin/sh\nexit 43\n";
    struct Case {
        const char* name;
        bool strippedThere, jigsawThere;
        int status; // of the puzzle run, or of the maker when it refuses (1)
    };
    const Case cases[] = {
        {"both", true, true, 43},
        {"only jigsaw", false, true, 42},
        {"only the stripped copy", true, false, 43},
        {"neither", false, false, 1},
    };
    WriteTestFile(dir / "picture.bmp", MakeBmp24(100, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / "bin";
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::copy_file(JIGSAW_MAKE_PATH, folder / "jigsaw-make");
        if (c.strippedThere)
            WriteTestFile(folder / "jigsaw-stripped", Bytes(stripped.begin(), stripped.end()));
        if (c.jigsawThere) WriteTestFile(folder / "jigsaw", Bytes(kPlayer.begin(), kPlayer.end()));
        const RunResult r =
            RunProgram(folder / "jigsaw-make", {"--pieces", "2", "picture.bmp", "puzzle"}, dir);
        if (c.status == 1) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("cannot read the player '" + (folder / "jigsaw").string() + "'"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(dir / "puzzle"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(RunProgram(dir / "puzzle", {}, dir).status, c.status);
        fs::remove(dir / "puzzle");
    }
}

bool Contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The build's own players: the stripped copy ends with the empty trailer, so that on its
// own it has no puzzle, and holds no symbol table or debug information; a puzzle made
// from it is the same picture and record behind it as one made from jigsaw.
TEST_F(MakerTest, StrippedPlayerCarriesTheSamePuzzleAsJigsaw) {
    const Bytes jigsaw = ReadBytes(JIGSAW_PLAYER_PATH);
    const Bytes stripped = ReadBytes(JIGSAW_STRIPPED_PLAYER_PATH);
    ASSERT_GT(stripped.size(), 4u);
    for (const Bytes* player : {&jigsaw, &stripped}) {
        EXPECT_TRUE(std::equal(player->end() - 4, player->end(), Bytes(4, 0xFF).begin()));
        PuzzleRecord record;
        EXPECT_EQ(ParseContainer(*player, record), ContainerStatus::NoPuzzle);
    }
    EXPECT_TRUE(Contains(jigsaw, ".symtab"));
    EXPECT_FALSE(Contains(stripped, ".symtab"));
    EXPECT_FALSE(Contains(stripped, ".debug_info"));
    EXPECT_LT(stripped.size(), jigsaw.size());

    WriteTestFile(dir / "picture.bmp", MakeBmp24(300, 200));
    const std::vector<std::string> cut{"--pieces", "40", "--seed", "8", "--saved"};
    std::vector<std::string> withJigsaw{"--player", JIGSAW_PLAYER_PATH};
    withJigsaw.insert(withJigsaw.end(), cut.begin(), cut.end());
    withJigsaw.insert(withJigsaw.end(), {"picture.bmp", "from-jigsaw"});
    std::vector<std::string> byDefault = cut;
    byDefault.insert(byDefault.end(), {"picture.bmp", "from-stripped"});
    ASSERT_EQ(RunProgram(JIGSAW_MAKE_PATH, withJigsaw, dir).status, 0);
    ASSERT_EQ(RunProgram(JIGSAW_MAKE_PATH, byDefault, dir).status, 0);

    const Bytes a = ReadBytes(dir / "from-jigsaw"), b = ReadBytes(dir / "from-stripped");
    PuzzleRecord ra, rb;
    ContainerPlace pa, pb;
    ASSERT_EQ(ParseContainer(a, ra, &pa), ContainerStatus::Ok);
    ASSERT_EQ(ParseContainer(b, rb, &pb), ContainerStatus::Ok);
    EXPECT_EQ(pa.containerOffset, jigsaw.size());
    EXPECT_EQ(pb.containerOffset, stripped.size());
    EXPECT_TRUE(std::equal(stripped.begin(), stripped.end(), b.begin()));
    EXPECT_TRUE(std::equal(a.begin() + long(jigsaw.size()), a.end() - 4,
                           b.begin() + long(stripped.size()), b.end() - 4));
    EXPECT_EQ(b.size() - stripped.size(), a.size() - jigsaw.size());
    EXPECT_EQ(ra, rb);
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

// The picture's file in a format of the toolkit's, through its own writer.
Bytes Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return Bytes(data.begin(), data.end());
}

QImage NoiseImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    return image;
}

// The image as a 0x00RRGGBB bitmap.
std::unique_ptr<Bitmap> BitmapOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto bitmap = std::make_unique<Bitmap>(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            bitmap->Row(y)[x] = rgb.pixel(x, y) & 0xFFFFFFu;
    return bitmap;
}

// The image as a file of format: the toolkit's writers, libheif's for "heic" and "avif",
// the latter two carrying an orientation (1 to 8, as EXIF's).
Bytes EncodedAs(const QImage& image, const std::string& format, int quality, int orientation = 1) {
    if (format == "heic" || format == "avif") {
        const Bytes file =
            EncodeHeif(*BitmapOf(image), format == "heic" ? HeifCodec::Hevc : HeifCodec::Av1,
                       quality, orientation);
        EXPECT_FALSE(file.empty()) << format;
        return file;
    }
    return Encoded(image, format.c_str(), quality);
}

// Smooth shades with some detail, as a photograph has: lossy codecs keep it closely.
QImage PhotoImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            const int r = int(40 + 180 * fx), g = int(60 + 150 * fy);
            const int b = int(128 + 100 * std::sin(fx * 9) * std::cos(fy * 7));
            row[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    return image;
}

// The picture a made puzzle stores, decoded as the player decodes it, and its layout.
std::unique_ptr<Bitmap> StoredPicture(const Bytes& puzzle, BmpLayout& layout) {
    PuzzleRecord record;
    ContainerPlace place;
    EXPECT_EQ(ParseContainer(puzzle, record, &place), ContainerStatus::Ok);
    if (!ParseBmp(puzzle.data() + place.containerOffset, place.pictureFileSize, layout))
        return nullptr;
    return DecodeBmp(puzzle.data() + place.containerOffset, layout);
}

// The largest difference of a channel between the picture and the image, and their mean.
struct Difference {
    int most = 0;
    double mean = 0;
};
Difference DifferenceOf(const Bitmap& picture, const QImage& image) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t a = picture.Row(y)[x], b = image.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                const int delta = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                d.most = std::max(d.most, delta);
                sum += delta;
            }
        }
    d.mean = sum / (3.0 * image.width() * image.height());
    return d;
}

// A PNG whose header claims w x h; the data after it is a small picture's, never read.
Bytes PngClaiming(uint32_t w, uint32_t h) {
    Bytes png = Encoded(NoiseImage(8, 8), "png");
    // Signature, then the IHDR chunk: length, type, width, height ... and its CRC.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    const uint32_t crc = Crc32(&png[12], 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

struct Refusal {
    std::vector<std::string> args;
    std::string says; // part of the one line on standard error
};

// Every way the maker can be asked for what it cannot do, or must not: one line naming the
// program, status 1, and the directory as it was, no file new, changed or replaced.
TEST_F(MakerTest, RefusalsSayWhyInOneLineAndWriteOrReplaceNothing) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(721, 500));
    WriteTestFile(dir / "notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes truncated = MakeBmp24(64, 64);
    truncated.resize(truncated.size() / 2);
    WriteTestFile(dir / "half.bmp", truncated);
    const QImage noise = NoiseImage(300, 200);
    for (const char* format : {"png", "jpeg", "webp", "tiff", "heic", "avif"}) {
        Bytes cut = EncodedAs(noise, format, 90);
        cut.resize(cut.size() * 2 / 3);
        WriteTestFile(dir / ("cut." + std::string(format)), cut);
    }
    WriteTestFile(dir / "many-pixels.png", PngClaiming(8193, 8193)); // 8192 x 8192 is the most
    WriteTestFile(dir / "wide.png", PngClaiming(16385, 4));
    // A lossless WebP's header: 14 bits each of width and height less one, after its chunk's
    // type, size and signature byte. 16384 x 16384 is a side's most, but too many in all.
    Bytes webp = Encoded(NoiseImage(8, 8), "webp", 100);
    ASSERT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
    webp[21] = 0xFF, webp[22] = 0xFF, webp[23] = 0xFF, webp[24] |= 0x0F;
    WriteTestFile(dir / "many-pixels.webp", webp);
    // A HEIC whose picture size box says 20000 x 20000.
    Bytes heic = EncodedAs(NoiseImage(8, 8), "heic", 50);
    const std::string ispe = "ispe";
    const auto box = std::search(heic.begin(), heic.end(), ispe.begin(), ispe.end());
    ASSERT_NE(box, heic.end());
    for (int i = 0; i < 8; ++i)
        box[8 + i] = uint8_t(20000 >> (24 - 8 * (i % 4)));
    WriteTestFile(dir / "wide.heic", heic);
    WriteTestFile(dir / "narrow.bmp", MakeBmp24(60, 200));
    WriteTestFile(dir / "tiny.bmp", MakeBmp24(3, 3));
    WriteTestFile(dir / "long.png", MakeFlatPng(4097, 20, 8, 1, 2, 3));
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_hard_link(dir / "picture.bmp", dir / "same-picture.bmp");
    // Devices through links: should the maker replace one, it is the link that goes.
    fs::create_symlink("/dev/null", dir / "null");
    fs::create_symlink("/dev/full", dir / "full");
    fs::create_symlink("picture.bmp", dir / "link-to-picture");
    WriteTestFile(dir / "kept", Bytes{'k'});
    fs::permissions(dir / "kept", fs::perms::owner_read | fs::perms::group_read);
    const std::vector<std::string> before = Files();

    const Refusal cases[] = {
        // The command line.
        {{"--pieces", "300", "picture.bmp", "out"},
         "Too many pieces. The maximum number of pieces is 270."},
        {{"--pieces", "1000", "picture.bmp", "out"},
         "Too many pieces. The maximum number of pieces is 270."},
        {{"--pieces", "100", "narrow.bmp", "out"},
         "Too many pieces. The maximum number of pieces is 270; this picture allows at most 33."},
        {{"--pieces", "2", "--zoom", "25", "narrow.bmp", "out"},
         "Too many pieces. The maximum number of pieces is 270; this picture is too small for 2 "
         "pieces of 18 x 18 pixels at zoom 25%."},
        {{"--zoom", "30", "picture.bmp", "out"},
         "--zoom needs one of the player's zoom steps 25, 50, 100, 200, 400, not '30'"},
        {{"--zoom", "0", "picture.bmp", "out"}, "not '0'"},
        {{"--zoom", "100%", "picture.bmp", "out"}, "not '100%'"},
        {{"picture.bmp", "out", "--zoom"}, "--zoom needs a value"},
        {{"--zoom", "25", "tiny.bmp", "out"}, "at zoom 25% the picture would be 0 x 0 pixels"},
        {{"--zoom", "400", "--full-size", "long.png", "out"},
         "at zoom 400% the picture would be 16388 x 80 pixels; the player takes 1 to 16384 "
         "pixels a side and at most 67108864 in all"},
        {{"--pieces", "1", "picture.bmp", "out"}, "A puzzle cannot have less than 2 pieces"},
        {{"--time-limit", "5", "picture.bmp", "out"}, "--saved"},
        {{"--pieces", "many", "picture.bmp", "out"}, "many"},
        {{"picture.bmp"}, "OUTPUT"},
        {{"--window", "picture.bmp", "out"}, "--window takes at most a PICTURE"},
        {{"--window", "picture.bmp"}, "cannot open a window: no usable display"},
        // Pictures and players that cannot be read.
        {{"notes.txt", "out"},
         "'notes.txt': not a BMP, PNG, JPEG, WebP, TIFF, HEIC or AVIF picture"},
        {{"half.bmp", "out"}, "'half.bmp': the BMP is shorter than its header says"},
        {{"missing.png", "out"}, "'missing.png': No such file or directory"},
        {{"folder", "out"}, "'folder': it is a folder"},
        {{"/dev/zero", "out"}, "'/dev/zero': not a regular file"},
        {{"pipe.png", "out"}, "'pipe.png': not a regular file"},
        {{"cut.jpeg", "out"}, "'cut.jpeg': the picture is damaged or cut short"},
        {{"cut.png", "out"}, "'cut.png': the picture is damaged or cut short"},
        {{"cut.webp", "out"}, "'cut.webp': the picture is damaged or cut short"},
        {{"cut.tiff", "out"}, "'cut.tiff': the picture is damaged or cut short"},
        {{"cut.heic", "out"}, "'cut.heic': the picture is damaged or cut short"},
        {{"cut.avif", "out"}, "'cut.avif': the picture is damaged or cut short"},
        {{"many-pixels.png", "out"}, "at most 16384 pixels a side and 67108864 in all"},
        {{"wide.png", "out"}, "at most 16384 pixels a side and 67108864 in all"},
        {{"many-pixels.webp", "out"}, "at most 16384 pixels a side and 67108864 in all"},
        {{"wide.heic", "out"}, "at most 16384 pixels a side and 67108864 in all"},
        {{"--player", "no-player", "picture.bmp", "out"}, "player 'no-player'"},
        {{"--player", "folder", "picture.bmp", "out"}, "player 'folder': it is a folder"},
        {{"--player", "/dev/zero", "picture.bmp", "out"}, "not a regular file"},
        // Outputs that cannot be written, or must not be replaced.
        {{"picture.bmp", "no-such-dir/out"}, "no-such-dir/out"},
        {{"picture.bmp", "picture.bmp"}, "'picture.bmp': it is the picture"},
        {{"picture.bmp", "./picture.bmp"}, "it is the picture"},
        {{"picture.bmp", "same-picture.bmp"}, "it is the picture"},
        {{"picture.bmp", "link-to-picture"}, "it is the picture"},
        {{"picture.bmp", "player"}, "'player': it is the player"},
        {{"picture.bmp", "folder"}, "'folder': it is a folder"},
        {{"picture.bmp", "null"}, "'null': not a regular file"},
        {{"picture.bmp", "full"}, "'full': not a regular file"},
        {{"picture.bmp", "pipe.png"}, "'pipe.png': not a regular file"},
        {{"picture.bmp", "kept"}, "'kept': Permission denied"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = Make(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("jigsaw-make: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Files(), before);
    }
}

// Up to the size rule, a PNG or JPEG is taken at its full size whatever the toolkit's own
// allocation limit, a 16-bit PNG (8 bytes a pixel as decoded) included.
TEST_F(MakerTest, PicturesUpToTheSizeRuleAreTakenInEveryFormat) {
    // Each above 128 MiB as decoded: 5800 x 5800 at 4 bytes a pixel, 4200 x 4200 at 8.
    struct Picture {
        const char* name;
        int w, h;
        std::function<Bytes(int, int)> make;
    };
    const Picture pictures[] = {
        {"big.png", 5800, 5800, [](int w, int h) { return MakeFlatPng(w, h, 8, 40, 80, 200); }},
        {"big16.png", 4200, 4200, [](int w, int h) { return MakeFlatPng(w, h, 16, 40, 80, 200); }},
        {"big.jpeg", 5800, 5800,
         [](int w, int h) {
             QImage image(w, h, QImage::Format_RGB32);
             image.fill(QColor(40, 80, 200));
             return Encoded(image, "jpeg", 95);
         }},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const int w = picture.w, h = picture.h;
        WriteTestFile(dir / picture.name, picture.make(w, h));
        const RunResult r =
            Make({"--pieces", "100", "--seed", "1", "--full-size", picture.name, "puzzle"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes file = ReadBytes(dir / "puzzle");
        PuzzleRecord record;
        ContainerPlace place;
        ASSERT_EQ(ParseContainer(file, record, &place), ContainerStatus::Ok);
        const uint8_t* bmp = file.data() + place.containerOffset;
        BmpLayout layout;
        ASSERT_TRUE(ParseBmp(bmp, place.pictureFileSize, layout));
        EXPECT_EQ(layout.width, w);
        EXPECT_EQ(layout.height, h);
        EXPECT_EQ(layout.bitCount, 24);
        // The first and last pixels stored, blue, green, red; JPEG within a step or two.
        const size_t last = layout.bitsOffset + size_t(h - 1) * layout.stride + size_t(w - 1) * 3;
        for (size_t at : {size_t(layout.bitsOffset), last}) {
            EXPECT_NEAR(bmp[at], 200, 3) << at;
            EXPECT_NEAR(bmp[at + 1], 80, 3) << at;
            EXPECT_NEAR(bmp[at + 2], 40, 3) << at;
        }
        fs::remove(dir / "puzzle");
        fs::remove(dir / picture.name);
    }
}

// Every format the maker reads stores the pixels of the picture it was written from, as
// closely as its codec keeps them.
TEST_F(MakerTest, EachFormatStoresThePixelsItWasMadeFrom) {
    struct Case {
        std::string format;
        int quality;
        int most;    // the largest difference of a channel allowed
        double mean; // and of their mean
    };
    const Case cases[] = {
        {"png", -1, 0, 0},     {"tiff", -1, 0, 0},    {"webp", 100, 0, 0}, // lossless
        {"jpeg", 95, 10, 1.0}, {"webp", 90, 16, 2.0}, {"heic", 90, 12, 2.0}, {"avif", 90, 12, 2.0},
    };
    const QImage image = PhotoImage(120, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + " at quality " + std::to_string(c.quality));
        const std::string name = "picture." + c.format;
        WriteTestFile(dir / name, EncodedAs(image, c.format, c.quality));
        const RunResult r = Make({"--pieces", "6", "--seed", "2", name, "puzzle"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        BmpLayout layout;
        const std::unique_ptr<Bitmap> stored = StoredPicture(ReadBytes(dir / "puzzle"), layout);
        ASSERT_TRUE(stored);
        EXPECT_EQ(layout.bitCount, 24);
        ASSERT_EQ(stored->Width(), image.width());
        ASSERT_EQ(stored->Height(), image.height());
        const Difference d = DifferenceOf(*stored, image);
        EXPECT_LE(d.most, c.most);
        EXPECT_LE(d.mean, c.mean);
        fs::remove(dir / "puzzle");
    }
}

// An Exif block whose one tag is the orientation, just after the JPEG's start marker.
Bytes WithExifOrientation(Bytes jpeg, int orientation) {
    const Bytes exif{'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42,
                     0,    0,    0,   8, // TIFF header
                     0,    1,            // one entry
                     0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, uint8_t(orientation),
                     0,    0,             // a short
                     0,    0,    0,   0}; // no next directory
    const uint16_t length = uint16_t(exif.size() + 2);
    Bytes segment{0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Four quarters of four colours: which one lands where shows the turn and the mirror.
QImage QuartersImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
                             qRgb(230, 220, 40)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(y >= h / 2) * 2 + (x >= w / 2)]);
    return image;
}

// The stored pixel that an orientation (as EXIF's) shows at (x, y) of a picture stored
// w x h.
std::pair<int, int> StoredPixelShownAt(int orientation, int x, int y, int w, int h) {
    switch (orientation) {
    case 2:
        return {w - 1 - x, y}; // mirrored
    case 3:
        return {w - 1 - x, h - 1 - y}; // a half turn
    case 4:
        return {x, h - 1 - y}; // upside down
    case 5:
        return {y, x}; // mirrored and a quarter turn back
    case 6:
        return {y, h - 1 - x}; // a quarter turn clockwise
    case 7:
        return {w - 1 - y, h - 1 - x}; // mirrored and a quarter turn clockwise
    case 8:
        return {w - 1 - y, x}; // a quarter turn back
    default:
        return {x, y};
    }
}

// A JPEG's orientation tag and a HEIC's turn and mirror boxes are applied, a large JPEG's
// too as it is decoded at half its size.
TEST_F(MakerTest, OrientationTheFileCarriesIsApplied) {
    struct Case {
        std::string format;
        int w, h; // as stored
        int orientation;
        uint32_t shownWidth, shownHeight;
    };
    std::vector<Case> cases;
    for (int o = 1; o <= 8; ++o) {
        const bool turned = o >= 5;
        for (const char* format : {"jpeg", "heic"})
            cases.push_back({format, 64, 48, o, turned ? 48u : 64u, turned ? 64u : 48u});
    }
    cases.push_back({"jpeg", 4000, 3000, 6, 1200, 1600});
    cases.push_back({"jpeg", 4000, 3000, 7, 1200, 1600});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.w << " x " << c.h
                                        << ", orientation " << c.orientation);
        const QImage image = QuartersImage(c.w, c.h);
        const Bytes file = c.format == "jpeg"
                               ? WithExifOrientation(Encoded(image, "jpeg", 95), c.orientation)
                               : EncodedAs(image, "heic", 90, c.orientation);
        WriteTestFile(dir / ("picture." + c.format), file);
        const RunResult r = Make({"--pieces", "6", "--seed", "2", "picture." + c.format, "puzzle"});
        ASSERT_EQ(r.status, 0) << r.err;
        BmpLayout layout;
        const std::unique_ptr<Bitmap> stored = StoredPicture(ReadBytes(dir / "puzzle"), layout);
        ASSERT_TRUE(stored);
        ASSERT_EQ(uint32_t(stored->Width()), c.shownWidth);
        ASSERT_EQ(uint32_t(stored->Height()), c.shownHeight);
        const double scale = double(c.w) / (c.orientation >= 5 ? c.shownHeight : c.shownWidth);
        // The middle of each quarter as shown.
        for (int qy : {1, 3})
            for (int qx : {1, 3}) {
                const int x = int(c.shownWidth) * qx / 4, y = int(c.shownHeight) * qy / 4;
                const auto [sx, sy] =
                    StoredPixelShownAt(c.orientation, int(x * scale), int(y * scale), c.w, c.h);
                const QRgb want = image.pixel(sx, sy);
                const uint32_t got = stored->Row(y)[x];
                EXPECT_NEAR(int(got >> 16), qRed(want), 24) << x << ", " << y;
                EXPECT_NEAR(int((got >> 8) & 0xFF), qGreen(want), 24) << x << ", " << y;
                EXPECT_NEAR(int(got & 0xFF), qBlue(want), 24) << x << ", " << y;
            }
        fs::remove(dir / "puzzle");
    }
}

// A picture larger than 2560 x 1600 is stored scaled down to fit, its shape kept, and
// opens at 50 %; a smaller one, or any with --full-size, is stored as it always was. The
// sizes the maker tells from the header alone are those it stores.
TEST_F(MakerTest, LargerPicturesAreScaledDownToFitTheBox) {
    struct Case {
        const char* name;
        std::string file;
        std::function<Bytes()> make;
        bool fullSize;
        uint32_t width, height; // stored
        int percent;            // the zoom it opens at
        bool asGiven;           // a BMP stored byte for byte
    };
    const Case cases[] = {
        {"small BMP", "small.bmp", [] { return MakeBmp24(721, 500); }, false, 721, 500, 100, true},
        {"BMP that just fits", "fits.bmp", [] { return MakeBmp24(2560, 1600); }, false, 2560, 1600,
         50, true},
        {"BMP a pixel too wide", "wide.bmp", [] { return MakeBmp24(2561, 1600); }, false, 2560,
         1599, 50, false},
        {"landscape JPEG of 24 megapixels", "landscape.jpeg",
         [] { return Encoded(PhotoImage(6000, 4000), "jpeg", 90); }, false, 2400, 1600, 50, false},
        {"portrait PNG", "portrait.png", [] { return MakeFlatPng(2000, 3000, 8, 9, 99, 199); },
         false, 1067, 1600, 50, false},
        {"panorama WebP", "panorama.webp",
         [] { return Encoded(PhotoImage(6400, 400), "webp", 100); }, false, 2560, 160, 50, false},
        {"BMP with --full-size", "full.bmp", [] { return MakeBmp24(3000, 2000); }, true, 3000, 2000,
         25, true},
        {"JPEG with --full-size", "full.jpeg",
         [] { return Encoded(PhotoImage(3000, 2000), "jpeg", 90); }, true, 3000, 2000, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes picture = c.make();
        WriteTestFile(dir / c.file, picture);
        std::vector<std::string> args{"--pieces", "20",       "--seed",
                                      "4",        "--player", JIGSAW_STRIPPED_PLAYER_PATH};
        if (c.fullSize) args.push_back("--full-size");
        args.insert(args.end(), {c.file, "puzzle"});
        const RunResult r = RunProgram(JIGSAW_MAKE_PATH, args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes puzzle = ReadBytes(dir / "puzzle");
        PuzzleRecord record;
        ContainerPlace place;
        ASSERT_EQ(ParseContainer(puzzle, record, &place), ContainerStatus::Ok);
        EXPECT_EQ(record.header.zoom, c.percent);
        BmpLayout layout;
        ASSERT_TRUE(StoredPicture(puzzle, layout));
        EXPECT_EQ(uint32_t(layout.width), c.width);
        EXPECT_EQ(uint32_t(layout.height), c.height);
        if (c.asGiven) {
            EXPECT_TRUE(std::equal(picture.begin(), picture.end(),
                                   puzzle.begin() + long(place.containerOffset)));
        } else {
            EXPECT_EQ(layout.bitCount, 24);
        }
        // A 24-megapixel photo too makes a puzzle that can be mailed: at most 15 MB beside
        // the player, which a release build strips to about half a megabyte.
        if (!c.fullSize) {
            EXPECT_LE(puzzle.size() - place.containerOffset, 15u << 20);
        }

        PictureSize stored;
        uint64_t fileSize = 0;
        std::string why;
        ASSERT_TRUE(StoredPictureSize(picture, c.fullSize ? StoredSize::Full : StoredSize::Fitted,
                                      stored, fileSize, why))
            << why;
        EXPECT_EQ(stored, (PictureSize{c.width, c.height}));
        EXPECT_EQ(fileSize, place.pictureFileSize);
        fs::remove(dir / "puzzle");
        fs::remove(dir / c.file);
    }
}

// Scaled down by two each way, every stored pixel is the mean of the four it stands for.
TEST_F(MakerTest, ScalingDownAveragesThePixelsItCovers) {
    const int w = 5120, h = 3200;
    WriteTestFile(dir / "picture.bmp", MakeBmp24(w, h));
    const RunResult r = Make({"--pieces", "20", "--seed", "4", "picture.bmp", "puzzle"});
    ASSERT_EQ(r.status, 0) << r.err;
    BmpLayout layout;
    const std::unique_ptr<Bitmap> stored = StoredPicture(ReadBytes(dir / "puzzle"), layout);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Width(), w / 2);
    ASSERT_EQ(stored->Height(), h / 2);
    for (int y = 0; y < h / 2; y += 7)
        for (int x = 0; x < w / 2; x += 5) {
            uint32_t want = 0;
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += int(TestColor(2 * x + k % 2, 2 * y + k / 2) >> shift) & 0xFF;
                want |= uint32_t((sum + 2) / 4) << shift;
            }
            ASSERT_EQ(stored->Row(y)[x], want) << "at " << x << ", " << y;
        }
}

// Of an animated WebP the first frame is stored.
TEST_F(MakerTest, AnimatedWebpGivesItsFirstFrame) {
    const QImage first = QuartersImage(40, 30), second = PhotoImage(40, 30);
    // Each frame as the lossless writer puts it: RIFF, size, WEBP, then its VP8L chunk.
    auto frameChunk = [](const QImage& image) {
        const Bytes file = Encoded(image, "webp", 100);
        return Bytes(file.begin() + 12, file.end());
    };
    auto put24 = [](Bytes& b, uint32_t v) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    };
    auto chunk = [](Bytes& out, const char* type, const Bytes& data) {
        out.insert(out.end(), type, type + 4);
        const uint32_t n = uint32_t(data.size());
        out.insert(out.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        out.insert(out.end(), data.begin(), data.end());
        if (n % 2) out.push_back(0);
    };
    Bytes body{'W', 'E', 'B', 'P'};
    Bytes vp8x{0x02, 0, 0, 0}; // animated
    put24(vp8x, 39);
    put24(vp8x, 29);
    chunk(body, "VP8X", vp8x);
    chunk(body, "ANIM", {255, 255, 255, 255, 0, 0}); // white behind, looping
    for (const QImage* frame : {&first, &second}) {
        Bytes anmf;
        put24(anmf, 0);
        put24(anmf, 0);
        put24(anmf, 39);
        put24(anmf, 29);
        put24(anmf, 100); // milliseconds
        anmf.push_back(0);
        const Bytes data = frameChunk(*frame);
        anmf.insert(anmf.end(), data.begin(), data.end());
        chunk(body, "ANMF", anmf);
    }
    Bytes file{'R', 'I', 'F', 'F'};
    const uint32_t n = uint32_t(body.size());
    file.insert(file.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    file.insert(file.end(), body.begin(), body.end());
    WriteTestFile(dir / "animated.webp", file);

    const RunResult r = Make({"--pieces", "2", "--seed", "4", "animated.webp", "puzzle"});
    ASSERT_EQ(r.status, 0) << r.err;
    BmpLayout layout;
    const std::unique_ptr<Bitmap> stored = StoredPicture(ReadBytes(dir / "puzzle"), layout);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Width(), 40);
    EXPECT_EQ(DifferenceOf(*stored, first).most, 0);
}

// While a picture is read on a thread of its own, the toolkit's messages of other threads
// go on to the handler in place, and the reading still finds a JPEG cut short.
TEST(PictureMessages, OtherThreadsMessagesGoOnWhileAPictureIsRead) {
    static std::atomic<int> passedOn{0};
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text == QLatin1String("from another thread")) ++passedOn;
        });
    Bytes cut = Encoded(NoiseImage(3000, 2000), "jpeg", 90);
    cut.resize(cut.size() * 2 / 3);
    std::atomic<bool> done{false};
    ImageRefusal refusal = ImageRefusal::None;
    std::thread reader([&] {
        std::vector<uint8_t> bmp;
        refusal = ConvertImageToBmp24(cut.data(), cut.size(), 16384, uint64_t(1) << 28, kAnySize,
                                      bmp);
        done = true;
    });
    int sent = 0;
    while (!done) {
        qWarning("from another thread");
        ++sent;
    }
    reader.join();
    qInstallMessageHandler(before);
    EXPECT_EQ(refusal, ImageRefusal::Damaged);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(passedOn.load(), sent);
}

TEST(PictureNames, EveryFormatReadHereIsOffered) {
    const std::vector<std::string> filters = ReadablePictureNameFilters();
    for (const char* pattern :
         {"*.bmp", "*.png", "*.jpg", "*.jpeg", "*.webp", "*.tif", "*.tiff", "*.heic", "*.avif"})
        EXPECT_NE(std::find(filters.begin(), filters.end(), pattern), filters.end()) << pattern;
}

TEST_F(MakerTest, HelpDescribesTheCommandAndVersionNamesIt) {
    const RunResult r = Make({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--pieces", "--seed", "--zoom", "--saved", "--time-limit", "--player",
                             "--full-size", "--window", "jigsaw-stripped", "--version", "PICTURE",
                             "OUTPUT", "status 1", "Example", "jigsaw-make --pieces 150 "})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    // The pictures it reads, and the box a larger one is fitted to.
    for (const char* word : {"PNG", "JPEG", "WebP", "TIFF", "HEIC", "AVIF", "2560 x 1600"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    const RunResult v = Make({"--version", "picture.bmp", "out"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "jigsaw-make " JIGSAW_VERSION "\n");
    EXPECT_EQ(v.err, "");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The most pieces the refusal names can be asked for, one more cannot.
TEST_F(MakerTest, TooManyPiecesNamesTheMostThePictureAllows) {
    struct Case {
        int w, h;
        int most;
    };
    // Cells of 18 pixels or a little more: 3 x 11 of 20 x 18, 11 x 11, 11 x 5 of 18 x 20.
    const Case cases[] = {{60, 200, 33}, {200, 200, 121}, {200, 100, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        WriteTestFile(dir / "picture.bmp", MakeBmp24(c.w, c.h));
        const RunResult refused = Make({"--pieces", "270", "picture.bmp", "puzzle"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(
            refused.err.find("; this picture allows at most " + std::to_string(c.most) + ".\n"),
            std::string::npos)
            << refused.err;
        EXPECT_EQ(Make({"--pieces", std::to_string(c.most), "picture.bmp", "puzzle"}).status, 0);
        EXPECT_EQ(Make({"--pieces", std::to_string(c.most + 1), "picture.bmp", "other"}).status, 1);
        fs::remove(dir / "puzzle");
    }
}

// The zoom a puzzle opens at: the largest step up to 100 at which the picture fits
// 1280 x 800, else 25, or the step asked for. Its pieces are cut at that size, as the
// player cuts a new puzzle of the picture so shown, and its curves kept at zoom 1.
TEST_F(MakerTest, PuzzleOpensAtTheZoomThatFitsTheCommonScreen) {
    struct Case {
        int w, h;
        std::vector<std::string> asked;
        int percent;
    };
    const Case cases[] = {
        {721, 500, {}, 100},
        {1280, 800, {}, 100},
        {1280, 801, {}, 50},
        {2560, 1600, {}, 50},
        {2562, 1600, {"--full-size"}, 25},
        {5640, 3172, {"--full-size"}, 25}, // no step fits: the smallest
        {5640, 3172, {"--full-size", "--zoom", "100"}, 100},
        {721, 500, {"--zoom", "25"}, 25},
        {721, 500, {"--zoom", "200"}, 200},
        {721, 500, {"--zoom", "400"}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << " x " << c.h << " " << testing::PrintToString(c.asked));
        WriteTestFile(dir / "picture.png",
                      MakeFlatPng(uint32_t(c.w), uint32_t(c.h), 8, 9, 99, 199));
        std::vector<std::string> args = c.asked;
        args.insert(args.end(), {"--pieces", "50", "--seed", "77", "picture.png", "puzzle"});
        const RunResult r = Make(args);
        ASSERT_EQ(r.status, 0) << r.err;
        PuzzleRecord record;
        ASSERT_EQ(ParseContainer(ReadBytes(dir / "puzzle"), record), ContainerStatus::Ok);
        EXPECT_EQ(record.header.zoom, c.percent);
        EXPECT_EQ(record.header.layoutZoom, c.percent);

        const double z = c.percent * 0.01;
        const int shownWidth = int(c.w * z), shownHeight = int(c.h * z);
        const PuzzleRecord cut = CutHere(shownWidth, shownHeight, 50, 77);
        ASSERT_EQ(record.pieces.size(), cut.pieces.size());
        EXPECT_EQ(record.stackOrder, cut.stackOrder);
        const PieceRecord& last = record.pieces.back();
        EXPECT_EQ(last.homeX + last.homeWidth, shownWidth - 1);
        EXPECT_EQ(last.homeY + last.homeHeight, shownHeight - 1);
        if (c.percent > 100) continue; // halved curves are measured anew: the reader checks
        EXPECT_EQ(record.pieces, cut.pieces);
        ASSERT_EQ(record.edges.size(), cut.edges.size());
        const int scale = 100 / c.percent;
        for (size_t i = 0; i < cut.edges.size(); ++i)
            for (int k = 0; k < kEdgePointCount; ++k) {
                ASSERT_EQ(record.edges[i].basePoints[k].x, cut.edges[i].basePoints[k].x * scale);
                ASSERT_EQ(record.edges[i].basePoints[k].y, cut.edges[i].basePoints[k].y * scale);
            }
        fs::remove(dir / "puzzle");
    }
}

// ---- The player reading what the maker wrote ----------------------------------------------

// A main window with its view, as the player has, to make the puzzles read.
class MadePuzzleTest : public MakerTest {
  protected:
    void SetUp() override {
        MakerTest::SetUp();
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(1000, 700));
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        MakerTest::TearDown();
    }

    TestMainWindow mainWindow;
};

// Every piece's stored fields as the player holds them, and whether its images are cut to
// its size.
std::vector<PieceRecord> PiecesMade() {
    std::vector<PieceRecord> made;
    for (const Piece& p : pieces) {
        made.push_back(RecordOfPiece(p));
        EXPECT_TRUE(p.imageDC && p.imageDC->Width() == p.width && p.imageDC->Height() == p.height)
            << "piece " << p.index;
    }
    return made;
}

TEST_F(MadePuzzleTest, PuzzleOfTheStrippedPlayerIsMadeLikeJigsaws) {
    WriteTestFile(dir / "picture.bmp", MakeBmp24(300, 200));
    std::vector<std::vector<PieceRecord>> made;
    std::vector<std::vector<int32_t>> orders;
    for (const char* player : {JIGSAW_PLAYER_PATH, JIGSAW_STRIPPED_PLAYER_PATH}) {
        SCOPED_TRACE(player);
        const RunResult r = RunProgram(JIGSAW_MAKE_PATH,
                                       {"--player", player, "--pieces", "40", "--seed", "8",
                                        "--saved", "picture.bmp", "puzzle"},
                                       dir);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(ReadContainerFrom((dir / "puzzle").c_str()), 1);
        EXPECT_EQ(pieceCount, 40);
        made.push_back(PiecesMade());
        orders.push_back(stackOrder);
    }
    EXPECT_EQ(made[0], made[1]);
    EXPECT_EQ(orders[0], orders[1]);
}

// A puzzle read at the zoom the maker chose stands as the maker cut it: cut again at the
// same zoom (the player's own measure of every piece from the stored curves), no field
// changes; Zoom in or out steps to the picture's natural size.
TEST_F(MadePuzzleTest, ZoomedPuzzleIsMadeAtItsZoomAndStepsToNaturalSize) {
    struct Case {
        int w, h;
        std::vector<std::string> asked;
        double zoom;
        int steps; // to natural size
    };
    const Case cases[] = {
        {2560, 1600, {}, 0.5, 1},
        {721, 500, {"--zoom", "25"}, 0.25, 2},
        {300, 200, {"--zoom", "200"}, 2.0, 1},
        {300, 200, {"--zoom", "400"}, 4.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.zoom);
        WriteTestFile(dir / "picture.bmp", MakeBmp24(c.w, c.h));
        std::vector<std::string> args = c.asked;
        args.insert(args.end(),
                    {"--pieces", "30", "--seed", "5", "--saved", "picture.bmp", "puzzle"});
        const RunResult r = Make(args);
        ASSERT_EQ(r.status, 0) << r.err;
        PuzzleRecord record;
        ASSERT_EQ(ParseContainer(ReadBytes(dir / "puzzle"), record), ContainerStatus::Ok);

        ASSERT_EQ(ReadContainerFrom((dir / "puzzle").c_str()), 1);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(pictureWidth, int(c.w * c.zoom));
        EXPECT_EQ(pictureHeight, int(c.h * c.zoom));
        std::vector<PieceRecord> made = PiecesMade();
        ASSERT_EQ(made.size(), record.pieces.size());
        for (size_t n = 0; n < made.size(); ++n) {
            PieceRecord stored = record.pieces[n];
            stored.x = made[n].x; // the joining pass may align neighbours lying in place
            stored.y = made[n].y;
            EXPECT_EQ(made[n], stored) << "piece " << n;
        }
        ASSERT_EQ(ZoomTo(zoom, 0, 0), 1);
        EXPECT_EQ(PiecesMade(), made);

        for (int step = 0; step < c.steps; ++step)
            ASSERT_EQ(ZoomTo(0, zoom < 1.0, 0), 1);
        EXPECT_EQ(zoom, 1.0);
        EXPECT_EQ(pictureWidth, c.w);
        const Piece& last = pieces.back();
        EXPECT_EQ(last.homeX + last.homeWidth, c.w - 1);
        EXPECT_EQ(last.homeY + last.homeHeight, c.h - 1);
        fs::remove(dir / "puzzle");
    }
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
