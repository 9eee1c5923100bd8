#pragma once
// The program's one random generator: every random choice (tab shapes, scatter, turns)
// draws from it, so that a seed reproduces a puzzle exactly. The state starts at 1.

#include <cstdint>

void SeedRandom(uint32_t seed);
// The next value, 0..32767: state = state * 214013 + 2531011, value (state >> 16) & 0x7FFF.
int Rand();
