// The preview window: its start scale from the settings, where it opens, the aspect it
// keeps while resized, its system-menu scales, one window at a time, and the picture it
// shows after a zoom.
#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "board/screen.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/zoom.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "tests/hooks/timers.h"
#include "tests/hooks/view.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"
#include "view/preview_window.h"

namespace {

// Equality lets EXPECT_EQ compare two sizes, and the stream operator makes a failure print as
// 360x250 instead of raw bytes.
struct ClientSize {
    int w, h;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};
std::ostream& operator<<(std::ostream& os, const ClientSize& s) {
    return os << s.w << "x" << s.h;
}

ClientSize PreviewClient() {
    // Right and bottom are exclusive here, so the plain difference is the size, with no one added.
    const Rect r = PreviewClientRect();
    return {r.right - r.left, r.bottom - r.top};
}

// What the preview must show: the whole picture stretched over its client area.
std::vector<uint32_t> StretchedPicture(int w, int h) {
    // This reads pictureDC as it is at the time of the call, so after a zoom the expected pixels
    // have to be asked for again.
    DC expected(CreateBitmap(w, h));
    StretchBlt(expected, 0, 0, w, h, pictureDC, 0, 0, pictureWidth, pictureHeight, Rop::SrcCopy);
    const Bitmap& b = *expected.GetBitmap();
    return std::vector<uint32_t>(b.Pixels(), b.Pixels() + size_t(w) * h);
}

std::vector<uint32_t> Shown() {
    const DC* dc = PreviewImage();
    // Without a window image the result is empty, so a comparison with a stretched picture fails
    // instead of reading through a null pointer.
    if (!dc) return {};
    const Bitmap& b = *dc->GetBitmap();
    return std::vector<uint32_t>(b.Pixels(), b.Pixels() + size_t(b.Width()) * b.Height());
}

class PreviewTest : public testing::Test {
  protected:
    void SetUp() override {
        // The directory is entered first because puzzle.ini is named relative to the current
        // directory, so the settings a test writes stay in it.
        ASSERT_TRUE(tempDir.Enter("preview"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(1000, 700));
        mainWindow.Window()->show();
        SetPreviewRedraw(RepaintPreview);
        ASSERT_NO_FATAL_FAILURE(
            LoadBmpPicture(tempDir.Path() / "picture.bmp", 721, 500, SmoothPicture(721, 500)));
    }
    void TearDown() override {
        // The closing's messages are pumped while the main window and the puzzle state still
        // exist, and the redraw callback is dropped after that.
        ClosePreview();
        PumpMessages();
        SetPreviewRedraw(nullptr);
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    TempDir tempDir;
    TestMainWindow mainWindow;
};

} // namespace

// The asp entries are walked from asp0: a positive one is passed over, a negative one gives scale
// 1 whatever curr says, and a zero or missing one leaves the choice to curr. In the cases tried,
// curr 4 divides to 0.25 and curr 103 multiplies by 3.
TEST_F(PreviewTest, StartScaleFromCurrAndTheAspKeys) {
    struct Case {
        const char* what;
        std::optional<int> curr;
        std::vector<int> asp; // asp0, asp1, ...
        double scale;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, {}, 1.0},
        {"curr 0", 0, {}, 1.0},
        {"curr 1", 1, {}, 1.0},
        {"curr 2", 2, {}, 0.5},
        {"curr 99", 99, {}, 1.0 / 99},
        {"curr 100", 100, {}, 1.0},
        {"curr 102", 102, {}, 2.0},
        {"curr 103", 103, {}, 3.0},
        {"curr -3", -3, {}, 1.0},
        {"negative asp0", 2, {-1}, 1.0},
        {"asp0 1, then 0", 2, {1, 0}, 0.5},
        {"asp0 5, asp1 7, then none", 4, {5, 7}, 0.25},
        {"negative asp1", 102, {3, -2}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys from the case before would otherwise still count. A case without curr tests an
        // absent key, which is not the same as a written 0.
        std::filesystem::remove("puzzle.ini");
        if (c.curr) WriteSetting(kSettingPreviewCurrent, *c.curr);
        for (size_t n = 0; n < c.asp.size(); ++n)
            WriteSetting(kSettingPreviewScale, int(n), c.asp[n]);
        EXPECT_DOUBLE_EQ(PreviewStartScale(), c.scale);
    }
}

TEST_F(PreviewTest, OpensAtTheDrawnPlaceAndStartScaleOnlyOnce) {
    struct Case {
        int curr;
        ClientSize client;
    };
    for (const Case& c : {Case{1, {721, 500}}, Case{2, {360, 250}}, Case{102, {1442, 1000}}}) {
        SCOPED_TRACE(c.curr);
        // An open preview would be kept as it is, so it must be gone before the new start scale
        // can show.
        ClosePreview();
        PumpMessages();
        WriteSetting(kSettingPreviewCurrent, c.curr);
        // The two draws are read ahead and the generator is seeded again, so OpenPreview meets the
        // same numbers.
        SeedRandom(777);
        const int a = Rand(), b = Rand();
        SeedRandom(777);
        OpenPreview();
        PumpMessages();
        ASSERT_TRUE(PreviewIsOpen());
        EXPECT_EQ(PreviewClient(), c.client);
        const Rect frame = PreviewWindowRect();
        // The first draw sets the top and the second the left, each cut to the 1000 x 700 main
        // window and quartered, so left is at most 249 and top at most 174.
        EXPECT_EQ(frame.left, (b % 1000) >> 2);
        EXPECT_EQ(frame.top, (a % 700) >> 2);
        EXPECT_EQ(Shown(), StretchedPicture(c.client.w, c.client.h));
        // A second command keeps the first window as it is.
        OpenPreview();
        PumpMessages();
        EXPECT_EQ(PreviewWindowRect(), frame);
    }
}

TEST_F(PreviewTest, ResizingKeepsThePicturesAspect) {
    WriteSetting(kSettingPreviewCurrent, 2);
    OpenPreview();
    PumpMessages();
    ASSERT_EQ(PreviewClient(), (ClientSize{360, 250}));
    const Rect frame = PreviewWindowRect();
    // The resize call takes the outer frame size, so the borders and title are measured once and
    // added to the wanted client size.
    const int extraW = (frame.right - frame.left) - 360, extraH = (frame.bottom - frame.top) - 250;
    struct Case {
        const char* what;
        int dw, dh; // what the user adds to the client's width and height
        ClientSize client;
        double scale;
    };
    // The cases build on each other: 360 + 361 gives width 721 and so height 500, then 500 - 400
    // gives height 100 and width 144.2 cut to 144, then 144 + 144 gives width 288 and height 199.7
    // cut to 199.
    const Case cases[] = {
        {"a corner: the width decides", 361, 10, {721, 500}, 1.0},
        {"the bottom border: the height decides", 0, -400, {144, 100}, 0.2},
        {"the right border", 144, 0, {288, 199}, 288.0 / 721},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClientSize now = PreviewClient();
        ResizePreviewFrame(extraW + now.w + c.dw, extraH + now.h + c.dh);
        PumpMessages();
        EXPECT_EQ(PreviewClient(), c.client);
        EXPECT_DOUBLE_EQ(PreviewScale(), c.scale);
        EXPECT_EQ(Shown(), StretchedPicture(c.client.w, c.client.h));
    }
}

TEST_F(PreviewTest, SystemMenuScales) {
    OpenPreview();
    PumpMessages();
    struct Case {
        int id;
        ClientSize client;
    };
    // Sizes are cut down, not rounded: a third of 721 x 500 is 240.3 x 166.7 and becomes 240 x
    // 166. Command 20 restores the original size like 51, though it has no entry in the list
    // checked below.
    for (const Case& c : {Case{22, {360, 250}}, Case{24, {180, 125}}, Case{23, {240, 166}},
                          Case{52, {1442, 1000}}, Case{51, {721, 500}}, Case{20, {721, 500}}}) {
        SCOPED_TRACE(c.id);
        PreviewSystemCommand(c.id);
        PumpMessages();
        EXPECT_EQ(PreviewClient(), c.client);
    }
    std::vector<int> ids;
    for (const PreviewMenuEntry& e : PreviewMenuEntries())
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<int>{24, 23, 22, 51, 52}));
    EXPECT_STREQ(PreviewMenuEntries()[3].text, "Set original size");
}

TEST_F(PreviewTest, ClosedByItsCloseBoxAndRepaintedAfterAZoom) {
    SeedRandom(3);
    ASSERT_EQ(MakePuzzle(35), 1);
    WriteSetting(kSettingPreviewCurrent, 2);
    OpenPreview();
    PumpMessages();
    ASSERT_EQ(PreviewClient(), (ClientSize{360, 250}));
    // No messages are pumped before the checks, so the preview's image has to be up to date when
    // ZoomTo returns.
    ASSERT_EQ(ZoomTo(0, 1, 0), 1);
    // Its size stays; it shows the picture at the new zoom, stretched.
    EXPECT_EQ(PreviewClient(), (ClientSize{360, 250}));
    EXPECT_EQ(pictureWidth, 1442);
    EXPECT_EQ(Shown(), StretchedPicture(360, 250));

    ClosePreview();
    PumpMessages();
    EXPECT_FALSE(PreviewIsOpen());
    // A closed preview reports an empty rectangle, and opening it again must work after that.
    EXPECT_EQ(PreviewWindowRect(), Rect{});
    OpenPreview();
    PumpMessages();
    EXPECT_TRUE(PreviewIsOpen());
}

TEST_F(PreviewTest, NothingWithoutAPicture) {
    // The picture loaded by SetUp is released first, so OpenPreview has nothing to show and must
    // not create a window.
    ReleasePicture(true);
    OpenPreview();
    EXPECT_FALSE(PreviewIsOpen());
}
