#pragma once
// Reads the jigsaw container appended to the program's own file: finds it through the
// trailer, checks it, has the picture loaded, and runs the making driver, which takes the
// record over through the restore operations below.

#include <cstdint>
#include <string>

#include "formats/container_format.h"

// The trailer of the last read: where the picture starts, for reloading it on zoom.
extern uint32_t containerOffset;
// The file of the last read: the puzzle being played, whose bytes a saved game takes.
extern std::string containerSource;

// Reads the program's own file and makes the puzzle; nonzero on success. A picture that
// cannot be loaded is reported by the loader and counts as success with no puzzle.
int ReadContainer();
// The same for the file at path.
int ReadContainerFrom(const char* path);
// The same, with record (a kept game of this puzzle) read in place of the file's own once
// that has passed every check: the game plays on the file's picture as the record says.
int ReadContainerWithRecord(const char* path, const PuzzleRecord& record);
// Starts reading and decoding the picture of the container at path (the program's own file
// when null) ahead of the read, on a thread of its own (PrefetchPicture). Silent: the read
// reports whatever is wrong. DropPrefetchedPicture (container/picture.h) ends it.
void PrefetchContainerPicture(const char* path);

// ---- Restore operations: only while ReadContainer runs (the driver calls them) --------
// Each returns 0, doing nothing, outside a read or when the driver's arrays are too small.

// Every piece record into pieces[n] and stacking-order entry n into stackOrder[n].
int RestorePieces();
// x and y of piece record n into pieces[n], from the record's logical pixels to the
// screen's device pixels (on a standard screen as stored); 0 for n outside the record.
int RestorePosition(int n);
// Read at another zoom than the stored one, the pieces are joined where their picture's
// corner scaled puts them: PlaceForJoining moves every restored piece there, and
// PlaceLoosePiecesBack the pieces left without a group back to their places.
void PlaceForJoining();
void PlaceLoosePiecesBack();
// basePoints, orientation and owner of every edge record into edges.
int RestoreEdges();
// The boxes in use of the record made again, with their names, rectangles (in device
// pixels), counts and
// minimised state, and the box order; a piece that names a box not in use lies on the
// board.
int RestoreBoxes();
// The header's time limit in milliseconds; 0 outside a read.
uint32_t SavedTimeLimit();
// The header's play time so far in milliseconds; 0 outside a read and for a fresh puzzle.
uint32_t SavedPlayTime();
// Box record b (0..9) and box-order entry b, for restoring the boxes; null and -1 outside
// a read or for b outside 0..9.
const BoxRecord* SavedBox(int b);
int SavedBoxOrder(int b);
