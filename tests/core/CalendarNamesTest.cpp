// Tests of the month and weekday name tables and the rule that picks an entry.
#include <gtest/gtest.h>

#include "CalendarNames.h"
#include "TestText.h"

namespace {

using namespace kb::test;

// englishSetting is the raw setting, not yet a Language. index counts from zero, with January and
// Monday first, so 2 is March and 6 is Sunday.
struct NameCase {
    const char* label;
    NameTable table;
    int englishSetting;
    int index;
    const char* expected;
};

// The full and short Russian months differ in more than length: the full form is a lowercase
// genitive, as in a date, and the short one is a capitalised nominative. The last two rows use 2
// and -1 to show that a setting other than zero selects English, not just 1.
const NameCase kNameCases[] = {
    {"MarchRussian", MonthNames, 0, 2, "марта"},
    {"MarchShortRussian", MonthShortNames, 0, 2, "Март"},
    {"MarchEnglish", MonthNames, 1, 2, "march"},
    {"MarchShortEnglish", MonthShortNames, 1, 2, "Mar"},
    {"NovemberShortRussianFourLetters", MonthShortNames, 0, 10, "Нояб"},
    {"NovemberShortEnglish", MonthShortNames, 1, 10, "Nov"},
    {"MayShortRussianWholeWord", MonthShortNames, 0, 4, "Май"},
    {"JanuaryRussianGenitive", MonthNames, 0, 0, "января"},
    {"DecemberEnglish", MonthNames, 1, 11, "december"},
    {"SundayRussian", WeekdayNames, 0, 6, "Воскресенье"},
    {"SundayShortRussian", WeekdayShortNames, 0, 6, "Вс"},
    {"SundayEnglish", WeekdayNames, 1, 6, "Sunday"},
    {"SundayShortEnglish", WeekdayShortNames, 1, 6, "Su"},
    {"MondayShortRussian", WeekdayShortNames, 0, 0, "Пн"},
    {"MondayEnglish", WeekdayNames, 1, 0, "Monday"},
    {"AnyNonZeroSettingIsEnglish", WeekdayShortNames, 2, 0, "Mo"},
    {"NegativeSettingIsEnglish", MonthShortNames, -1, 0, "Jan"},
};

class NameRule : public testing::TestWithParam<NameCase> {};

// The setting passes through LanguageFromSetting on its way to CalendarName, so a failure here can
// come from either function.
TEST_P(NameRule, PicksTheEntryOfTheLanguage) {
    const NameCase& c = GetParam();
    EXPECT_EQ(Utf8(CalendarName(c.table, LanguageFromSetting(c.englishSetting), c.index)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, NameRule, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the table and hold only letters and digits.
                             return std::string(info.param.label);
                         });

// Pins the flat layout: four blocks of twelve months start at 0, 12, 24 and 36, then blocks of
// seven weekdays at 48, 55 and 62. The last block starts at 69, so its Sunday is 69 + 6 = 75.
// Moving a block breaks the index arithmetic that depends on these positions.
TEST(CalendarNames, TablesLieInTheirPositions) {
    EXPECT_EQ(Utf8(CalendarNames[0]), "января");
    EXPECT_EQ(Utf8(CalendarNames[12]), "january");
    EXPECT_EQ(Utf8(CalendarNames[24]), "Янв");
    EXPECT_EQ(Utf8(CalendarNames[36]), "Jan");
    EXPECT_EQ(Utf8(CalendarNames[48]), "Понедельник");
    EXPECT_EQ(Utf8(CalendarNames[55]), "Monday");
    EXPECT_EQ(Utf8(CalendarNames[62]), "Пн");
    EXPECT_EQ(Utf8(CalendarNames[75]), "Su");
}

TEST(CalendarNames, FormsOfEachTable) {
    // English month names are lowercase; short names and weekdays begin with a capital;
    // every weekday short name has two letters; Russian short months three or four.
    for (int m = 0; m < 12; ++m) {
        const WCHAR* full = MonthName(Language::English, m);
        for (const WCHAR* p = full; *p; ++p) EXPECT_TRUE(*p >= 'a' && *p <= 'z') << Utf8(full);
        const WCHAR* shortName = MonthShortName(Language::English, m);
        EXPECT_EQ(lstrlenW(shortName), 3) << Utf8(shortName);
        EXPECT_TRUE(shortName[0] >= 'A' && shortName[0] <= 'Z');
        int ruLength = lstrlenW(MonthShortName(Language::Russian, m));
        // "Май" has three letters and "Нояб" has four, so both lengths must pass.
        EXPECT_TRUE(ruLength == 3 || ruLength == 4) << m;
    }
    for (int w = 0; w < 7; ++w) {
        EXPECT_EQ(lstrlenW(WeekdayShortName(Language::Russian, w)), 2);
        EXPECT_EQ(lstrlenW(WeekdayShortName(Language::English, w)), 2);
    }
    EXPECT_EQ(LanguageFromSetting(0), Language::Russian);
}

}  // namespace
