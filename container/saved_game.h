#pragma once
// Keeping a game: the live puzzle written as a saved-game puzzle of its own (the player's
// program, the picture as carried, the saved record and the trailer), and whether the
// game has changed since it was made, read or last saved.

#include <string>

#include "formats/container_format.h"

// Where Save as proposes to write: beside the file being played, its name with "-saved"
// appended, or unchanged when it ends so already (a resumed game saves where it came from).
std::string ProposedSaveName();
// Writes the saved game to path, replacing a file there whole (the running file too).
// Returns an empty text on success, after which the game counts as unchanged; else why
// it failed, with nothing written and an old file of that name untouched.
std::string SaveGame(const std::string& path);

// The saved record of the game as it stands (RecordOfGame), taken under the game lock.
PuzzleRecord GameRecordNow();
// Whether two records hold the same game: the same pieces' and boxes' records. The
// stacking order, the clock and the play time are no part of it.
bool SameGame(const PuzzleRecord& a, const PuzzleRecord& b);

// Takes the game as it stands as unchanged: after making or reading it, and after a save.
void MarkGameUnchanged();
// True when a piece has been moved, turned, boxed or arranged, or a box made, changed or
// destroyed, since the last MarkGameUnchanged; restacking alone is no change.
bool GameChanged();
