// Helpers the tests and benchmarks share: a puzzle cut from a fixed seed, a temporary
// current directory, and small BMP files made in code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"

// ---- Cutting a puzzle ------------------------------------------------------------------

// A distinct picture pixel for every (x, y) below 1024, never black or white.
uint32_t PicturePixel(int x, int y);

// Fills the bitmap with the same pseudo-random noise on every run.
void FillNoise(Bitmap& bitmap);

// A pixel (0x00RRGGBB) of a colour or one-bit bitmap, and all of them, top row first.
uint32_t PixelOf(const DC& dc, int x, int y);
std::vector<uint32_t> AllPixels(const DC& dc);

enum class TestPicture { Coordinates, Noise }; // PicturePixel, or FillNoise

struct TestCut {
    int pictureWidth = 1024, pictureHeight = 768;
    int columns = 18, rows = 15;
    uint32_t seed = 12345;
    Rect client{0, 0, 1280, 1024}; // the window the pieces are scattered over
    TestPicture picture = TestPicture::Noise;
    bool boardLists = false; // also the board's redraw lists and clip rectangles
};

// The pieces and edges of the grid already in rows, columns and the cell size, every
// piece made in row-major order from the random state as it stands; stackOrder in order.
void CutTestGrid(const Rect& client);

// What the making driver does for a new puzzle up to the images: the picture, the grid,
// the arrays, the seed and every piece.
void CutTestPuzzle(const TestCut& cut);

// ---- Files -----------------------------------------------------------------------------

// A fresh temporary directory made the current one until Leave (or destruction), which
// goes back and removes it.
class TempDir {
  public:
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { Leave(); }

    bool Enter(const std::string& prefix);
    void Leave();
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_, previous_;
};

// A 24-bit bottom-up BMP with a 40-byte info header, pixel(x, y) giving 0x00RRGGBB.
std::vector<uint8_t> MakeTestBmp(int width, int height,
                                 const std::function<uint32_t(int, int)>& pixel);

// Writes the bytes to path; true when all were written.
bool WriteTestFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
