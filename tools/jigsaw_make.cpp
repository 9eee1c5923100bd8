// jigsaw-make: writes a self-contained puzzle, a copy of the player with a picture and a
// freshly cut puzzle record appended. The cut is the player's own new-puzzle cut, made at
// the zoom the puzzle opens at, so the same picture, count, seed and zoom always give the
// same file.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/zoom.h"
#include "maker/maker_window.h"
#include "making/make_puzzle.h"
#include "platform/ui.h"

#ifndef JIGSAW_VERSION
#error "JIGSAW_VERSION must be defined by the build (the project version)"
#endif

namespace {

constexpr uint32_t kMaxMinutes = UINT32_MAX / 60000;

const char kUsage[] =
    "Usage: jigsaw-make [--pieces N] [--seed S] [--zoom PERCENT] [--full-size] [--saved]\n"
    "                   [--time-limit MINUTES] [--player PATH] PICTURE OUTPUT\n"
    "       jigsaw-make --window [PICTURE]\n"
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
    "  --window           open the maker's window: PICTURE (or one chosen there) made\n"
    "                     into a puzzle in the puzzles folder\n"
    "                     ($XDG_DATA_HOME/jigsaw/puzzles) and started; the other\n"
    "                     options are its first settings\n"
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
    bool window = false;
    std::string picture, output;

    MakeOptions Making() const { return {pieces, seed, zoomPercent, saved, minutes, player, size}; }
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
        } else if (arg == "--window") {
            o.window = true;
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
    if (o.window && positional.size() > 1) {
        Say("--window takes at most a PICTURE; see --help");
        return -1;
    }
    if (!o.window && positional.size() != 2) {
        Say("needs a PICTURE and an OUTPUT; see --help");
        return -1;
    }
    if (o.minutes && !o.saved) {
        Say("--time-limit is kept only in a saved game: add --saved");
        return -1;
    }
    if (!positional.empty()) o.picture = positional[0];
    if (positional.size() > 1) o.output = positional[1];
    return 1;
}

int Run(const Options& o) {
    StoredPicture picture;
    std::string why;
    if (ReadPicture(o.picture, picture, why, o.size) &&
        MakePuzzleFile(picture, o.Making(), o.output, why))
        return 0;
    Say(why);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = ParseArguments(argc, argv, options);
    if (parsed <= 0) return parsed == 0 ? 0 : 1;
    if (options.window) return RunMakerWindow(argc, argv, options.picture, options.Making());
    return Run(options);
}
