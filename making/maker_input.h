#pragma once
// The maker's inputs: files read once, as regular files of a bounded size, and the
// picture turned into the BMP that the puzzle stores.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bmp_decoder.h"
#include "platform/bmp_writer.h"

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

// How large the stored picture may be.
enum class StoredSize {
    Fitted, // a larger picture is scaled down to fit kStoredBox
    Full,   // every pixel is kept
};

// Twice a common screen's board: a puzzle of a picture this size opens at 50 %, and Zoom
// in shows every pixel stored.
constexpr PictureSize kStoredBox{2560, 1600};

// The picture's bytes made the BMP to store, exactly its file-size field long, and its
// layout. A BMP that fits is stored as it is, any other picture that fits as a 24-bit BMP;
// one that does not fit is scaled down by area averaging to a 24-bit BMP. The pictures
// read are BMP, PNG, JPEG, WebP, TIFF, HEIC and AVIF. False, with why, when it is none of
// these, damaged, or larger than kBmpMaxSide a side or maxPixels in all.
bool PictureToBmp(std::vector<uint8_t>& bytes, BmpLayout& layout, std::string& why,
                  StoredSize size = StoredSize::Fitted, uint64_t maxPixels = kBmpMaxPixels);

// What PictureToBmp stores of the picture, told from its header without decoding it: the
// BMP's width and height and its file size. False, with why, where PictureToBmp would
// refuse the header.
bool StoredPictureSize(const std::vector<uint8_t>& bytes, StoredSize size, PictureSize& stored,
                       uint64_t& fileSize, std::string& why);
