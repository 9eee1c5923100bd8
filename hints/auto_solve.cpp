#include "hints/auto_solve.h"

#include <cmath>

#include "board/background.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "dialogs/auto_solve_dialog.h"
#include "dialogs/progress.h"
#include "geometry/puzzle_model.h"
#include "geometry/turning.h"
#include "hints/neighbours.h"
#include "pieces/piece_commands.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/settings.h"
#include "services/state_flags.h"

std::atomic<DialogWindow*> autoSolveDialog{nullptr};

namespace {

constexpr int kMergeSound = 5207;

// Whether piece n lies at its place beside piece 0's cluster, as its fetch left it.
bool LiesAtClusterPlace(const Piece& n) {
    const Piece& a = pieces[0];
    // 180 and -180 are one orientation.
    return NormaliseAngle(n.rotation - a.rotation) == 0 &&
           std::fabs(n.x - n.homeX - (a.x - a.homeX)) < 1 &&
           std::fabs(n.y - n.homeY - (a.y - a.homeY)) < 1;
}

// The piece just fetched joins the cluster; its sound unless the merge completed the
// puzzle, which sounds on its own. An arrange during the fetch may have moved the piece or
// broken up the cluster it was brought to: merged from elsewhere, the next drop would pull
// it to its place in the group while the board still showed it where it was, so it stays
// apart, to be fetched again.
void MergeFetched() {
    if (lastNeighbour <= 0 || !IsValidPiece(lastNeighbour)) return;
    if (!LiesAtClusterPlace(pieces[size_t(lastNeighbour)])) return;
    MergeGroups(pieces[0], lastNeighbour);
    if (!PuzzleComplete() && HasFlags(FlagSound)) PlayWhenUnlocked(kMergeSound);
    // Brought beside a member at the board's edge, the piece may lie off the board.
    KeepGroupOnBoard(0);
}

void OnStop() {
    autoSolveDialog = nullptr;
}

} // namespace

void OnAutoSolveSlider(int position) {
    if (-position == moveStep.load()) return;
    moveStep = -position;
    WriteSetting(kSettingAutoSolveStep, position);
}

void AutoSolve() {
    if (!HasPuzzle()) return;
    AutoSolver* solver = NewHintObject<AutoSolver>(HintObject::AutoSolver);
    if (!solver) {
        ReportError(nullptr, ErrorCreateTimer, 0);
        return;
    }
    SetFlags(FlagAutoSolving);
    const BoardPoint target = PicturePlace();
    solver->savedFastDrag = HasFlags(FlagFastDrag) ? 1 : 0;
    ClearFlags(FlagFastDrag);
    SelectPiece(-1);
    solver->waitValue = busyCount.fetch_add(1) + 1;
    solver->done = 0;

    moveEvery = ReadSetting(kSettingAutoSolveDelta);
    const AutoSolveSlider slider{ReadSetting(kSettingAutoSolveMin),
                                 ReadSetting(kSettingAutoSolveMax),
                                 ReadSetting(kSettingAutoSolveStep)};
    moveStep = -slider.position;
    autoSolveDialog = CreateAutoSolveDialog(slider, {OnAutoSolveSlider, OnStop});
    progressDisplay.ownDialog = 0;
    if (!Progress_Begin(autoSolveDialog.load(), LoadString(StringAutosolving), kAutoSolveBarControl,
                        kAutoSolveTextControl, kPlaceCentred))
        ShowErrorBox(nullptr, "Progress bar not created!", 0);

    bool moverMade = true;
    {
        TimerListGuard guard;
        ForgetDragSprite();
        RightWayUp(0, -1);
        lastNeighbour = 0;
        TakeFromBox(0, true);
        moverMade =
            NewHintObject<Mover>(HintObject::Mover, 0, target.x, target.y, -1, 0) != nullptr;
        Puzzle_ChangeLast(0);
        Progress_SetTotal(pieceCount);
        solver->Activate(uint32_t(std::max(ReadSetting(kSettingAutoSolveFetchStep), 0)), 1);
    }
    // Solving goes on from where piece 0 lies.
    if (!moverMade) ReportError(nullptr, ErrorCreateTimer, 0);
}

int AutoSolver::Tick() {
    if (busyCount.load() != waitValue) return 1; // a fetch or a glide still runs
    if (done) {
        Finish();
        return 0;
    }
    if (!autoSolveDialog.load()) { // Stop was pressed
        done = 1;
        return 1;
    }
    MergeFetched();
    if (PuzzleComplete()) {
        done = 1;
        return 1;
    }
    if (!Progress_Step(pieces[0].GroupCount())) {
        done = 1;
        return 1;
    }
    FetchNeighbour(0, 1);
    return 1;
}

void AutoSolver::Finish() {
    Progress_End(); // from this thread the dialog's close is handed to the UI thread
    MergeFetched();
    ClearFlags(FlagAutoSolving);
    // The ordinary joining runs once on the last piece fetched.
    if (IsValidPiece(lastNeighbour)) MoveGroup(lastNeighbour, 0, 0, true, true);
    DirtyReset();
    if (PuzzleComplete()) {
        HideAllBoxes();
    } else {
        for (int i = kBoxCount - 1; i >= 0; --i)
            if (const int32_t b = boxOrder[i]; IsBoxInUse(b))
                DrawBoxContents(b, boxes[b].rect, false);
    }
    if (savedFastDrag) SetFlags(FlagFastDrag);
    Present(dirtyRect);
    busyCount.fetch_sub(1);
    delete this;
}
