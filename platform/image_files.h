#pragma once
// Pictures in the common image formats (PNG, JPEG and whatever else the toolkit reads),
// for the maker, which stores every picture as a BMP. Works without a display.

#include <string>

// The picture at path as a complete 24-bit BMP file image (14-byte file header, 40-byte
// info header, bottom-up rows padded to four bytes, exact file size), or empty when the
// file cannot be read as a picture. Transparent pixels are laid over white; a JPEG's
// orientation tag is applied.
std::string ConvertImageToBmp24(const std::string& path);
