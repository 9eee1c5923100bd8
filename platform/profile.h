#pragma once
// Profile files: "[section]" lines, each followed by "key=value" lines; section and key
// names match without regard to case. Every call sees the file as it is now; a file that
// has not changed since it was last read or written is not parsed again.
//
// A file that cannot be read, or that is garbled, reads as empty and is never written,
// so that a write cannot destroy what we failed to understand. Garbled means that the
// file could not be carried whole through a read and a write: it holds a NUL byte, a
// line that is neither blank, a comment (";" or "#"), "[section]" nor "key=value" with a
// key, a section line without a name, a section given twice, or a key given twice in one
// section.

#include <optional>
#include <string>

// The value of key in section, or nullopt when the file, section or key is absent.
std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key);
// Sets key in section to value, creating the file, section or key as needed and keeping
// every other section, key and comment. The file is replaced whole or not at all, and
// left alone when it holds that value already. False when nothing was written and the
// value is not there: unreadable or garbled file, or a failed write.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// The process's current directory, or nullopt when it cannot be obtained.
std::optional<std::string> CurrentDirectory();
