// The record is taken under the game lock on the UI thread, when no drag or animation is
// moving pieces; the file is written by a thread of its own, so neither a tick nor a drag
// ever waits for the disk.
#include "container/kept_game.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "container/container_reader.h"
#include "container/records.h"
#include "container/saved_game.h"
#include "geometry/puzzle_model.h"
#include "input/mouse.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {

constexpr uint32_t kKeepIntervalMs = 2000;
constexpr size_t kMostKeptGames = 100;
constexpr int64_t kKeptSeconds = int64_t(90) * 24 * 60 * 60;
constexpr const char* kKeptSuffix = ".game";
constexpr size_t kKeyDigits = 16;
// A record of 270 pieces is about 60 KB; anything far bigger is no kept game.
constexpr size_t kMostKeptBytes = size_t(1) << 20;

class KeepCheck;

struct Keeper {
    bool on = false;
    std::string folder; // <state folder>/jigsaw
    std::string file;   // the running puzzle's kept game
    PuzzleRecord kept;  // what the file holds, or the game as it was made or read
    std::optional<PuzzleRecord> offered; // the kept game BeginKeeping found to resume
    KeepCheck* check = nullptr;          // the look put off; under the game lock
    int writes = 0;
};
Keeper keeper;

// ---- The writer thread ------------------------------------------------------------------

struct KeepJob {
    std::string file;
    std::optional<PuzzleRecord> record; // none: the file is removed
};

// Only the newest job waits: a record not yet written when a newer one comes is dropped.
struct Writer {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<KeepJob> next;
    bool working = false;
    bool stopping = false;
    bool failed = false; // the last record was not written: the next look writes it again
    std::thread thread;
};
Writer writer;

// False when the record could not be written; the old file is then left whole.
bool Carry(const KeepJob& job) {
    if (!job.record) {
        RemoveFile(job.file);
        return true;
    }
    std::vector<uint8_t> bytes;
    return WriteRecord(*job.record, bytes) &&
           MakeFolders(job.file.substr(0, job.file.find_last_of('/'))) &&
           ReplaceFile(job.file, bytes, kPrivateFileMode).empty();
}

void WriterLoop() {
    std::unique_lock lock(writer.mutex);
    for (;;) {
        writer.changed.wait(lock, [] { return writer.next || writer.stopping; });
        if (!writer.next) return;
        const KeepJob job = std::move(*writer.next);
        writer.next.reset();
        writer.working = true;
        lock.unlock();
        const bool carried = Carry(job);
        lock.lock();
        writer.failed = !carried;
        writer.working = false;
        writer.changed.notify_all();
    }
}

void HandToWriter(KeepJob job) {
    {
        std::lock_guard lock(writer.mutex);
        if (writer.thread.joinable()) {
            writer.next = std::move(job);
            writer.changed.notify_all();
            return;
        }
        try {
            writer.next = std::move(job);
            writer.thread = std::thread(WriterLoop);
            return;
        } catch (const std::system_error&) {
            job = std::move(*writer.next); // no thread: the job is done here
            writer.next.reset();
        }
    }
    const bool carried = Carry(job);
    std::lock_guard lock(writer.mutex);
    writer.failed = !carried;
}

bool LastWriteFailed() {
    std::lock_guard lock(writer.mutex);
    return writer.failed;
}

void WaitForWriter() {
    std::unique_lock lock(writer.mutex);
    writer.changed.wait(lock, [] { return !writer.next && !writer.working; });
}

void StopWriter() {
    {
        std::lock_guard lock(writer.mutex);
        writer.stopping = true;
        writer.changed.notify_all();
    }
    if (writer.thread.joinable()) writer.thread.join();
    std::lock_guard lock(writer.mutex);
    writer.thread = std::thread();
    writer.stopping = false;
}

// ---- Keeping as the game is played --------------------------------------------------

void CheckKeptGame();

// The look put off: its tick hands the look to the UI thread, where the game is read.
// Whoever destroys it (its tick, EndKeeping, Timer_End) leaves no look put off.
class KeepCheck final : public Timer {
  public:
    ~KeepCheck() override {
        if (keeper.check == this) keeper.check = nullptr;
    }
    int Tick() override {
        PostToUiThread(CheckKeptGame);
        delete this;
        return 0;
    }
};

bool GameUnderWay() {
    return buttonDown || busyCount.load() != 0 ||
           HasAnyFlag(FlagMaking | FlagRecut | FlagAutoSolving);
}

// What the kept file must follow: the game and how its pieces and boxes overlap, which a
// resumed game shows again. The clock and the play time go out with any write.
bool SameAsKept(const PuzzleRecord& record) {
    return SameGame(record, keeper.kept) && record.stackOrder == keeper.kept.stackOrder &&
           record.boxOrder == keeper.kept.boxOrder;
}

// The game as it stands handed to the writer when it differs from what was kept; a
// complete game has its file removed instead.
void KeepIfChanged() {
    PuzzleRecord record;
    bool complete;
    {
        TimerListGuard guard;
        record = RecordOfGame();
        complete = PuzzleComplete();
    }
    if (SameAsKept(record) && !LastWriteFailed()) return;
    keeper.kept = record;
    if (complete) {
        HandToWriter({keeper.file, std::nullopt});
        return;
    }
    ++keeper.writes;
    HandToWriter({keeper.file, std::move(record)});
}

void CheckKeptGame() {
    if (!keeper.on || !HasPuzzle()) return;
    if (GameUnderWay()) {
        KeepGameSoon();
        return;
    }
    KeepIfChanged();
}

// ---- The puzzle's name and its kept file --------------------------------------------

// A 64-bit multiplicative hash over the bytes, eight at a time.
uint64_t HashOf(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    };
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        mix(word);
    }
    for (; i < bytes.size(); ++i)
        mix(bytes[i]);
    mix(bytes.size());
    return hash;
}

std::string FileOfContainer(std::span<const uint8_t> container) {
    const std::string state = StateFolder();
    if (state.empty()) return std::string();
    char key[kKeyDigits + 1];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(HashOf(container)));
    return state + "/jigsaw/" + key + kKeptSuffix;
}

// The container of the file at path, picture to trailer, and its record; false when the
// file holds no container that passes the checks.
bool ReadContainerOf(const std::string& path, std::vector<uint8_t>& container, PuzzleRecord& record) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t trailer[kTrailerSize];
    bool read = false;
    if (fseeko(file, -off_t(kTrailerSize), SEEK_END) == 0 &&
        std::fread(trailer, 1, sizeof trailer, file) == sizeof trailer) {
        const off_t end = ftello(file) - off_t(kTrailerSize);
        const uint32_t offset = ReadTrailer(trailer);
        if (end >= 0 && offset < uint64_t(end)) {
            container.resize(size_t(uint64_t(end) - offset));
            read = fseeko(file, off_t(offset), SEEK_SET) == 0 &&
                   std::fread(container.data(), 1, container.size(), file) == container.size();
        }
    }
    std::fclose(file);
    uint32_t pictureSize = 0;
    return read && container.size() >= kPictureHeaderSize &&
           ReadBmpFileSize(std::span(container).first<kPictureHeaderSize>(), pictureSize) &&
           pictureSize <= container.size() &&
           ParseRecord(std::span(container).subspan(pictureSize), record) == ContainerStatus::Ok;
}

bool IsKeptName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.size() == kKeyDigits + std::strlen(kKeptSuffix) &&
           name.find_first_not_of("0123456789abcdef") == kKeyDigits;
}

void RemoveOldKeptGames() {
    std::vector<FolderEntry> games = FilesEndingWith(keeper.folder, kKeptSuffix);
    std::erase_if(games, [](const FolderEntry& e) { return !IsKeptName(e.path); });
    std::sort(games.begin(), games.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.modified > b.modified; });
    const int64_t oldest = int64_t(std::time(nullptr)) - kKeptSeconds;
    for (size_t i = 0; i < games.size(); ++i)
        if (i >= kMostKeptGames || games[i].modified < oldest) RemoveFile(games[i].path);
}

// Every piece where one group holding them all would put it: the same turn, the same box
// and the same whole-pixel offset from its home, as AlignGroup leaves a group.
bool IsComplete(const PuzzleRecord& r) {
    const PieceRecord& first = r.pieces.front();
    const int dx = int(first.x - first.homeX), dy = int(first.y - first.homeY);
    return std::all_of(r.pieces.begin(), r.pieces.end(), [&](const PieceRecord& p) {
        return p.rotation == first.rotation && p.box == first.box && int(p.x - p.homeX) == dx &&
               int(p.y - p.homeY) == dy;
    });
}

bool IsResumable(const PuzzleRecord& kept, const PuzzleRecord& own) {
    const RecordHeader &k = kept.header, &o = own.header;
    return !k.fresh && k.rows == o.rows && k.columns == o.columns && k.edgeCount == o.edgeCount &&
           kept.edges == own.edges && !SameGame(kept, own) && !IsComplete(kept);
}

} // namespace

std::optional<int64_t> BeginKeeping(const char* path) {
    keeper.offered.reset();
    if (ReadSetting(kSettingKeep) == 0) return std::nullopt;
    std::vector<uint8_t> container;
    PuzzleRecord own;
    if (!ReadContainerOf(path ? std::string(path) : ProgramPath(), container, own))
        return std::nullopt;
    keeper.file = FileOfContainer(container);
    if (keeper.file.empty()) return std::nullopt;
    keeper.folder = keeper.file.substr(0, keeper.file.find_last_of('/'));
    keeper.on = true;
    RemoveOldKeptGames();

    const std::optional<int64_t> left = FileModifiedTime(keeper.file);
    if (!left) return std::nullopt;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(keeper.file, kMostKeptBytes);
    PuzzleRecord kept;
    if (!bytes || ParseRecord(*bytes, kept) != ContainerStatus::Ok || !IsResumable(kept, own)) {
        RemoveFile(keeper.file);
        return std::nullopt;
    }
    keeper.offered = std::move(kept);
    return left;
}

int ReadKeptGame(const char* path) {
    if (!keeper.offered) return 0;
    const PuzzleRecord record = std::move(*keeper.offered);
    keeper.offered.reset();
    return ReadContainerWithRecord(path, record);
}

void DiscardKeptGame() {
    keeper.offered.reset();
    if (keeper.on) HandToWriter({keeper.file, std::nullopt});
}

void KeepFromHere() {
    if (keeper.on) keeper.kept = GameRecordNow();
}

void KeepGameSoon() {
    if (!keeper.on) return;
    TimerListGuard guard;
    if (keeper.check) return;
    keeper.check = new KeepCheck;
    keeper.check->Activate(kKeepIntervalMs, 1);
}

void KeepGameNow() {
    if (!keeper.on) return;
    if (HasPuzzle() && !HasAnyFlag(FlagMaking | FlagRecut)) KeepIfChanged();
    WaitForWriter();
}

void EndKeeping() {
    KeepGameNow();
    {
        TimerListGuard guard;
        delete keeper.check;
    }
    StopWriter();
    keeper.on = false;
}

void KeepUnderSavedFile(std::span<const uint8_t> file, const PuzzleRecord& saved) {
    if (!keeper.on || file.size() < kTrailerSize) return;
    const uint32_t offset = ReadTrailer(file.last<kTrailerSize>());
    const size_t end = file.size() - kTrailerSize;
    if (offset >= end) return;
    const std::string moved = FileOfContainer(file.subspan(offset, end - offset));
    if (moved.empty() || moved == keeper.file) return;
    HandToWriter({keeper.file, std::nullopt}); // its game is in the saved file now
    keeper.file = moved;
    keeper.kept = saved;
}

std::string KeptGameFileOf(const std::string& path) {
    std::vector<uint8_t> container;
    PuzzleRecord record;
    return ReadContainerOf(path, container, record) ? FileOfContainer(container) : std::string();
}

std::string KeptGameFile() {
    return keeper.on ? keeper.file : std::string();
}

int KeptGameWrites() {
    return keeper.writes;
}

void ResetKeptGamesForTest() {
    WaitForWriter();
    {
        TimerListGuard guard;
        delete keeper.check;
    }
    StopWriter();
    writer.failed = false;
    keeper = Keeper{};
}
