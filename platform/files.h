#pragma once
// Writing a whole file safely: the bytes go to a temporary file beside the target, reach
// the disk, and only then take the target's name, so a failure never leaves half a file
// and never harms the file that was there. Plain C++ over the OS.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Writes bytes as the file at path, executable (0755 less the umask), replacing a file
// of that name whole; the running program may replace its own file. An existing target
// that is read-only, a folder or not a regular file is refused. Returns an empty text on success,
// else why it failed (the system's error text), with the temporary file removed and the target
// untouched.
std::string ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

// Writes all size bytes to fd, again where a signal cuts a write short; false, with errno
// set, when a write fails.
bool WriteAll(int fd, const void* data, size_t size);
