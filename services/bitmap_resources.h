#pragma once
// The program's bitmap resources, decoded.

#include <memory>
#include <string_view>

#include "platform/graphics.h"

// The bitmap resource "boxcontrols" or "mask" as a new bitmap; null for any other name
// or when it cannot be made (the caller reports "Can't load bitmap !").
std::unique_ptr<Bitmap> LoadBitmapResource(std::string_view name);
