// The grid rules: counts to grids, the limits and their messages, and the edge ends that
// the grid decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "container/puzzle_grid.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/ui.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/support/test_support.h"

namespace {

const std::string kTooMany = "Too many pieces. The maximum number of pieces is";
const std::string kTooFew = "A puzzle cannot have less than 2 pieces";
const std::string kUnknown = "An unknown error has occured !";

class GridTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetPuzzleModel();
        ClearTestScript();
    }
    void TearDown() override {
        ResetPuzzleModel();
        ClearTestScript();
    }
    static void Picture(int w, int h) {
        pictureWidth = w;
        pictureHeight = h;
    }
    // The texts of the boxes shown since the last call; each must be a warning with the
    // program's empty caption.
    static std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const ShownBox& box : ShownBoxes()) {
            EXPECT_EQ(box.icon, BoxIcon::Warning) << box.text;
            EXPECT_EQ(box.caption, std::optional<std::string>("")) << box.text;
            texts.push_back(box.text);
        }
        ClearTestScript();
        return texts;
    }
};

struct GridCase {
    int width, height, requested;
    int rows, columns, cellWidth, cellHeight; // as GridFromCount computes them
    bool accepted;
    std::string message;                 // empty: none
    int cellWidthAfter, cellHeightAfter; // after GridForNewPuzzle
};

TEST_F(GridTest, NewPuzzleGridsOfTheRequestedCounts) {
    const GridCase cases[] = {
        {721, 500, 35, 5, 7, 103, 100, true, "", 103, 100},
        {721, 500, 100, 8, 12, 60, 62, true, "", 60, 62},  // c1 = 11 gives 88, c2 = 12 gives 96
        {721, 500, 250, 13, 19, 37, 38, true, "", 37, 38}, // 247 pieces
        {721, 500, 300, 14, 21, 34, 35, false, kTooMany, 34, 35},  // 294 full cells
        {721, 500, 1000, 26, 38, 18, 19, false, kTooMany, 18, 18}, // 988 < 1000 at 18 pixels
        {170, 170, 100, 10, 10, 17, 17, false, kTooMany, 18, 18},  // cells raised to 18
        {100, 50, 2, 1, 2, 50, 50, true, "", 50, 50},              // the smallest, 2 x 1
        {2000, 100, 2, 1, 2, 1000, 100, true, "", 1000, 100},      // 0 rows raised to 1
        {100, 2000, 2, 6, 1, 100, 333, true, "", 100, 333},        // 0 columns raised to 1
        {36, 36, 4, 2, 2, 18, 18, true, "", 18, 18},        // 18 pixels, but every piece asked
        {50, 36, 5, 2, 2, 25, 18, false, kTooMany, 24, 18}, // 4 < 5 at 18: both lowered
        {160, 100, 5, 2, 2, 80, 50, true, "", 80, 50},      // 6 and 4 tie: c2
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.requested);
        Picture(c.width, c.height);
        ASSERT_TRUE(GridFromCount(c.requested));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(cellWidth, c.cellWidth);
        EXPECT_EQ(cellHeight, c.cellHeight);
        EXPECT_TRUE(Shown().empty());

        EXPECT_EQ(GridForNewPuzzle(c.requested) != 0, c.accepted);
        EXPECT_EQ(Shown(), c.message.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.message});
        EXPECT_EQ(cellWidth, c.cellWidthAfter);
        EXPECT_EQ(cellHeight, c.cellHeightAfter);
    }
}

TEST_F(GridTest, CountsOfOneOrLessAreRefusedSilently) {
    Picture(721, 500);
    for (int n : {1, 0, -7}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GridForNewPuzzle(n), 0);
        EXPECT_TRUE(Shown().empty());
    }
}

TEST_F(GridTest, NoPictureIsAnUnknownError) {
    for (auto [w, h] : {std::pair{0, 500}, std::pair{721, 0}}) {
        Picture(w, h);
        EXPECT_EQ(GridFromCount(100), 0);
        EXPECT_EQ(Shown(), std::vector<std::string>{kUnknown});
        EXPECT_EQ(GridForNewPuzzle(100), 0);
        EXPECT_EQ(Shown(), std::vector<std::string>{kUnknown});
    }
}

// The count the maker names in its refusal: found without a word, the grid left alone.
TEST_F(GridTest, MostPiecesAllowedSaysNothingAndKeepsTheGrid) {
    struct Case {
        int width, height, most;
    };
    // 721 x 500 takes a request of 270 (266 pieces); 60 x 200 at most 3 x 11 cells of
    // 20 x 18; 30 x 30 not even 2 cells of 18.
    const Case cases[] = {{721, 500, 270}, {60, 200, 33}, {30, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Picture(c.width, c.height);
        rows = 3;
        columns = 4;
        cellWidth = 5;
        cellHeight = 6;
        EXPECT_EQ(MostPiecesAllowed(), c.most);
        EXPECT_EQ(Shown(), std::vector<std::string>{});
        EXPECT_EQ(std::vector<int>({rows, columns, cellWidth, cellHeight}),
                  std::vector<int>({3, 4, 5, 6}));
    }
}

struct CheckCase {
    int width, height, rows, columns, cellWidth, cellHeight;
    bool accepted;
    std::string message;
    int cellWidthAfter, cellHeightAfter;
};

// CheckGrid on grids set by hand, as the other callers hand them over.
TEST_F(GridTest, CheckGridLimits) {
    const CheckCase cases[] = {
        {721, 500, 8, 12, 60, 62, true, "", 60, 62},
        {400, 400, 2, 2, 17, 200, false, kTooMany, 18, 200}, // one side raised is enough
        {400, 400, 2, 2, 200, 10, false, kTooMany, 200, 18},
        {270, 324, 18, 15, 18, 18, true, "", 18, 18},        // 15 x 18 = 270 full cells
        {288, 324, 18, 16, 18, 18, false, kTooMany, 18, 18}, // 288 full cells
        // Full cells count, not the grid: 2 x 2 cells of 20 in a 400 x 400 picture.
        {400, 400, 2, 2, 20, 20, false, kTooMany, 20, 20},
        {100, 100, 1, 1, 100, 100, false, kTooFew, 100, 100},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " of " << c.cellWidth
                                        << " x " << c.cellHeight);
        Picture(c.width, c.height);
        rows = c.rows;
        columns = c.columns;
        cellWidth = c.cellWidth;
        cellHeight = c.cellHeight;
        EXPECT_EQ(CheckGrid() != 0, c.accepted);
        EXPECT_EQ(Shown(), c.message.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.message});
        EXPECT_EQ(cellWidth, c.cellWidthAfter);
        EXPECT_EQ(cellHeight, c.cellHeightAfter);
    }
}

// ---- Edge ends ----------------------------------------------------------------------

struct Spot {
    int x, y;
    friend bool operator==(const Spot&, const Spot&) = default;
};

std::ostream& operator<<(std::ostream& os, const Spot& s) {
    return os << "(" << s.x << ", " << s.y << ")";
}

// Point k of edge e in picture pixels: edge coordinates start one cell past the owner's
// home origin.
Spot InPicture(int e, int k) {
    const Edge& edge = edges[size_t(e)];
    const int c = edge.owner % columns, r = edge.owner / columns;
    const bool vertical = edge.orientation == EdgeVertical;
    return {c * cellWidth + (vertical ? cellWidth : 0) + edge.points[k].x,
            r * cellHeight + (vertical ? 0 : cellHeight) + edge.points[k].y};
}

// Every curve that ends at an inner grid corner ends on the same pixel, and the ends on the
// picture's border lie on its first or last pixel row or column.
void ExpectEndsMeet() {
    const int last = kEdgePointCount - 1;
    for (int p = 0; p < pieceCount; ++p) {
        const Piece& piece = pieces[size_t(p)];
        const int c = p % columns, r = p / columns;
        SCOPED_TRACE(testing::Message() << "piece " << p);
        if (piece.rightEdge >= 0 && r == 0) {
            EXPECT_EQ(InPicture(piece.rightEdge, last).y, 0);
        }
        if (piece.rightEdge >= 0 && r == rows - 1) {
            EXPECT_EQ(InPicture(piece.rightEdge, 0).y, pictureHeight - 1);
        }
        if (piece.bottomEdge >= 0 && c == 0) {
            EXPECT_EQ(InPicture(piece.bottomEdge, last).x, 0);
        }
        if (piece.bottomEdge >= 0 && c == columns - 1) {
            EXPECT_EQ(InPicture(piece.bottomEdge, 0).x, pictureWidth - 1);
        }
        if (c + 1 < columns && r + 1 < rows) {
            const Spot corner = InPicture(piece.rightEdge, 0);
            EXPECT_EQ(InPicture(pieces[size_t(p + columns)].rightEdge, last), corner);
            EXPECT_EQ(InPicture(piece.bottomEdge, 0), corner);
            EXPECT_EQ(InPicture(pieces[size_t(p + 1)].bottomEdge, last), corner);
        }
    }
}

// A new puzzle cut as the player cuts it, with the scatter of a 1024 x 768 window.
void Cut(int width, int height, int requested, uint32_t seed) {
    ResetPuzzleModel();
    pictureWidth = width;
    pictureHeight = height;
    SeedRandom(seed);
    ASSERT_TRUE(GridForNewPuzzle(requested));
    CutTestGrid(Rect{0, 0, 1024, 768});
    ASSERT_EQ(edgeCount, int(edges.size()));
}

TEST_F(GridTest, FixEdgeEndsKeepsCornersSharedAtEveryZoom) {
    const uint32_t seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Cut(721, 500, 250, seed);
    const std::vector<Edge> cut = edges;

    // At zoom 1 the ends are where the curves were made.
    FixEdgeEnds();
    for (size_t e = 0; e < edges.size(); ++e)
        for (int k = 0; k < kEdgePointCount; ++k)
            ASSERT_EQ(edges[e].points[k], cut[e].points[k]) << "edge " << e << ", point " << k;
    ExpectEndsMeet();

    for (double z : {2.0, 0.5, 1.37}) {
        SCOPED_TRACE(testing::Message() << "zoom " << z);
        zoom = z;
        pictureWidth = int(721 * z);
        pictureHeight = int(500 * z);
        cellWidth = pictureWidth / columns;
        cellHeight = pictureHeight / rows;
        FixEdgeEnds();
        ExpectEndsMeet();
        // Between the ends every point is the zoomed base point.
        for (size_t e = 0; e < edges.size(); ++e)
            for (int k = 3; k < kEdgePointCount - 3; ++k)
                ASSERT_EQ(edges[e].points[k],
                          (EdgePoint{int16_t(int(cut[e].basePoints[k].x * z)),
                                     int16_t(int(cut[e].basePoints[k].y * z))}));
    }

    // And back at zoom 1 the curves are exactly as cut.
    zoom = 1;
    pictureWidth = 721;
    pictureHeight = 500;
    cellWidth = 721 / columns;
    cellHeight = 500 / rows;
    FixEdgeEnds();
    for (size_t e = 0; e < edges.size(); ++e)
        for (int k = 0; k < kEdgePointCount; ++k)
            ASSERT_EQ(edges[e].points[k], cut[e].points[k]) << "edge " << e << ", point " << k;
}

} // namespace
