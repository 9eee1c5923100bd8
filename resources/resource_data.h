#pragma once
// The program's compiled-in sounds, bitmaps and icon. Plain C++.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

// The bytes of WAVE resource id (a complete RIFF file: 5206, 5207, 5208, 5210 or 5211),
// empty for any other number. They stay valid for the whole run.
std::string_view WaveResource(int id);

// The bitmap resource "boxcontrols" or "mask" as a new bitmap; null for any other name
// or when the bitmap cannot be made (the caller reports "Can't load bitmap !").
std::unique_ptr<Bitmap> LoadBitmapResource(std::string_view name);

// Decodes an uncompressed 24-bit BMP file image; null when the bytes are not one.
std::unique_ptr<Bitmap> DecodeBmp24(std::string_view bytes);

// Resource paths of the images of the icon "MainIcon", largest first, for the toolkit
// to load (a 32 x 32 and a 16 x 16 PNG with transparency).
std::vector<std::string_view> MainIconPaths();
