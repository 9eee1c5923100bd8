#pragma once
// Joining true neighbours: the neighbour test with its tolerance and tie-break, merging
// group lists, exact alignment, the joins of a drop and the sound it earns, and the links
// that mark solved sides.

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
// Told when a merge of the game (not of a puzzle being read, made or re-cut) leaves one
// group holding every piece, with the play time then (PlayTime, timers/clock.h). It may
// be called on the timer thread under the timer list's lock: it must only post. None:
// nothing is told.
using SolvedListener = void (*)(uint32_t playMs);
void SetSolvedListener(SolvedListener listener);
// Places every member of the anchor's group at whole-pixel offsets from it (the anchor
// stays); with relink, records every member's links afterwards. Nothing without a group.
void AlignGroup(int32_t anchor, bool relink);

// ---- Dropping a group -----------------------------------------------------------------

struct JoinResult {
    int32_t anchor = -1;         // the piece first joined to, -1 when nothing joined
    bool grew = false;           // the grabbed piece's group holds more pieces than before
    bool completionOwed = false; // a merge completed the puzzle with FlagSound set
};

// The joins of a drop of grabbed piece g, once g itself (not yet its members) stands
// where it was dropped: the first member of g's group (in array order, g skipped) that
// joins anything joins once (not during Auto solve); failing that g joins once; then g
// joins up to three more times. Every member goes to the top of the stack. Nothing is
// aligned, drawn or played (a completing merge's sound is owed instead): the caller
// aligns on the anchor (on g when it is -1) and calls PlayDropSound after releasing the
// timer list's lock.
JoinResult JoinOnDrop(Piece& g);
// The sound a finished drop of g owes: 5206 when g's group now holds every piece, else
// 5207; 0 when the group did not grow or FlagSound is clear.
int DropSound(int32_t g, const JoinResult& join);
// Plays the completing merge's 5207 when owed, then DropSound(g, join), if any; under a
// TimerListGuard they wait until the guard lets the lock go.
void PlayDropSound(int32_t g, const JoinResult& join);
