#pragma once
// The puzzle picture: a BMP read from a file at a byte offset, decoded into pictureDC
// (geometry/puzzle_model.h holds pictureDC, pictureWidth and pictureHeight). The BMP's
// bytes are not kept once decoded: zooming scales the decoded picture.
//
// Loading also shows the empty board, then the picture on it, and keeps the title
// (view/board_view.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/bmp_decoder.h"

// ---- The picture state -----------------------------------------------------------------

extern std::string picturePath;          // the file the picture was read from
extern uint32_t pictureFileSize;         // the file-size field of the last BMP read
extern std::vector<uint8_t> pictureInfo; // info header and colour table (BmpInfoSize bytes)
extern BmpPalette picturePalette;

// What ReadDib hands over: in order, the bitmap, the palette, the info block and the bits
// (a pointer into file, the whole BMP, which the result owns).
struct DibResult {
    std::unique_ptr<Bitmap> bitmap;
    BmpPalette palette{};
    std::vector<uint8_t> info;
    const uint8_t* bits = nullptr;
    std::vector<uint8_t> file;
    BmpLayout layout;
};

// ---- Operations --------------------------------------------------------------------------

// ReleasePuzzle under the timer lock (the clock's tick reads piece 0's group), taken once no
// animation runs. Never under a TimerListGuard: the wait lets the lock go.
void ReleaseWholePuzzle();
// Reads the BMP at byte offset of path and makes it the picture at zoom 1. Unless FlagRecut
// is set the puzzle is released first and zoom and layoutZoom go back to 1. Reports every
// failure itself; afterwards no picture is loaded.
int LoadPicture(const char* path, uint32_t offset);
// True while a puzzle file is read on a screen whose ratio is not 1: it opens at another zoom
// than LoadPicture shows the picture at, so the making shows the picture once it is cut to size.
bool MakingShowsThePicture();
// Reads and decodes the BMP at offset of path into result; sets pictureFileSize once the
// file header is read. Reports every failure itself.
int ReadDib(const char* path, DibResult& result, uint32_t offset);
// Starts reading and decoding the BMP at offset of path on a thread of its own, for the
// next LoadPicture of that path and offset to take; it reports nothing: a read that fails
// is left to LoadPicture, which reads again and reports as ever. Drop joins the thread and
// frees what no load took.
void PrefetchPicture(const char* path, uint32_t offset);
void DropPrefetchedPicture();
// Scales the picture as decoded to trunc(width x zoom) x trunc(height x zoom); a picture
// stretched already is read again from its file first.
int StretchPicture();
// Frees the picture: bitmap, palette and info block. The size stays as it is.
int ReleasePicture();
// ReleasePicture; with clearView the board shows the bare background afterwards, the
// picture size is 0 x 0 and the title says so.
int ReleasePicture(bool clearView);

// The preview window's repaint, installed by the shell; run after a picture is loaded and
// after a zoom. Nothing while none is installed.
void SetPreviewRedraw(void (*redraw)());
void RedrawPreview();
