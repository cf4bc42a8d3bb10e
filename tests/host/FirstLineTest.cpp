// The Today screen's first line: the date and the owner never overlap, at any width, in
// either language, on any day of the year.
#include <gtest/gtest.h>

#include "FirstLine.h"
#include "TodayScreen.h"
#include "kernel/Device.h"
#include "CaseNames.h"

namespace {

using host::DateForm;
using host::FirstLineLayout;

struct ChoiceCase {
    const char* name;
    int available, longWidth, shortWidth, ownerWidth, gap;
    DateForm date;
    bool owner;
};

const ChoiceCase kChoices[] = {
    {"BothFitLongWithOwner", 232, 150, 100, 40, 8, DateForm::Long, true},
    {"ExactlyFits", 198, 150, 100, 40, 8, DateForm::Long, true},
    {"OnePixelTooManyShortWithOwner", 197, 150, 100, 40, 8, DateForm::Short, true},
    {"ShortAndOwnerTooWideLongAlone", 150, 150, 110, 40, 8, DateForm::Long, false},
    {"NothingFitsShortAlone", 120, 150, 110, 40, 8, DateForm::Short, false},
};

using kb::test::PrintTo;

class FirstLineChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FirstLineChoice, PrefersTheLongDateThenKeepsTheOwner) {
    const ChoiceCase& c = GetParam();
    FirstLineLayout got =
        host::ChooseFirstLine(c.available, c.longWidth, c.shortWidth, c.ownerWidth, c.gap);
    EXPECT_EQ(got.date, c.date);
    EXPECT_EQ(got.owner, c.owner);
}

INSTANTIATE_TEST_SUITE_P(Host, FirstLineChoice, ::testing::ValuesIn(kChoices),
                         kb::test::CaseName());

TEST(FirstLineTexts, BothLanguages) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 23;
    t.wDayOfWeek = 3;
    host::FirstLineTexts en = host::FirstLineTextsFor(t, true);
    EXPECT_EQ(en.longDate, u"Wednesday, December 23, 2026");
    EXPECT_EQ(en.shortDate, u"Wed, Dec 23, 2026");
    EXPECT_EQ(en.owner, u"Owner");
    host::FirstLineTexts ru = host::FirstLineTextsFor(t, false);
    EXPECT_EQ(ru.longDate, u"среда, 23 декабря 2026 г.");
    EXPECT_EQ(ru.shortDate, u"ср, 23 дек 2026");
    EXPECT_EQ(ru.owner, u"Владелец");
}

// Every day of 2026 at each installed width, measured with the fonts the host draws with,
// in the one form the device keeps: the date that is drawn fits between the margins, and
// when the owner is drawn too there is at least the gap between them. At 240 the short form
// is needed: the long one ran under the owner ("Wednesday, December 23, 2026").
class FirstLineFits : public ::testing::TestWithParam<int> {};

TEST_P(FirstLineFits, OnEveryDayOfTheYearInBothLanguages) {
    const int width = GetParam();
    ce::Device().screenWidth = width;
    const int scale = width >= 480 ? 2 : 1;
    const int available = width - 8 * scale;
    HFONT bold = host::MakeFirstLineFont(true), plain = host::MakeFirstLineFont(false);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(bold && plain && dc);
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int shortForms = 0;
    for (bool english : {true, false}) {
        const FirstLineLayout layout = host::LayOutDeviceFirstLine(
            dc, bold, plain, available, host::FirstLineGap(), english, 2026);
        int weekday = 4;  // 1 January 2026 is a Thursday
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= kMonthDays[month - 1]; ++day, weekday = (weekday + 1) % 7) {
                SYSTEMTIME t{};
                t.wYear = 2026;
                t.wMonth = WORD(month);
                t.wDay = WORD(day);
                t.wDayOfWeek = WORD(weekday);
                host::FirstLineTexts texts = host::FirstLineTextsFor(t, english);
                const std::u16string& date =
                    layout.date == DateForm::Long ? texts.longDate : texts.shortDate;
                int used = host::TextWidth(dc, bold, date);
                if (layout.owner)
                    used += host::FirstLineGap() + host::TextWidth(dc, plain, texts.owner);
                EXPECT_LE(used, available)
                    << (english ? "English " : "Russian ") << day << "." << month;
                if (layout.date == DateForm::Short) ++shortForms;
            }
        }
    }
    if (width == 240) {
        EXPECT_GT(shortForms, 0) << "the long dates and the owner all fit at 240";
    }
    DeleteDC(dc);
    DeleteObject(bold);
    DeleteObject(plain);
}

INSTANTIATE_TEST_SUITE_P(Host, FirstLineFits, ::testing::Values(240, 320, 480),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
