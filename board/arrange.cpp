#include "board/arrange.h"

#include <utility>

#include "geometry/puzzle_model.h"
#include "geometry/random.h"

void ShuffleOrder() {
    if (pieceCount <= 0 || int(stackOrder.size()) < pieceCount) return;
    for (int i = 0; i < pieceCount; ++i) {
        const int j = Rand() % pieceCount;
        std::swap(stackOrder[size_t(i)], stackOrder[size_t(j)]);
    }
}
