#pragma once
// The program's compiled-in sounds, bitmaps and icon. Plain C++.

#include <string_view>
#include <vector>

// The bytes of WAVE resource id (a complete RIFF file: 5206, 5207, 5208, 5210 or 5211),
// empty for any other number. They stay valid for the whole run.
std::string_view WaveResource(int id);

// The BMP file bytes of the bitmap resource "boxcontrols" or "mask", empty for any other
// name. They stay valid for the whole run.
std::string_view BitmapResource(std::string_view name);

// Resource paths of the images of the icon "MainIcon", largest first, for the toolkit
// to load (a 32 x 32 and a 16 x 16 PNG with transparency).
std::vector<std::string_view> MainIconPaths();
