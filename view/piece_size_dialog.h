#pragma once
// The piece-size dialog "DlgPieceSize": a slider from the least size at which a piece is
// still 18 pixels across to 400 %, the chosen size, and a sample piece at that size, drawn
// through the "mask" bitmap.

#include <cstdint>
#include <string>
#include <vector>

// The slider's least percent at the zoom for a picture of that size: 1800 / side at the
// zoom, the larger of the two, and never below 10.
int PieceSizeMinimum(double zoom, int pictureWidth, int pictureHeight);
// The piece the sample stands for: the grid's centre piece.
int32_t SamplePiece(int rows, int columns);

// Runs the modal dialog, only while a puzzle exists. 1 after OK, with the chosen zoom
// factor (percent x 0.01) in factor; 0 after Cancel, without a puzzle, or when OK comes
// while an animation runs (busyCount nonzero): the re-cut is refused then. In test mode the
// next scripted dialog answer is a percent, moved to on the slider before OK is pressed;
// no answer (or a cancelling one) presses Cancel.
int PieceSizeDialog(double& factor);

// ---- Test mode ---------------------------------------------------------------------

// What the open dialog showed when the script answered it, the last time, kept for the
// tests (tests/hooks/view.h): the range labels, the size label and the slider's range and
// position before the answer.
struct PieceSizeDialogSeen {
    std::string low, high, size;
    int minimum = 0, maximum = 0, position = 0;
    bool previewDrawn = false; // the sample piece was drawn into the preview area
    int previewWidth = 0, previewHeight = 0;
    std::vector<uint32_t> preview; // the preview area's pixels, top row first
};
