#pragma once
// The making driver: turns the loaded picture (and, while a container is read, its
// records) into a playable puzzle.

// Returns 1 when a puzzle stands, 0 otherwise.
int MakePuzzle(int requestedCount);
