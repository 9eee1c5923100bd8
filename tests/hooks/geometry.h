#pragma once
// Test hooks of the geometry. Defined in geometry/.

// Back to the state before any puzzle or picture (puzzle_model.h).
void ResetPuzzleModel();
// Forgets every release hook added (piece_image.h).
void ClearReleaseHooks();
