#pragma once
// Every game in progress kept on its own, so that a crash, a kill or the end of the desktop
// session loses nothing. What is kept is the saved record of the game alone (no player, no
// picture), one file a puzzle under <state folder>/jigsaw/ (StateFolder: $XDG_STATE_HOME,
// else ~/.local/state), named by a 64-bit hash of the puzzle's container as its file
// carries it: the bytes from the picture's first to the trailer, read once at start. A
// moved or copied puzzle keeps its name; a saved game is a container of its own and keeps
// its game under its own name (a save over the running file moves the game there).
// UI thread throughout. Nothing is reported: keeping that fails leaves the kept file whole.

#include <cstdint>
#include <optional>
#include <span>

#include "formats/container_format.h"

// ---- Starting -------------------------------------------------------------------------

// Starts keeping the games of the container at path (null: the program's own file), unless
// "Common" "keep" is 0, no state folder is known or the container cannot be read. Kept
// games beyond the newest 100 or older than 90 days are removed first. Returns when this
// puzzle's kept game was left (seconds since 1970) if it is one to resume: a record that
// passes the container's checks, a saved game of this puzzle's cut that differs from the
// container's own record and is not complete. Any other kept file of the puzzle is removed.
std::optional<int64_t> BeginKeeping(const char* path);
// Reads the container at path with the kept game that BeginKeeping offered in place of its
// own record, as a saved game is read (ReadContainerWithRecord). 0 without such a game.
int ReadKeptGame(const char* path);
// Removes this puzzle's kept game: the puzzle starts as it always did.
void DiscardKeptGame();
// The game as it stands counts as kept, without a write: after a game is made or read.
void KeepFromHere();

// ---- As the game is played ----------------------------------------------------------

// After anything the player did: within 2 s the game is compared with what was kept last
// and, when a piece or box or the order they overlap in differs, its record (the clock's
// time left and the play time with it) is handed to the writer thread. While a drag, an animation or a making is
// under way the look is put off by another 2 s; a complete game has its file removed.
// So at most one write goes out every 2 s, and the last change within 2 s.
void KeepGameSoon();
// The same at once, waiting until the file is written: for quitting.
void KeepGameNow();
// KeepGameNow, then keeping stops: the look put off is dropped, the writer thread ends.
void EndKeeping();
// After the game was saved over the running file (its bytes): the game goes on under the
// name of the file's new container, the kept file of the old one removed.
void KeepUnderSavedFile(std::span<const uint8_t> file, const PuzzleRecord& saved);
