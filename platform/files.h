#pragma once
// Files over the OS, plain C++: writing a whole file safely (the bytes go to a temporary
// file beside the target, reach the disk, and only then take the target's name, so a
// failure never leaves half a file and never harms the file that was there), and the
// few folder operations the kept games need.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr unsigned kExecutableFileMode = 0755;
inline constexpr unsigned kPrivateFileMode = 0600;

// Writes bytes as the file at path, with mode less the umask (executable by default),
// replacing a file of that name whole; the running program may replace its own file. An existing target
// that is read-only, a folder or not a regular file is refused. Returns an empty text on success,
// else why it failed (the system's error text), with the temporary file removed and the target
// untouched.
std::string ReplaceFile(const std::string& path, std::span<const uint8_t> bytes,
                        unsigned mode = kExecutableFileMode);

// Writes all size bytes to fd, again where a signal cuts a write short; false, with errno
// set, when a write fails.
bool WriteAll(int fd, const void* data, size_t size);

// The user's folder for state kept between runs: $XDG_STATE_HOME, or ~/.local/state when
// that is unset, empty or relative; empty when neither gives an absolute path.
std::string StateFolder();
// Makes the folder and the missing folders above it, private to the user; true when it
// exists afterwards.
bool MakeFolders(const std::string& path);
// The file's bytes when it is a regular file of at most limit bytes; nullopt otherwise.
std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path, size_t limit);
// The last modification of the file in seconds since 1970, nullopt when it is missing.
std::optional<int64_t> FileModifiedTime(const std::string& path);
// Removes the file; false when it was not there or could not go.
bool RemoveFile(const std::string& path);

struct FolderEntry {
    std::string path;
    int64_t modified = 0; // seconds since 1970
};
// The regular files of the folder whose names end with suffix; none when it is missing.
std::vector<FolderEntry> FilesEndingWith(const std::string& folder, const std::string& suffix);
