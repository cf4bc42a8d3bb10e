// Tests of the month view model: the displayed month, every offset, the cells.
#include <gtest/gtest.h>

#include <chrono>

#include "MonthView.h"
#include "TestText.h"

// Runs ComputeMonthView on hand-built clock readings and compares the view with tables of expected
// values or, for the walk over the offsets, with std::chrono. Reading builds the inputs; TestMarks
// supplies marks where day kinds are checked, and elsewhere a null callback is passed. The code
// under test counts months from 0 and weekdays from Monday as 0, while values named month1 count
// from 1. The printer stands outside the unnamed namespace so that googletest finds it by
// argument-dependent lookup.
void PrintTo(const ClockReading& r, std::ostream* os) {
    *os << r.Year << "-" << (r.Month + 1) << "-" << r.Day << " weekday " << r.Weekday;
}

namespace {

using namespace kb::test;

namespace chr = std::chrono;

// Takes the month as people write it and derives the weekday from the date, so the two can't
// contradict each other. The date must exist: for 30 February 2023 the weekday would be that of 2
// March while Day stayed 30.
ClockReading Reading(int year, int month1, int day, int hour = 12, int minute = 0, int second = 0) {
    chr::year_month_day ymd{chr::year{year}, chr::month{unsigned(month1)}, chr::day{unsigned(day)}};
    chr::weekday wd{chr::sys_days{ymd}};
    ClockReading r{};
    r.Year = year;
    r.Month = month1 - 1;
    r.Day = day;
    r.Weekday = int(wd.iso_encoding()) - 1;
    r.Hour = hour;
    r.Minute = minute;
    r.Second = second;
    return r;
}

// Marks for the kind tests: a yearly mark on 8 March, a dated mark on 20 May 2025 and on
// 15 January 2024 (a reading's today below).
MarkMatch TestMarks(int year, int month, int day) {
    // Months count from 0 here, so 2 is March. The year is not looked at, which makes this mark
    // come back every year, unlike the two below.
    if (month == 2 && day == 8) return MarkYearly;
    if (year == 2025 && month == 4 && day == 20) return MarkDated;
    if (year == 2024 && month == 0 && day == 15) return MarkDated;
    return MarkNone;
}

// One reading and offset with the month they must lead to. displayedMonth counts from 0, and
// firstColumn is the weekday of the 1st with Monday as 0.
struct LocateCase {
    const char* label;
    int year, month1, day, offset;
    int displayedYear, displayedMonth, firstColumn, monthLength;
};

// January 2025 with offset -1 gives 2024 and month 11, whose 1st is a Sunday, hence column 6. From
// 31 January an offset of 1 must still show February, though it has no 31st. 1080 months are 90
// years, so June 2010 goes back to June 1920.
const LocateCase kLocateCases[] = {
    {"Jan2024Current", 2024, 1, 15, 0, 2024, 0, 0, 31},
    {"Feb2024Leap", 2024, 1, 15, 1, 2024, 1, 3, 29},
    {"Mar2024", 2024, 1, 15, 2, 2024, 2, 4, 31},
    {"Apr2024", 2024, 1, 15, 3, 2024, 3, 0, 30},
    {"BackToJan2024", 2024, 3, 15, -2, 2024, 0, 0, 31},
    {"Dec2024FromJan2025", 2025, 1, 15, -1, 2024, 11, 6, 31},
    {"YearRollsOver", 2023, 12, 15, 1, 2024, 0, 0, 31},
    {"Feb2025", 2025, 3, 10, -1, 2025, 1, 5, 28},
    {"Feb2027StartsMonday", 2027, 2, 10, 0, 2027, 1, 0, 28},
    // 1 June 2100 is a Tuesday; February 2100 has 28 days, so the walk lands on the 1st.
    {"June2100", 2010, 6, 15, 1080, 2100, 5, 1, 30},
    {"Feb2100NotLeap", 2100, 1, 31, 1, 2100, 1, 0, 28},
    {"FromThe31st", 2024, 1, 31, 1, 2024, 1, 3, 29},
    {"BackwardFarthest", 2010, 6, 15, -1080, 1920, 5, 1, 30},
};

class LocateMonth : public testing::TestWithParam<LocateCase> {};

TEST_P(LocateMonth, GivesTheDisplayedMonth) {
    const LocateCase& c = GetParam();
    MonthView v =
        ComputeMonthView(Reading(c.year, c.month1, c.day), c.offset, Language::English, 0, nullptr);
    EXPECT_EQ(v.DisplayedYear, c.displayedYear);
    EXPECT_EQ(v.DisplayedMonth, c.displayedMonth);
    EXPECT_EQ(v.FirstColumn, c.firstColumn);
    EXPECT_EQ(v.MonthLength, c.monthLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateMonth, testing::ValuesIn(kLocateCases),
                         [](const testing::TestParamInfo<LocateCase>& info) {
                             // The label becomes the last part of the test's name, so within a
                             // table it must be unique and hold letters, digits and underscores
                             // only.
                             return std::string(info.param.label);
                         });

// Every offset of the view's reach against the standard library's calendar, from readings
// that include the last days of months and a leap day.
class MonthWalk : public testing::TestWithParam<ClockReading> {};

TEST_P(MonthWalk, AgreesWithTheCalendarForEveryOffset) {
    const ClockReading reading = GetParam();
    const chr::year_month current{chr::year{reading.Year}, chr::month{unsigned(reading.Month + 1)}};
    for (int offset = -MonthOffsetLimit; offset <= MonthOffsetLimit; ++offset) {
        // Adding months to a year_month carries into the year and has no day to clamp, so a
        // reading on the 31st gives the same expected month as one on the 1st.
        const chr::year_month ym = current + chr::months{offset};
        const chr::sys_days first{ym / 1};
        const int expectedFirstColumn = int(chr::weekday{first}.iso_encoding()) - 1;
        const int expectedLength = int(unsigned((ym / chr::last).day()));
        MonthView v = ComputeMonthView(reading, offset, Language::Russian, 0, nullptr);
        ASSERT_EQ(v.DisplayedYear, int(ym.year())) << "offset " << offset;
        ASSERT_EQ(v.DisplayedMonth, int(unsigned(ym.month())) - 1) << "offset " << offset;
        ASSERT_EQ(v.FirstColumn, expectedFirstColumn) << "offset " << offset;
        ASSERT_EQ(v.MonthLength, expectedLength) << "offset " << offset;
        const DayCell& last = v.Cells[v.MonthLength - 1];
        const chr::weekday lastWeekday{chr::sys_days{ym / chr::last}};
        ASSERT_EQ(last.Column, int(lastWeekday.iso_encoding()) - 1) << "offset " << offset;
        ASSERT_EQ(last.Row, 1 + (expectedFirstColumn + expectedLength - 1) / 7)
            << "offset " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, MonthWalk,
                         testing::Values(Reading(2024, 1, 15), Reading(2024, 1, 31),
                                         Reading(2024, 2, 29), Reading(2023, 3, 30),
                                         Reading(2025, 8, 31), Reading(2010, 6, 15),
                                         Reading(2099, 12, 29)));

TEST(MonthView, PlacesEveryDayInItsCell) {
    // December 2024 begins on a Sunday: six rows, day 31 in row 6 on Tuesday.
    MonthView v = ComputeMonthView(Reading(2025, 1, 15), -1, Language::English, 0, nullptr);
    ASSERT_EQ(v.MonthLength, 31);
    for (int d = 1; d <= 31; ++d) {
        const DayCell& c = v.Cells[d - 1];
        EXPECT_EQ(c.Day, d);
        // 6 is the column of Sunday, where the month begins. Day 1 stays in row 1, day 2 gives 7 /
        // 7 and starts row 2 at column 0, and day 31 gives 36, so row 6 and column 1.
        EXPECT_EQ(c.Row, 1 + (6 + d - 1) / 7) << d;
        EXPECT_EQ(c.Column, (6 + d - 1) % 7) << d;
    }
    EXPECT_EQ(v.Cells[0].Row, 1);
    EXPECT_EQ(v.Cells[0].Column, 6);
    EXPECT_EQ(v.Cells[30].Row, 6);
    EXPECT_EQ(v.Cells[30].Column, 1);

    // February 2027 fills rows 1 to 4 exactly.
    MonthView f = ComputeMonthView(Reading(2027, 2, 1), 0, Language::English, 0, nullptr);
    EXPECT_EQ(f.Cells[0].Row, 1);
    EXPECT_EQ(f.Cells[0].Column, 0);
    EXPECT_EQ(f.Cells[27].Row, 4);
    EXPECT_EQ(f.Cells[27].Column, 6);
}

// One day looked at twice: fullKind is expected when the kinds argument is left at its default,
// viewOnlyKind when ViewOnlyKinds is passed.
struct KindCase {
    const char* label;
    int year, month1, day, offset;  // reading and offset
    int probeDay;                   // a day of the displayed month
    int fullKind, viewOnlyKind;
};

// The two sets differ for today with a yearly mark: the default one gives Holiday and no longer
// shows today, the other gives TodayHoliday. Today needs day, month and year to match, so offset
// 12 from 10 May 2025 leaves the 10th Plain.
const KindCase kKindCases[] = {
    {"PlainDay", 2025, 5, 10, 0, 11, DayKind::Plain, ViewOnlyDayKind::Plain},
    {"TodayNoMark", 2025, 5, 10, 0, 10, DayKind::Today, ViewOnlyDayKind::Today},
    {"YearlyMarkOtherDay", 2025, 4, 1, -1, 8, DayKind::Holiday, ViewOnlyDayKind::Holiday},
    {"TodayWithYearlyMark", 2025, 3, 8, 0, 8, DayKind::Holiday, ViewOnlyDayKind::TodayHoliday},
    {"DatedMarkOtherDay", 2025, 5, 10, 0, 20, DayKind::UserDay, ViewOnlyDayKind::UserDay},
    {"TodayWithDatedMark", 2025, 5, 20, 0, 20, DayKind::TodayUserDay,
     ViewOnlyDayKind::TodayUserDay},
    {"TodayWithDatedMark2024", 2024, 1, 15, 0, 15, DayKind::TodayUserDay,
     ViewOnlyDayKind::TodayUserDay},
    {"SameDayNumberNextMonth", 2025, 5, 10, 1, 10, DayKind::Plain, ViewOnlyDayKind::Plain},
    {"SameDayNumberNextYear", 2025, 5, 10, 12, 10, DayKind::Plain, ViewOnlyDayKind::Plain},
    {"DatedMarkNotInOtherYear", 2026, 5, 10, 0, 20, DayKind::Plain, ViewOnlyDayKind::Plain},
    {"YearlyMarkAnyYear", 2031, 3, 1, 0, 8, DayKind::Holiday, ViewOnlyDayKind::Holiday},
};

class DayKinds : public testing::TestWithParam<KindCase> {};

TEST_P(DayKinds, FollowTodayAndTheMarks) {
    const KindCase& c = GetParam();
    const ClockReading r = Reading(c.year, c.month1, c.day);
    MonthView full = ComputeMonthView(r, c.offset, Language::English, 0, TestMarks);
    EXPECT_EQ(full.Cells[c.probeDay - 1].Kind, c.fullKind);
    MonthView viewOnly =
        ComputeMonthView(r, c.offset, Language::English, 0, TestMarks, ViewOnlyKinds);
    EXPECT_EQ(viewOnly.Cells[c.probeDay - 1].Kind, c.viewOnlyKind);
}

INSTANTIATE_TEST_SUITE_P(Cases, DayKinds, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.label);
                         });

struct GlyphCase {
    const char* label;
    int hour, minute;
    int glyphs[5];
};

// An hour below 10 leaves its first slot empty rather than 0, midnight included, while the minute
// keeps its leading 0: 9:05 is empty, 9, 10, 0, 5. The 10 in the middle is the same for every time
// here.
const GlyphCase kGlyphCases[] = {
    {"NineOhFive", 9, 5, {ClockGlyphEmpty, 9, 10, 0, 5}},
    {"TenOhFive", 10, 5, {1, 0, 10, 0, 5}},
    {"Midnight", 0, 0, {ClockGlyphEmpty, 0, 10, 0, 0}},
    {"LastMinute", 23, 59, {2, 3, 10, 5, 9}},
};

class ClockGlyphs : public testing::TestWithParam<GlyphCase> {};

TEST_P(ClockGlyphs, SpellTheTime) {
    const GlyphCase& c = GetParam();
    MonthView v =
        ComputeMonthView(Reading(2025, 5, 10, c.hour, c.minute), 0, Language::English, 0, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.ClockGlyphs[i], c.glyphs[i]) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockGlyphs, testing::ValuesIn(kGlyphCases),
                         [](const testing::TestParamInfo<GlyphCase>& info) {
                             return std::string(info.param.label);
                         });

// today and weekday come from the reading, year4 and shortMonth from the displayed month; an
// offset other than 0 tells them apart.
struct TextCase {
    const char* label;
    int year, month1, day, second, offset, showSeconds;
    Language language;
    const char* today;
    const char* seconds;
    const char* weekday;
    const char* header0;
    const char* header6;
    const char* year4;
    const char* shortMonth;
};

// From 5 March 2024 with offset -3 today's text stays in March while year and short month become
// 2023 and December. Seconds have two digits, 7 giving 07, and are an empty text when hidden. The
// last row reaches 1837, 90 years before its reading.
const TextCase kTextCases[] = {
    {"RussianMarch", 2024, 3, 5, 7, 0, 1, Language::Russian, "5 марта", "07", "Вторник", "Пн", "Вс",
     "2024", "Март"},
    {"EnglishMarch", 2024, 3, 5, 7, 0, 1, Language::English, "5 march", "07", "Tuesday", "Mo", "Su",
     "2024", "Mar"},
    {"SecondsHidden", 2024, 3, 5, 7, 0, 0, Language::English, "5 march", "", "Tuesday", "Mo", "Su",
     "2024", "Mar"},
    {"SideTextsFollowTheDisplayedMonth", 2024, 3, 5, 59, -3, 1, Language::Russian, "5 марта", "59",
     "Вторник", "Пн", "Вс", "2023", "Дек"},
    {"FarPastMonth", 1927, 1, 1, 0, -1080, 0, Language::English, "1 january", "", "Saturday", "Mo",
     "Su", "1837", "Jan"},
};

class ViewTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ViewTexts, AreFormedInTheLanguage) {
    const TextCase& c = GetParam();
    MonthView v = ComputeMonthView(Reading(c.year, c.month1, c.day, 12, 0, c.second), c.offset,
                                   c.language, c.showSeconds, nullptr);
    EXPECT_EQ(Utf8(v.TodayText), c.today);
    EXPECT_EQ(Utf8(v.SecondsText), c.seconds);
    EXPECT_EQ(Utf8(v.WeekdayText), c.weekday);
    EXPECT_EQ(Utf8(v.WeekdayHeader[0]), c.header0);
    EXPECT_EQ(Utf8(v.WeekdayHeader[6]), c.header6);
    EXPECT_EQ(Utf8(v.YearText), c.year4);
    EXPECT_EQ(Utf8(v.ShortMonthText), c.shortMonth);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewTexts, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(MonthView, EditDateTextUsesTheDisplayedMonthNotToday) {
    // Today is 20 July 2025; the displayed month is March 2025.
    MonthView v = ComputeMonthView(Reading(2025, 7, 20), -4, Language::Russian, 0, nullptr);
    WCHAR text[ViewTextCapacity];
    // The day is passed on its own and the month counts from 0, so DisplayedMonth, here 2, goes in
    // unchanged; the reading's month would give July.
    EditDateText(12, v.DisplayedYear, v.DisplayedMonth, Language::Russian, text);
    EXPECT_EQ(Utf8(text), "12 марта 2025");
    EditDateText(12, v.DisplayedYear, v.DisplayedMonth, Language::English, text);
    EXPECT_EQ(Utf8(text), "12 march 2025");
}

struct DaysCase {
    int year, month, days;
};

class DaysInMonthRule : public testing::TestWithParam<DaysCase> {};

// The cases count months from 0, so month 1 is February. A year divisible by 100 is a leap year
// only if 400 divides it too: 2000 has a 29 February, 1900 and 2100 have none. Months 6 and 7,
// July and August, both have 31 days, so lengths don't simply alternate.
TEST_P(DaysInMonthRule, FollowsTheGregorianCalendar) {
    const DaysCase& c = GetParam();
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

INSTANTIATE_TEST_SUITE_P(Cases, DaysInMonthRule,
                         testing::Values(DaysCase{2024, 1, 29}, DaysCase{2023, 1, 28},
                                         DaysCase{2025, 1, 28}, DaysCase{2100, 1, 28},
                                         DaysCase{1900, 1, 28}, DaysCase{2000, 1, 29},
                                         DaysCase{2025, 0, 31}, DaysCase{2025, 3, 30},
                                         DaysCase{2025, 10, 30}, DaysCase{2025, 11, 31},
                                         DaysCase{2025, 6, 31}, DaysCase{2025, 7, 31}));

// Sunday moves from 0 to 6 and each other day down by one, as (w + 6) % 7 would give.
TEST(MonthView, MondayFirstWeekday) {
    const int expected[7] = {6, 0, 1, 2, 3, 4, 5};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(MondayFirstWeekday(w), expected[w]) << w;
}

TEST(MonthView, ClockReadingFromSystemTime) {
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    // 5 March 2024 was really a Tuesday. Expecting 6 below shows that the weekday is taken from
    // this field and only renumbered, not worked out from the date.
    st.wDayOfWeek = 0;  // Sunday
    st.wHour = 23;
    st.wMinute = 4;
    st.wSecond = 9;
    ClockReading r = ClockReadingFromSystemTime(st);
    EXPECT_EQ(r.Year, 2024);
    EXPECT_EQ(r.Month, 2);
    EXPECT_EQ(r.Day, 5);
    EXPECT_EQ(r.Weekday, 6);
    EXPECT_EQ(r.Hour, 23);
    EXPECT_EQ(r.Minute, 4);
    EXPECT_EQ(r.Second, 9);
}

}  // namespace
