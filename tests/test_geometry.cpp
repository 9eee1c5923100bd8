// Puzzle records, tab curves, outlines, masks and piece images: golden cuts for fixed
// seeds, shared corners, border rules, masks against an independent fill, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/tab_curves.h"
#include "geometry/turning.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace {

// Pixel values as the bitmaps hold them, with red in bits 16 to 23, so they compare directly with
// what At returns. A colour made by Rgb is a ColorRef and has to go through PixelFromColor before
// it is compared.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0;
const Rect kClient{0, 0, 640, 480};

// Reads the one-bit masks as well as the images: a mask pixel comes back as kWhite or kBlack, and
// the mask comparisons below rely on that.
uint32_t At(const DC& dc, int x, int y) {
    return PixelOf(dc, x, y);
}

// The picture need not divide evenly. Cells take the whole quotient, and the last column and row
// take up the rest: 3 columns over 100 pixels give cells 33 wide, 5 columns over 92 give 18.
struct Grid {
    int columns, rows, pictureWidth, pictureHeight;
};

std::string Describe(const Grid& g, uint32_t seed) {
    return std::to_string(g.columns) + "x" + std::to_string(g.rows) + " over " +
           std::to_string(g.pictureWidth) + "x" + std::to_string(g.pictureHeight) + ", seed " +
           std::to_string(seed);
}

// What the making driver does for a new puzzle: grid, arrays, seed, every piece in
// row-major order, then (when build is set) every piece's images.
void CutPuzzle(const Grid& g, uint32_t seed, bool build = true, const Rect& client = kClient) {
    // The value of each pixel of the Coordinates picture can be worked out from its place with
    // PicturePixel, so the image tests need no stored bitmap to compare with.
    CutTestPuzzle({.pictureWidth = g.pictureWidth,
                   .pictureHeight = g.pictureHeight,
                   .columns = g.columns,
                   .rows = g.rows,
                   .seed = seed,
                   .client = client,
                   .picture = TestPicture::Coordinates});
    if (!build) return;
    // A failed ASSERT leaves only this function, which is also why it must return void. The
    // calling test goes on, with the pieces after the failed one still without images.
    for (Piece& p : pieces)
        ASSERT_EQ(BuildPieceImage(p), 1) << "piece " << p.index;
}

// The cut scatters the pieces over the client area. Once x and y equal the home place, board
// coordinates are picture coordinates, and PieceBounds can be compared with the picture's own
// borders.
void PlaceAtHome(Piece& p) {
    p.x = p.homeX;
    p.y = p.homeY;
}

// The piece's outline alone (or only its curved sides), drawn black on white at the size
// of its bitmaps.
std::vector<bool> OutlineOf(const Piece& p, bool curvesOnly = false) {
    // The bitmap takes the piece's present width and height, so after a quarter turn by
    // RotateGeometry the result has the two swapped. A caller that indexes the result has to use
    // the new width as its row length.
    DC dc(CreateBitmap(p.width, p.height));
    FillRect(dc, {0, 0, p.width, p.height}, Rgb(255, 255, 255));
    if (curvesOnly) {
        // Indexed by the side codes, so the order must stay left, right, top, bottom, matching
        // SideLeft to SideBottom. A value of -1 marks a straight side on the picture border, which
        // has no curve to draw.
        const int32_t sides[4] = {p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge};
        for (int side = SideLeft; side <= SideBottom; ++side)
            if (sides[side] != -1)
                DrawEdgeCurve(sides[side], &dc, 0, 0, Rgb(0, 0, 0), CurveDraw, p.index, side,
                              false);
    } else {
        DrawPieceOutline(p, dc, 0, 0, Rgb(0, 0, 0), false);
    }
    std::vector<bool> wall(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            wall[size_t(y) * size_t(p.width) + size_t(x)] = At(dc, x, y) == kBlack;
    return wall;
}

// An independent fill: the pixels 4-connected to the margin around the bitmap without
// crossing a wall pixel.
std::vector<bool> ReachableFromOutside(const std::vector<bool>& wall, int w, int h) {
    // One extra pixel on each side gives the fill a free ring to run round in. Without it, an
    // outline touching the bitmap's border would cut the outside into separate parts, and a start
    // at (0, 0) could itself be a wall.
    const int pw = w + 2, ph = h + 2;
    std::vector<bool> seen(size_t(pw) * size_t(ph));
    // Takes padded coordinates, one more than the bitmap's own: padded (1, 1) is bitmap pixel (0,
    // 0). The ring fails the range test and so never blocks.
    auto blocked = [&](int x, int y) {
        return x >= 1 && y >= 1 && x <= w && y <= h &&
               wall[size_t(y - 1) * size_t(w) + size_t(x - 1)];
    };
    std::deque<std::pair<int, int>> queue{{0, 0}};
    seen[0] = true;
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        // Four neighbours only. With diagonal steps the fill would slip through an outline whose
        // pixels touch just corner to corner.
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto [dx, dy] : steps) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= pw || ny >= ph) continue;
            size_t k = size_t(ny) * size_t(pw) + size_t(nx);
            if (seen[k] || blocked(nx, ny)) continue;
            // Marked when queued rather than when taken out, so a pixel enters the queue at most
            // once.
            seen[k] = true;
            queue.push_back({nx, ny});
        }
    }
    // Drops the ring again. Wall pixels were never reached, so they come out as not outside:
    // callers count the outline itself as part of the piece.
    std::vector<bool> outside(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            outside[size_t(y) * size_t(w) + size_t(x)] =
                seen[size_t(y + 1) * size_t(pw) + size_t(x + 1)];
    return outside;
}

class GeometryTest : public ::testing::Test {
  protected:
    // The puzzle, the flags, the release hooks and the test script are global, so each test has to
    // start from a known state. FlagFill goes on last because ResetStateFlags would drop it; a
    // test without the fill clears it before building.
    void SetUp() override {
        ResetPuzzleModel();
        ResetStateFlags();
        ClearReleaseHooks();
        ClearTestScript();
        SetFlags(FlagFill);
    }
    void TearDown() override {
        ResetStateFlags();
        ResetPuzzleModel();
        ClearReleaseHooks();
    }
};

// ---- The random generator -------------------------------------------------------------

TEST(RandomTest, GoldenSequences) {
    struct Case {
        uint32_t seed;
        std::vector<int> values;
    };
    // The values fit the well-known generator of the Microsoft C runtime: state = state * 214013 +
    // 2531011 in 32 bits, then bits 16 to 30. Seed 1 gives the state 2745024, and 2745024 / 65536
    // is 41. The all-ones seed acts as -1 and gives 2316998, hence 35.
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {12345, {7584, 19164, 25795, 22125, 5828}},
        {0xFFFFFFFFu, {35, 29739, 3374}}, // the state wraps modulo 2^32
    };
    for (const Case& c : cases) {
        SeedRandom(c.seed);
        std::vector<int> got;
        for (size_t i = 0; i < c.values.size(); ++i)
            got.push_back(Rand());
        EXPECT_EQ(got, c.values) << "seed " << c.seed;
    }
}

// ---- Cutting ----------------------------------------------------------------------------

// Golden values from a reference written separately from the algorithm's description: a
// draw out of order, a wrong truncation or a wrong border rule changes them.
TEST_F(GeometryTest, GoldenCut) {
    // Cells here are 100 / 3 = 33 by 70 / 2 = 35 pixels. No images are built, as only the records
    // and the curves are compared.
    CutPuzzle({3, 2, 100, 70}, 12345, false);
    struct PieceCase {
        int x, y, left, right, top, bottom;
    };
    // Edges are numbered as the pieces are cut, in row-major order, right side before bottom side.
    // Piece 0 makes edges 0 and 1, piece 1 makes 2 and 3, piece 2 has only a bottom and makes 4.
    // Left and top repeat the number the neighbour made: piece 4 has 5 on its left and 3 on top.
    const PieceCase expectedPieces[] = {
        {138, 321, -1, 0, -1, 1}, {228, 131, 0, 2, -1, 3}, {284, 163, 2, -1, -1, 4},
        {470, 294, -1, 5, 1, -1}, {460, 340, 5, 6, 3, -1}, {340, 19, 6, -1, 4, -1},
    };
    for (int n = 0; n < pieceCount; ++n) {
        const Piece& p = pieces[size_t(n)];
        const PieceCase& e = expectedPieces[n];
        SCOPED_TRACE("piece " + std::to_string(n));
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ((std::vector<int>{p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge}),
                  (std::vector<int>{e.left, e.right, e.top, e.bottom}));
    }

    // A vertical edge runs from its lower corner up, measured from the top right of the owner's
    // cell. Each end point stands three times. Its start (0, 37) is picture point (33 + 0, 37) =
    // (33, 37).
    const std::vector<EdgePoint> edge0 = {
        {0, 37},  {0, 37},  {0, 37},  {1, 29},  {3, 23},  {1, 22}, {-2, 24},
        {-3, 25}, {-4, 26}, {-6, 25}, {-6, 17}, {-6, 10}, {-4, 9}, {-3, 10},
        {-2, 11}, {1, 12},  {3, 11},  {1, 6},   {-1, 0},  {-1, 0}, {-1, 0}};
    // A horizontal edge runs from right to left, measured from the bottom left of the owner's
    // cell. Its start (33, 2) is picture point (33, 35 + 2) = (33, 37), the same corner where edge
    // 0 starts.
    const std::vector<EdgePoint> edge1 = {{33, 2}, {33, 2}, {33, 2}, {27, -4}, {23, -3}, {21, -1},
                                          {22, 2}, {23, 3}, {24, 4}, {22, 6},  {16, 5},  {10, 6},
                                          {8, 4},  {9, 3},  {10, 2}, {12, -1}, {10, -3}, {6, -1},
                                          {0, 1},  {0, 1},  {0, 1}};
    EXPECT_EQ(std::vector<EdgePoint>(edges[0].points, edges[0].points + kEdgePointCount), edge0);
    EXPECT_EQ(std::vector<EdgePoint>(edges[1].points, edges[1].points + kEdgePointCount), edge1);
    EXPECT_EQ(std::vector<EdgePoint>(edges[1].basePoints, edges[1].basePoints + kEdgePointCount),
              edge1);

    struct EdgeCase {
        int orientation, owner, minX, maxX, minY, maxY, distinctPixels, pixelSum;
    };
    // The extents belong to the drawn curve, not to its control points: edge 0 has a point at x =
    // 3, yet its maxX is 2. The owner is the piece to the left of a vertical edge (orientation 0)
    // or above a horizontal one.
    const EdgeCase expectedEdges[] = {
        {0, 0, -6, 2, 0, 37, 65, 7922}, {1, 0, 0, 33, -3, 5, 62, 1409},
        {0, 1, -2, 5, 0, 37, 65, 7828}, {1, 1, 0, 34, -6, 3, 65, 562},
        {1, 2, 0, 33, -3, 5, 67, 1609}, {0, 3, -2, 5, 2, 34, 54, 6531},
        {0, 4, -2, 6, 2, 34, 61, 7204},
    };
    ASSERT_EQ(edgeCount, 7);
    for (int i = 0; i < edgeCount; ++i) {
        // A reference, not a copy. The extents have to be compared before DrawEdgeCurve runs,
        // since drawing puts them back to 32000 and -32000, and the checks at the end of the loop
        // read those reset values through the same reference.
        const Edge& edge = edges[size_t(i)];
        const EdgeCase& e = expectedEdges[i];
        SCOPED_TRACE("edge " + std::to_string(i));
        EXPECT_EQ(edge.orientation, e.orientation);
        EXPECT_EQ(edge.owner, e.owner);
        EXPECT_EQ((std::vector<int>{edge.minX, edge.maxX, edge.minY, edge.maxY}),
                  (std::vector<int>{e.minX, e.maxX, e.minY, e.maxY}));
        // The raw pixels, as a count and a weighted sum of their places.
        constexpr int kOffset = 20;
        // The curves reach from -6 to 37 in both directions, so an offset of 20 puts them at 14 to
        // 57, well inside 80 pixels. A new bitmap is black, so whatever is not black was drawn.
        DC dc(CreateBitmap(80, 80));
        DrawEdgeCurve(i, &dc, kOffset, kOffset, Rgb(255, 0, 0), CurveDraw, 0, 0, true);
        int count = 0, sum = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                if (At(dc, x, y) != kBlack) {
                    ++count;
                    // The unlike weights tell the directions apart: one pixel moved right by one
                    // adds 1 to the sum, moved down by one adds 7. A curve with the right number
                    // of pixels in the wrong place therefore shows.
                    sum += (x - kOffset) + 7 * (y - kOffset);
                }
        EXPECT_EQ(count, e.distinctPixels);
        EXPECT_EQ(sum, e.pixelSum);
        // Drawing reset the extent; only measuring fills it again.
        EXPECT_EQ(edge.minX, 32000);
        EXPECT_EQ(edge.maxY, -32000);
    }
}

// Also at the smallest cell, 18 pixels, where every modulus of the generator is smallest.
TEST_F(GeometryTest, SameSeedGivesSameCut) {
    // The last seed is above 2^31, so it would show a seed cut down to a signed 32-bit number. The
    // second grid has cells of 92 / 5 = 18 by 75 / 4 = 18 pixels.
    for (const Grid& grid : {Grid{5, 4, 300, 220}, Grid{5, 4, 92, 75}})
        for (uint32_t seed : {1u, 77u, 4000000000u}) {
            SCOPED_TRACE(Describe(grid, seed));
            CutPuzzle(grid, seed, false);
            // A copy, because the next CutPuzzle replaces the global edges and pieces.
            std::vector<Edge> firstEdges = edges;
            std::vector<std::pair<double, double>> firstPlaces;
            for (const Piece& p : pieces)
                firstPlaces.push_back({p.x, p.y});

            CutPuzzle(grid, seed, false);
            for (int i = 0; i < edgeCount; ++i)
                EXPECT_TRUE(std::equal(edges[size_t(i)].points,
                                       edges[size_t(i)].points + kEdgePointCount,
                                       firstEdges[size_t(i)].points))
                    << "edge " << i;
            for (const Piece& p : pieces)
                EXPECT_EQ(std::make_pair(p.x, p.y), firstPlaces[size_t(p.index)])
                    << "piece " << p.index;

            CutPuzzle(grid, seed + 1, false);
            bool differs = false;
            // One differing curve is enough; neighbouring seeds may agree on some edges.
            for (int i = 0; i < edgeCount; ++i)
                differs |=
                    !std::equal(edges[size_t(i)].points, edges[size_t(i)].points + kEdgePointCount,
                                firstEdges[size_t(i)].points);
            EXPECT_TRUE(differs) << "the next seed cut the same curves";
        }
}

TEST_F(GeometryTest, EdgesExistExactlyBetweenNeighbours) {
    const Grid grids[] = {{2, 1, 60, 40}, {1, 2, 40, 60}, {3, 2, 100, 70}, {18, 15, 1024, 768}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(Describe(g, 5));
        CutPuzzle(g, 5, false);
        // Each row has columns - 1 vertical edges and each column rows - 1 horizontal ones. For 18
        // x 15 that is 15 * 17 + 18 * 14 = 255 + 252 = 507, the same as 2 * 270 - 15 - 18.
        EXPECT_EQ(edgeCount, 2 * g.rows * g.columns - g.rows - g.columns);
        int vertical = 0;
        for (int i = 0; i < edgeCount; ++i)
            vertical += edges[size_t(i)].orientation == EdgeVertical;
        EXPECT_EQ(vertical, g.rows * (g.columns - 1));
        for (const Piece& p : pieces) {
            const int c = p.index % g.columns, r = p.index / g.columns;
            // Comparing the two conditions checks both directions at once: a border side must have
            // no edge, and an inner side must not lack one.
            EXPECT_EQ(p.leftEdge == -1, c == 0) << "piece " << p.index;
            EXPECT_EQ(p.rightEdge == -1, c == g.columns - 1) << "piece " << p.index;
            EXPECT_EQ(p.topEdge == -1, r == 0) << "piece " << p.index;
            EXPECT_EQ(p.bottomEdge == -1, r == g.rows - 1) << "piece " << p.index;
            // Neighbours hold the number of one shared Edge record, not two equal curves, so a
            // change to its points or extents is seen from both pieces.
            if (c > 0) {
                EXPECT_EQ(p.leftEdge, pieces[size_t(p.index - 1)].rightEdge);
            }
            if (r > 0) {
                EXPECT_EQ(p.topEdge, pieces[size_t(p.index - g.columns)].bottomEdge);
            }
        }
    }
    // The 2 x 1 puzzle: one vertical edge, three straight sides on each piece.
    CutPuzzle({2, 1, 60, 40}, 5, false);
    EXPECT_EQ((std::vector<int>{pieces[0].leftEdge, pieces[0].rightEdge, pieces[0].topEdge,
                                pieces[0].bottomEdge}),
              (std::vector<int>{-1, 0, -1, -1}));
    EXPECT_EQ((std::vector<int>{pieces[1].leftEdge, pieces[1].rightEdge, pieces[1].topEdge,
                                pieces[1].bottomEdge}),
              (std::vector<int>{0, -1, -1, -1}));
}

TEST_F(GeometryTest, InnerCornersAreShared) {
    const Grid grid{5, 4, 250, 200};
    for (uint32_t seed : {3u, 1234u, 98765u}) {
        SCOPED_TRACE(Describe(grid, seed));
        CutPuzzle(grid, seed, false);
        for (Piece& p : pieces)
            PlaceAtHome(p);
        // Turns a curve point into a picture coordinate. Points are relative to the owner: a
        // vertical edge starts from the cell's right border, a horizontal one from its bottom
        // border.
        auto pictureAt = [](int edge, int k) {
            const Edge& e = edges[size_t(edge)];
            const Piece& owner = pieces[size_t(e.owner)];
            const bool vertical = e.orientation == EdgeVertical;
            return std::make_pair(owner.homeX + (vertical ? cellWidth : 0) + e.points[k].x,
                                  owner.homeY + (vertical ? 0 : cellHeight) + e.points[k].y);
        };
        // Corner points are pixels of the piece's own bitmap, whose top left lies at the piece's
        // place plus its left and top extents. With a leftExtent of -6, bitmap column 6 is the
        // column of the piece's x. The casts lose nothing, because the pieces stand at whole home
        // coordinates.
        auto boardCorner = [](const Piece& p, int corner) {
            return std::make_pair(int(p.x) + p.leftExtent + p.corners[corner].x,
                                  int(p.y) + p.topExtent + p.corners[corner].y);
        };
        const int last = kEdgePointCount - 1;
        // Stops one short of the last row and column, to visit just the points where four pieces
        // meet: 3 * 4 = 12 for the 5 x 4 grid.
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const Piece& tl = pieces[size_t(r * columns + c)];
                const Piece& tr = pieces[size_t(r * columns + c + 1)];
                const Piece& bl = pieces[size_t((r + 1) * columns + c)];
                const Piece& br = pieces[size_t((r + 1) * columns + c + 1)];
                SCOPED_TRACE("corner below piece " + std::to_string(tl.index));
                // Vertical curves run upwards and horizontal ones leftwards. The edge right of tl
                // and the edge below tl therefore start at this corner, while the edge right of bl
                // and the edge below tr end there. The corners of a piece count clockwise from the
                // top left, so the point is corner 2 of tl, 3 of tr, 1 of bl and 0 of br.
                const auto point = pictureAt(tl.rightEdge, 0);
                EXPECT_EQ(pictureAt(bl.rightEdge, last), point);
                EXPECT_EQ(pictureAt(tl.bottomEdge, 0), point);
                EXPECT_EQ(pictureAt(tr.bottomEdge, last), point);
                EXPECT_EQ(boardCorner(tl, 2), point);
                EXPECT_EQ(boardCorner(tr, 3), point);
                EXPECT_EQ(boardCorner(bl, 1), point);
                EXPECT_EQ(boardCorner(br, 0), point);
            }
    }
}

TEST_F(GeometryTest, LastColumnAndRowReachThePictureBorder) {
    const Grid grids[] = {{3, 2, 101, 77}, {4, 3, 97, 71}, {2, 2, 40, 40}, {5, 3, 108, 62}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(Describe(g, 9));
        CutPuzzle(g, 9);
        for (Piece& p : pieces) {
            PlaceAtHome(p);
            const Rect box = PieceBounds(p);
            const int c = p.index % g.columns, r = p.index / g.columns;
            SCOPED_TRACE("piece " + std::to_string(p.index));
            // The bounds are inclusive, with right and bottom naming the last pixel covered; hence
            // the + 1.
            EXPECT_EQ(box.right - box.left + 1, p.width);
            EXPECT_EQ(box.bottom - box.top + 1, p.height);
            if (c == 0) {
                EXPECT_EQ(box.left, 0);
            }
            if (r == 0) {
                EXPECT_EQ(box.top, 0);
            }
            if (c == g.columns - 1) {
                // The last column gets the remainder of the division, less one for the inclusive
                // bounds. For 101 pixels in 3 columns the cell is 33, homeX is 66, homeWidth is
                // 101 - 66 - 1 = 34, and the box ends at 66 + 34 = 100, the picture's last column.
                EXPECT_EQ(p.homeWidth, g.pictureWidth - p.homeX - 1);
                EXPECT_EQ(p.rightExtent, 0);
                EXPECT_EQ(box.right, g.pictureWidth - 1);
            } else {
                EXPECT_EQ(p.homeWidth, cellWidth);
            }
            if (r == g.rows - 1) {
                EXPECT_EQ(p.homeHeight, g.pictureHeight - p.homeY - 1);
                EXPECT_EQ(p.bottomExtent, 0);
                EXPECT_EQ(box.bottom, g.pictureHeight - 1);
            } else {
                EXPECT_EQ(p.homeHeight, cellHeight);
            }
            // A straight side lies flush on the picture border, all of it inside the mask.
            const DC& mask = *p.maskDC;
            // Between its two corner points.
            auto columnWhite = [&](int x, int top, int bottom) {
                // The bitmap can reach past a corner point where a curve on an adjoining side
                // bulges out, and pixels there may lie outside the piece. The full height would
                // thus be the wrong range to test.
                for (int y = p.corners[top].y; y <= p.corners[bottom].y; ++y)
                    if (At(mask, x, y) != kWhite) return false;
                return true;
            };
            auto rowWhite = [&](int y, int left, int right) {
                for (int x = p.corners[left].x; x <= p.corners[right].x; ++x)
                    if (At(mask, x, y) != kWhite) return false;
                return true;
            };
            if (c == 0) {
                EXPECT_TRUE(columnWhite(0, 0, 3));
            }
            if (c == g.columns - 1) {
                EXPECT_TRUE(columnWhite(p.width - 1, 1, 2));
            }
            if (r == 0) {
                EXPECT_TRUE(rowWhite(0, 0, 1));
            }
            if (r == g.rows - 1) {
                EXPECT_TRUE(rowWhite(p.height - 1, 3, 2));
            }
        }
    }
}

// ---- Masks and images ---------------------------------------------------------------------

// Every grid shape of piece (corners, borders, inner) at two sizes, the smallest cell
// among them: the mask is white exactly where the outline encloses.
TEST_F(GeometryTest, MaskIsWhiteExactlyInsideTheOutline) {
    const Grid grids[] = {{4, 3, 160, 125}, {5, 4, 92, 75}}; // the second has 18-pixel cells
    for (const Grid& g : grids)
        for (uint32_t seed : {2u, 31337u, 271828u}) {
            SCOPED_TRACE(Describe(g, seed));
            CutPuzzle(g, seed);
            for (const Piece& p : pieces) {
                SCOPED_TRACE("piece " + std::to_string(p.index));
                // Drawn afresh from the piece's records, so it does not depend on the bitmaps that
                // the build made.
                const std::vector<bool> wall = OutlineOf(p);
                const std::vector<bool> outside = ReachableFromOutside(wall, p.width, p.height);
                // Zero mismatches alone would not show a leak. If the outline had a gap, both
                // fills could run through it and agree that nothing is inside, which is why the
                // inside pixels are counted as well.
                int inside = 0, mismatches = 0;
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const bool out = outside[size_t(y) * size_t(p.width) + size_t(x)];
                        inside += !out;
                        mismatches += At(*p.maskDC, x, y) != (out ? kBlack : kWhite);
                    }
                EXPECT_EQ(mismatches, 0);
                // A closed outline: the inside holds at least most of the home cell.
                EXPECT_GT(inside, p.homeWidth * p.homeHeight / 2);
            }
        }
}

TEST_F(GeometryTest, ImageIsThePictureInsideTheOutlineColourOnIt) {
    const Grid grid{4, 3, 160, 125};
    for (uint32_t seed : {8u, 4242u}) {
        SCOPED_TRACE(Describe(grid, seed));
        // The colours and lastPiece have to be set before the cut, as the build draws the outline
        // into the image for good. Piece 5 is then the one piece in lastPieceColor.
        curveColor = Rgb(10, 20, 30);
        lastPieceColor = Rgb(0, 255, 0);
        lastPiece = 5;
        CutPuzzle(grid, seed);
        for (const Piece& p : pieces) {
            SCOPED_TRACE("piece " + std::to_string(p.index));
            const uint32_t outlinePixel =
                PixelFromColor(p.index == lastPiece ? lastPieceColor : curveColor);
            const std::vector<bool> wall = OutlineOf(p);
            int mismatches = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    // Outside the piece the image must be white, because the board ANDs the image
                    // in, and white leaves what is already there. The outline is tested before the
                    // mask, since the mask is white on the outline too.
                    uint32_t expected = kWhite;
                    if (wall[size_t(y) * size_t(p.width) + size_t(x)])
                        expected = outlinePixel;
                    else if (At(*p.maskDC, x, y) == kWhite)
                        expected =
                            PicturePixel(p.homeX + p.leftExtent + x, p.homeY + p.topExtent + y);
                    mismatches += At(*p.imageDC, x, y) != expected;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// Composed at home the way the board composes them (OR the mask, AND the image), the
// pieces give back the picture with the outlines on it, leaving no pixel uncovered.
TEST_F(GeometryTest, PiecesAtHomeRebuildThePicture) {
    const Grid grids[] = {{4, 3, 163, 127}, {6, 5, 110, 93}};
    for (const Grid& g : grids)
        for (uint32_t seed : {1u, 999u}) {
            SCOPED_TRACE(Describe(g, seed));
            CutPuzzle(g, seed);
            constexpr uint32_t kUncovered = 0x00123456;
            DC board(CreateBitmap(g.pictureWidth, g.pictureHeight));
            // FillRect takes a ColorRef, so the pixel value is converted first. The filler must be
            // neither black nor white nor a colour of the picture, or an uncovered pixel could
            // pass for a covered one.
            FillRect(board, {0, 0, g.pictureWidth, g.pictureHeight}, ColorFromPixel(kUncovered));
            for (Piece& p : pieces) {
                PlaceAtHome(p);
                const Rect box = PieceBounds(p);
                // The order matters. ORing the mask turns the inside white and leaves the outside
                // alone; ANDing the image then puts the picture inside and, being white outside,
                // changes nothing there. Inside, 0x123456 becomes 0xFFFFFF and then the picture's
                // pixel. The other way round, the mask would whiten the picture just drawn.
                BitBlt(board, box.left, box.top, p.width, p.height, p.maskDC.get(), 0, 0,
                       Rop::SrcPaint);
                BitBlt(board, box.left, box.top, p.width, p.height, p.imageDC.get(), 0, 0,
                       Rop::SrcAnd);
            }
            int uncovered = 0, wrong = 0, outline = 0;
            for (int y = 0; y < g.pictureHeight; ++y)
                for (int x = 0; x < g.pictureWidth; ++x) {
                    const uint32_t v = At(board, x, y);
                    // With no colour set, the outline is drawn in black, so black is taken as
                    // outline wherever it appears. The check that outline is above zero makes sure
                    // that some was drawn.
                    if (v == kUncovered)
                        ++uncovered;
                    else if (v == kBlack)
                        ++outline;
                    else if (v != PicturePixel(x, y))
                        ++wrong;
                }
            EXPECT_EQ(uncovered, 0);
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(outline, 0);
        }
}

TEST_F(GeometryTest, WithoutFillTheWholeBoxShowsThePicture) {
    // Must come before the cut: SetUp turned the fill on, and the build reads the flag when it
    // makes the mask.
    ClearFlags(FlagFill);
    CutPuzzle({4, 3, 160, 125}, 6);
    for (const Piece& p : pieces) {
        SCOPED_TRACE("piece " + std::to_string(p.index));
        const std::vector<bool> wall = OutlineOf(p);
        int mismatches = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const bool onOutline = wall[size_t(y) * size_t(p.width) + size_t(x)];
                // Without the fill nothing is marked as outside, so the mask is white all over and
                // the piece covers its full box. Mask and image are counted separately, so one
                // pixel can add two mismatches.
                mismatches += At(*p.maskDC, x, y) != kWhite;
                mismatches +=
                    At(*p.imageDC, x, y) != (onOutline ? kBlack
                                                       : PicturePixel(p.homeX + p.leftExtent + x,
                                                                      p.homeY + p.topExtent + y));
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// A piece's mask and image made by the block transfers they were first made with, into
// its own DCs, and turned as a re-cut turns them: the shaped scratch copied into the
// image, the outline whitened, the mask packed from that, the image inverted from the
// mask, the picture ORed in, the outline drawn in its colour.
void BuildByBlockTransfers(Piece& p) {
    const Rect box = PieceBounds(p);
    const int w = p.width = box.right - box.left + 1, h = p.height = box.bottom - box.top + 1;
    // The outline goes in at (2, 2), so the piece takes columns 2 to w + 1. The rectangle's frame
    // lies on columns 0 and w + 3, which leaves a white ring at 1 and w + 2. The fill starts in
    // that ring at (1, 1) and can get all the way round a piece that touches its box on every
    // side.
    DC scratch(CreateBitmap(w + 5, h + 5));
    p.imageDC = std::make_unique<DC>(CreateBitmap(w, h));
    p.maskDC = std::make_unique<DC>(CreateBitmap(w, h, 1));
    DC &image = *p.imageDC, &mask = *p.maskDC;
    Rectangle(scratch, 0, 0, w + 4, h + 4, Rgb(255, 255, 255));
    DrawPieceOutline(p, scratch, 2, 2, Rgb(0, 0, 0), false);
    // Fills in the colour of the outline, so that outline and outside are both black and only the
    // inside stays white. Without the fill just the outline is black, and whitening it below
    // leaves an all-white mask.
    if (HasFlags(FlagFill))
        FloodFill(1, 1, 1, 1, 1, scratch, Rgb(0, 0, 0), Rgb(0, 0, 0), w + 5, h + 5);
    BitBlt(image, 0, 0, w, h, &scratch, 2, 2, Rop::SrcCopy);
    // Makes the outline part of the piece: the image is now white on the outline and inside it,
    // black outside, which is the mask.
    DrawPieceOutline(p, image, 0, 0, Rgb(255, 255, 255), false);
    BitBlt(mask, 0, 0, w, h, &image, 0, 0, Rop::SrcCopy);
    // Inverting gives black inside and white outside. ORing the picture in then shows it unchanged
    // over the black and leaves the white as it is. Where the picture has no pixels, the inside
    // keeps its black.
    BitBlt(image, 0, 0, w, h, &mask, 0, 0, Rop::NotSrcCopy);
    BitBlt(image, 0, 0, w, h, &pictureDC, p.homeX + p.leftExtent, p.homeY + p.topExtent,
           Rop::SrcPaint);
    // Drawn last, so that the outline's colour replaces the picture's pixels instead of being
    // mixed with them by the OR.
    DrawPieceOutline(p, image, 0, 0, p.index == lastPiece ? lastPieceColor : curveColor, false);
    if (HasFlags(FlagRecut)) RestoreSavedTurn(p);
}

// The cut makes mask and image in one pass over the shaped scratch: the very bytes of the
// block transfers, for border and corner pieces of uneven last cells, with and without
// the fill, for pieces turned back after the cut, and for pieces that reach past the
// picture on every side (there the inside stays black).
TEST_F(GeometryTest, OnePassCutGivesTheBytesOfTheBlockTransfers) {
    struct Case {
        Grid grid;
        uint32_t seed;
        bool fill, turned, pastThePicture;
    };
    const Case cases[] = {
        {{5, 4, 131, 97}, 3, true, false, false},  {{5, 4, 131, 97}, 3, false, false, false},
        {{4, 3, 160, 125}, 21, true, true, false}, {{6, 5, 203, 151}, 8, true, false, true},
        {{3, 3, 90, 80}, 1234, false, true, true},
    };
    constexpr int kTurns[] = {0, 90, -90, 180};
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.grid, c.seed) + (c.fill ? ", fill" : ", no fill") +
                     (c.turned ? ", turned" : "") + (c.pastThePicture ? ", past the picture" : ""));
        ResetPuzzleModel();
        ResetStateFlags();
        CutTestPuzzle({.pictureWidth = c.grid.pictureWidth,
                       .pictureHeight = c.grid.pictureHeight,
                       .columns = c.grid.columns,
                       .rows = c.grid.rows,
                       .seed = c.seed,
                       .client = kClient,
                       .picture = TestPicture::Noise});
        // The flags go on only after the cut. With FlagRecut set, InitPiece would treat the pieces
        // as already cut and keep their old curves.
        if (c.fill) SetFlags(FlagFill);
        if (c.turned) SetFlags(FlagRecut);
        curveColor = Rgb(10, 20, 30);
        lastPieceColor = Rgb(0, 255, 0);
        lastPiece = 2;
        if (c.pastThePicture) {
            // Every piece cut 5 and 4 pixels up and left of home, from a picture 11 and 9
            // pixels short: the border pieces reach past it on all four sides.
            for (Piece& p : pieces) {
                p.homeX -= 5;
                p.homeY -= 4;
            }
            // For the 203 x 151 case the picture is now 192 x 142. The last column's pieces reach
            // to 202 - 5 = 197 and the last row's to 150 - 4 = 146, past the picture's ends at 191
            // and 141.
            pictureDC.Select(CreateBitmap(c.grid.pictureWidth - 11, c.grid.pictureHeight - 9));
            FillNoise(*pictureDC.GetBitmap());
        }
        for (Piece& p : pieces) {
            SCOPED_TRACE("piece " + std::to_string(p.index));
            if (c.turned) p.savedRotation = kTurns[p.index % 4];
            BuildByBlockTransfers(p);
            // Copies, because the second build goes into the same piece and replaces both bitmaps.
            const std::vector<uint32_t> image = AllPixels(*p.imageDC), mask = AllPixels(*p.maskDC);
            // The reference build left the piece turned. It has to be upright again before its
            // graphics are released, so that BuildPieceImage starts from the same geometry and
            // applies the same turn itself.
            if (c.turned) UnturnForRemake(p);
            ReleasePieceGraphics(p);
            ASSERT_EQ(BuildPieceImage(p), 1);
            EXPECT_EQ(p.rotation, c.turned ? kTurns[p.index % 4] : 0);
            // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would print the pixel
            // values on a failure.
            EXPECT_TRUE(AllPixels(*p.imageDC) == image);
            EXPECT_TRUE(AllPixels(*p.maskDC) == mask);
        }
    }
}

// Drawing a turned piece's curves through the turn table gives the upright curves turned
// pixel for pixel. (The straight sides follow the turned corner points, which move by the
// rule (y, width - x) and so may end a pixel off the turned bitmap's.)
TEST_F(GeometryTest, TurnedOutlineIsTheTurnedUprightOutline) {
    const Grid grid{4, 3, 160, 125};
    CutPuzzle(grid, 77);
    struct Turn {
        int code;
        const char* name;
    };
    const Turn turns[] = {{TurnLeft, "left"}, {TurnRight, "right"}, {TurnHalf, "half"}};
    for (const Turn& turn : turns)
        for (int n = 0; n < pieceCount; ++n) {
            SCOPED_TRACE(std::string(turn.name) + " turn of piece " + std::to_string(n));
            Piece& p = pieces[size_t(n)];
            // Taken before the turn, together with w and h, because RotateGeometry changes the
            // piece in place.
            const std::vector<bool> upright = OutlineOf(p, true);
            const int w = p.width, h = p.height;
            RotateGeometry(p, turn.code);
            const std::vector<bool> turned = OutlineOf(p, true);
            int mismatches = 0;
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px) {
                    // Follows an upright pixel to its place after the turn, with tw as the turned
                    // row length. With w = 50 and h = 40, the top left pixel goes to (0, 49) on a
                    // left turn, to (39, 0) on a right turn and to (49, 39) on a half turn.
                    int qx = px, qy = py, tw = w;
                    if (turn.code == TurnLeft) qx = py, qy = w - 1 - px, tw = h;
                    if (turn.code == TurnRight) qx = h - 1 - py, qy = px, tw = h;
                    if (turn.code == TurnHalf) qx = w - 1 - px, qy = h - 1 - py;
                    mismatches += upright[size_t(py) * size_t(w) + size_t(px)] !=
                                  turned[size_t(qy) * size_t(tw) + size_t(qx)];
                }
            EXPECT_EQ(mismatches, 0);
            // Back upright for the next turn.
            RotateGeometry(p, turn.code == TurnLeft    ? TurnRight
                              : turn.code == TurnRight ? TurnLeft
                                                       : TurnHalf);
            // An ASSERT, since a piece left turned would make the results of the next turn
            // meaningless.
            ASSERT_EQ(p.rotation, 0);
        }
}

// With "outline of solved pieces" on, a joined side is drawn in the picture's own colours.
TEST_F(GeometryTest, JoinedSideTakesThePictureColours) {
    CutPuzzle({3, 3, 120, 120}, 21);
    Piece& p = pieces[4]; // the middle piece: four curved sides
    const ColorRef red = Rgb(255, 0, 0);
    // Draws on white either the whole outline, when edge is negative, or one side alone. In the
    // first case the side argument is not used.
    auto draw = [&](int edge, int side) {
        DC dc(CreateBitmap(p.width, p.height));
        FillRect(dc, {0, 0, p.width, p.height}, Rgb(255, 255, 255));
        if (edge < 0)
            DrawPieceOutline(p, dc, 0, 0, red, false);
        else
            DrawEdgeCurve(edge, &dc, 0, 0, red, CurveDraw, p.index, side, false);
        const uint32_t* pixels = dc.GetBitmap()->Pixels();
        return std::vector<uint32_t>(pixels, pixels + p.width * p.height);
    };
    // Sides are drawn left, right, top, bottom: a later side's colour wins where they meet.
    const std::vector<uint32_t> right = draw(p.rightEdge, SideRight);
    const std::vector<uint32_t> top = draw(p.topEdge, SideTop);
    const std::vector<uint32_t> bottom = draw(p.bottomEdge, SideBottom);
    // Set only after the single sides are drawn, so that those show where each side lies without
    // any joining.
    SetFlags(FlagOutlineSolved);
    // Piece 5 lies to the right of piece 4 in a grid of three columns. The other three neighbours
    // stay unset, so only the right side may take the picture's colours.
    p.rightNeighbour = 5;
    const std::vector<uint32_t> joined = draw(-1, 0);
    int pictureColoured = 0, mismatches = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const size_t k = size_t(y) * size_t(p.width) + size_t(x);
            if (joined[k] == kWhite) continue;
            // Top and bottom are drawn after the right side and cover it with red where they meet.
            // The left side needs no test, as it is drawn first and the right side covers it.
            const bool fromPicture = right[k] != kWhite && top[k] == kWhite && bottom[k] == kWhite;
            const uint32_t picture =
                PicturePixel(p.homeX + p.leftExtent + x, p.homeY + p.topExtent + y);
            pictureColoured += fromPicture;
            mismatches += joined[k] != (fromPicture ? picture : PixelFromColor(red));
        }
    EXPECT_EQ(mismatches, 0);
    // The curve passes through every row of its height, and its tab adds more, so it has more
    // pixels than the cell has rows. Without this bound a joined side that was hardly drawn could
    // pass.
    EXPECT_GT(pictureColoured, p.homeHeight);
}

TEST_F(GeometryTest, BitmapThatCannotBeMadeIsReported) {
    CutPuzzle({2, 1, 60, 40}, 1, false);
    Piece& p = pieces[0];
    p.homeWidth = p.homeHeight = 70000; // 4.9e9 pixels: refused
    EXPECT_EQ(BuildPieceImage(p), 0);
    const std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't create bitmap !");
}

// ---- InitPiece's other paths ---------------------------------------------------------------

TEST_F(GeometryTest, NarrowClientScattersToOnePlace) {
    // A view scrolled to (7, 3), 2 x 33 wide, under 2 x 35 high.
    CutPuzzle({3, 2, 100, 70}, 11, false, Rect{7, 3, 73, 53});
    // The client is 73 - 7 = 66 wide and 53 - 3 = 50 high, which leaves no room to scatter in.
    // Each piece lands at half a cell plus the scroll offset: x = 33 / 2 + 7 = 23 and y = 35 / 2 +
    // 3 = 20, in whole-number division.
    for (const Piece& p : pieces) {
        EXPECT_EQ(p.x, cellWidth / 2 + 7) << "piece " << p.index;
        EXPECT_EQ(p.y, cellHeight / 2 + 3) << "piece " << p.index;
    }
}

TEST_F(GeometryTest, RecutScalesFreePiecesAndMeasuresAgain) {
    CutPuzzle({3, 2, 100, 70}, 13, false);
    struct Case {
        int box, arranged;
        bool scaled;
    };
    // Only a piece that is neither in a box nor arranged moves with the zoom. Either mark alone
    // keeps its place.
    const Case cases[] = {{-1, 0, true}, {2, 0, false}, {-1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("box " + std::to_string(c.box) + ", arranged " + std::to_string(c.arranged));
        Piece& p = pieces[4];
        const double x0 = p.x, y0 = p.y;
        const int expectedLeft = p.leftExtent, expectedBottom = p.bottomExtent;
        p.box = c.box;
        p.arranged = c.arranged;
        edges[size_t(p.leftEdge)].minX = 1234; // stale: must be measured again
        edges[size_t(p.rightEdge)].maxX = 1234;
        zoomRatio = 2.0;
        SetFlags(FlagRecut);
        // Column, row and index have to agree: row 1 * 3 columns + column 1 = 4.
        InitPiece(p, kClient, 1, 1, 4);
        ClearFlags(FlagRecut);
        EXPECT_EQ(p.x, c.scaled ? 2 * x0 : x0);
        EXPECT_EQ(p.y, c.scaled ? 2 * y0 : y0);
        EXPECT_EQ(p.leftExtent, expectedLeft);
        EXPECT_EQ(p.bottomExtent, expectedBottom);
        EXPECT_EQ(p.rightEdge, 6); // the curves stay
        // Puts the first place back, so that each case scales from the same x and y and not from
        // the doubled ones.
        p.x = x0;
        p.y = y0;
    }
}

TEST_F(GeometryTest, RestoredPieceKeepsItsRecordButNotItsLinks) {
    CutPuzzle({3, 2, 100, 70}, 13, false);
    Piece& p = pieces[1];
    p.x = 55.5;
    p.rotation = 90;
    p.leftNeighbour = 0;
    // A group link as it could be left from before the restore. InitPiece has to drop it along
    // with the neighbours and the move stamp, while place and rotation, which belong to the
    // record, stay as they are.
    p.groupMembers = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1});
    p.moveStamp = 9;
    SetFlags(FlagLoadingContainer);
    InitPiece(p, kClient, 1, 0, 1);
    EXPECT_EQ(p.x, 55.5);
    EXPECT_EQ(p.rotation, 90);
    EXPECT_EQ(p.leftNeighbour, -1);
    EXPECT_EQ(p.GroupCount(), 0);
    EXPECT_EQ(p.moveStamp, 0u);
}

// A turned piece re-cut at the same size comes back with the same turned bitmaps.
TEST_F(GeometryTest, RecutPieceGetsItsTurnBack) {
    CutPuzzle({4, 3, 160, 125}, 55);
    for (int code : {TurnRight, TurnLeft, TurnHalf}) {
        SCOPED_TRACE("turn code " + std::to_string(code));
        Piece& p = pieces[6];
        RotateBitmaps(p, code);
        RotateGeometry(p, code);
        const int turnedRotation = p.rotation;
        const std::vector<uint32_t> mask = AllPixels(*p.maskDC);
        // The order of a re-cut: bring the piece upright, release its bitmaps, initialise the
        // record, build. The build ends by giving the turn back, so the rotation has to match the
        // one noted before.
        SetFlags(FlagRecut);
        UnturnForRemake(p);
        ReleasePieceGraphics(p);
        InitPiece(p, kClient, 2, 1, 6);
        ASSERT_EQ(BuildPieceImage(p), 1);
        ClearFlags(FlagRecut);
        EXPECT_EQ(p.rotation, turnedRotation);
        // An ASSERT on the size first, since comparing pixels says little when the counts differ.
        ASSERT_EQ(size_t(p.width) * size_t(p.height), mask.size());
        EXPECT_EQ(AllPixels(*p.maskDC), mask);
        // Upright again for the next case.
        SetFlags(FlagRecut);
        // Unturning prepares the piece for getting its turn back, so savedRotation is cleared by
        // hand; otherwise the build would turn the piece again and the next case would not start
        // upright.
        UnturnForRemake(p);
        p.savedRotation = 0;
        InitPiece(p, kClient, 2, 1, 6);
        ASSERT_EQ(BuildPieceImage(p), 1);
        ClearFlags(FlagRecut);
    }
}

// ---- Cutting side by side ----------------------------------------------------------------

// Everything a build leaves: every piece's fields and bitmaps, every edge's extent.
struct BuildResult {
    std::vector<std::vector<int32_t>> fields;
    std::vector<std::vector<uint32_t>> images, masks;
    std::vector<std::vector<int32_t>> extents;
};

// A missing bitmap becomes an empty list, so it can be compared like any other. Two missing ones
// would be equal, which is why the caller also checks that the images are not empty.
std::vector<uint32_t> PixelsOf(const std::unique_ptr<DC>& dc) {
    return dc ? AllPixels(*dc) : std::vector<uint32_t>{};
}

BuildResult ResultOfBuild() {
    BuildResult r;
    for (const Piece& p : pieces) {
        std::vector<int32_t> f = {p.width,      p.height,     p.leftEdge,    p.rightEdge,
                                  p.topEdge,    p.bottomEdge, p.homeWidth,   p.homeHeight,
                                  p.leftExtent, p.topExtent,  p.rightExtent, p.bottomExtent,
                                  p.homeX,      p.homeY,      p.rotation,    p.savedRotation};
        for (const EdgePoint& c : p.corners) {
            f.push_back(c.x);
            f.push_back(c.y);
        }
        r.fields.push_back(f);
        r.images.push_back(PixelsOf(p.imageDC));
        r.masks.push_back(PixelsOf(p.maskDC));
    }
    // Neighbouring pieces share an edge, and drawing or measuring it changes its extent. The final
    // extents show whether pieces built at the same time disturbed each other through those
    // records.
    for (const Edge& e : edges)
        r.extents.push_back({e.minX, e.maxX, e.minY, e.maxY});
    return r;
}

struct SideBySideCase {
    Grid grid;
    uint32_t seed;
    uint32_t flags; // FlagLoadingContainer measures edges again, FlagRecut turns pieces
    bool fill;
};

// The case's puzzle, cut up to the images; a re-cut turns every other piece back.
void CutForCase(const SideBySideCase& c) {
    ResetPuzzleModel();
    ResetStateFlags();
    // The flags follow the cut, because InitPiece takes other paths under FlagRecut and
    // FlagLoadingContainer. Both runs of a case must start from the same fresh records.
    CutPuzzle(c.grid, c.seed, false);
    if (c.fill) SetFlags(FlagFill);
    SetFlags(c.flags);
    constexpr int kTurns[] = {0, 90, -90, 180};
    // Of each four pieces in a row the first stays upright, and the others get 90, -90 and 180
    // degrees.
    if (c.flags & FlagRecut)
        for (Piece& p : pieces)
            p.savedRotation = kTurns[p.index % 4];
}

TEST_F(GeometryTest, PiecesCutSideBySideAreTheBytesOfACutOneByOne) {
    const SideBySideCase cases[] = {
        {{18, 15, 1024, 768}, 12345, 0, true},
        {{18, 15, 1024, 768}, 9, FlagRecut, true},
        {{7, 5, 333, 251}, 77, FlagLoadingContainer, true},
        {{7, 5, 333, 251}, 4242, FlagRecut, false},
        {{3, 2, 100, 70}, 1, 0, false},
    };
    for (const SideBySideCase& c : cases) {
        for (int threads : {2, 5}) {
            const std::string what = Describe(c.grid, c.seed) + ", flags " +
                                     std::to_string(c.flags) + ", " + std::to_string(threads) +
                                     " threads";
            SCOPED_TRACE(what);
            CutForCase(c);
            for (Piece& p : pieces)
                ASSERT_EQ(BuildPieceImage(p), 1) << "piece " << p.index;
            // Copied out before CutForCase resets the model and cuts the same puzzle again.
            const BuildResult serial = ResultOfBuild();

            CutForCase(c);
            PieceCutter cutter(threads);
            // Batches of uneven lengths, as the making driver hands them out.
            for (int first = 0; first < pieceCount; first += 7) {
                // The end is exclusive, and Build returns how many pieces it made. The 270 pieces
                // of the largest grid go out as 38 batches of 7 and one of 4; the 6 pieces of the
                // smallest are a single short batch.
                const int last = std::min(pieceCount, first + 7);
                ASSERT_EQ(cutter.Build(first, last), last - first) << "from piece " << first;
            }
            const BuildResult sideBySide = ResultOfBuild();
            EXPECT_TRUE(ShownBoxes().empty());
            ASSERT_EQ(sideBySide.fields.size(), serial.fields.size());
            for (size_t n = 0; n < serial.fields.size(); ++n) {
                EXPECT_EQ(sideBySide.fields[n], serial.fields[n]) << "piece " << n;
                EXPECT_FALSE(serial.images[n].empty()) << "piece " << n;
                EXPECT_TRUE(sideBySide.images[n] == serial.images[n]) << "image of piece " << n;
                EXPECT_TRUE(sideBySide.masks[n] == serial.masks[n]) << "mask of piece " << n;
            }
            EXPECT_EQ(sideBySide.extents, serial.extents);
        }
    }
}

// As one piece after another: the first piece that fails is reported, once, and it and the
// pieces after it have no bitmaps.
TEST_F(GeometryTest, PiecesCutSideBySideStopAtTheFirstFailure) {
    CutPuzzle({5, 4, 200, 160}, 31, false);
    const std::vector<int32_t> widths = [] {
        std::vector<int32_t> w;
        for (const Piece& p : pieces)
            w.push_back(p.width);
        return w;
    }();
    // Piece 13 falls in the second batch. Pieces 10, 11 and 12 come before it, so Build(10, 20)
    // has to return 3, while the first batch is complete.
    pieces[13].homeWidth = pieces[13].homeHeight = 70000; // refused
    PieceCutter cutter(4);
    EXPECT_EQ(cutter.Build(0, 10), 10);
    EXPECT_EQ(cutter.Build(10, 20), 3);
    const std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't create bitmap !");
    // With four threads, a piece after 13 may already be under way when 13 fails. It must still
    // end without bitmaps and with its former width, as if it had never been started.
    for (const Piece& p : pieces) {
        EXPECT_EQ(p.imageDC != nullptr, p.index < 13) << "piece " << p.index;
        EXPECT_EQ(p.maskDC != nullptr, p.index < 13) << "piece " << p.index;
        if (p.index > 13) {
            EXPECT_EQ(p.width, widths[size_t(p.index)]) << "piece " << p.index;
        }
    }
}

// ---- The fill ------------------------------------------------------------------------------

// A white field in a one-pixel black frame.
std::unique_ptr<DC> FramedField(int w, int h) {
    // The frame keeps a fill inside the field: the open pixels run from 1 to w - 2 and from 1 to h
    // - 2.
    auto dc = std::make_unique<DC>(CreateBitmap(w, h));
    Rectangle(*dc, 0, 0, w, h, Rgb(255, 255, 255));
    return dc;
}

TEST(FloodFillTest, DiagonalChainStopsItAndTheFrameStaysUntouched) {
    auto field = FramedField(10, 10);
    DC& dc = *field;
    for (int i = 1; i <= 8; ++i)
        SetPixel(dc, i, i, Rgb(0, 0, 0)); // touches only corner to corner
    const ColorRef red = Rgb(255, 0, 0);
    // The result is the last column filled in the starting row. Row 1 is black at x = 1 and open
    // from 2 to 8, so the fill returns 8.
    EXPECT_EQ(FloodFill(2, 1, 1, 2, 2, dc, Rgb(0, 0, 0), red, 10, 10), 8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool frame = x == 0 || y == 0 || x == 9 || y == 9;
            const uint32_t expected = frame || x == y ? kBlack : x > y ? 0x00FF0000 : kWhite;
            EXPECT_EQ(At(dc, x, y), expected) << "pixel " << x << ", " << y;
        }
}

// On random fields the fill covers exactly the 4-connected region of the start.
TEST(FloodFillTest, FillsExactlyTheConnectedRegion) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int w = 41, h = 37;
        auto field = FramedField(w, h);
        DC& dc = *field;
        SeedRandom(seed);
        // Kept apart from the bitmap, because the fill uses the walls' own colour and the two
        // cannot be told apart there afterwards.
        std::vector<bool> wall(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool black = x == 0 || y == 0 || x == w - 1 || y == h - 1 || Rand() % 100 < 35;
                // Keeps both starting pixels open whatever the random draw: (1, 1) for the fill
                // downwards and (20, 35) for the one upwards.
                if ((x == 1 && y == 1) || (x == 20 && y == h - 2)) black = false;
                wall[size_t(y) * size_t(w) + size_t(x)] = black;
                if (black) SetPixel(dc, x, y, Rgb(0, 0, 0));
            }
        // Upwards from the bottom row, in the colour of the walls as the masks do.
        const bool up = seed % 2 == 0;
        const int sx = up ? 20 : 1, sy = up ? h - 2 : 1;
        FloodFill(sx, sy, up ? -1 : 1, sx, sx, dc, Rgb(0, 0, 0), Rgb(0, 0, 0), w, h);
        // The independent fill, from the start pixel.
        std::vector<bool> reached(wall.size());
        std::deque<std::pair<int, int>> queue{{sx, sy}};
        reached[size_t(sy) * size_t(w) + size_t(sx)] = true;
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop_front();
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto [dx, dy] : steps) {
                // Needs no range check. The frame is wall on all four sides, so a step from an
                // open pixel cannot leave the field.
                size_t k = size_t(y + dy) * size_t(w) + size_t(x + dx);
                if (wall[k] || reached[k]) continue;
                reached[k] = true;
                queue.push_back({x + dx, y + dy});
            }
        }
        int mismatches = 0, filled = 0;
        for (size_t k = 0; k < wall.size(); ++k) {
            const bool black = dc.GetBitmap()->Pixels()[k] == kBlack;
            filled += reached[k];
            mismatches += black != (wall[k] || reached[k]);
        }
        EXPECT_EQ(mismatches, 0);
        // A start walled in on all sides would fill one pixel and prove little, so at least one
        // more has to be reached.
        EXPECT_GT(filled, 1);
    }
}

// A fill that chains a span per row through a long corridor: a recursive fill would need
// one stack frame per row.
TEST(FloodFillTest, LongCorridorNeedsNoDeepRecursion) {
    // The field is 3 pixels wide with a frame, which leaves a single open column of 299998 rows.
    // Each row is a new span that hangs on the one before it.
    const int h = 300000;
    auto field = FramedField(3, h);
    DC& dc = *field;
    EXPECT_EQ(FloodFill(1, 1, 1, 1, 1, dc, Rgb(0, 0, 0), Rgb(0, 0, 255), 3, h), 1);
    EXPECT_EQ(At(dc, 1, 1), 0x000000FFu);
    EXPECT_EQ(At(dc, 1, h - 2), 0x000000FFu);
    EXPECT_EQ(At(dc, 1, h - 1), kBlack);
}

TEST(FloodFillTest, StartOutsideTheRectangleFillsNothing) {
    auto field = FramedField(6, 6);
    DC& dc = *field;
    const std::vector<uint32_t> before(dc.GetBitmap()->Pixels(), dc.GetBitmap()->Pixels() + 36);
    struct Case {
        int x, y, parentLeft, parentRight;
    };
    // One value is out of the 6 x 6 rectangle in each case: x left of it, y below it, the parent
    // span starting past its right end, and the parent span ending before its left.
    for (const Case& c :
         {Case{-1, 2, 2, 2}, Case{2, 6, 2, 2}, Case{2, 2, 6, 2}, Case{2, 2, 2, -1}}) {
        // The result is 6, the size of the rectangle, a column where no filled span could end.
        EXPECT_EQ(FloodFill(c.x, c.y, 1, c.parentLeft, c.parentRight, dc, 0, Rgb(255, 0, 0), 6, 6),
                  6);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), dc.GetBitmap()->Pixels()));
    }
}

// Beyond the bitmap, inside the rectangle, nothing stops the fill and nothing is written:
// a wall that ends at the bitmap's edge is gone round.
TEST(FloodFillTest, RectangleWiderThanTheBitmapGoesRoundAWall) {
    DC dc(CreateBitmap(5, 4)); // black
    FillRect(dc, {0, 0, 5, 4}, Rgb(255, 255, 255));
    FillRect(dc, {2, 0, 3, 4}, Rgb(0, 0, 0)); // a wall from top to bottom
    // The rectangle is 5 rows high and the bitmap 4, so row 4 exists for the fill but not in the
    // bitmap. The fill passes along it under the wall in column 2 and comes up in columns 3 and 4.
    // The starting row is filled over columns 0 and 1, hence the result 1.
    const int right = FloodFill(0, 0, 1, 0, 0, dc, Rgb(0, 0, 0), Rgb(0, 0, 255), 5, 5);
    EXPECT_EQ(right, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint32_t expected = x == 2 ? kBlack : 0x000000FF; // round the wall's end
            EXPECT_EQ(At(dc, x, y), expected) << "pixel " << x << ", " << y;
        }
}

// ---- Release -------------------------------------------------------------------------------

// Two groups whose member lists count how often they are freed.
struct CountedGroups {
    int frees = 0;
    void Join(std::initializer_list<int32_t> members) {
        // The deleter keeps a pointer to the CountedGroups, so the lists have to be freed while
        // that object still exists.
        std::shared_ptr<std::vector<int32_t>> list(new std::vector<int32_t>(members),
                                                   [this](std::vector<int32_t>* v) {
                                                       ++frees;
                                                       delete v;
                                                   });
        // Every member shares the one list. The local pointer ends with Join, so frees goes up
        // just when the last member lets go.
        for (int32_t m : members)
            pieces[size_t(m)].groupMembers = list;
    }
};

TEST_F(GeometryTest, ReleasingAMemberDissolvesItsWholeGroup) {
    CutPuzzle({3, 2, 100, 70}, 4);
    CountedGroups groups;
    groups.Join({0, 1, 4});
    // Releasing one member must clear the link in the others too. If any of them kept it, the list
    // would stay alive and frees would still be 0.
    ReleasePieceGraphics(pieces[1]);
    EXPECT_EQ(groups.frees, 1);
    for (int m : {0, 1, 4})
        EXPECT_EQ(pieces[size_t(m)].GroupCount(), 0) << "piece " << m;
    EXPECT_FALSE(pieces[1].imageDC);
    EXPECT_FALSE(pieces[1].maskDC);
    EXPECT_TRUE(pieces[0].imageDC); // other members keep their graphics
}

TEST_F(GeometryTest, ReleasePuzzleKeepsRecordsOnlyForARecut) {
    CutPuzzle({3, 2, 100, 70}, 4);
    CountedGroups groups;
    groups.Join({0, 1, 4});
    groups.Join({2, 5});
    lastPiece = 2;
    std::vector<bool> hookCalls;
    AddReleaseHook([&](bool recut) { hookCalls.push_back(recut); });

    // Under FlagRecut only the bitmaps go. Pieces, edges and groups are needed for the new cut,
    // and the clock runs on.
    SetFlags(FlagRecut);
    ReleasePuzzle();
    EXPECT_EQ(groups.frees, 0);
    EXPECT_EQ(pieceCount, 6);
    EXPECT_EQ(edgeCount, 7);
    EXPECT_EQ(pieces[4].GroupCount(), 3);
    EXPECT_FALSE(pieces[4].imageDC);
    EXPECT_FALSE(HasFlags(FlagStopClock));
    ClearFlags(FlagRecut);

    // A count above zero stands for animations still running, and ReleasePuzzle has to wait until
    // it is back at zero before it removes the records they use.
    busyCount = 3;
    std::atomic<bool> animationsDone{false};
    std::thread animations([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Set before busyCount drops to zero. The other way round, ReleasePuzzle could return in
        // between and the test would fail although it had waited.
        animationsDone = true;
        busyCount = 0;
    });
    ReleasePuzzle();
    EXPECT_TRUE(animationsDone.load()); // it waited for them
    animations.join();
    EXPECT_EQ(groups.frees, 2);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(edges.empty());
    EXPECT_TRUE(stackOrder.empty());
    EXPECT_EQ(pieceCount, 0);
    EXPECT_EQ(edgeCount, 0);
    EXPECT_EQ(lastPiece, -1);
    EXPECT_TRUE(HasFlags(FlagStopClock));
    // The hook ran once for each release, and its argument told the re-cut from the final one.
    EXPECT_EQ(hookCalls, (std::vector<bool>{true, false}));
}

// With FlagLoadingContainer set, the piece count goes to zero but the edge count stays at 2 * 6 -
// 2 - 3 = 7. A full release clears both.
TEST_F(GeometryTest, ReleaseWhileRestoringKeepsTheEdgeCount) {
    CutPuzzle({3, 2, 100, 70}, 4, false);
    SetFlags(FlagLoadingContainer);
    ReleasePuzzle();
    EXPECT_EQ(pieceCount, 0);
    EXPECT_EQ(edgeCount, 7);
}

} // namespace
