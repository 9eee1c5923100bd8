#pragma once
// The string table: every numbered text of the program. Numbers without an entry
// (9 and 10 among them) load as the empty text.

#include <string>

// Every id the program loads. Error codes are string ids too: an error box shows the text
// of its code.
enum StringId : int {
    StringRecordVersion = 1,
    StringRecordMagic = 2,
    StringAutosolving = 4,
    StringPreparingGraphics = 8,
    StringJoining = 9,  // no entry: the progress text goes empty while groups are found again
    StringCaption = 10, // no entry: the program's caption and the title's head are empty
    ErrorThreadNotCreated = 90, // no entry: ReportError has its own text for it
    ErrorMutex = 92,
    ErrorObjectsTree = 94,
    ErrorSomeObject = 96,
    ErrorAllocate = 98,
    ErrorReallocate = 100,
    ErrorGetDC = 102,
    ErrorCreateWindow = 104,
    ErrorCreateDC = 106,
    ErrorCreateBitmap = 108,
    ErrorLoadAccelerators = 110,
    ErrorLoadBitmap = 112,
    ErrorDeleteObject = 114,
    ErrorDeleteDC = 116,
    ErrorLoadPalette = 118,
    ErrorGetDIBits = 120,
    ErrorCreateTimer = 122,
    ErrorCreateBrush = 124,
    ErrorOpenFile = 126,
    ErrorReadFile = 128,
    ErrorCreateMapFile = 132,
    ErrorMapView = 134,
    StringPreparingTemplate = 145,
    ErrorCreateProgress = 146,
    StringSetOriginalSize = 151,
    StringPuzzle = 152,
    StringPicture = 153,
    StringTooManyPieces = 155,
    StringTooFewPieces = 158,
    StringCannotRemakeZoomed = 159,
    StringUnlockAll = 163,
    StringPreparingPieces = 167,
    StringSize = 168,
    ErrorTimerStarted = 174,
    ErrorUnknown = 176,
    StringPieces = 177,
    StringNoFreeBoxes = 178,
    ErrorStringNotLoaded = 179,
    StringRotateRandomly = 181,
};

// The text of entry id, or "" when the table has none.
const char* LoadString(int id);
// The text cut to fit a buffer of size characters including its terminator, as a
// fixed-size buffer would hold it.
std::string LoadString(int id, int bufferSize);
