// A saved game is built from a record taken under the game lock; the file is read and
// written after the lock is let go, so a hint animation never waits for the disk.
#include "container/saved_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/picture.h"
#include "container/records.h"
#include "formats/container_format.h"
#include "platform/files.h"
#include "timers/timer.h"

namespace {

constexpr std::string_view kSavedSuffix = "-saved";
constexpr const char* kSourceChanged = "the puzzle file has changed since it was read";

PuzzleRecord unchanged; // what the changed test compares with

// The player's program and the picture of the file being played, its trailer checked
// against what was read from it (WriteContainer checks the picture's header): bytes up to
// the end of the picture, or why not.
std::string ReadCarried(std::vector<uint8_t>& carried) {
    std::FILE* file = std::fopen(containerSource.c_str(), "rb");
    if (!file) return std::strerror(errno);
    const size_t size = size_t(containerOffset) + pictureFileSize;
    uint8_t trailer[kTrailerSize];
    std::string why;
    carried.resize(size);
    if (fseeko(file, -off_t(kTrailerSize), SEEK_END) != 0 ||
        std::fread(trailer, 1, sizeof trailer, file) != sizeof trailer ||
        fseeko(file, 0, SEEK_SET) != 0 || std::fread(carried.data(), 1, size, file) != size)
        why = std::ferror(file) ? std::strerror(errno) : kSourceChanged;
    std::fclose(file);
    if (!why.empty()) return why;
    if (ReadTrailer(trailer) != containerOffset) return kSourceChanged;
    return std::string();
}

} // namespace

PuzzleRecord GameRecordNow() {
    TimerListGuard guard; // a hint animation must not tear the record
    return RecordOfGame();
}

bool SameGame(const PuzzleRecord& a, const PuzzleRecord& b) {
    return a.pieces == b.pieces && a.boxes == b.boxes;
}

std::string ProposedSaveName() {
    if (containerSource.ends_with(kSavedSuffix)) return containerSource;
    return containerSource + std::string(kSavedSuffix);
}

std::string SaveGame(const std::string& path) {
    PuzzleRecord record = GameRecordNow();
    std::vector<uint8_t> carried;
    if (std::string why = ReadCarried(carried); !why.empty()) return why;
    const std::span<const uint8_t> all(carried);
    std::vector<uint8_t> file;
    if (!WriteContainer(all.first(containerOffset), all.subspan(containerOffset), record, file))
        return kSourceChanged;
    if (std::string why = ReplaceFile(path, file); !why.empty()) return why;
    std::error_code unknown;
    if (std::filesystem::equivalent(path, containerSource, unknown)) KeepUnderSavedFile(file, record);
    unchanged = std::move(record);
    return std::string();
}

void MarkGameUnchanged() {
    unchanged = GameRecordNow();
}

bool GameChanged() {
    return !SameGame(GameRecordNow(), unchanged);
}
