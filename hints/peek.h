#pragma once
// Peek: the whole picture with its cut lines, where the finished puzzle would lie centred
// on the board, for five seconds in front of the pieces and the boxes; then the board as
// it was.

#include <cstdint>

constexpr uint32_t kPeekMilliseconds = 5000;

// UI thread. Shows the peek, waits with user input dropped (the clock goes on: no lock is
// held meanwhile), then redraws the visible part of the board and presents it.
void Peek();
// The picture and DrawCutLines into backBuffer at the centring point (PicturePlace). The
// background copy calls it while FlagPeeking is set.
void DrawPeekPicture();
