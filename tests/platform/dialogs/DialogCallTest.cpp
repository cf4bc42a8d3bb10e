// ChooseColor and GetOpenFileNameW called as a program calls them, each decided by a
// queued script answer: the records the caller gets back, and no window left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commdlg.h"
#include "dialogs/DialogAnswers.h"
#include "kernel/EventLog.h"
#include "user/Window.h"
#include "CaseNames.h"

using ce::dialogs::DialogAnswer;

namespace {

DialogAnswer ColorAnswer(int r, int g, int b) {
    DialogAnswer a;
    a.kind = DialogAnswer::Kind::Color;
    a.color = RGB(r, g, b);
    return a;
}

DialogAnswer FileAnswer(const std::u16string& path) {
    DialogAnswer a;
    a.kind = DialogAnswer::Kind::File;
    a.path = path;
    return a;
}

DialogAnswer CancelAnswer() {
    DialogAnswer a;
    a.kind = DialogAnswer::Kind::Cancel;
    return a;
}

// The result member is what rgbResult holds after the call in either outcome; for a cancelled row
// that is the color the caller put in, RGB(1, 2, 3).
struct ColorCase {
    const char* name;
    DialogAnswer answer;
    BOOL returned;
    COLORREF result;
};

using kb::test::PrintTo;

class ColorDialogCall : public testing::TestWithParam<ColorCase> {};

// The answer is queued before the call because the dialog is modal: ChooseColor returns only once
// it has been decided. Clearing the queue first keeps an answer left by another test from deciding
// this one.
TEST_P(ColorDialogCall, ReturnsTheAnsweredColorAndKeepsTheCustomOnes) {
    const ColorCase& c = GetParam();
    ce::dialogs::ClearAnswers();
    ce::dialogs::QueueAnswer(c.answer);
    COLORREF custom[16];
    // Each entry gets its own value, entry 5 being RGB(5, 10, 15), so entries that were
    // overwritten or swapped show up in the comparison below.
    for (int i = 0; i < 16; ++i) custom[i] = RGB(i, 2 * i, 3 * i);
    CHOOSECOLOR cc = {};
    cc.lStructSize = sizeof(cc);
    // With CC_RGBINIT this is the color the dialog starts from. It differs from both chosen colors
    // in the table, so a cancelled call can be told from a completed one.
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    // Compared with the count after the call, so windows that already exist in the process do not
    // matter.
    const int windowsBefore = ce::user::LiveWindowCount();

    // A BOOL is true for any nonzero value, so both sides are reduced to a truth value first.
    EXPECT_EQ(ChooseColor(&cc) != 0, c.returned != 0);
    EXPECT_EQ(cc.rgbResult, c.result);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(custom[i], RGB(i, 2 * i, 3 * i)) << "custom " << i;
    EXPECT_EQ(ce::user::LiveWindowCount(), windowsBefore) << "the dialog's windows are gone";
    EXPECT_FALSE(ce::dialogs::TakeAnswer()) << "the dialog took its answer";
}

// FileAnswerCancels queues an answer of the wrong kind: the dialog still takes it from the queue,
// but returns FALSE and leaves the color alone.
INSTANTIATE_TEST_SUITE_P(Cases, ColorDialogCall,
                         testing::ValuesIn(std::vector<ColorCase>{
                             {"Chosen", ColorAnswer(10, 20, 30), TRUE, RGB(10, 20, 30)},
                             {"ChosenBlack", ColorAnswer(0, 0, 0), TRUE, RGB(0, 0, 0)},
                             {"Cancelled", CancelAnswer(), FALSE, RGB(1, 2, 3)},
                             {"FileAnswerCancels", FileAnswer(u"\\x.exe"), FALSE, RGB(1, 2, 3)},
                         }),
                         kb::test::CaseName());

// The capacity is passed as nMaxFile and counts characters with the terminator. The buffer member
// is compared only when the call is expected to succeed.
struct FileCase {
    const char* name;
    DialogAnswer answer;
    DWORD capacity;
    BOOL returned;
    std::u16string buffer;  // what the caller's buffer holds afterwards
};

class FileDialogCall : public testing::TestWithParam<FileCase> {};

TEST_P(FileDialogCall, StoresTheAnsweredPathOnlyWhenItFits) {
    const FileCase& c = GetParam();
    ce::dialogs::ClearAnswers();
    ce::dialogs::QueueAnswer(c.answer);
    // With 300 characters the string is larger than the biggest capacity in the table, 260, so a
    // write somewhat past nMaxFile still lands inside it and is caught by the comparison.
    std::u16string buffer(300, u'Z');
    const std::u16string start = u"\\Old.exe";
    // The extra character copies the terminator too: the 8 characters of "\Old.exe" and a NUL
    // replace the first 9, and the Z's follow.
    buffer.replace(0, start.size() + 1, start.c_str(), start.size() + 1);
    const std::u16string before = buffer;
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    // The list ends with an empty string: the written \0 closes the last pattern and the literal's
    // own NUL closes the list.
    ofn.lpstrFilter = u"Applications\0*.exe\0Links\0*.lnk\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = c.capacity;
    ofn.lpstrTitle = u"Running application";
    const int windowsBefore = ce::user::LiveWindowCount();

    EXPECT_EQ(GetOpenFileNameW(&ofn) != 0, c.returned != 0);
    if (c.returned) {
        // Going through c_str() stops at the first NUL, so the Z's left behind the stored path are
        // not compared.
        EXPECT_EQ(ce::Utf8FromWide(buffer.c_str()), ce::Utf8FromWide(c.buffer.c_str()));
    } else {
        // All 300 characters are compared, so even a partly copied path or a lone terminator would
        // fail here.
        EXPECT_EQ(buffer, before) << "the buffer is untouched";
    }
    EXPECT_EQ(ce::user::LiveWindowCount(), windowsBefore) << "the dialog's windows are gone";
}

// "\Windows\clock.exe" is 18 characters, 19 with its terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogCall,
    testing::ValuesIn(std::vector<FileCase>{
        {"Chosen", FileAnswer(u"\\Windows\\clock.exe"), 260, TRUE, u"\\Windows\\clock.exe"},
        {"ChosenJustFits", FileAnswer(u"\\Windows\\clock.exe"), 19, TRUE, u"\\Windows\\clock.exe"},
        {"TooLongForTheBuffer", FileAnswer(u"\\Windows\\clock.exe"), 18, FALSE, u""},
        {"Cancelled", CancelAnswer(), 260, FALSE, u""},
        {"ColorAnswerCancels", ColorAnswer(1, 2, 3), 260, FALSE, u""},
    }),
    kb::test::CaseName());

}  // namespace
