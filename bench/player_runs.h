// Programs run from a benchmark: the maker and the player as their users run them, and the
// line a player started with JIGSAW_DRAWN_BOARD_FILE writes after its first drawn board.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// CLOCK_MONOTONIC in nanoseconds, the clock of the drawn board's line.
int64_t MonotonicNs();

// Starts the program (found on PATH when not a path) without waiting for it; its process.
pid_t Start(std::vector<std::string> args);
// Starts the program and waits for it; its exit status, -1 when it did not exit.
int Run(std::vector<std::string> args);

struct DrawnBoard {
    pid_t pid = 0;
    int64_t ns = 0; // MonotonicNs() when the board was drawn
};
// The line, once it is whole.
std::optional<DrawnBoard> ReadDrawnBoard(const std::filesystem::path& path);
