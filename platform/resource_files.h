#pragma once
// Files compiled into the program (sounds, bitmaps, icon), by their resource path such
// as ":/sounds/5206.wav". Plain C++ over the toolkit's resource system.

#include <string_view>

// The bytes of the resource at path, or empty when there is none. The bytes stay valid
// and unchanged for the rest of the run. Callable from any thread.
std::string_view ResourceBytes(std::string_view path);
