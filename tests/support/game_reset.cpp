#include "game_reset.h"

#include "board/background.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/picture.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "hints/auto_solve.h"
#include "hints/neighbours.h"
#include "hints/peek.h"
#include "input/mouse.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/boxes.h"
#include "tests/hooks/container.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/hints.h"
#include "tests/hooks/input.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/hooks/timers.h"
#include "timers/clock.h"
#include "timers/timer.h"

void ResetGameForTest() {
    // The mouse first: a drag still under way holds buffers the release frees.
    ResetMouse();
    ResetClock();
    ResetKeptGamesForTest();
    ResetProgressDisplay();
    PumpMessages();
    ReleasePuzzle();
    ClearReleaseHooks();
    ResetBoxes();
    ResetRendering();
    ResetBackground();
    ResetView();
    ResetPicture();
    ResetContainerReader();
    ResetPuzzleModel();
    ResetTimersForTest();
    SetTimerClock(nullptr);
    ResetStateFlags();
    ResetSmallDialogs();
    ResetHints();
    autoSolveDialog = nullptr;
    SetPeekDuration(0);
    ClearTestScript();
}
