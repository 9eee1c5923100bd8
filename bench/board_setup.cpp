#include "bench/board_setup.h"

#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "input/arrange.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

void MakeScatteredPuzzle(int ratio) {
    const int w = kBoardBenchWidth * ratio, h = kBoardBenchHeight * ratio;
    ResetPuzzleModel();
    ResetStateFlags();
    ResetRendering();
    ResetView();
    SetFlags(FlagFill);
    CutTestPuzzle({.pictureWidth = w,
                   .pictureHeight = h,
                   .columns = kBoardBenchColumns,
                   .rows = kBoardBenchRows,
                   .client = {0, 0, w, h},
                   .boardLists = true});
    for (Piece& p : pieces)
        BuildPieceImage(p);

    UseTestWindow(w, h);
    ResizeBuffers(w, h);
    FillRect(backgroundBuffer, {0, 0, w, h}, Rgb(128, 128, 128));
    ShuffleOrder();
    Scatter();
    BitBlt(backBuffer, 0, 0, w, h, &backgroundBuffer, 0, 0, Rop::SrcCopy);
    for (int i = pieceCount - 1; i >= 0; --i)
        DrawPiece(pieces[size_t(stackOrder[size_t(i)])], &backBuffer, false);
}
