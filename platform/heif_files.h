#pragma once
// HEIC and AVIF pictures through libheif, shown as their file says: cropped, turned and
// mirrored. Works without a display.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image_files.h"

// Whether data starts as a HEIF file (HEIC, AVIF and their kin).
bool IsHeifPicture(const uint8_t* data, size_t size);

// The primary picture's size as shown, from the file's boxes alone.
ImageRefusal HeifSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// The primary picture decoded: rows of red, green, blue (and alpha when it has it) bytes.
struct HeifPixels {
    uint32_t width = 0, height = 0;
    bool alpha = false;
    const uint8_t* rows = nullptr;
    size_t stride = 0;
    std::shared_ptr<const void> owner; // keeps rows
};

// Decodes the primary picture of data, its size checked before anything is decoded
// against maxSide a side and maxPixels in all.
ImageRefusal DecodeHeif(const uint8_t* data, size_t size, uint32_t maxSide, uint64_t maxPixels,
                        HeifPixels& pixels);

// The file-name patterns of the HEIF kinds whose decoder libheif carries here.
std::vector<std::string> HeifNameFilters();
