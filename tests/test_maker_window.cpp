// The maker's window driven through its widgets, and the puzzles folder it writes to and
// lists: names, listing, thumbnails and their cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "maker/maker_window.h"
#include "maker/puzzles_folder.h"
#include "platform/ui.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/maker.h"
#include "tests/hooks/platform.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The low byte is 0x40 in every pixel, so a test can check blue at any point, even after scaling,
// without working out the colour there. The other two channels vary with x and y and wrap at 256.
uint32_t Colour(int x, int y) {
    return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x40;
}

// A file that does not exist gives an empty vector rather than an error, because the iterators of
// a stream that failed to open are at their end at once. Polling for a file that another process
// has yet to write relies on this.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through ReadBytes, so a missing file reads as an empty string.
std::string ReadText(const fs::path& path) {
    const Bytes bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Runs the event loop until done holds or ten seconds have passed; whether it holds.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    // The steady clock does not jump when the system time is set, so the limit holds whatever
    // happens to the wall clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before any event is handled: if it holds already, the call returns
    // true without running the event loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Events must run here because the test occupies the UI thread: results posted by
        // background work, and the closing of a window, arrive through this loop.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A test's own data and cache folders, its pictures, and a player that says where it was
// started from: a shell script writes its own path ($0) to a file and stops before the
// picture appended to it.
class FolderTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique, so tests running side by side
        // do not share files.
        dir = fs::temp_directory_path() /
              ("jigsaw-maker-window-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name, and its files would show
        // up in listings and in the numbering of names.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both variables point into the test's folder before anything asks for the puzzles or
        // thumbnail folder, so the user's own data and cache stay out of the test.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        started = dir / "started";
        player = dir / "player";
        // The single quotes let the shell take a folder name with spaces as one word. The exit
        // line matters because a made puzzle carries binary data after the script, which the shell
        // would otherwise try to run.
        const std::string script = "#!/bin/sh\necho \"$0\" > '" + started.string() + "'\nexit 0\n";
        WriteTestFile(player, Bytes(script.begin(), script.end()));
        // The made puzzle is started as a program, and the script stands in for the player, so it
        // gets the owner's execute permission here.
        fs::permissions(player, fs::perms::owner_all);
        ClearTestScript();
        SetMakingStageListener({});
    }
    void TearDown() override {
        // Removes windows that a test left open, including those of a test that stopped early at a
        // failed ASSERT. The list is returned by value, so deleting a widget does not change the
        // list being walked.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "makerWindow") delete w;
        SetMakingStageListener({});
        ClearTestScript();
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        fs::remove_all(dir);
        ResetPuzzleModel();
    }

    // Writes into the test's own folder and not into the puzzles folder, so pictures do not appear
    // in listings. The file name matters to callers, since the window proposes the puzzle's name
    // from it.
    fs::path Picture(const std::string& name, int w, int h) {
        WriteTestFile(dir / name, MakeTestBmp(w, h, Colour));
        return dir / name;
    }
    // A puzzle made by the maker's own making, as the window makes it.
    void MakePuzzle(const fs::path& path, int w, int h, int count, bool saved) {
        // The seed is fixed, so the same arguments ask for the same cut each time. An ASSERT that
        // fails in here ends this helper but not the test that called it.
        StoredPicture picture;
        std::string why;
        ASSERT_TRUE(ReadPicture(Picture("for-" + path.filename().string() + ".bmp", w, h).string(),
                                picture, why))
            << why;
        MakeOptions options;
        options.pieces = count;
        options.seed = 7;
        options.saved = saved;
        options.player = player.string();
        ASSERT_TRUE(MakePuzzleFile(picture, options, path.string(), why)) << why;
    }
    // Sets access and modification time to whole seconds with no nanoseconds. Files made within
    // moments of each other thereby get a definite order, and a rewritten file can be given back
    // its earlier time exactly.
    static void SetModified(const fs::path& path, int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Follows from the XDG_DATA_HOME that SetUp sets. SetUp does not create this folder: a test
    // either makes it itself or leaves that to the window.
    fs::path Folder() const { return dir / "data/jigsaw/puzzles"; }

    fs::path dir, started, player;
};

// ---- The folder's names -----------------------------------------------------------------

TEST(PuzzleNames, AreSafeFileNames) {
    struct Case {
        std::string name, safe;
    };
    const std::string e = "\xC3\xA9"; // two bytes
    std::string many;
    // 150 characters of two bytes each are 300 bytes, past the limit of 240.
    for (int i = 0; i < 150; ++i)
        many += e;
    // Separators and control characters become underscores, then dots, dashes and spaces at the
    // front go: "../../etc/passwd" turns into ".._.._etc_passwd" and ends as "_.._etc_passwd". A
    // name with nothing left becomes "puzzle". The limit counts bytes but cuts between characters:
    // "x" and 119 two-byte characters make 239 bytes, and one more would make 241.
    const Case cases[] = {
        {"holiday", "holiday"},
        {"a/b\\c", "a_b_c"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {".hidden", "hidden"},
        {"-rf", "rf"},
        {"- .-x", "x"},
        {"tab\there\nnew\x7F", "tab_here_new_"},
        {"  spaced out  ", "spaced out"},
        {"", "puzzle"},
        {"...", "puzzle"},
        {std::string(300, 'a'), std::string(240, 'a')},
        {many, many.substr(0, 240)},             // 120 whole characters
        {"x" + many, "x" + many.substr(0, 238)}, // not cut inside a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string safe = SafePuzzleName(c.name);
        EXPECT_EQ(safe, c.safe);
        EXPECT_LE(safe.size(), kMaxPuzzleNameBytes);
    }
}

TEST(PuzzleNames, OfAPictureAreItsNameWithoutFolderAndExtension) {
    // Only the last extension goes, so "archive.tar.gz" keeps "archive.tar". A dot at the very
    // start begins no extension: ".png" is a whole name, and loses its dot to the same cleaning as
    // other names.
    const std::pair<std::string, std::string> cases[] = {
        {"/photos/holiday.jpg", "holiday"},
        {"holiday.JPEG", "holiday"},
        {"/photos/archive.tar.gz", "archive.tar"},
        {"/photos/no-extension", "no-extension"},
        {"/photos/.hidden.png", "hidden"},
        {"/photos/-x.png", "x"},
        {"/photos/.png", "png"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(PuzzleNameOfPicture(path), name) << path;
}

TEST_F(FolderTest, DuplicatesGetTheFirstFreeNumber) {
    fs::create_directories(dir / "f");
    const fs::path f = dir / "f";
    struct Case {
        std::vector<std::string> there; // made before the case
        std::string asked, given;
    };
    // The cases share one folder and their files pile up. By the third, both "sunset" and "sunset
    // (2)" exist, so the answer is "sunset (3)". The asked name is cleaned before the search:
    // ".other" becomes "other", which is taken, and so gives "other (2)".
    const Case cases[] = {
        {{}, "sunset", "sunset"},
        {{"sunset"}, "sunset", "sunset (2)"},
        {{"sunset (2)"}, "sunset", "sunset (3)"},
        {{}, "a/b", "a_b"},
        {{"a_b"}, "a/b", "a_b (2)"},
        {{"other"}, ".other", "other (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        for (const std::string& name : c.there)
            WriteTestFile(f / name, Bytes{1});
        EXPECT_EQ(FreePuzzlePath(f.string(), c.asked), (f / c.given).string());
    }
    // A link that leads nowhere takes its name too: nothing is written through it.
    fs::create_symlink(dir / "nowhere", f / "gone");
    // A check that follows links would find no file behind "gone" and hand the name out, and
    // writing to it would then create the link's target.
    EXPECT_EQ(FreePuzzlePath(f.string(), "gone"), (f / "gone (2)").string());
}

TEST_F(FolderTest, FoldersFollowTheBaseDirectoryVariables) {
    // The expected default folders are built from the HOME of the running process, with an unset
    // HOME taken as empty.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    struct Case {
        const char* data; // null: unset
        const char* cache;
        std::string puzzles, thumbnails;
    };
    // An empty or a relative value counts as unset, and the default under the home folder applies,
    // as the XDG base directory rules have it.
    const Case cases[] = {
        {"/d", "/c", "/d/jigsaw/puzzles", "/c/jigsaw/thumbnails"},
        {nullptr, nullptr, home + "/.local/share/jigsaw/puzzles",
         home + "/.cache/jigsaw/thumbnails"},
        {"", "", home + "/.local/share/jigsaw/puzzles", home + "/.cache/jigsaw/thumbnails"},
        {"relative", "relative", home + "/.local/share/jigsaw/puzzles",
         home + "/.cache/jigsaw/thumbnails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data ? c.data : "(unset)");
        // The variables change between calls within one process, so the folders have to be worked
        // out anew on each call. The values left by the last case are removed in TearDown.
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.cache ? setenv("XDG_CACHE_HOME", c.cache, 1) : unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(PuzzlesFolder(), c.puzzles);
        EXPECT_EQ(ThumbnailFolder(), c.thumbnails);
    }
}

// ---- The listing --------------------------------------------------------------------------

TEST_F(FolderTest, ListsPuzzlesNewestFirstWithPiecesSavedAndThumbnail) {
    fs::create_directories(Folder());
    // The longer side of a thumbnail is at most 96: 200 x 100 gives 96 x 48, 100 x 200 gives 48 x
    // 96, and 120 x 120 gives 96 x 96.
    MakePuzzle(Folder() / "wide", 200, 100, 8, false);
    MakePuzzle(Folder() / "tall", 100, 200, 18, true);
    MakePuzzle(Folder() / "square", 120, 120, 4, false);
    MakePuzzle(Folder() / "thumbnail-sized", 96, 48, 4, false); // kept at its own size
    // The times are set by hand and differ from the order of making, so a listing in order of
    // creation or of name would fail. Newest first gives 3000, 2000, 1000, 500.
    SetModified(Folder() / "thumbnail-sized", 500);
    SetModified(Folder() / "wide", 1000);
    SetModified(Folder() / "tall", 3000);
    SetModified(Folder() / "square", 2000);
    // Three things that must stay out of the list. The hidden one is a copy of a valid puzzle, so
    // it can be left out only for the dot in its name and not for its content.
    WriteTestFile(Folder() / "notes.txt", Bytes{'h', 'i'});
    fs::copy_file(Folder() / "wide", Folder() / ".hidden");
    fs::create_directory(Folder() / "a folder");

    const std::vector<PuzzleEntry> list = ListPuzzles(Folder().string(), ThumbnailFolder());
    struct Expected {
        std::string name;
        int pieces;
        bool saved;
        int thumbWidth, thumbHeight;
    };
    const Expected expected[] = {{"tall", 18, true, 48, 96},
                                 {"square", 4, false, 96, 96},
                                 {"wide", 8, false, 96, 48},
                                 {"thumbnail-sized", 4, false, 96, 48}};
    // ASSERT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].path, (Folder() / expected[i].name).string());
        EXPECT_EQ(list[i].pieces, expected[i].pieces);
        EXPECT_EQ(list[i].saved, expected[i].saved);
        const QImage thumb(QString::fromStdString(list[i].thumbnail));
        ASSERT_FALSE(thumb.isNull()) << list[i].thumbnail;
        EXPECT_EQ(thumb.width(), expected[i].thumbWidth);
        EXPECT_EQ(thumb.height(), expected[i].thumbHeight);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // path begins with the thumbnail folder.
        EXPECT_EQ(list[i].thumbnail.rfind(ThumbnailFolder() + "/", 0), 0u);
    }
    // The thumbnail shows the picture: its top-left corner's colour.
    for (size_t i : {size_t(2), size_t(3)}) {
        // Entry 2 was scaled down and entry 3 kept its size, so both ways of making a thumbnail
        // are checked. Blue is the same all over the picture, which makes the opposite corner as
        // good a test as the first. The margin of 2 allows for rounding.
        const QImage thumb(QString::fromStdString(list[i].thumbnail));
        EXPECT_NEAR(thumb.pixelColor(0, 0).blue(), 0x40, 2) << i;
        EXPECT_NEAR(thumb.pixelColor(thumb.width() - 1, thumb.height() - 1).blue(), 0x40, 2) << i;
    }
}

// The cache answers for a puzzle file as long as its path, size and time stay: the file
// is not read again. A change of either makes the thumbnail anew.
TEST_F(FolderTest, ThumbnailsComeFromTheCacheUntilTheFileChanges) {
    fs::create_directories(Folder());
    MakePuzzle(Folder() / "p", 200, 100, 8, false);
    // A known time, so that it can be restored after the file has been overwritten.
    SetModified(Folder() / "p", 5000);
    const std::vector<PuzzleEntry> first = ListPuzzles(Folder().string(), ThumbnailFolder());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_FALSE(first[0].thumbnail.empty());

    // The same size and time, but the record's header and the picture wiped: a listing
    // that read the file would find no puzzle.
    Bytes bytes = ReadBytes(Folder() / "p");
    const Bytes original = bytes;
    // The last four bytes stay because they hold the offset of the picture within the file.
    // Everything before them becomes zero, while the length is unchanged.
    std::fill(bytes.begin(), bytes.end() - 4, 0);
    WriteTestFile(Folder() / "p", bytes);
    // Writing gave the file a new time, which would have made the cache entry stale. Setting it
    // back leaves the content as the one difference.
    SetModified(Folder() / "p", 5000);
    const std::vector<PuzzleEntry> cached = ListPuzzles(Folder().string(), ThumbnailFolder());
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].thumbnail, first[0].thumbnail);
    // The count comes from the cache too: the bytes that held it are now zero.
    EXPECT_EQ(cached[0].pieces, 8);

    // Changed: read again, and refused as it is no puzzle now.
    SetModified(Folder() / "p", 6000);
    EXPECT_TRUE(ListPuzzles(Folder().string(), ThumbnailFolder()).empty());
    // Whole again, with a new time: a new thumbnail.
    WriteTestFile(Folder() / "p", original);
    // A third time and not 5000 again, since the first cache entry was stored for that time and
    // could answer once more.
    SetModified(Folder() / "p", 7000);
    const std::vector<PuzzleEntry> again = ListPuzzles(Folder().string(), ThumbnailFolder());
    ASSERT_EQ(again.size(), 1u);
    // The thumbnail's path depends on the puzzle file's time, so the same content at a new time
    // gets a new path.
    EXPECT_NE(again[0].thumbnail, first[0].thumbnail);
    EXPECT_EQ(QImage(QString::fromStdString(again[0].thumbnail)).size(), QSize(96, 48));
}

// Files that are no puzzle, or claim more than they hold, are left out of the list.
TEST_F(FolderTest, DamagedFilesAreNotListed) {
    fs::create_directories(Folder());
    // Made outside the puzzles folder, to be the model for the damaged copies. It is itself
    // written into the folder at the end.
    MakePuzzle(dir / "good", 200, 100, 8, false);
    const Bytes good = ReadBytes(dir / "good");
    // A puzzle file ends with a 32-bit little-endian number: where the picture starts. The damaged
    // cases need it to hit particular bytes.
    const uint32_t offset = uint32_t(good[good.size() - 4]) | uint32_t(good[good.size() - 3]) << 8 |
                            uint32_t(good[good.size() - 2]) << 16 |
                            uint32_t(good[good.size() - 1]) << 24;
    // Each change is applied to a fresh copy, so the cases do not add up and the good bytes stay
    // as they were.
    auto with = [&](const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Writes four bytes, lowest first, the order in which the offset and the BMP's size field are
    // stored.
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    // Each case breaks one step on the way to the record: reading the trailer, following it to the
    // picture's "BM", taking the picture's length from its header, and finding the magic right
    // behind the picture. The first two are shorter than the trailer itself. In the last, the
    // final four bytes are picture data that would be taken for an offset.
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"three bytes", {1, 2, 3}},
        {"trailer past the end",
         with([&](Bytes& b) { put32(b, b.size() - 4, uint32_t(b.size())); })},
        {"no BM", with([&](Bytes& b) { b[offset] = 'X'; })},
        {"picture larger than the file",
         with([&](Bytes& b) { put32(b, offset + 2, uint32_t(b.size())); })},
        {"wrong magic", with([&](Bytes& b) {
             // The BMP's own length sits two bytes into its header. Added to the picture's offset
             // it gives the first byte of the record, which is the magic.
             const uint32_t bmp = uint32_t(b[offset + 2]) | uint32_t(b[offset + 3]) << 8 |
                                  uint32_t(b[offset + 4]) << 16 | uint32_t(b[offset + 5]) << 24;
             b[offset + bmp] = 'X';
         })},
        {"cut short", Bytes(good.begin(), good.begin() + long(offset) + 100)},
    };
    for (const auto& [name, bytes] : cases)
        WriteTestFile(Folder() / name, bytes);
    // One whole puzzle among the damaged ones shows that a bad file is skipped without ending the
    // listing, and that the list is not empty for some other reason.
    WriteTestFile(Folder() / "good", good);
    const std::vector<PuzzleEntry> list = ListPuzzles(Folder().string(), ThumbnailFolder());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "good");
}

// ---- The window ---------------------------------------------------------------------------

class WindowTest : public FolderTest {
  protected:
    // Finds the window by its object name among the top-level widgets. If two were open the last
    // one found would win, so tests delete one window before they open the next.
    QWidget* Open(const fs::path& picture, MakeOptions preset = {}) {
        // A preset that names a player keeps it, which is how a test asks for a player that does
        // not exist. Otherwise the script from SetUp is used.
        if (preset.player.empty()) preset.player = player.string();
        ShowMakerWindow(picture.string(), preset);
        window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "makerWindow") window = w;
        return window;
    }
    template <typename T> T* Find(const char* name) {
        // The template keeps this to widgets of the asked type. A missing widget is reported by
        // name with EXPECT, because ASSERT cannot be used in a function that returns a value.
        T* found = window ? window->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(found) << name;
        return found;
    }
    std::string Text(const char* label) { return Find<QLabel>(label)->text().toStdString(); }
    // The window is at rest when Cancel is hidden and a picture can be chosen again. Tests use
    // this as the sign that reading or making has ended, whether it succeeded, failed or was
    // cancelled.
    bool Idle() {
        return window && !Find<QPushButton>("cancel")->isVisible() &&
               Find<QPushButton>("choose")->isEnabled();
    }
    bool WaitIdle() {
        // A closed window also ends the wait, since Make and play closes it. A true result
        // therefore does not mean that there is a window, and tests that go on using it check that
        // separately.
        return WaitFor([this] { return !window || Idle(); });
    }
    void SetPieces(int n) { Find<QSpinBox>("pieces")->setValue(n); }
    void SetZoom(int percent) {
        QComboBox* zoom = Find<QComboBox>("zoom");
        // Looks the entry up by the percentage stored with it, so the test does not depend on how
        // the entry is worded.
        zoom->setCurrentIndex(zoom->findData(percent));
    }
    // Gives bare file names in no particular order. A folder that was not created counts as empty,
    // which is what a test expects when nothing was written.
    std::vector<fs::path> FolderFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(Folder()))
            for (const auto& entry : fs::directory_iterator(Folder()))
                files.push_back(entry.path().filename());
        return files;
    }

    // Turns null by itself when the window is deleted, whether by a test or by the window closing.
    // The tests see a closed window this way without touching a dead pointer.
    QPointer<QWidget> window;
};

// The grid line follows the pieces and the zoom; a refusal says what the command line
// says for the same picture and count, and keeps both buttons off.
TEST_F(WindowTest, GridLineAndRefusalsAsTheCommandLineSaysThem) {
    struct Case {
        int w, h;
        int pieces;
        int zoom; // 0: as the window proposes
        std::string line;
        int proposedZoom;
        bool fullSize = false; // every pixel kept: a picture larger than the stored box
    };
    // Piece sizes are rounded down: 721 / 12 gives 60 and 500 / 8 gives 62, and at 50% it is 360 /
    // 12 = 30 and 250 / 8 = 31. Pieces need 18 pixels a side, so 60 x 200 allows 3 x 11 = 33, and
    // at 25% its width of 15 is too narrow for even one. At 400% a width of 4097 becomes 16388,
    // just over 16384.
    const Case cases[] = {
        {721, 500, 100, 0, "12 × 8 = 96 pieces of 60 × 62 pixels", 100},
        {721, 500, 35, 0, "7 × 5 = 35 pieces of 103 × 100 pixels", 100},
        {721, 500, 250, 0, "19 × 13 = 247 pieces of 37 × 38 pixels", 100},
        {721, 500, 100, 50, "12 × 8 = 96 pieces of 30 × 31 pixels", 100},
        {2000, 1000, 50, 0, "10 × 5 = 50 pieces of 100 × 100 pixels", 50},
        {60, 200, 100, 0,
         "Too many pieces. The maximum number of pieces is 270; this picture allows at most 33.",
         100},
        {60, 200, 2, 25,
         "Too many pieces. The maximum number of pieces is 270; this picture is too small for 2 "
         "pieces of 18 x 18 pixels at zoom 25%.",
         100},
        {4097, 20, 2, 400,
         "at zoom 400% the picture would be 16388 x 80 pixels; the player takes 1 to 16384 "
         "pixels a side and at most 67108864 in all",
         25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << " x " << c.h << ", " << c.pieces << " at " << c.zoom);
        const fs::path picture = Picture("picture.bmp", c.w, c.h);
        MakeOptions preset;
        if (c.fullSize) preset.size = StoredSize::Full;
        ASSERT_TRUE(Open(picture, preset));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Find<QCheckBox>("fullSize")->isChecked(), c.fullSize);
        EXPECT_EQ(Find<QComboBox>("zoom")->currentData().toInt(), c.proposedZoom);
        SetPieces(c.pieces);
        if (c.zoom) SetZoom(c.zoom);
        EXPECT_EQ(Text("grid"), c.line);
        // A valid grid line contains " = " between the grid and the count, and none of the
        // refusals does, so the expected text alone tells the two kinds of case apart.
        const bool refused = c.line.find(" = ") == std::string::npos;
        EXPECT_EQ(Find<QPushButton>("make")->isEnabled(), !refused);
        EXPECT_EQ(Find<QPushButton>("makeAndPlay")->isEnabled(), !refused);
        if (refused) {
            // The command line refuses the same request in the same words.
            std::vector<std::string> args{JIGSAW_MAKE_PATH, "--player", player.string(), "--pieces",
                                          std::to_string(c.pieces)};
            // The zoom is passed on only where the case sets one. Otherwise the program chooses
            // its own, as the window did.
            if (c.zoom) args.insert(args.end(), {"--zoom", std::to_string(c.zoom)});
            if (c.fullSize) args.push_back("--full-size");
            args.insert(args.end(), {picture.string(), (dir / "out").string()});
            std::string command;
            // Each argument is quoted for the shell, because the test's folder may contain
            // characters that the shell would split or expand.
            for (const std::string& a : args)
                command += "'" + a + "' ";
            command += "2> '" + (dir / "err").string() + "'";
            EXPECT_NE(std::system(command.c_str()), 0);
            // The line only has to occur in the error output, so the program may print something
            // around it.
            EXPECT_NE(ReadText(dir / "err").find(c.line), std::string::npos)
                << ReadText(dir / "err");
        } else {
            EXPECT_NE(Text("size"), "-");
        }
        delete window;
    }
}

// The size shown is the size written.
TEST_F(WindowTest, FileSizeShownIsTheSizeMade) {
    ASSERT_TRUE(Open(Picture("sunset.bmp", 721, 500)));
    ASSERT_TRUE(WaitIdle());
    // Read before the click, so that it is the forecast that gets compared and not a figure
    // updated after the making.
    const std::string shown = Text("size");
    Find<QPushButton>("make")->click();
    ASSERT_TRUE(WaitIdle());
    const uintmax_t size = fs::file_size(Folder() / "sunset");
    char expected[32];
    // A megabyte is 1,000,000 bytes here, shown with one decimal: 1,260,000 bytes read as "1.3
    // MB".
    std::snprintf(expected, sizeof expected, "%.1f MB", double(size) / 1e6);
    EXPECT_EQ(shown, expected);
}

// Make writes the puzzle into the folder and stays; Make and play (the button, or Return
// anywhere on the page) writes it, starts it as a process of its own and closes.
TEST_F(WindowTest, MakeWritesAndMakeAndPlayAlsoStartsAndCloses) {
    struct Case {
        const char* how;
        std::function<void(QWidget*)> press;
        bool plays;
    };
    const Case cases[] = {
        {"Make", [](QWidget* w) { w->findChild<QPushButton*>("make")->click(); }, false},
        {"Make and play", [](QWidget* w) { w->findChild<QPushButton*>("makeAndPlay")->click(); },
         true},
        {"Return in the seed field",
         [](QWidget* w) { QTest::keyClick(w->findChild<QLineEdit*>("seed"), Qt::Key_Return); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Without this the name "lake" would be taken from the second round on, and the window
        // would propose a numbered one.
        fs::remove_all(Folder());
        // The path written by an earlier round would otherwise pass for a start in this one.
        fs::remove(started);
        ASSERT_TRUE(Open(Picture("lake.bmp", 300, 200)));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Find<QLineEdit>("name")->text(), "lake");
        SetPieces(24);
        Find<QLineEdit>("seed")->setText("99");
        c.press(window);
        ASSERT_TRUE(WaitIdle());
        const fs::path made = Folder() / "lake";
        ASSERT_TRUE(fs::exists(made)) << (window ? Text("message") : "closed");
        EXPECT_EQ(FolderFiles(), std::vector<fs::path>{"lake"}); // no temporary left
        PuzzleRecord record;
        ASSERT_EQ(ParseContainer(ReadBytes(made), record), ContainerStatus::Ok);
        // The window may round a wish to a nearby grid, as 100 becomes 96 elsewhere, but 24 is met
        // exactly for this picture.
        EXPECT_EQ(record.header.rows * record.header.columns, 24);
        EXPECT_TRUE(record.header.fresh);
        if (c.plays) {
            EXPECT_TRUE(WaitFor([&] { return !window; })) << "the window stayed open";
            // The player runs on its own and may write after the window has closed, so the file is
            // polled until the whole line is there. The path must be that of the made puzzle: this
            // shows that the puzzle was started, and not the player it was made from.
            EXPECT_TRUE(WaitFor([&] { return ReadText(started) == made.string() + "\n"; }))
                << ReadText(started);
        } else {
            ASSERT_TRUE(window);
            EXPECT_EQ(Text("message"), "Made 'lake' (seed 99).");
            // The next one would not replace it.
            EXPECT_EQ(Find<QLineEdit>("name")->text(), "lake (2)");
            // Gives a process started by mistake the time to write its file before the check that
            // there is none.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(started));
            delete window;
        }
    }
}

// The same seed and pieces give the file the command line writes.
TEST_F(WindowTest, SameFileAsTheCommandLine) {
    const fs::path picture = Picture("lake.bmp", 300, 200);
    ASSERT_TRUE(Open(picture));
    ASSERT_TRUE(WaitIdle());
    SetPieces(30);
    Find<QLineEdit>("seed")->setText("1234");
    // The saved option is switched on here and in the command below, since a difference in any
    // option could change the bytes.
    Find<QCheckBox>("saved")->setChecked(true);
    Find<QPushButton>("make")->click();
    ASSERT_TRUE(WaitIdle());
    const std::string command = std::string("'") + JIGSAW_MAKE_PATH + "' --player '" +
                                player.string() + "' --pieces 30 --seed 1234 --saved '" +
                                picture.string() + "' '" + (dir / "cli").string() + "'";
    // Both sides use the same player script, whose bytes are part of a puzzle file, so the
    // comparison below can cover the files from the first byte to the last.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(Folder() / "lake"), ReadBytes(dir / "cli"));
}

// A name that is there already is replaced only when the user says so.
TEST_F(WindowTest, ReplacingAPuzzleAsksFirst) {
    fs::create_directories(Folder());
    // The content is no puzzle at all: the question depends on the name being taken, not on what
    // the file holds.
    WriteTestFile(Folder() / "mine", Bytes{'o', 'l', 'd'});
    // No comes first because it must leave the old file in place, which the round with Yes then
    // needs in order to be asked again.
    for (int answer : {BoxNo, BoxYes}) {
        SCOPED_TRACE(answer == BoxYes ? "Yes" : "No");
        // Forgets the box of the round before, so that the count of one below stands for this
        // round alone.
        ClearTestScript();
        ASSERT_TRUE(Open(Picture("lake.bmp", 300, 200)));
        ASSERT_TRUE(WaitIdle());
        Find<QLineEdit>("name")->setText("mine");
        // The answer has to be waiting before the click, since the question comes up while the
        // click is being handled.
        ScriptBoxAnswer(answer);
        Find<QPushButton>("make")->click();
        ASSERT_TRUE(WaitIdle());
        const std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "There is a puzzle named 'mine' already. Replace it?");
        // Both sides are yes-or-no values: the old bytes must still be there after No and must be
        // gone after Yes.
        EXPECT_EQ(ReadBytes(Folder() / "mine") == (Bytes{'o', 'l', 'd'}), answer == BoxNo);
        delete window;
    }
}

// Cancel while the making runs: nothing is written, and the window says so; Cancel while
// the picture is read keeps the window without it.
TEST_F(WindowTest, CancelDuringProgressLeavesNoFile) {
    struct Case {
        MakeStage at;
        bool whileMaking;
        std::string says;
    };
    const Case cases[] = {
        {MakeStage::Reading, false, "Cancelled: the picture was not read."},
        {MakeStage::Scaling, true, "Cancelled: no puzzle was written."},
        {MakeStage::Cutting, true, "Cancelled: no puzzle was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.at));
        // The listener holds the making at the stage until Cancel has been clicked.
        std::atomic<bool> clicked{false}, armed{!c.whileMaking};
        SetMakingStageListener([&](MakeStage stage) {
            if (!armed || stage != c.at) return;
            // Widgets may be used only on the UI thread, so the click is sent there, where WaitFor
            // is running the events. The flag is set after the click, so the work goes on only
            // once Cancel has been pressed.
            PostToUiThread([&] {
                QPushButton* cancel = window->findChild<QPushButton*>("cancel");
                EXPECT_TRUE(cancel->isVisible() && cancel->isEnabled());
                cancel->click();
                clicked = true;
            });
            // Waits at most 1000 times 10 ms, ten seconds, so that a click that never comes fails
            // the test and does not hang it.
            for (int i = 0; i < 1000 && !clicked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        ASSERT_TRUE(Open(Picture("lake.bmp", 300, 200)));
        ASSERT_TRUE(WaitIdle());
        if (c.whileMaking) {
            armed = true;
            Find<QPushButton>("makeAndPlay")->click();
            ASSERT_TRUE(WaitIdle());
        }
        // Guards against a stage that was never reported, in which case nothing would have been
        // cancelled.
        EXPECT_TRUE(clicked);
        ASSERT_TRUE(window);
        EXPECT_EQ(Text("message"), c.says);
        EXPECT_TRUE(FolderFiles().empty());
        EXPECT_FALSE(fs::exists(started));
        // After a cancelled making the picture is still loaded and can be made again. After a
        // cancelled reading there is no picture to make a puzzle from.
        EXPECT_EQ(Find<QPushButton>("makeAndPlay")->isEnabled(), c.whileMaking);
        // The listener refers to this round's local variables, so it has to go before they do.
        SetMakingStageListener({});
        delete window;
    }
}

// Whatever goes wrong is said in the window.
// A picture larger than the stored box is scaled down unless every pixel is kept; the file
// size says what the other choice would give, and the file written is the size shown.
TEST_F(WindowTest, KeepingEveryPixelReadsThePictureAgainAndShowsBothSizes) {
    ASSERT_TRUE(Open(Picture("wide.bmp", 3200, 1000)));
    ASSERT_TRUE(WaitIdle());
    // A width of 3200 is brought down to 2560, a factor of 0.8, which takes the height from 1000
    // to 800.
    EXPECT_EQ(Text("pictureSize"), "2560 × 800 pixels");
    EXPECT_NE(Text("size").find(" (every pixel: "), std::string::npos) << Text("size");
    Find<QCheckBox>("fullSize")->setChecked(true);
    // Ticking the box starts another read, since the scaled copy no longer has all the pixels.
    // Until that is done the labels belong to the old choice.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Text("pictureSize"), "3200 × 1000 pixels");
    EXPECT_NE(Text("size").find(" (scaled down: "), std::string::npos) << Text("size");
    // Drops the bracketed size of the other choice and leaves the figure for the file about to be
    // made.
    const std::string shown = Text("size").substr(0, Text("size").find(" ("));
    Find<QPushButton>("make")->click();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(FolderFiles().size(), 1u);
    char written[32];
    std::snprintf(written, sizeof written, "%.1f MB",
                  double(fs::file_size(Folder() / FolderFiles()[0])) / (1000 * 1000));
    EXPECT_EQ(shown, written);
    delete window;

    // A picture that fits is stored as it is: there is no other size to tell.
    ASSERT_TRUE(Open(Picture("small.bmp", 300, 200)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Text("size").find(" ("), std::string::npos) << Text("size");
}

TEST_F(WindowTest, FailuresAreShownInWords) {
    // Named like a picture but holding plain text: the content decides, not the extension.
    WriteTestFile(dir / "notes.bmp", Bytes{'h', 'e', 'l', 'l', 'o'});
    ASSERT_TRUE(Open(dir / "notes.bmp"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Text("message"), "cannot read the picture '" + (dir / "notes.bmp").string() +
                                   "': not a BMP, PNG, JPEG, WebP, TIFF, HEIC or AVIF picture");
    EXPECT_FALSE(Find<QPushButton>("makeAndPlay")->isEnabled());
    delete window;

    MakeOptions noPlayer;
    noPlayer.player = (dir / "no-player").string();
    ASSERT_TRUE(Open(Picture("lake.bmp", 300, 200), noPlayer));
    ASSERT_TRUE(WaitIdle());
    Find<QPushButton>("makeAndPlay")->click();
    ASSERT_TRUE(WaitIdle());
    // Make and play closes the window after a success, so this shows that a failure keeps it open
    // for the message to be read.
    ASSERT_TRUE(window);
    EXPECT_EQ(Text("message"),
              "cannot read the player '" + noPlayer.player + "': No such file or directory");
    EXPECT_TRUE(FolderFiles().empty());
    delete window;

    // The data folder is a file: the puzzles folder cannot be made.
    WriteTestFile(dir / "blocked", Bytes{1});
    // Set before the window opens. With a plain file where the data folder should be, creating
    // "jigsaw" below it fails with "Not a directory".
    setenv("XDG_DATA_HOME", (dir / "blocked").c_str(), 1);
    ASSERT_TRUE(Open(Picture("lake.bmp", 300, 200)));
    ASSERT_TRUE(WaitIdle());
    Find<QPushButton>("make")->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Text("message"), "cannot make the folder '" + (dir / "blocked/jigsaw").string() +
                                   "': Not a directory");
    // Goes on in the same window. The seed is checked within the click itself, so the message is
    // there without waiting. The upper bound is the largest 32-bit unsigned number.
    Find<QLineEdit>("seed")->setText("12x");
    Find<QPushButton>("make")->click();
    EXPECT_EQ(Text("message"), "The seed needs a whole number from 0 to 4294967295, not '12x'.");
}

TEST_F(WindowTest, ADroppedPictureReplacesTheShownOne) {
    ASSERT_TRUE(Open(Picture("first.bmp", 300, 200)));
    ASSERT_TRUE(WaitIdle());
    const fs::path second = Picture("second.bmp", 200, 400);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // QWidget makes event() protected while QObject has it public, so the cast allows the call,
    // and being virtual it still reaches the window's own handling.
    static_cast<QObject*>(window.data())->event(&drop); // as the drag's target gets it
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Find<QLineEdit>("name")->text(), "second");
    EXPECT_EQ(window->windowTitle(), "Make a jigsaw puzzle - second.bmp");
    // Shown whole, scaled to fit 480 x 360, with its own colours.
    const QImage shown = Find<QLabel>("picture")->pixmap().toImage();
    // 480 / 200 is 2.4 and 360 / 400 is 0.9. The smaller factor lets both sides fit, so 200 x 400
    // is shown as 180 x 360.
    EXPECT_EQ(shown.size(), QSize(180, 360));
    EXPECT_NEAR(shown.pixelColor(90, 180).blue(), 0x40, 2);
    // The stored size, not the size of the scaled view. The grid below is worked out from it as
    // well: 200 / 2 and 400 / 4 are both 100.
    EXPECT_EQ(Text("pictureSize"), "200 × 400 pixels");
    SetPieces(8);
    EXPECT_EQ(Text("grid"), "2 × 4 = 8 pieces of 100 × 100 pixels");
    // A picture smaller than the box is shown as it is.
    const fs::path small = Picture("small.bmp", 60, 200);
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(small.string()))});
    QDropEvent again(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(window.data())->event(&again);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Find<QLabel>("picture")->pixmap().size(), QSize(60, 200));
}

// Without a picture: the file dialog first when the folder is empty, else the list.
TEST_F(WindowTest, WithoutAPictureAsksForOneOrShowsTheList) {
    const fs::path picture = Picture("asked.bmp", 300, 200);
    // The scripted answer takes the place of a user picking a file, and is used up when the dialog
    // asks for it.
    ScriptDialogAnswer(picture.string());
    ASSERT_TRUE(Open(""));
    ASSERT_TRUE(WaitIdle());
    // Nothing left to take means that the dialog used the answer.
    EXPECT_FALSE(TakeScriptedDialogAnswer()) << "the dialog was not shown";
    EXPECT_EQ(Find<QTabWidget>("tabs")->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>("name")->text(), "asked");
    // Puts a first puzzle into the folder, which is what makes the second opening below behave
    // differently.
    Find<QPushButton>("make")->click();
    ASSERT_TRUE(WaitIdle());
    delete window;

    ScriptDialogAnswer(picture.string());
    ASSERT_TRUE(Open(""));
    ASSERT_TRUE(WaitIdle());
    // The answer is still there, so no dialog asked for it. Taking it also keeps it from reaching
    // a later dialog.
    EXPECT_TRUE(TakeScriptedDialogAnswer()) << "the dialog was shown";
    EXPECT_EQ(Find<QTabWidget>("tabs")->currentIndex(), 1);
    QListWidget* list = Find<QListWidget>("puzzles");
    // At least one and not exactly one, because the sample puzzle may be listed after the user's
    // own.
    ASSERT_GE(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "asked\n96 pieces, a new game");
}

// The list: newest first, then the sample; Return starts the selected puzzle and closes the window;
// Delete asks and removes only on Yes.
TEST_F(WindowTest, ListStartsAndDeletesPuzzles) {
    fs::create_directories(Folder());
    MakePuzzle(Folder() / "older", 200, 100, 8, true);
    MakePuzzle(Folder() / "newer", 200, 100, 18, false);
    // The two files were made moments apart, so their times are set to settle the order.
    SetModified(Folder() / "older", 1000);
    SetModified(Folder() / "newer", 2000);
    ASSERT_TRUE(Open(""));
    QListWidget* list = Find<QListWidget>("puzzles");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "newer\n18 pieces, a new game");
    EXPECT_EQ(list->item(1)->text(), "older\n8 pieces, a saved game");
    // The build's sample puzzle beside the programs comes last, and is not ours to delete.
    EXPECT_EQ(list->item(2)->text(), "Sample puzzle\n117 pieces, a new game");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list->item(i)->icon().isNull()) << i;
    list->setCurrentRow(2);
    // Deleting the sample is blocked both ways: the button is off, and the Delete key brings up no
    // question.
    EXPECT_FALSE(Find<QPushButton>("delete")->isEnabled());
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(ShownBoxes().empty());

    list->setCurrentRow(1);
    // No leaves the file and the selected row as they were, so the second key press asks about the
    // same puzzle.
    for (int answer : {BoxNo, BoxYes}) {
        ScriptBoxAnswer(answer);
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(fs::exists(Folder() / "older"), answer == BoxNo);
    }
    const std::vector<ShownBox> boxes = ShownBoxes();
    // The boxes are not cleared between the two answers, so both questions are counted here.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Delete the puzzle 'older'?");
    EXPECT_NE(list->item(0)->text().toStdString().find("newer"), std::string::npos);
    EXPECT_EQ(list->findItems("older", Qt::MatchStartsWith).size(), 0);

    // Selects a row anew, because the deletion removed the one that was selected.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !window; }));
    // The script writes the path it was started as, so this names the very puzzle that was
    // selected.
    EXPECT_TRUE(WaitFor([&] { return ReadText(started) == (Folder() / "newer").string() + "\n"; }))
        << ReadText(started);
}

} // namespace
