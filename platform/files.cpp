#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kExecutableMode = 0755;

std::string Reason(int error) {
    return std::strerror(error);
}

// A new file of a name of our own beside the target, made with kExecutableMode so that
// the umask applies as to any file made; -1 with errno set when none can be made.
int CreateTemporary(const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kExecutableMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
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
    std::string temp;
    const int fd =
        CreateTemporary((slash == std::string::npos ? std::string() : folder) + ".jigsaw-", temp);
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
