#pragma once
// The user's puzzles folder: where the maker's window writes its puzzles, how their file
// names are made, and the list of what is there with a thumbnail of each picture. The
// thumbnails are cached, so that listing reads none of the puzzle files again until one
// changes.

#include <cstdint>
#include <string>
#include <vector>

// $XDG_DATA_HOME/jigsaw/puzzles, by default ~/.local/share/jigsaw/puzzles.
std::string PuzzlesFolder();
// $XDG_CACHE_HOME/jigsaw/thumbnails, by default ~/.cache/jigsaw/thumbnails.
std::string ThumbnailFolder();
// Makes folder and the folders above it where missing. False, with why, when it cannot.
bool MakeFolder(const std::string& folder, std::string& why);

// name as a file name: path separators and control characters become "_", leading dots,
// dashes and blanks and trailing blanks go, and it is cut to a length every file system
// takes (at a whole character). "puzzle" when nothing is left.
std::string SafePuzzleName(const std::string& name);
// The name a puzzle of the picture at path gets by default: the picture's name without
// its folder and extension, made safe.
std::string PuzzleNameOfPicture(const std::string& picturePath);
// folder/name when nothing of that name is there, else folder/"name (2)", "name (3)", ...
// the first free one. name is made safe first.
std::string FreePuzzlePath(const std::string& folder, const std::string& name);

struct PuzzleEntry {
    std::string path;
    std::string name;     // the file's name
    int64_t modified = 0; // nanoseconds since the epoch
    int pieces = 0;
    bool saved = false;    // a saved game, else a fresh puzzle
    std::string thumbnail; // the cached thumbnail (PNG), empty when none could be made
};

// What the puzzle file at path holds, its thumbnail made into cacheFolder where the cache
// has none for the file as it is now (path, size and modification time). False when it
// is no puzzle.
bool ReadPuzzleEntry(const std::string& path, const std::string& cacheFolder, PuzzleEntry& entry);
// The puzzles in folder, newest first (by name where equally new): its regular files that
// hold a puzzle, hidden files skipped.
std::vector<PuzzleEntry> ListPuzzles(const std::string& folder, const std::string& cacheFolder);

// The longest file name SafePuzzleName gives, in bytes: room for " (999)" within the 255
// bytes a name may have.
constexpr size_t kMaxPuzzleNameBytes = 240;
