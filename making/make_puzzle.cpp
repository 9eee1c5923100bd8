#include "making/make_puzzle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

#include "container/puzzle_grid.h"
#include "container/records.h"
#include "container/zoom.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/state_flags.h"

namespace {

// The board the scatter draws are made for, seen from its top-left corner.
constexpr Rect kClientArea{0, 0, 1024, 768};
// A common screen's board: a larger picture opens zoomed out until it fits, if a step can.
constexpr int kFitWidth = 1280, kFitHeight = 800;
// The players beside the maker, the first one there taken: the copy made for puzzles
// (stripped of its debug information), else the player itself.
constexpr const char* kDefaultPlayers[] = {"jigsaw-stripped", "jigsaw"};

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

void Report(const MakeProgress& progress, MakeStage stage) {
    if (progress) progress(stage);
}

bool Cancelled(const std::atomic<bool>* cancel, std::string& why) {
    if (!cancel || !*cancel) return false;
    why = kMakingCancelled;
    return true;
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

// As the player takes the zoom from the record and stretches the picture to it: the zoom
// and the picture's size at it into the model. Empty, or why the player could not.
std::string SetPictureAtZoom(const BmpLayout& layout, int percent) {
    zoom = layoutZoom = percent * 0.01;
    zoomRatio = 1.0;
    pictureWidth = int(layout.width * zoom);
    pictureHeight = int(layout.height * zoom);
    if (pictureWidth < 1 || pictureHeight < 1 || pictureWidth > kBmpMaxSide ||
        pictureHeight > kBmpMaxSide ||
        uint64_t(pictureWidth) * uint64_t(pictureHeight) > kBmpMaxPixels)
        return "at zoom " + std::to_string(percent) + "% the picture would be " +
               std::to_string(pictureWidth) + " x " + std::to_string(pictureHeight) +
               " pixels; the player takes 1 to " + std::to_string(kBmpMaxSide) +
               " pixels a side and at most " + std::to_string(kBmpMaxPixels) + " in all";
    return {};
}

// The grid of the requested count for the picture in the model, or why it cannot be.
std::string GridRefusal(int requested, int percent) {
    if (const int refusal = NewGridRefusal(requested))
        return refusal == StringTooManyPieces ? TooManyPieces(percent) : LoadString(refusal);
    return {};
}

// The player's new-puzzle cut of the picture as the zoom shows it: the grid, every piece in
// grid order with its scatter draws and curves, then the shuffled stacking order.
bool CutPuzzle(int requested, uint32_t seed, int percent, std::string& why) {
    SeedRandom(seed);
    why = GridRefusal(requested, percent);
    if (!why.empty()) return false;
    if (!AllocatePuzzle()) {
        why = "not enough memory to cut the puzzle";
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

// OUTPUT may be missing or a regular file, but neither input: a link is followed, and the
// file it names is the one checked and replaced. Sets target to the path to replace.
bool CheckOutput(const std::string& path, const InputFile& picture, const InputFile& player,
                 std::string& target, std::string& why) {
    target = path;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return true; // a new file; writing says the rest
    if (S_ISDIR(status.st_mode))
        why = "it is a folder";
    else if (!S_ISREG(status.st_mode))
        why = "not a regular file";
    else if (status.st_dev == picture.device && status.st_ino == picture.inode)
        why = "it is the picture";
    else if (status.st_dev == player.device && status.st_ino == player.inode)
        why = "it is the player";
    if (!why.empty()) {
        why = "cannot write " + Quoted(path) + ": " + why;
        return false;
    }
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    return true;
}

} // namespace

std::string DefaultPlayer() {
    const std::string self = ProgramPath();
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    std::string player;
    for (const char* name : kDefaultPlayers) {
        player = folder + name;
        if (access(player.c_str(), F_OK) == 0) break;
    }
    return player;
}

bool ReadPicture(const std::string& path, StoredPicture& picture, std::string& why,
                 StoredSize size, const MakeProgress& progress) {
    Report(progress, MakeStage::Reading);
    if (!ReadInputFile(path, kMaxInputBytes, picture.file, why)) {
        why = "cannot read the picture " + Quoted(path) + ": " + why;
        return false;
    }
    // The PNG library writes its errors straight to standard error; the refusal below
    // says what went wrong in our one line.
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && null >= 0) dup2(null, 2);
    const bool ok = PictureToBmp(picture.file.bytes, picture.layout, why, size);
    if (savedStderr >= 0 && null >= 0) dup2(savedStderr, 2);
    if (null >= 0) close(null);
    if (savedStderr >= 0) close(savedStderr);
    if (!ok) why = "cannot read the picture " + Quoted(path) + ": " + why;
    return ok;
}

int StartZoomPercent(int width, int height) {
    for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
        if (*step <= 1.0 && int(width * *step) <= kFitWidth && int(height * *step) <= kFitHeight)
            return int(*step * 100);
    return int(kZoomSteps[0] * 100);
}

GridPlan PlanGrid(const BmpLayout& layout, int count, std::optional<int> zoomPercent) {
    GridPlan plan;
    plan.percent = zoomPercent ? *zoomPercent : StartZoomPercent(layout.width, layout.height);
    plan.refusal = SetPictureAtZoom(layout, plan.percent);
    if (plan.refusal.empty()) plan.refusal = GridRefusal(count, plan.percent);
    if (plan.refusal.empty()) {
        plan.rows = rows;
        plan.columns = columns;
        plan.cellWidth = cellWidth;
        plan.cellHeight = cellHeight;
    }
    return plan;
}

uint64_t PuzzleFileSize(uint64_t playerSize, const StoredPicture& picture, const GridPlan& grid) {
    const int64_t count = grid.Pieces();
    const int64_t sides = 2 * count - grid.rows - grid.columns; // the edges between pieces
    return playerSize + picture.file.bytes.size() + RecordSize(count, sides) + kTrailerSize;
}

bool MakePuzzleFile(const StoredPicture& picture, const MakeOptions& o, const std::string& output,
                    std::string& why, const MakeProgress& progress, const std::atomic<bool>* cancel,
                    uint32_t* seedUsed) {
    why.clear();
    Report(progress, MakeStage::Scaling);
    const BmpLayout& layout = picture.layout;
    const int percent =
        o.zoomPercent ? *o.zoomPercent : StartZoomPercent(layout.width, layout.height);
    why = SetPictureAtZoom(layout, percent);
    if (!why.empty() || Cancelled(cancel, why)) return false;

    Report(progress, MakeStage::Cutting);
    const uint32_t seed = o.seed ? *o.seed : uint32_t(std::time(nullptr));
    if (seedUsed) *seedUsed = seed;
    if (!CutPuzzle(o.pieces, seed, percent, why)) return false;
    KeepCurvesAtZoomOne();

    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    record.header.zoom = record.header.layoutZoom = int16_t(percent);
    record.header.fresh = !o.saved;
    record.header.timeLimit = o.minutes ? *o.minutes * 60000u : 0;

    const std::string playerPath = o.player.empty() ? DefaultPlayer() : o.player;
    InputFile player;
    if (!ReadInputFile(playerPath, kMaxInputBytes, player, why)) {
        why = "cannot read the player " + Quoted(playerPath) + ": " + why;
        return false;
    }
    std::string target;
    if (!CheckOutput(output, picture.file, player, target, why)) return false;
    std::vector<uint8_t> file;
    if (!WriteContainer(player.bytes, picture.file.bytes, record, file)) {
        why = "cannot make the puzzle: the player and picture are too large for one file";
        return false;
    }
    if (Cancelled(cancel, why)) return false;
    // Writes the file at target (where a link named by output leads) through a temporary
    // file beside it, so that a failure leaves no partial output.
    Report(progress, MakeStage::Writing);
    why = ReplaceFile(target, file);
    if (!why.empty()) why = "cannot write " + Quoted(output) + ": " + why;
    return why.empty();
}
