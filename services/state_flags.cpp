#include "services/state_flags.h"

#include "platform/ui.h"

std::atomic<uint32_t> stateFlags{0};
std::atomic<int32_t> busyCount{0};

void SetBusy(bool busy) {
    if (busy) {
        SetFlags(FlagBusy);
        SetCursor(CursorKind::Wait);
    } else {
        ClearFlags(FlagBusy);
        SetCursor(CursorKind::Arrow);
    }
}
