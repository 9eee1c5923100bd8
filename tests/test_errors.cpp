// Error reports: the text of each code and the caption rules, seen through the boxes shown.
#include <gtest/gtest.h>
#include <string>

#include "platform/ui.h"
#include "services/errors.h"
#include "tests/hooks/platform.h"

namespace {

// Raises errors by code and by fixed text, then reads back the boxes that would have been shown.
// ReportError looks its text up by code, while ShowErrorBox is given one; both build the caption
// from a context and a line. Boxes pile up in the script, so it is cleared before each test and
// again before each case in the loops.
class ErrorsTest : public testing::Test {
  protected:
    void SetUp() override { ClearTestScript(); }
};

TEST_F(ErrorsTest, EachCodeShowsItsText) {
    struct Case {
        int code;
        const char* text;
    };
    const char* unknown = "An unknown error has occured !";
    const Case cases[] = {
        {90, "Thread not created!"}, // a fixed text, not string 90
        {92, "Mutex not created !"},
        {100, "Cant reallocate memory !"},
        {122, "Timer object not created !"},
        {134, "Fail in mapping view of the Map File object !"},
        {179, "String not loaded"},
        {130, unknown}, // between tabled codes, yet not one of them
        {93, unknown},
        {176, unknown},
        {0, unknown},
        {-1, unknown},
    };
    for (const Case& c : cases) {
        // Checked directly as well as through the box, so a failure shows whether the lookup or
        // the display went wrong.
        EXPECT_STREQ(ErrorText(c.code), c.text) << c.code;
        ClearTestScript();
        ReportError(nullptr, c.code, 1);
        std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.code;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
        EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    }
}

TEST_F(ErrorsTest, CaptionFollowsContextAndLine) {
    struct Case {
        std::string context; // "" for none
        int line;
        // No value stands for the default caption.
        std::optional<std::string> caption;
    };
    // The line is added whenever it is not 0, even if negative, but is dropped when there is no
    // context to put it after. A context of 999 characters is still used, and one of 1000 is not.
    const Case cases[] = {
        {"FetchNeighbour", 660, "FetchNeighbour. Line 660."},
        {"Timer_Begin", 0, "Timer_Begin"},
        {"Progress::Progress", -3, "Progress::Progress. Line -3."},
        {"", 167, std::nullopt},
        {std::string(999, 'c'), 0, std::string(999, 'c')},
        {std::string(1000, 'c'), 5, std::nullopt}, // too long: the default caption
    };
    for (const Case& c : cases) {
        ClearTestScript();
        // The table's empty context is passed as null, which is how a caller says it has none.
        int result = ReportError(c.context.empty() ? nullptr : c.context.c_str(), 126, c.line);
        std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption) << c.context.size() << " " << c.line;
        EXPECT_EQ(boxes[0].text, "Can't open file !");
        EXPECT_EQ(result, boxes[0].result);
    }
}

TEST_F(ErrorsTest, FixedTextShowsUnderTheSameRules) {
    EXPECT_EQ(ShowErrorBox("Puzzle_ChangeLast", "Error found!", 1228), BoxOk);
    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error found!");
    EXPECT_EQ(boxes[0].caption, "Puzzle_ChangeLast. Line 1228.");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
}

TEST_F(ErrorsTest, EmptyTextShowsNothing) {
    // 0 tells the caller that no box was shown, for an empty text and a null one alike, even when
    // a context and line are given.
    EXPECT_EQ(ShowErrorBox("Context", "", 10), 0);
    EXPECT_EQ(ShowErrorBox(nullptr, nullptr, 0), 0);
    EXPECT_TRUE(ShownBoxes().empty());
}

} // namespace
