#pragma once
// The program-wide word of option and state bits, shared by both threads. Every change is
// one atomic operation on the named bits, so that changes of different bits made at the
// same time by the two threads are not lost.

#include <atomic>
#include <cstdint>

enum StateFlag : uint32_t {
    FlagMaking = 0x1,
    FlagPictureShown = 0x2,
    FlagAutoSolving = 0x4,
    FlagLoadingContainer = 0x8,
    FlagFill = 0x10,
    FlagBusy = 0x20,
    FlagGrayTemplate = 0x40,
    FlagPeeking = 0x80,
    FlagRecut = 0x100,
    FlagSound = 0x200,
    FlagBorderCursor = 0x400,
    FlagDragging = 0x800,
    FlagOutlineSolved = 0x1000,
    FlagFastDrag = 0x2000,
    FlagFreshContainer = 0x4000,
    FlagStopClock = 0x20000,
    FlagOverBox = 0x40000,
};

extern std::atomic<uint32_t> stateFlags;
// Running hint animations; while nonzero the UI keeps away from the board.
extern std::atomic<int32_t> busyCount;

inline void SetFlags(uint32_t bits) {
    stateFlags.fetch_or(bits);
}
inline void ClearFlags(uint32_t bits) {
    stateFlags.fetch_and(~bits);
}
// Sets or clears the bits and returns whether they are set afterwards.
inline bool ToggleFlags(uint32_t bits) {
    return (stateFlags.fetch_xor(bits) & bits) == 0;
}
inline bool HasFlags(uint32_t bits) {
    return (stateFlags.load() & bits) == bits;
}
inline bool HasAnyFlag(uint32_t bits) {
    return (stateFlags.load() & bits) != 0;
}
// A long operation begins (FlagBusy and the wait cursor) or ends (neither, the arrow).
void SetBusy(bool busy);
