#pragma once
// Making a puzzle file, as the command line and the maker's window both do it: the picture
// read and made the BMP to store, the player's new-puzzle cut at the zoom the puzzle opens
// at, and the file written safely. Every refusal comes back as one line of words; nothing
// is printed here. Works on the game's process-wide puzzle model: one making at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "formats/bmp_decoder.h"
#include "making/maker_input.h"

constexpr int kDefaultPieces = 100;

// The stages a making goes through, in this order.
enum class MakeStage { Reading, Scaling, Cutting, Writing };
// Called as each stage begins; from the thread that makes.
using MakeProgress = std::function<void(MakeStage)>;

// The picture as the puzzle stores it: the BMP's bytes, exactly its file-size field long,
// and its layout; the file it came from, to keep the output from replacing it.
struct StoredPicture {
    InputFile file;
    BmpLayout layout;
};

struct MakeOptions {
    int pieces = kDefaultPieces;
    std::optional<uint32_t> seed;         // none: the time in seconds
    std::optional<int> zoomPercent;       // none: the largest step at which it fits the screen
    bool saved = false;                   // a saved game, else a fresh puzzle
    std::optional<uint32_t> minutes;      // the time limit of a saved game
    std::string player;                   // the player to copy; empty: DefaultPlayer()
    StoredSize size = StoredSize::Fitted; // how the picture is read: fitted, or every pixel
};

// The player puzzles are made from: jigsaw-stripped beside this program, the player
// without its debug information, else jigsaw beside it.
std::string DefaultPlayer();

// Reads the picture at path and makes it the BMP to store, fitted to the stored box unless
// size is Full. False, with why (naming the file), when it cannot be read or is no picture
// the player takes.
bool ReadPicture(const std::string& path, StoredPicture& picture, std::string& why,
                 StoredSize size = StoredSize::Fitted, const MakeProgress& progress = {});

// The zoom, in percent, a picture of width x height opens at: the largest step up to 100
// at which it fits a common screen's board (1280 x 800), else the smallest step.
int StartZoomPercent(int width, int height);

// The grid that count pieces give of the picture at the zoom (none: its start zoom).
struct GridPlan {
    int percent = 100;
    int rows = 0, columns = 0;
    int cellWidth = 0, cellHeight = 0; // pixels at the zoom
    std::string refusal;               // why it cannot be made; empty when it can
    int Pieces() const { return rows * columns; }
};
GridPlan PlanGrid(const BmpLayout& layout, int count, std::optional<int> zoomPercent = {});

// The size in bytes of the puzzle file of this player, picture and grid.
uint64_t PuzzleFileSize(uint64_t playerSize, const StoredPicture& picture, const GridPlan& grid);

// Cuts the picture as options say and writes the puzzle to output. True when written;
// false, with why, when refused, failed or cancelled (cancel set before the writing
// begins), with no file left behind and any file at output untouched. seedUsed, if given,
// gets the seed of the cut.
bool MakePuzzleFile(const StoredPicture& picture, const MakeOptions& options,
                    const std::string& output, std::string& why, const MakeProgress& progress = {},
                    const std::atomic<bool>* cancel = nullptr, uint32_t* seedUsed = nullptr);

// The text a cancelled making gives.
inline constexpr const char* kMakingCancelled = "cancelled";
