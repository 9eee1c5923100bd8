#include "board/blink.h"

#include <new>

#include "board/rendering.h"
#include "geometry/puzzle_model.h"
#include "services/state_flags.h"

int Blinker::Tick() {
    if (remaining > 0) {
        // The puzzle cannot go while busyCount is raised; the check only guards misuse.
        if (IsValidPiece(piece)) ShowPiece(pieces[size_t(piece)], phase != 0, true);
        --remaining;
        phase = 1 - phase;
        return 1;
    }
    busyCount.fetch_sub(1);
    delete this;
    return 0;
}

int BlinkPiece(int32_t piece, int32_t steps, uint32_t interval) {
    Blinker* blinker = new (std::nothrow) Blinker(piece, steps);
    if (!blinker) return 0;
    busyCount.fetch_add(1);
    blinker->Activate(interval, 1);
    return 1;
}
