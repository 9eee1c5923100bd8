#pragma once
// The maker's inputs: files read once, as regular files of a bounded size, and the
// picture turned into the BMP that the puzzle stores.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bmp_decoder.h"

// The most a picture or player file may hold: well above the largest picture the size
// rule takes in any of its formats (a 16-bit RGBA PNG stored without compression).
constexpr uint64_t kMaxInputBytes = uint64_t(1) << 30;

struct InputFile {
    std::vector<uint8_t> bytes;
    dev_t device = 0; // which file it was, to keep the output from replacing it
    ino_t inode = 0;
};

// Reads the regular file at path whole, through one open. False, with why saying it in a
// few words, when it is missing, a folder, a device or pipe, larger than maxBytes or
// unreadable.
bool ReadInputFile(const std::string& path, uint64_t maxBytes, InputFile& file, std::string& why);

// The picture's bytes made the BMP to store, exactly its file-size field long, and its
// layout. A BMP is stored as it is, a PNG or JPEG as a 24-bit BMP. False, with why, when
// it is none of these, damaged, or larger than kBmpMaxSide a side or maxPixels in all.
bool PictureToBmp(std::vector<uint8_t>& bytes, BmpLayout& layout, std::string& why,
                  uint64_t maxPixels = kBmpMaxPixels);
