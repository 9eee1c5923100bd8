#pragma once
// The board the board benchmarks measure on: a 270-piece puzzle (18 x 15) of a 1024 x 768
// picture, every image built, shuffled and scattered over a 1024 x 768 board and drawn. At
// a device pixel ratio of 2 the same puzzle as a screen of that ratio shows it: picture,
// pieces, board and window twice as wide and high.

constexpr int kBoardBenchWidth = 1024, kBoardBenchHeight = 768;
constexpr int kBoardBenchColumns = 18, kBoardBenchRows = 15;

void MakeScatteredPuzzle(int ratio = 1);
