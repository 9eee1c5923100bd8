#pragma once
// HEIC and AVIF files made from a bitmap, for tests that need such pictures without
// committing any: the encoders libheif carries (x265 and aom on Debian).

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

enum class HeifCodec { Hevc, Av1 };

// The bitmap encoded at quality (0 to 100), the file saying it is to be shown turned or
// mirrored by orientation (1 to 8, as an EXIF orientation tag). Empty when the encoder
// is missing or fails.
std::vector<uint8_t> EncodeHeif(const Bitmap& picture, HeifCodec codec, int quality,
                                int orientation = 1);
