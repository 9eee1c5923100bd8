/*
 * Cuts seeded puzzles straight into the global puzzle model and builds the files the tests feed to
 * the program. CutTestPuzzle fills the picture, sets the grid and the random seed, then hands over
 * to CutTestGrid, which reads those globals and so must come last. The noise has its own
 * generator, so drawing it leaves the seeded state alone. TempDir and the BMP functions stand
 * apart from the model.
 */
#include "test_support.h"

#include <stdlib.h>

#include <fstream>
#include <numeric>

#include "board/rendering.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"

namespace fs = std::filesystem;

// Ten bits of x and ten of y sit below a fixed bit 20, which keeps black out, while the clear top
// bits keep white out: (1, 2) gives 0x00100801.
uint32_t PicturePixel(int x, int y) {
    return 0x00100000u | uint32_t(y & 0x3FF) << 10 | uint32_t(x & 0x3FF);
}

void FillNoise(Bitmap& bitmap) {
    uint32_t* pixels = bitmap.Pixels();
    uint32_t v = 1;
    for (size_t i = 0; i < size_t(bitmap.Width()) * size_t(bitmap.Height()); ++i) {
        // Unsigned overflow wraps, which the sequence relies on; the low byte is shifted away. The
        // first pixel comes from 2745024 and is 0x0029E2.
        v = v * 214013u + 2531011u;
        pixels[i] = (v >> 8) & 0x00FFFFFFu;
    }
}

uint32_t PixelOf(const DC& dc, int x, int y) {
    return PixelFromColor(GetPixel(dc, x, y));
}

std::vector<uint32_t> AllPixels(const DC& dc) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(dc.Width()) * size_t(dc.Height()));
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            pixels.push_back(PixelOf(dc, x, y));
    return pixels;
}

void CutTestGrid(const Rect& client) {
    AllocatePuzzle();
    CutPieces(client);
}

void CutTestPuzzle(const TestCut& cut) {
    pictureWidth = cut.pictureWidth;
    pictureHeight = cut.pictureHeight;
    pictureDC.Select(CreateBitmap(cut.pictureWidth, cut.pictureHeight));
    Bitmap& picture = *pictureDC.GetBitmap();
    if (cut.picture == TestPicture::Noise) {
        FillNoise(picture);
    } else {
        for (int y = 0; y < cut.pictureHeight; ++y)
            for (int x = 0; x < cut.pictureWidth; ++x)
                picture.Row(y)[x] = PicturePixel(x, y);
    }
    columns = cut.columns;
    rows = cut.rows;
    cellWidth = cut.pictureWidth / cut.columns;
    cellHeight = cut.pictureHeight / cut.rows;
    pieceCount = columns * rows;
    if (cut.boardLists) {
        AllocateBoardLists(size_t(pieceCount));
    }
    moveCounter = 1;
    SeedRandom(cut.seed);
    CutTestGrid(cut.client);
}

bool TempDir::Enter(const std::string& prefix) {
    Leave();
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name into pattern itself, so path_ is copied from it afterwards.
    if (!mkdtemp(pattern.data())) return false;
    previous_ = fs::current_path();
    path_ = pattern;
    fs::current_path(path_);
    return true;
}

void TempDir::Leave() {
    if (path_.empty()) return;
    // Error codes instead of exceptions, because the destructor runs this too; leaving the
    // directory comes before removing it.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
    path_.clear();
}

std::vector<uint8_t> MakeTestBmp(int width, int height,
                                 const std::function<uint32_t(int, int)>& pixel) {
    // Rows are padded to a multiple of four bytes: 241 pixels take 723 bytes and a stride of 724.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t bitsSize = stride * size_t(height);
    std::vector<uint8_t> b(54 + bitsSize, 0);
    auto put = [&b](size_t at, uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(bitsSize), 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            uint8_t* p = &b[54 + size_t(height - 1 - y) * stride + size_t(x) * 3];
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return b;
}

bool WriteTestFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
