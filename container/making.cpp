// The making driver: grid, arrays, records, pieces and their images, layout, board and
// clock, in that order, with the progress display open while the heavy steps run.
#include "container/making.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>
#include <thread>

#include "board/background.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/picture.h"
#include "container/puzzle_grid.h"
#include "container/saved_game.h"
#include "container/zoom.h"
#include "dialogs/progress.h"
#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/turning.h"
#include "input/arrange.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace {

constexpr int kMessageSize = 128; // messageText: a string-table text for a message box
constexpr uint32_t kProgressPlacement = 132;

int Ask(int stringId) {
    const std::string text = LoadString(stringId, kMessageSize);
    return MessageBox(text.c_str(), LoadString(StringCaption), BoxIcon::Question,
                      BoxButtons::YesNo);
}

void Warn(const std::string& text) {
    MessageBox(text.c_str(), LoadString(StringCaption), BoxIcon::Warning);
}

ColorRef ReadColor(const ColorSetting& setting) {
    return Rgb(ReadSetting(setting.red), ReadSetting(setting.green), ReadSetting(setting.blue));
}

// The arrays of a new puzzle, a fresh container and a saved game, sized from pieceCount.
bool AllocateArrays() {
    try {
        TimerListGuard guard;
        if (!AllocatePuzzle()) return false;
        AllocateBoardLists(size_t(pieceCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A re-cut that cannot be finished goes back to the zoom of the last layout, once: when
// that fails too the puzzle is given up.
bool FallBackToLayoutZoom() {
    if (ZoomBack()) return true;
    ClearFlags(FlagRecut);
    return false;
}

// The grid: kept for a container or a re-cut, new from the count otherwise.
bool FixGrid(int requested) {
    if (HasAnyFlag(FlagLoadingContainer | FlagRecut)) {
        cellWidth = pictureWidth / columns;
        cellHeight = pictureHeight / rows;
        return true;
    }
    return GridForNewPuzzle(requested) != 0;
}

// Every piece initialised in row-major order; false once Stop was pressed (the loop still
// runs to the end, as every piece takes edges from the ones before it).
bool InitPieces(const Rect& client) {
    bool stopped = false;
    for (int n = 0; n < pieceCount; ++n) {
        if (!stopped && !Progress_Step(n)) stopped = true;
        TimerListGuard guard;
        InitGridPiece(OffsetRect(client, scrollX, scrollY), n);
    }
    return !stopped;
}

enum class Built { All, Stopped, Failed };

// Threads that cut pieces side by side: a few, as the cut soon waits on memory.
int CutThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

// Every piece's mask and image; a restored piece is put back where the record has it. On
// Stop or failure pieceCount is the number of pieces built. The pieces are cut in batches
// of a few milliseconds, so that the bar moves and Stop is seen between them; the steps of
// a batch come before its pieces, as each step comes before its piece.
Built BuildImages() {
    Progress_SetText(LoadString(StringPreparingGraphics));
    Progress_SetTotal(pieceCount);
    const bool restoring = HasFlags(FlagLoadingContainer);
    PieceCutter cutter(CutThreads());
    const int batch = cutter.BatchLength();
    for (int first = 0; first < pieceCount;) {
        const int end = std::min(pieceCount, first + batch);
        int stepped = first;
        while (stepped < end && Progress_Step(stepped))
            ++stepped;
        TimerListGuard guard;
        const int built = first + cutter.Build(first, stepped); // a failure it has reported
        if (restoring)
            for (int i = first; i < built; ++i)
                RestorePosition(i);
        if (built < stepped) {
            pieceCount = built;
            return Built::Failed;
        }
        if (stepped < end) {
            pieceCount = stepped;
            return Built::Stopped;
        }
        first = end;
    }
    return Built::All;
}

// A new puzzle or a fresh container: shuffled, scattered if from a container, and turned
// at random if the user wishes.
void LayOutAnew() {
    {
        TimerListGuard guard;
        std::iota(stackOrder.begin(), stackOrder.end(), 0);
        ShuffleOrder();
        if (HasFlags(FlagFreshContainer)) Scatter();
    }
    Progress_End();
    SetBusy(true);
    if (Ask(StringRotateRandomly) == BoxYes) {
        TimerListGuard guard;
        RotateRandomly(1, false);
    }
}

// A saved game or a re-cut: the groups are found again (or re-aligned). False on Stop.
bool JoinAgain() {
    Progress_SetText(LoadString(StringJoining));
    Progress_SetTotal(pieceCount);
    const bool recut = HasFlags(FlagRecut);
    for (int i = 0; i < pieceCount; ++i) {
        if (!Progress_Step(i)) return false;
        TimerListGuard guard;
        if (recut) {
            AlignGroup(i, false);
            continue;
        }
        // Each attempt joins one side at most, so every piece is tried twice.
        for (int attempt = 0; attempt < 2; ++attempt)
            if (LinkNeighbours(pieces[size_t(i)], true) >= 0) AlignGroup(i, false);
    }
    return true;
}

void DrawOutlines() {
    TimerListGuard guard;
    for (int j = pieceCount - 1; j >= 0; --j) {
        Piece& p = pieces[size_t(stackOrder[size_t(j)])];
        if (!p.imageDC) continue;
        DrawPieceOutline(p, *p.imageDC, 0, 0, p.index == lastPiece ? lastPieceColor : curveColor,
                         false);
    }
}

void DrawBoard(const Rect& client) {
    TimerListGuard guard;
    PaintBackground(false);
    CopyBackground(client, true);
    ComposeWindowRect(client); // the whole copy covers the window
    Present(OffsetRect(client, scrollX, scrollY));
}

void StartClock() {
    if (HasFlags(FlagLoadingContainer) && !HasFlags(FlagFreshContainer))
        new ClockTimer(SavedTimeLimit());
    else if (!HasFlags(FlagRecut) && pieces[0].GroupCount() < pieceCount)
        new ClockTimer(kAskTimeLimit);
}

// A game made or read starts its play time (a saved game's goes on) and has nothing
// to save or keep yet; a re-cut goes on with the game as it was.
void StartGame() {
    if (HasFlags(FlagRecut)) return;
    StartPlayTime(SavedPlayTime());
    MarkGameUnchanged();
    KeepFromHere();
}

// What is left when making cannot finish: a re-cut goes back, anything else is released.
int Failure() {
    ClearFlags(FlagMaking);
    Progress_End();
    if (HasFlags(FlagRecut)) {
        Progress_DisableStop(1);
        zoomRatio = layoutZoom / zoom;
        pieceCount = rows * columns;
        const bool back = FallBackToLayoutZoom();
        Progress_DisableStop(0);
        if (back) {
            SetBusy(false);
            return 1;
        }
    }
    if (HasFlags(FlagLoadingContainer)) {
        ClearFlags(FlagLoadingContainer);
        ReleasePicture(true);
    }
    ReleaseWholePuzzle();
    if (zoom != 1.0) {
        ReleasePicture(true);
        zoom = 1.0;
    }
    UpdateTitle();
    SetBusy(false);
    return 0;
}

} // namespace

int MakePuzzle(int requestedCount) {
    const bool outlineSolved = HasFlags(FlagOutlineSolved);
    auto restoreOutlineFlag = [outlineSolved] {
        if (outlineSolved)
            SetFlags(FlagOutlineSolved);
        else
            ClearFlags(FlagOutlineSolved);
    };
    if (requestedCount <= 1) return 0;
    if (zoom != 1.0 && !HasAnyFlag(FlagLoadingContainer | FlagRecut)) {
        Warn(LoadString(StringCannotRemakeZoomed, kMessageSize));
        return 0;
    }
    {
        // A glide stamps, turns and moves pieces: the old puzzle is set aside once none runs.
        TimerListGuard guard(kOnceAnimationsEnd);
        moveCounter = 1;
        // A piece a stopped re-cut left without images is upright already, its turn kept.
        if (HasFlags(FlagRecut))
            for (Piece& p : pieces)
                if (p.imageDC) UnturnForRemake(p);
        ReleasePuzzle();
    }

    if (!FixGrid(requestedCount)) return 0;
    pieceCount = rows * columns;
    const std::string tooMany = LoadString(StringTooManyPieces, kMessageSize);
    if (pieceCount > kMaxPieces) {
        Warn(tooMany);
        return Failure();
    }

    const Rect client = ClientRect();
    curveColor = ReadColor(kSettingCurvesColor);
    lastPieceColor = ReadColor(kSettingLastPieceColor);
    UpdateTitle();
    snapTolerance = cellWidth / 4 < 10 ? cellWidth / 4 : 10;

    if (!HasFlags(FlagRecut) && !AllocateArrays()) {
        ReportError(nullptr, ErrorAllocate, 452);
        ReleaseWholePuzzle(); // nothing half-made is left behind
        return 0;
    }
    if (!windowDC) {
        ReleaseWholePuzzle();
        return 0;
    }

    SetBusy(true);
    {
        TimerListGuard guard;
        ForgetDragSprite(); // it holds the board at the old zoom
        if (!CreateDragDCs()) ReportError(nullptr, ErrorCreateDC, 462); // making goes on
    }
    SetFlags(FlagMaking);
    ClearFlags(FlagFill);
    if (ReadSetting(kSettingFill)) SetFlags(FlagFill);

    {
        TimerListGuard guard;
        // What is seen while the pieces are cut. Where the making shows the picture, the
        // board is painted again after it, with the background buffer.
        if (MakingShowsThePicture())
            PaintBackgroundOn(backBuffer);
        else
            PaintBackground(false);
        SetFlags(FlagPictureShown);
        Present(client);
        DirtyReset();
    }

    progressDisplay.ownDialog = 1;
    if (!Progress_Begin(nullptr, LoadString(StringPreparingPieces), kProgressBarControl,
                        kProgressTextControl, kProgressPlacement)) {
        ReleaseWholePuzzle();
        ClearFlags(FlagMaking);
        SetBusy(false);
        return 0;
    }
    Progress_SetTotal(pieceCount);

    {
        TimerListGuard guard;
        if (HasFlags(FlagLoadingContainer)) {
            RestorePieces();
            // Cut upright; the stored turn comes back as each piece's images are built.
            for (Piece& p : pieces)
                UnturnForRemake(p);
            RestoreEdges();
        }
        FixEdgeEnds();
    }
    if (!InitPieces(client)) return Failure();

    ClearFlags(FlagOutlineSolved); // every side in one colour while the images are cut
    const Built built = BuildImages();
    restoreOutlineFlag();
    // A failed image goes back to the last layout only from a re-cut: a puzzle being read
    // or made has none, and cutting it again from the same records fails the same way.
    if (built != Built::All) return Failure();

    if (HasFlags(FlagFreshContainer) || !HasAnyFlag(FlagLoadingContainer | FlagRecut)) {
        LayOutAnew();
    } else {
        PlaceForJoining();
        const bool joined = JoinAgain();
        PlaceLoosePiecesBack();
        if (!joined) return Failure();
    }
    Progress_End();
    SetBusy(true);

    if (HasFlags(FlagLoadingContainer) && !HasFlags(FlagFreshContainer)) RestoreBoxes();
    if (HasFlags(FlagLoadingContainer) && HasFlags(FlagGrayTemplate)) {
        ClearFlags(FlagGrayTemplate);
        BuildGrayTemplate();
    }
    ClearFlags(FlagPictureShown);
    {
        TimerListGuard guard;
        AdjustBoard();
    }
    ClearFlags(FlagMaking);

    DrawOutlines();
    DrawBoard(client);
    StartClock();
    StartGame();
    SetBusy(false);
    return 1;
}
