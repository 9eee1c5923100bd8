#pragma once
// Every piece's two bitmaps, cut from the picture: the mask (one bit a pixel, white inside,
// outline included; black outside) and the image (the picture inside, the outline in the
// outline colour, white outside). The board draws a piece by OR-ing the mask, then
// AND-ing the image. Also their release, and the release of a whole puzzle.

#include <functional>
#include <memory>

#include "geometry/puzzle_model.h"

// Builds the piece's mask and image from the picture with the piece upright, after
// InitPiece. Restoring from the container (FlagLoadingContainer) it first measures the
// piece's edges and computes its corners; restoring or re-cutting (FlagRecut) it applies
// the remembered turn at the end. A restored piece's saved board position is not put
// back here: the making driver does that right after this returns. FlagFill decides
// whether the outside is filled black in the mask. Expects FlagOutlineSolved clear, so
// that every side is drawn in one colour. Returns 1, or 0 after reporting error 106 or 108
// (108 also for a piece larger than the picture's width and height together).
int BuildPieceImage(Piece& piece);

// Builds pieces side by side on a few threads, the calling one among them, with the very
// bytes BuildPieceImage gives one piece after another. Each thread writes only the bitmaps
// of the pieces it cuts; sizes, restored edges and corners, turns and reports stay on the
// calling thread, in order.
class PieceCutter {
  public:
    explicit PieceCutter(int threads); // threads - 1 helpers (fewer if none can start)
    PieceCutter(const PieceCutter&) = delete;
    PieceCutter& operator=(const PieceCutter&) = delete;
    ~PieceCutter();
    int Threads() const;
    // Pieces to hand to one Build so that it lasts a few milliseconds: about two million
    // pixels of bitmaps from the cell size, at least four pieces a thread. Waking the
    // threads costs more than a batch of small pieces.
    int BatchLength() const;
    // BuildPieceImage for pieces[first] .. pieces[last - 1] as if in that order: returns
    // how many of them from first on are built, all unless one failed, which is reported
    // as BuildPieceImage reports it; the pieces after it are not built.
    int Build(int first, int last);

  private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// Deletes the piece's DCs and bitmaps and, unless re-cutting, dissolves its group: every
// member's list is cleared at once and the shared list is freed. Returns -1 (deleting an
// owned DC or bitmap cannot fail).
int ReleasePieceGraphics(Piece& piece);

// Waits while hint animations run (busyCount), holding no lock of its own: under the timer
// list's lock, which their ticks need, call it only once none runs (ReleaseWholePuzzle
// takes the lock so). Then calls the release hooks; unless re-cutting,
// sets FlagStopClock; resets busyCount; releases every piece's graphics; and, unless
// re-cutting, frees the puzzle's arrays and sets pieceCount 0, lastPiece -1 and (unless a
// container is being restored) edgeCount 0.
void ReleasePuzzle();

// What layers above the geometry release with a puzzle: outside a re-cut the boxes give
// their pieces back, hide and forget the selected box, and the drag buffers go; the last
// neighbour is forgotten always. Hooks run in the order added, before the pieces'
// graphics go, told whether this is a re-cut.
using ReleaseHook = std::function<void(bool recut)>;
void AddReleaseHook(ReleaseHook hook);
