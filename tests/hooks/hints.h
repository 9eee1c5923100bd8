#pragma once
// Test hooks of the hints: allocations that fail, a hook between a fetch's legs, the
// peek's length and the reset. Defined in hints/.

#include <cstdint>
#include <functional>

#include "hints/neighbours.h"

// ---- Neighbours (neighbours.h) --------------------------------------------------------

// The next allocation of that kind fails once, as if memory had run out.
void FailNextHintAllocation(HintObject kind);
// Runs hook on the timer thread, under the lock, whenever a fetch's first leg has ended
// and before its second leg starts, so that a test can act between the legs; null for none.
void SetBetweenLegsHook(std::function<void()> hook);
// Back to the start-up state: no neighbour, no selection saved, default speeds, no hook.
void ResetHints();

// ---- Peek (peek.h) --------------------------------------------------------------------

// How long Peek shows the picture; 0 restores kPeekMilliseconds.
void SetPeekDuration(uint32_t ms);
