// Any settings file and one write into it, through the profile functions the settings
// use. The input is the file, then NUL-separated the section, key and value to write. A
// write that succeeds must read back as given and leave every other key reading as it
// did, and the same write repeated must come to a file it leaves as it is; a refused
// write must leave the file untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace {

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

using Name = std::pair<std::string, std::string>; // section and key, lowered

// The section and key names the file seems to hold, read line by line as a person would.
std::vector<Name> NamesIn(std::string_view text) {
    std::vector<Name> names;
    std::string section;
    size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == text.npos) end = text.size();
        std::string_view line = Trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '[' && line.find(']') != line.npos) {
            section = Lowered(Trimmed(line.substr(1, line.find(']') - 1)));
        } else if (size_t equals = line.find('='); equals != line.npos && equals > 0) {
            names.emplace_back(section, Lowered(Trimmed(line.substr(0, equals))));
        }
    }
    return names;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// In place, as an editor that keeps the inode would: the reader must still see it.
void WriteAll(const std::string& path, std::string_view text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) std::abort();
    close(fd);
}

std::string directory;

void RemoveDirectory() {
    unlink((directory + "/puzzle.ini").c_str());
    rmdir(directory.c_str());
}

// A file of this process's own, memory-backed where there is one (a replaced file is
// synced to disk), gone at exit.
const std::string& FilePath() {
    static const std::string path = [] {
        directory = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        directory += "/fuzz-settings-" + std::to_string(getpid());
        if (mkdir(directory.c_str(), 0700) != 0) std::abort();
        std::atexit(RemoveDirectory);
        return directory + "/puzzle.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t nul = input.find('\0', start);
        if (nul == input.npos) break;
        parts.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    const std::string_view text = parts.empty() ? input : parts[0];
    const std::string section(parts.size() > 1 ? parts[1] : "Common");
    const std::string key(parts.size() > 2 ? parts[2] : "size");
    const std::string value(parts.size() > 2 ? input.substr(start) : "1");

    const std::string& path = FilePath();
    WriteAll(path, text);
    std::vector<Name> names = NamesIn(text);
    const Name written{Lowered(section), Lowered(key)};
    std::map<Name, std::optional<std::string>> before;
    for (const Name& name : names)
        before[name] = ReadProfileString(path, name.first, name.second);

    if (!WriteProfileString(path, section, key, value)) {
        if (ReadAll(path) != text) std::abort(); // a refused write writes nothing
        return 0;
    }
    if (ReadProfileString(path, section, key) != value) std::abort();
    for (const auto& [name, was] : before)
        if (name != written && ReadProfileString(path, name.first, name.second) != was)
            std::abort();
    // The first write may tidy the file (an empty "[]" line goes); after it the file is
    // as the writer writes it, and the same write again must change nothing.
    if (!WriteProfileString(path, section, key, value)) std::abort();
    const std::string tidy = ReadAll(path);
    if (!WriteProfileString(path, section, key, value) || ReadAll(path) != tidy) std::abort();
    return 0;
}
