// The options program's decisions as tables: the title toggle's bounds, the colour
// commands, and Save's step from the controls to the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionsDecisions.h"
#include "CaseNames.h"

namespace {

// lParam is packed the way a mouse message carries its point: x in the low word, y in the high
// word.
struct HitCase {
    const char* name;
    LPARAM lParam;
    bool hit;
};

using kb::test::PrintTo;

class TitleToggleBounds : public testing::TestWithParam<HitCase> {};

TEST_P(TitleToggleBounds, HitOnlyInsideTheHalfOpenRectangle) {
    // Comparing with 0 first turns any non-zero answer into true, so the test doesn't depend on
    // which non-zero value means a hit.
    EXPECT_EQ(TitleToggleHit(GetParam().lParam) != 0, GetParam().hit);
}

// The first six points sit on or one step beyond the edges: x hits from 5 to 99 and y from 10 to
// 24, while 100 and 25 are already outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleToggleBounds,
    testing::ValuesIn(std::vector<HitCase>{
        {"TopLeft", MAKELPARAM(5, 10), true},
        {"BottomRight", MAKELPARAM(99, 24), true},
        {"RightEdge", MAKELPARAM(100, 10), false},
        {"BottomEdge", MAKELPARAM(50, 25), false},
        {"LeftOfIt", MAKELPARAM(4, 10), false},
        {"AboveIt", MAKELPARAM(5, 9), false},
        // Coordinates are unsigned 16-bit: a point left of the window is far to the right.
        {"NegativeX", MAKELPARAM(-1, 12), false},
        {"NegativeY", MAKELPARAM(20, -3), false},
    }),
    kb::test::CaseName());

// These are the edges the hit cases above probe, so moving the rectangle means changing both tests
// together.
TEST(TitleToggleBounds, RepaintsTheSameRectangle) {
    RECT r = TitleToggleRect();
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 25);
}

TEST(ColorCommands, MapToTheFourColorsAndNothingElse) {
    struct Case {
        WPARAM wParam;
        int index;
    };
    // 402 to 405 give 0 to 3, and their neighbours 401 and 406 give -1. The whole wParam counts:
    // MAKEWPARAM(402, 1) is 65938, not 402.
    const Case cases[] = {{401, -1},
                          {402, 0},
                          {403, 1},
                          {404, 2},
                          {405, 3},
                          {406, -1},
                          // A click carries BN_CLICKED (0) in the high word; any other code
                          // is not the command.
                          {MAKEWPARAM(402, 1), -1},
                          {MAKEWPARAM(405, EN_CHANGE), -1},
                          {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(ColorIndexOfCommand(c.wParam), c.index) << c.wParam;
}

// The check fields are raw button states going in; seconds, userDays and clock are what the
// settings must hold afterwards.
struct SaveCase {
    const char* name;
    LRESULT secondsCheck, userDaysCheck;
    std::u16string box;
    LONG seconds, userDays;
    std::u16string clock;
};

class SaveChoices : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveChoices, TakeTheBoxesAndThePathAsShown) {
    const SaveCase& c = GetParam();
    ItemSettings settings = {};
    // 7 is neither of the values a row expects, so a switch that TakeSaveChoices leaves unwritten
    // fails in every row. The old path does the same for Clock, also where the box is empty and
    // the path must be cleared.
    settings.Seconds = 7;
    settings.UserDays = 7;
    lstrcpyW(settings.Clock, u"\\Windows\\before.exe");
    TakeSaveChoices(settings, c.secondsCheck, c.userDaysCheck, c.box.c_str());
    EXPECT_EQ(settings.Seconds, c.seconds);
    EXPECT_EQ(settings.UserDays, c.userDays);
    EXPECT_TRUE(std::u16string(settings.Clock) == c.clock)
        << "Clock length " << lstrlenW(settings.Clock);
}

// 259 characters and their terminator fill 260 units, so that length is kept whole and 300
// characters are cut to the first 259.
INSTANTIATE_TEST_SUITE_P(Cases, SaveChoices,
                         testing::ValuesIn(std::vector<SaveCase>{
                             {"BothTicked", BST_CHECKED, BST_CHECKED, u"\\Windows\\clock.exe", 1, 1,
                              u"\\Windows\\clock.exe"},
                             {"BothUnticked", BST_UNCHECKED, BST_UNCHECKED, u"\\Windows\\clock.exe",
                              0, 0, u"\\Windows\\clock.exe"},
                             {"IndeterminateIsNotTicked", 2, BST_CHECKED, u"", 0, 1, u""},
                             {"TypedPathReplacesTheOldOne", BST_CHECKED, BST_UNCHECKED,
                              u"\\Temp\\typed.exe", 1, 0, u"\\Temp\\typed.exe"},
                             {"LongestPathKept", BST_UNCHECKED, BST_UNCHECKED,
                              std::u16string(259, u'p'), 0, 0, std::u16string(259, u'p')},
                             {"LongerPathCut", BST_UNCHECKED, BST_UNCHECKED,
                              std::u16string(300, u'p'), 0, 0, std::u16string(259, u'p')},
                         }),
                         kb::test::CaseName());

TEST(Texts, FilterListsEndWithTwoNulsAndHoldTwoPairs) {
    for (LONG english : {0, 1}) {
        // Each step skips one string and its nul, and the walk stops at the empty string made by
        // the second nul. Two pairs of label and pattern count as 4; without that last nul the
        // loop would read on past the list.
        LPCWSTR p = TextsForLanguage(english).fileDialogFilter;
        int strings = 0;
        while (*p) {
            p += lstrlenW(p) + 1;
            ++strings;
        }
        EXPECT_EQ(strings, 4) << "english=" << english;
    }
}

}  // namespace
