#pragma once
// Test hooks of the services.

#include "services/state_flags.h"

// The flags and the busy count back to the start-up state.
inline void ResetStateFlags() {
    stateFlags.store(0);
    busyCount.store(0);
}
