// The script's `answer` arguments, as the dialogs take them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/ColorDialog.h"
#include "dialogs/DialogAnswers.h"
#include "kernel/EventLog.h"
#include "CaseNames.h"

using ce::dialogs::DialogAnswer;

namespace {

// For a row with accepted false only args and the presence of an error text are checked. The test
// returns before it looks at kind, path or color, so those members count for accepted rows alone.
struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    bool accepted;
    DialogAnswer::Kind kind;
    std::string path;  // Kind::File, UTF-8
    COLORREF color;    // Kind::Color
};

using kb::test::PrintTo;

class AnswerArgs : public testing::TestWithParam<AnswerCase> {};

// The first assertion ends the test on a mismatch, so the answer's fields are read only when the
// parser accepted the words as the row expects.
TEST_P(AnswerArgs, ParseIntoOneAnswer) {
    const AnswerCase& c = GetParam();
    DialogAnswer answer;
    std::string error;
    ASSERT_EQ(ce::dialogs::ParseAnswerArgs(c.args, answer, error), c.accepted) << error;
    if (!c.accepted) {
        // A refusal has to come with a text saying why, whatever the words were.
        EXPECT_FALSE(error.empty());
        return;
    }
    // Compared as int so that a failure prints plain numbers.
    EXPECT_EQ(int(answer.kind), int(c.kind));
    if (c.kind == DialogAnswer::Kind::File) {
        EXPECT_EQ(ce::Utf8FromWide(answer.path.c_str(), answer.path.size()), c.path);
    }
    if (c.kind == DialogAnswer::Kind::Color) {
        EXPECT_EQ(answer.color, c.color);
    }
}

using K = DialogAnswer::Kind;

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerArgs,
    testing::ValuesIn(std::vector<AnswerCase>{
        {"Cancel", {"cancel"}, true, K::Cancel, "", 0},
        {"CancelWithMore", {"cancel", "now"}, false, K::Cancel, "", 0},
        {"Color", {"color", "10", "20", "30"}, true, K::Color, "", 0x001E140A},
        {"ColorExtremes", {"color", "255", "0", "255"}, true, K::Color, "", 0x00FF00FF},
        {"ColorTooLarge", {"color", "256", "0", "0"}, false, K::Color, "", 0},
        {"ColorNegative", {"color", "-1", "0", "0"}, false, K::Color, "", 0},
        {"ColorTwoParts", {"color", "1", "2"}, false, K::Color, "", 0},
        {"ColorWord", {"color", "red", "0", "0"}, false, K::Color, "", 0},
        {"FileBareWord",
         {"file", "\\Windows\\clock.exe"},
         true,
         K::File,
         "\\Windows\\clock.exe",
         0},
        {"FileDecodedWithSpace",
         {"file", "\\Program Files\\clock.exe"},
         true,
         K::File,
         "\\Program Files\\clock.exe",
         0},
        {"FileRawJsonWords",
         {"file", "\"\\\\Program", "Files\\\\Uhr \\u00e4.exe\""},
         true,
         K::File,
         "\\Program Files\\Uhr \xC3\xA4.exe",
         0},
        {"FileBrokenJson", {"file", "\"\\\\Windows\\q\""}, false, K::File, "", 0},
        {"FileWithoutPath", {"file"}, false, K::File, "", 0},
        {"Nothing", {}, false, K::Cancel, "", 0},
        {"UnknownKind", {"font", "Tahoma"}, false, K::Cancel, "", 0},
    }),
    kb::test::CaseName());

// The queue outlives a single test, so it is cleared first; a leftover answer would come out ahead
// of these two. The third take finds nothing, which shows that taking an answer also removes it.
TEST(AnswerQueue, AnswersAreTakenOldestFirst) {
    ce::dialogs::ClearAnswers();
    DialogAnswer first;
    first.kind = K::Color;
    first.color = RGB(1, 2, 3);
    DialogAnswer second;
    second.kind = K::Cancel;
    ce::dialogs::QueueAnswer(first);
    ce::dialogs::QueueAnswer(second);
    auto a = ce::dialogs::TakeAnswer();
    auto b = ce::dialogs::TakeAnswer();
    // Both must hold an answer before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(int(a->kind), int(K::Color));
    EXPECT_EQ(a->color, RGB(1, 2, 3));
    EXPECT_EQ(int(b->kind), int(K::Cancel));
    EXPECT_FALSE(ce::dialogs::TakeAnswer());
}

TEST(ColorText, HexIsRedGreenBlue) {
    EXPECT_EQ(ce::dialogs::HexOfColor(RGB(10, 20, 30)), "0A141E");
    // The top byte of a COLORREF is not part of the color, so the FF there must not reach the six
    // digits.
    EXPECT_EQ(ce::dialogs::HexOfColor(0xFF000000u | RGB(255, 0, 1)), "FF0001");
}

TEST(ColorText, ComponentBoxesTakeDigitsClampedTo255) {
    struct Case {
        const char16_t* text;
        int value;
    };
    // Characters that are not digits are skipped rather than ending the number: "1a2" gives 12 and
    // " 7" gives 7. Empty text counts as 0, and 256 is the first value to be clamped.
    const Case cases[] = {{u"", 0},      {u"0", 0},       {u"128", 128}, {u"255", 255},
                          {u"256", 255}, {u"99999", 255}, {u"1a2", 12},  {u" 7", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(ce::dialogs::ParseComponentText(c.text), c.value) << ce::Utf8FromWide(c.text);
}

}  // namespace
