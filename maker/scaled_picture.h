#pragma once
// A BMP's picture scaled to fit a box, smoothly: the window's preview and the folder's
// thumbnails. For the maker's Qt code only; the image type stays declared, not included.

#include <cstdint>
#include <vector>

class QImage;

// Null when the bytes are no BMP the player reads or memory runs out.
QImage ScaledPicture(const std::vector<uint8_t>& bmp, int width, int height);
