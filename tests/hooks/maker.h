#pragma once
// Test hooks of the maker's window. Defined in maker/.

#include <functional>

#include "making/make_puzzle.h"

// ---- The window (maker_window.h) ------------------------------------------------------

// Called on the making thread as each stage of a making begins, before the stage runs;
// none by default.
void SetMakingStageListener(std::function<void(MakeStage)> listener);
