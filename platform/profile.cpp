// Profile files over SimpleIni, guarded so that a write never loses what was in the file.
#include "platform/profile.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Plain char data: SimpleIni's Unicode conversion is not needed. Debian's header keeps
// the template bodies behind SI_IMPLEMENTATION; this is the one file that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

enum class FileState { Absent, Unreadable, Read };

// Which version of a file was read: a change through any writer shows in one of these.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool operator==(const FileVersion& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool ReadAll(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, size_t(n));
    }
}

// Opens the regular file at path for reading: Read with fd and status set, else why not.
FileState OpenRegularFile(const std::string& path, int& fd, struct stat& status) {
    // Without blocking, so that a pipe in the file's place cannot hang the reader.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileState::Absent : FileState::Unreadable;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return FileState::Unreadable;
    }
    return FileState::Read;
}

FileState ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd;
    struct stat status;
    if (const FileState state = OpenRegularFile(path, fd, status); state != FileState::Read)
        return state;
    const bool ok = ReadAll(fd, text);
    close(fd);
    return ok ? FileState::Read : FileState::Unreadable;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsCommentStart(char c) {
    return c == ';' || c == '#';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

// What a line-by-line reading of the file finds, read the way SimpleIni reads it.
struct Layout {
    bool garbled = false;
    // Comment lines after the last entry: SimpleIni attaches a comment to the entry that
    // follows it, so these would be dropped by a save. npos when there are none.
    size_t trailingComments = std::string_view::npos;
};

Layout ScanProfile(std::string_view text) {
    Layout layout;
    auto garbled = [&layout] {
        layout.garbled = true;
        return layout;
    };
    if (text.find('\0') != std::string_view::npos) return garbled();
    size_t pos = text.starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
    // SimpleIni keeps the comment lines at the very start (from column 0, up to the first
    // other line) as the file comment.
    bool inFileComment = true;
    size_t pendingComment = std::string_view::npos;
    std::set<std::string> sections;
    std::set<std::string> keys;
    std::string section;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        size_t lineStart = pos;
        pos = end;
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

        if (inFileComment && !line.empty() && IsCommentStart(line.front())) continue;
        inFileComment = false;

        std::string_view item = TrimBlanks(line);
        if (item.empty()) continue;
        if (IsCommentStart(item.front())) {
            if (pendingComment == std::string_view::npos) pendingComment = lineStart;
            continue;
        }
        pendingComment = std::string_view::npos;
        if (item.front() == '[') {
            size_t close = item.find(']');
            if (close == std::string_view::npos || close + 1 != item.size()) return garbled();
            section = Lowered(TrimBlanks(item.substr(1, close - 1)));
            // SimpleIni writes no line for a section without a name and moves its keys
            // and comments to the top.
            if (section.empty() || !sections.insert(section).second) return garbled();
            keys.clear();
            continue;
        }
        size_t equals = item.find('=');
        if (equals == std::string_view::npos || equals == 0) return garbled();
        sections.insert(section); // keys before any "[section]" form the nameless one
        if (!keys.insert(Lowered(TrimBlanks(item.substr(0, equals)))).second) return garbled();
    }
    layout.trailingComments = pendingComment;
    return layout;
}

// File times come from a coarse clock, and the coarsest file systems keep whole seconds
// or two: a change this soon after the last one may leave size, inode and times as they
// were, so such a version is compared byte for byte.
constexpr time_t kTimeStampSlack = 3;

// The settings file as last parsed or written. A read or a write parses it again only
// when it changed.
struct ParsedFile {
    std::mutex mutex;
    std::string path; // empty when nothing is kept
    FileVersion version;
    bool trusted = false; // the version alone tells whether the file changed
    std::string text;
    Layout layout;
    std::unique_ptr<CSimpleIniA> ini; // null when the file is garbled
    unsigned long parses = 0;
};

ParsedFile& Parsed() {
    static ParsedFile* parsed = new ParsedFile; // never destroyed: readers may outlive main
    return *parsed;
}

bool OldEnough(const FileVersion& version) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - version.changed.tv_sec > kTimeStampSlack &&
           now.tv_sec - version.modified.tv_sec > kTimeStampSlack;
}

FileVersion VersionOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// Keeps text as the file at path, parsed unless it is the text kept already. Under the
// lock.
void KeepParsed(ParsedFile& parsed, const std::string& path, std::string text) {
    if (parsed.path == path && text == parsed.text) return;
    parsed.path.clear();
    parsed.layout = ScanProfile(text);
    parsed.ini.reset();
    if (!parsed.layout.garbled) {
        auto ini = std::make_unique<CSimpleIniA>();
        ini->SetQuotes(true);
        if (ini->LoadData(text) >= 0) parsed.ini = std::move(ini);
    }
    parsed.text = std::move(text);
    parsed.path = path;
    ++parsed.parses;
}

bool CreateNewFile(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data.data(), data.size());
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path.c_str());
    return ok;
}

// Writes a sibling file and renames it over the old one, so that a failure part way
// leaves the old file as it was. A link is followed, so the file it names is replaced.
bool ReplaceFile(const std::string& path, const std::string& data) {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        free(resolved);
    }
    struct stat old;
    if (stat(target.c_str(), &old) != 0) return false;
    std::string temporary = target + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, old.st_mode & 07777) == 0 && WriteAll(fd, data.data(), data.size()) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

struct QuotedValue {
    std::string section, key, value; // the value as it reads
};

// SimpleIni quotes only values with outer blanks, and reading strips one pair of quotes
// from any value: a value that itself begins and ends with a quote gets a pair more.
// Returns what it quoted.
std::vector<QuotedValue> QuoteQuotedValues(CSimpleIniA& ini) {
    std::vector<QuotedValue> quoted;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const CSimpleIniA::Entry& section : sections) {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const CSimpleIniA::Entry& key : keys) {
            const std::string_view value = ini.GetValue(section.pItem, key.pItem, "");
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                quoted.push_back({section.pItem, key.pItem, std::string(value)});
        }
    }
    for (const QuotedValue& q : quoted)
        ini.SetValue(q.section.c_str(), q.key.c_str(), ("\"" + q.value + "\"").c_str());
    return quoted;
}

void UnquoteValues(CSimpleIniA& ini, const std::vector<QuotedValue>& quoted) {
    for (const QuotedValue& q : quoted)
        ini.SetValue(q.section.c_str(), q.key.c_str(), q.value.c_str());
}

bool HasBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// Names that read back as given: no line breaks or NULs, no outer blanks, nothing that
// the reader would take for a comment, a section line or the end of a key.
bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
    if (HasBreakOrNul(section) || HasBreakOrNul(key) || HasBreakOrNul(value)) return false;
    if (section.find(']') != section.npos || TrimBlanks(section) != section) return false;
    if (key.empty() || TrimBlanks(key) != key || key.find('=') != key.npos) return false;
    return key.front() != '[' && !IsCommentStart(key.front());
}

} // namespace

std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    ParsedFile& parsed = Parsed();
    std::lock_guard lock(parsed.mutex);
    // Every read looks at the file as it is now; only the parse is saved.
    int fd;
    struct stat status;
    if (OpenRegularFile(path, fd, status) != FileState::Read) return std::nullopt;
    const FileVersion version = VersionOf(status);
    const bool same = parsed.path == path && parsed.version == version;
    if (!same || !parsed.trusted) {
        std::string text;
        if (!ReadAll(fd, text)) {
            close(fd);
            parsed.path.clear();
            return std::nullopt;
        }
        KeepParsed(parsed, path, std::move(text));
        parsed.version = version;
        parsed.trusted = OldEnough(version);
    }
    close(fd);
    if (!parsed.ini) return std::nullopt;
    const char* value = parsed.ini->GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value) return std::nullopt;
    return std::string(value);
}

unsigned long ProfileParseCount() {
    ParsedFile& parsed = Parsed();
    std::lock_guard lock(parsed.mutex);
    return parsed.parses;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (!ValidNames(section, key, value)) return false;
    ParsedFile& parsed = Parsed();
    std::lock_guard lock(parsed.mutex);
    std::string text;
    FileState state = ReadWholeFile(path, text);
    if (state == FileState::Unreadable) return false;
    // The file as read now, parsed once: the read that follows finds it parsed.
    KeepParsed(parsed, path, std::move(text));
    if (!parsed.ini) return false;
    CSimpleIniA& ini = *parsed.ini;
    const char* old = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (old && value == old) return true; // the file says so already
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
        parsed.path.clear();
        return false;
    }
    // Quoted for the save only: the values kept must read as before.
    const std::vector<QuotedValue> quoted = QuoteQuotedValues(ini);
    ini.SetSpaces(false);
    std::string out;
    const bool saved = ini.Save(out, true) >= 0;
    UnquoteValues(ini, quoted);
    if (!saved) {
        parsed.path.clear();
        return false;
    }
    // Bytes of a byte-order mark that began a key after blanks or blank lines, which the
    // save drops, must not come to the very start, where they would be taken for one.
    if (!ini.IsUnicode() && std::string_view(out).starts_with(kUtf8Signature)) out.insert(0, "\n");
    size_t trailingComments = std::string::npos;
    if (parsed.layout.trailingComments != std::string::npos) {
        std::string_view tail =
            std::string_view(parsed.text).substr(parsed.layout.trailingComments);
        out += '\n';
        trailingComments = out.size();
        for (size_t i = 0; i < tail.size(); ++i) { // line ends as SimpleIni writes them
            if (tail[i] != '\r')
                out += tail[i];
            else if (i + 1 == tail.size() || tail[i + 1] != '\n')
                out += '\n';
        }
        if (!out.ends_with('\n')) out += '\n';
    }
    const bool written =
        state == FileState::Absent ? CreateNewFile(path, out) : ReplaceFile(path, out);
    // What was written is what the next read will find, unless another writer came between.
    struct stat status;
    if (!written || stat(path.c_str(), &status) != 0) {
        parsed.path.clear();
        return written;
    }
    parsed.text = std::move(out);
    parsed.layout.trailingComments = trailingComments;
    parsed.version = VersionOf(status);
    parsed.trusted = false; // just written: compared byte for byte until old enough
    return true;
}

std::optional<std::string> CurrentDirectory() {
    char* directory = getcwd(nullptr, 0);
    if (!directory) return std::nullopt;
    std::string result(directory);
    free(directory);
    return result;
}
