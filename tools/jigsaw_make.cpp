// jigsaw-make: writes a self-contained puzzle, a copy of the player with a picture and a
// freshly cut puzzle record appended. The cut is the player's own new-puzzle cut, made at
// the zoom the puzzle opens at, so the same picture, count, seed and zoom always give the
// same file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/puzzle_grid.h"
#include "container/records.h"
#include "container/zoom.h"
#include "formats/bmp_decoder.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/state_flags.h"
#include "tools/maker_input.h"

#ifndef JIGSAW_VERSION
#error "JIGSAW_VERSION must be defined by the build (the project version)"
#endif

namespace {

constexpr int kDefaultPieces = 100;
// The board the scatter draws are made for, seen from its top-left corner.
constexpr Rect kClientArea{0, 0, 1024, 768};
constexpr uint32_t kMaxMinutes = UINT32_MAX / 60000;
// A common screen's board: a larger picture opens zoomed out until it fits, if a step can.
constexpr int kFitWidth = 1280, kFitHeight = 800;
// The players beside the maker, the first one there taken: the copy made for puzzles
// (stripped of its debug information), else the player itself.
constexpr const char* kDefaultPlayers[] = {"jigsaw-stripped", "jigsaw"};

const char kUsage[] =
    "Usage: jigsaw-make [--pieces N] [--seed S] [--zoom PERCENT] [--full-size] [--saved]\n"
    "                   [--time-limit MINUTES] [--player PATH] PICTURE OUTPUT\n"
    "\n"
    "Writes OUTPUT, a puzzle that plays itself: a copy of the player with PICTURE and a\n"
    "puzzle cut from it appended. OUTPUT is made executable.\n"
    "\n"
    "  PICTURE            a BMP (any depth or form the player reads), or a PNG, JPEG,\n"
    "                     WebP, TIFF, HEIC or AVIF, which is stored as a 24-bit BMP; a\n"
    "                     picture larger than 2560 x 1600 is scaled down to fit, so\n"
    "                     that the puzzle opens at 50% and Zoom in shows every pixel\n"
    "  --pieces N         about N pieces (default 100); the grid follows the picture's\n"
    "                     shape, with 2 to 270 pieces of at least 18 x 18 pixels at\n"
    "                     the zoom the puzzle opens at\n"
    "  --seed S           seed of the random cut, 0 to 4294967295 (default: the time in\n"
    "                     seconds); the same picture, N and S give the same file\n"
    "  --zoom PERCENT     the zoom the puzzle opens at and its pieces are cut at: one of\n"
    "                     the player's steps 25, 50, 100, 200, 400 (default: the\n"
    "                     largest up to 100 at which the picture fits 1280 x 800,\n"
    "                     else 25)\n"
    "  --full-size        keep every pixel of a larger picture: a bigger file\n"
    "  --saved            write a saved game: the pieces stay where the cut scattered\n"
    "                     them; without it the player scatters them anew and asks for a\n"
    "                     time limit\n"
    "  --time-limit MINUTES\n"
    "                     the time limit of a saved game (0: none, the default)\n"
    "  --player PATH      the player to copy (default: jigsaw-stripped beside this\n"
    "                     program, the player without its debug information, else\n"
    "                     jigsaw beside it)\n"
    "  --version          show the program's name and version\n"
    "  --help             show this text\n"
    "\n"
    "PICTURE and the player are read as regular files. OUTPUT is a new file or a writable\n"
    "regular file other than these two, which is replaced; a link is followed.\n"
    "\n"
    "When the puzzle cannot be made (too many or too few pieces, a picture it cannot\n"
    "read, a file it cannot write) it says why in one line on standard error, exits with\n"
    "status 1 and writes nothing.\n"
    "\n"
    "Example: a puzzle of about 150 pieces, then play it\n"
    "\n"
    "  jigsaw-make --pieces 150 holiday.jpg holiday-puzzle\n"
    "  ./holiday-puzzle\n";

struct Options {
    int pieces = kDefaultPieces;
    std::optional<uint32_t> seed;
    bool saved = false;
    StoredSize size = StoredSize::Fitted;
    std::optional<uint32_t> minutes;
    std::optional<int> zoomPercent;
    std::string player;
    std::string picture, output;
};

// Prints one line naming the program, as the messages of the game code do.
void Say(const std::string& text) {
    std::string line = ProgramName() + ": " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
}

template <typename T> bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && rest == end;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

bool IsZoomStep(int percent) {
    for (double step : kZoomSteps)
        if (percent == int(step * 100)) return true;
    return false;
}

// 1: run, 0: --help or --version shown, -1: bad command line (said).
int ParseArguments(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                Say(arg + " needs a value; see --help");
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("jigsaw-make %s\n", JIGSAW_VERSION);
            return 0;
        } else if (arg == "--saved") {
            o.saved = true;
        } else if (arg == "--full-size") {
            o.size = StoredSize::Full;
        } else if (arg == "--pieces") {
            if (!value(v)) return -1;
            if (!ParseNumber(v, o.pieces)) {
                Say("--pieces needs a whole number, not " + Quoted(v));
                return -1;
            }
        } else if (arg == "--seed") {
            uint32_t seed = 0;
            if (!value(v)) return -1;
            if (!ParseNumber(v, seed)) {
                Say("--seed needs a whole number from 0 to 4294967295, not " + Quoted(v));
                return -1;
            }
            o.seed = seed;
        } else if (arg == "--time-limit") {
            uint32_t minutes = 0;
            if (!value(v)) return -1;
            if (!ParseNumber(v, minutes) || minutes > kMaxMinutes) {
                Say("--time-limit needs minutes from 0 to " + std::to_string(kMaxMinutes) +
                    ", not " + Quoted(v));
                return -1;
            }
            o.minutes = minutes;
        } else if (arg == "--zoom") {
            int percent = 0;
            if (!value(v)) return -1;
            if (!ParseNumber(v, percent) || !IsZoomStep(percent)) {
                Say("--zoom needs one of the player's zoom steps 25, 50, 100, 200, 400, not " +
                    Quoted(v));
                return -1;
            }
            o.zoomPercent = percent;
        } else if (arg == "--player") {
            if (!value(o.player)) return -1;
        } else if (arg == "--") {
            positional.insert(positional.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            Say("unknown option " + Quoted(arg) + "; see --help");
            return -1;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        Say("needs a PICTURE and an OUTPUT; see --help");
        return -1;
    }
    if (o.minutes && !o.saved) {
        Say("--time-limit is kept only in a saved game: add --saved");
        return -1;
    }
    o.picture = positional[0];
    o.output = positional[1];
    if (o.player.empty()) {
        const std::string self = ProgramPath();
        const std::string folder = self.substr(0, self.find_last_of('/') + 1);
        for (const char* name : kDefaultPlayers) {
            o.player = folder + name;
            if (access(o.player.c_str(), F_OK) == 0) break;
        }
    }
    return 1;
}

// The picture as the BMP to store, with its size in width and height.
bool LoadPictureBmp(const std::string& path, StoredSize size, InputFile& picture,
                    BmpLayout& layout) {
    std::string why;
    if (!ReadInputFile(path, kMaxInputBytes, picture, why)) {
        Say("cannot read the picture " + Quoted(path) + ": " + why);
        return false;
    }
    // The PNG library writes its errors straight to standard error; the refusal below
    // says what went wrong in our one line.
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && null >= 0) dup2(null, 2);
    const bool ok = PictureToBmp(picture.bytes, layout, why, size);
    if (savedStderr >= 0 && null >= 0) dup2(savedStderr, 2);
    if (null >= 0) close(null);
    if (savedStderr >= 0) close(savedStderr);
    if (!ok) Say("cannot read the picture " + Quoted(path) + ": " + why);
    return ok;
}

// OUTPUT may be missing or a regular file, but neither input: a link is followed, and the
// file it names is the one checked and replaced. Sets target to the path to replace.
bool CheckOutput(const std::string& path, const InputFile& picture, const InputFile& player,
                 std::string& target) {
    target = path;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return true; // a new file; writing says the rest
    std::string why;
    if (S_ISDIR(status.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(status.st_mode))
        why = "not a regular file";
    else if (status.st_dev == picture.device && status.st_ino == picture.inode)
        why = "it is the picture";
    else if (status.st_dev == player.device && status.st_ino == player.inode)
        why = "it is the player";
    if (!why.empty()) {
        Say("cannot write " + Quoted(path) + ": " + why);
        return false;
    }
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    return true;
}

// The zoom, in percent, a picture of width x height opens at: the largest step up to 100
// at which it fits the common screen's board, else the smallest step.
int StartZoomPercent(int width, int height) {
    for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
        if (*step <= 1.0 && int(width * *step) <= kFitWidth && int(height * *step) <= kFitHeight)
            return int(*step * 100);
    return int(kZoomSteps[0] * 100);
}

// The player's text for too many pieces, with the most this picture takes at the zoom.
std::string TooManyPieces(int percent) {
    std::string text =
        std::string(LoadString(StringTooManyPieces)) + " " + std::to_string(kMaxPieces);
    const std::string atZoom =
        percent == 100 ? std::string() : " at zoom " + std::to_string(percent) + "%";
    const int most = MostPiecesAllowed();
    if (most == 0)
        text += "; this picture is too small for " + std::to_string(kMinPieces) + " pieces of " +
                std::to_string(kMinCellSize) + " x " + std::to_string(kMinCellSize) + " pixels" +
                atZoom;
    else if (most < kMaxPieces)
        text += "; this picture allows at most " + std::to_string(most) + atZoom;
    return text + ".";
}

// The player's new-puzzle cut of the picture as the zoom shows it: the grid, every piece in
// grid order with its scatter draws and curves, then the shuffled stacking order.
bool CutPuzzle(int requested, uint32_t seed, int percent) {
    SeedRandom(seed);
    if (const int refusal = NewGridRefusal(requested)) {
        Say(refusal == StringTooManyPieces ? TooManyPieces(percent) : LoadString(refusal));
        return false;
    }
    if (!AllocatePuzzle()) {
        Say("not enough memory to cut the puzzle");
        return false;
    }
    CutPieces(kClientArea);
    ShuffleOrder();
    return true;
}

// The record keeps the curves at zoom 1 and the pieces at the zoom, which the reader scales
// the curves to again. The curves go back to zoom 1, and every piece is measured anew from
// them as the reader will see them (a no-op where the zoom halves or quarters: they scale
// back exactly).
void KeepCurvesAtZoomOne() {
    for (int i = 0; i < edgeCount; ++i)
        for (EdgePoint& p : edges[size_t(i)].basePoints)
            p = {int16_t(std::lround(p.x / zoom)), int16_t(std::lround(p.y / zoom))};
    FixEdgeEnds();
    SetFlags(FlagRecut);
    for (int n = 0; n < pieceCount; ++n)
        InitGridPiece(kClientArea, n);
    ClearFlags(FlagRecut);
}

// Writes the file at target (where a link named by path leads) through a temporary file
// beside it, so that a failure leaves no partial output.
bool WriteOutput(const std::string& path, const std::string& target,
                 const std::vector<uint8_t>& bytes) {
    const std::string why = ReplaceFile(target, bytes);
    if (!why.empty()) Say("cannot write " + Quoted(path) + ": " + why);
    return why.empty();
}

int Run(const Options& o) {
    InputFile picture;
    BmpLayout layout;
    if (!LoadPictureBmp(o.picture, o.size, picture, layout)) return 1;
    const int percent =
        o.zoomPercent ? *o.zoomPercent : StartZoomPercent(layout.width, layout.height);
    // As the player takes the zoom from the record and stretches the picture to it.
    zoom = layoutZoom = percent * 0.01;
    zoomRatio = 1.0;
    pictureWidth = int(layout.width * zoom);
    pictureHeight = int(layout.height * zoom);
    if (pictureWidth < 1 || pictureHeight < 1 || pictureWidth > kBmpMaxSide ||
        pictureHeight > kBmpMaxSide ||
        uint64_t(pictureWidth) * uint64_t(pictureHeight) > kBmpMaxPixels) {
        Say("at zoom " + std::to_string(percent) + "% the picture would be " +
            std::to_string(pictureWidth) + " x " + std::to_string(pictureHeight) +
            " pixels; the player takes 1 to " + std::to_string(kBmpMaxSide) +
            " pixels a side and at most " + std::to_string(kBmpMaxPixels) + " in all");
        return 1;
    }

    const uint32_t seed = o.seed ? *o.seed : uint32_t(std::time(nullptr));
    if (!CutPuzzle(o.pieces, seed, percent)) return 1;
    KeepCurvesAtZoomOne();

    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    record.header.zoom = record.header.layoutZoom = int16_t(percent);
    record.header.fresh = !o.saved;
    record.header.timeLimit = o.minutes ? *o.minutes * 60000u : 0;

    InputFile player;
    std::string why;
    if (!ReadInputFile(o.player, kMaxInputBytes, player, why)) {
        Say("cannot read the player " + Quoted(o.player) + ": " + why);
        return 1;
    }
    std::string target;
    if (!CheckOutput(o.output, picture, player, target)) return 1;
    std::vector<uint8_t> file;
    if (!WriteContainer(player.bytes, picture.bytes, record, file)) {
        Say("cannot make the puzzle: the player and picture are too large for one file");
        return 1;
    }
    return WriteOutput(o.output, target, file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = ParseArguments(argc, argv, options);
    if (parsed <= 0) return parsed == 0 ? 0 : 1;
    return Run(options);
}
