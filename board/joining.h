#pragma once
// Joining true neighbours: the neighbour test with its tolerance and tie-break, merging
// group lists, exact alignment, and the links that mark solved sides.

#include <cstdint>

#include "geometry/puzzle_model.h"

// Tests the piece's four sides against true neighbours in the same orientation that lie
// nearer than snapTolerance in both axes. With join: joins the nearest side (a tie goes
// left, right, top, bottom), merges the groups and returns the piece joined to, or -1
// with nothing changed; nothing moves. Without join: links every side in reach (pieces
// in any box count) and returns -1.
int32_t LinkNeighbours(Piece& piece, bool join);
// Merges the group of piece number r into the group of target; r's members follow
// target's in their order. Nothing when r already belongs to target's group.
void MergeGroups(Piece& target, int32_t r);
// Places every member of the anchor's group at whole-pixel offsets from it (the anchor
// stays); with relink, records every member's links afterwards. Nothing without a group.
void AlignGroup(int32_t anchor, bool relink);
