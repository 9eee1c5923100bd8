#include "services/state_flags.h"

std::atomic<uint32_t> stateFlags{0};
std::atomic<int32_t> busyCount{0};
