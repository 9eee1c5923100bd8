#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;

std::atomic<int> failingWrites{0}; // the test hook's errno, 0 when writes work

std::string Reason(int error) {
    return std::strerror(error);
}

// A new file of a name of our own beside the target, made with mode so that the umask
// applies as to any file made; -1 with errno set when none can be made.
int CreateTemporary(const std::string& prefix, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (const int error = failingWrites.load()) {
        if (write(fd, bytes, size / 2) < 0) return false;
        errno = error;
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO; // no progress: a failure, with a reason to report
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, unsigned mode) {
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return Reason(EISDIR);
        // A device or a pipe of that name is never replaced by a file.
        if (!S_ISREG(existing.st_mode)) return "it is not a regular file";
        // Even where the folder would let the rename through, a read-only file is kept.
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            access(path.c_str(), W_OK) != 0)
            return Reason(EACCES);
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp;
    const int fd =
        CreateTemporary((slash == std::string::npos ? std::string() : folder) + ".jigsaw-", mode_t(mode), temp);
    if (fd < 0) return Reason(errno);
    int error = 0;
    if (!WriteAll(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(temp.c_str());
        return Reason(error);
    }
    // The new name itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return std::string();
}

std::string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state";
    return std::string();
}

bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat made;
    return stat(path.c_str(), &made) == 0 && S_ISDIR(made.st_mode);
}

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit) {
        bytes.emplace(size_t(info.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        bytes->resize(done); // a file cut short meanwhile reads as what was there
    }
    close(fd);
    return bytes;
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return int64_t(info.st_mtime);
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::vector<FolderEntry> FilesEndingWith(const std::string& folder, const std::string& suffix) {
    std::vector<FolderEntry> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back({path, int64_t(info.st_mtime)});
    }
    closedir(dir);
    return found;
}

void FailWritesForTest(int error) {
    failingWrites.store(error);
}
