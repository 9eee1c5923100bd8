#pragma once
// Test hooks of the container floor: the picture's and the reader's resets, the read
// ahead awaited, and the kept games' files and writes. Defined in container/.

#include <string>

// ---- The picture (picture.h) ----------------------------------------------------------

// Back to no picture at all.
void ResetPicture();
// Waits until a read ahead is done, keeping what it read.
void WaitForPrefetchedPicture();

// ---- The container reader (container_reader.h) ----------------------------------------

// The line of the last error report of a read; 0 when the last read reported none.
int ContainerErrorLine();
void ResetContainerReader();

// ---- Kept games (kept_game.h) ---------------------------------------------------------

// The kept file of the container at path; empty when it cannot be read or no state folder
// is known.
std::string KeptGameFileOf(const std::string& path);
// The kept file of the running puzzle; empty while nothing is kept.
std::string KeptGameFile();
// Records handed to the writer since the last reset.
int KeptGameWrites();
// Keeping stopped without a write, the writer's work done, the count at 0.
void ResetKeptGamesForTest();
