// The generator of the classic C library: the same seed gives the same puzzle everywhere.
#include "geometry/random.h"

#include <atomic>

namespace {

// Both threads may draw; each draw is one atomic step so that no value is handed out twice.
std::atomic<uint32_t> randomState{1};

uint32_t Next(uint32_t state) {
    return state * 214013u + 2531011u;
}

} // namespace

void SeedRandom(uint32_t seed) {
    randomState.store(seed);
}

int Rand() {
    uint32_t state = randomState.load();
    while (!randomState.compare_exchange_weak(state, Next(state))) {
    }
    return int((Next(state) >> 16) & 0x7FFF);
}
