#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kExecutableMode = 0755;

std::string Reason(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

// The umask can only be read by setting it; put straight back.
mode_t CurrentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

} // namespace

std::string ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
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
    std::string temp = (slash == std::string::npos ? std::string() : folder) + ".jigsaw-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return Reason(errno);
    int error = 0;
    if (!WriteAll(fd, bytes) || fsync(fd) != 0 ||
        fchmod(fd, kExecutableMode & ~CurrentUmask()) != 0)
        error = errno;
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
