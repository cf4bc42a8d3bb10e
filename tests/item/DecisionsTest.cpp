// The item's decisions as tables: each row one case, named for what it shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Decisions.h"
#include "TestText.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

// Views the item's WCHAR text as char16_t so that it compares with u"" literals. This needs WCHAR
// to be 16 bits wide, and the text must end with a zero.
std::u16string Text(const WCHAR* w) {
    return std::u16string(reinterpret_cast<const char16_t*>(w));
}

// Names a case after its row, for every case struct here with a name field. GoogleTest takes only
// letters, digits and underscores, and a name may occur once in a suite.
template <typename T>
std::string NameOf(const testing::TestParamInfo<T>& info) {
    return info.param.name;
}

// ---- Layout -------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int screenWidth;
    int s;
    int gridWidth;
    int calendarLeftAtClient;  // for a client as wide as the screen
};

using kb::test::PrintTo;

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// Only the unit and the two positions come from the row; the other values are written as multiples
// of the unit, so a metric that does not scale fails at 480.
TEST_P(LayoutTest, ScalesEveryValueWithTheUnit) {
    const LayoutCase& c = GetParam();
    LayoutMetrics m = ComputeLayoutMetrics(c.screenWidth);
    EXPECT_EQ(m.s, c.s);
    EXPECT_EQ(m.topMargin, 3 * c.s);
    EXPECT_EQ(m.cellWidth, 13 * c.s);
    EXPECT_EQ(m.cellHeight, 12 * c.s);
    EXPECT_EQ(m.columnGap, 2 * c.s);
    // Negative, because rows lie closer together than a cell is high: at unit 1 the step from row
    // to row is 12 - 2 = 10 pixels. The hit test further down relies on that step.
    EXPECT_EQ(m.rowAdjustment, -2 * c.s);
    EXPECT_EQ(m.gridWidth, c.gridWidth);
    RECT client = {0, 0, c.screenWidth, 78 * c.s};
    // The calendar takes the client's full height and runs to its right edge, so only its left
    // side has to be worked out.
    RECT area = CalendarAreaOf(client, m.gridWidth, m.s);
    EXPECT_EQ(area.left, c.calendarLeftAtClient);
    EXPECT_EQ(area.right, c.screenWidth);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, 78 * c.s);
}

// In these rows the left side is the width less the grid and 35 units: 240 - 106 - 35 = 99, and
// 480 - 212 - 70 = 198. A width of 320 keeps unit 1, so the calendar moves right and does not
// grow.
INSTANTIATE_TEST_SUITE_P(Widths, LayoutTest,
                         testing::ValuesIn(std::vector<LayoutCase>{
                             {"W240", 240, 1, 106, 99},
                             {"W320", 320, 1, 106, 179},
                             {"W480", 480, 2, 212, 198},
                         }),
                         NameOf<LayoutCase>);

// ---- Refresh cycle ------------------------------------------------------------------------

struct TickCase {
    const char* name;
    TickInput in;
    TickKind expected;
};

class TickTest : public testing::TestWithParam<TickCase> {};

TEST_P(TickTest, Decides) {
    EXPECT_EQ(DecideTick(GetParam().in), GetParam().expected);
}

// A reload wins over a repaint: at 10:16:00 after 10:15 the minute is new, yet the answer is
// TickReload. Shown seconds turn an otherwise quiet tick into a change. With viewOnly the same
// seconds never reload: second 0 repaints, even within the same minute, and second 40 is quiet
// unless seconds are shown. The hour is compared too, so going from 10:15 to 11:15 counts as a
// change.
INSTANTIATE_TEST_SUITE_P(
    Ticks, TickTest,
    testing::ValuesIn(std::vector<TickCase>{
        // {hour, minute, second, showSeconds, lastHour, lastMinute, viewOnly}
        {"SameMinuteSecondsHiddenIsQuiet", {10, 15, 37, 0, 10, 15, FALSE}, TickQuiet},
        {"NewMinuteIsChange", {10, 16, 1, 0, 10, 15, FALSE}, TickChange},
        {"NewHourSameMinuteIsChange", {11, 15, 1, 0, 10, 15, FALSE}, TickChange},
        {"SecondFortyReloads", {10, 16, 40, 0, 10, 16, FALSE}, TickReload},
        {"SecondZeroReloads", {10, 16, 0, 0, 10, 15, FALSE}, TickReload},
        {"SecondsShownRepaintsEveryTick", {10, 15, 37, 1, 10, 15, FALSE}, TickChange},
        {"SecondsShownStillReloadsAtTen", {10, 15, 10, 1, 10, 15, FALSE}, TickReload},
        {"FirstTickAfterLoadAtMidnightIsQuiet", {0, 0, 5, 0, 0, 0, FALSE}, TickQuiet},
        {"ViewOnlyNeverReloadsAtForty", {10, 16, 40, 1, 10, 16, TRUE}, TickChange},
        {"ViewOnlyQuietAtFortyHidden", {10, 16, 40, 0, 10, 16, TRUE}, TickQuiet},
        {"ViewOnlySecondZeroRepaints", {10, 16, 0, 0, 10, 16, TRUE}, TickChange},
        {"ViewOnlySameMinuteQuiet", {10, 16, 37, 0, 10, 16, TRUE}, TickQuiet},
        {"ViewOnlyNewMinuteChange", {10, 17, 3, 0, 10, 16, TRUE}, TickChange},
    }),
    NameOf<TickCase>);

// ---- Host protocol ------------------------------------------------------------------------

struct NavigationCase {
    const char* name;
    LONG offset;
    WPARAM key;
    BOOL taken;
    LONG after;
};

class NavigationTest : public testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, StaysWithinTheLimits) {
    const NavigationCase& c = GetParam();
    NavigationResult r = NavigateMonths(c.offset, c.key);
    EXPECT_EQ(r.taken, c.taken);
    EXPECT_EQ(r.monthOffset, c.after);
}

// The offset runs from -1080 to 1080, both included, which is 90 years either way. A press that
// would pass a limit is refused and leaves the offset alone, while the opposite key still works
// there. Up and Down are not taken at any offset tried here, so they stay with the host.
INSTANTIATE_TEST_SUITE_P(Keys, NavigationTest,
                         testing::ValuesIn(std::vector<NavigationCase>{
                             {"RightFromZero", 0, VK_RIGHT, TRUE, 1},
                             {"LeftFromZero", 0, VK_LEFT, TRUE, -1},
                             {"RightReachesUpperLimit", 1079, VK_RIGHT, TRUE, 1080},
                             {"RightAtUpperLimitRefused", 1080, VK_RIGHT, FALSE, 1080},
                             {"LeftReachesLowerLimit", -1079, VK_LEFT, TRUE, -1080},
                             {"LeftAtLowerLimitRefused", -1080, VK_LEFT, FALSE, -1080},
                             {"LeftAtUpperLimitTaken", 1080, VK_LEFT, TRUE, 1079},
                             {"UpLeftToHost", 5, VK_UP, FALSE, 5},
                             {"DownLeftToHost", 5, VK_DOWN, FALSE, 5},
                         }),
                         NameOf<NavigationCase>);

// Feeds each result back in as the next offset, as repeated presses do. The first 1080 are taken
// and the last 20 refused, so the offset neither passes the limit nor wraps round.
TEST(NavigationWalk, ElevenHundredRightPressesStopAtTheLimit) {
    LONG offset = 0;
    int taken = 0;
    for (int i = 0; i < 1100; ++i) {
        NavigationResult r = NavigateMonths(offset, VK_RIGHT);
        taken += r.taken ? 1 : 0;
        offset = r.monthOffset;
    }
    EXPECT_EQ(taken, 1080);
    EXPECT_EQ(offset, 1080);
}

TEST(RefreshQuery, ReportsTheHeightThenEachWidthChangeOnce) {
    // The height starts at 0 where 78 is wanted, and no width has been reported yet, so two things
    // are waiting to be told.
    RefreshQuery q = {0, 78, 240, 0};
    EXPECT_TRUE(AnswerRefreshQuery(&q));
    EXPECT_EQ(q.cyp, 78u);
    // One call reports one thing. The first only set the height, so the width is still new here;
    // this call records 240, and the third has nothing left to say.
    EXPECT_TRUE(AnswerRefreshQuery(&q));
    EXPECT_EQ(q.lastReportedWidth, 240);
    EXPECT_FALSE(AnswerRefreshQuery(&q));
    // A new width is answered with TRUE once and then remembered. Without that memory the item
    // would ask for a refresh at every query.
    q.itemWidth = 320;
    EXPECT_TRUE(AnswerRefreshQuery(&q));
    EXPECT_FALSE(AnswerRefreshQuery(&q));
    q.cyp = 40;  // the host changed the height back: it is set again
    EXPECT_TRUE(AnswerRefreshQuery(&q));
    EXPECT_EQ(q.cyp, 78u);
}

// ---- Taps and holds -----------------------------------------------------------------------

struct TapCase {
    const char* name;
    int x, y, width, s;
    TapRegion expected;
};

class TapRegionTest : public testing::TestWithParam<TapCase> {};

TEST_P(TapRegionTest, FindsTheRegion) {
    const TapCase& c = GetParam();
    // The grid width is passed in already scaled, 106 units, the same value the layout test
    // expects for these screens.
    EXPECT_EQ(FindTapRegion(c.x, c.y, c.width, 106 * c.s, c.s), c.expected);
}

// The bounds themselves lie outside. For the clock at unit 1, x 3 and 100 and y 29 and 60 miss,
// while x 4 and y 59 hit; at unit 2 the limits double, so x 199 hits and 200 misses. The clock
// stays at the left, but the options region moves with the calendar: x 110 hits it at width 240
// and x 190 at 320.
INSTANTIATE_TEST_SUITE_P(Points, TapRegionTest,
                         testing::ValuesIn(std::vector<TapCase>{
                             {"ClockInside", 50, 40, 240, 1, TapClock},
                             {"ClockLeftBoundStrict", 3, 40, 240, 1, TapElsewhere},
                             {"ClockJustInsideLeft", 4, 40, 240, 1, TapClock},
                             {"ClockRightBoundStrict", 100, 40, 240, 1, TapElsewhere},
                             {"ClockTopBoundStrict", 50, 29, 240, 1, TapElsewhere},
                             {"ClockBottomBoundStrict", 50, 60, 240, 1, TapElsewhere},
                             {"ClockJustInsideBottom", 50, 59, 240, 1, TapClock},
                             {"OptionsInside", 110, 10, 240, 1, TapOptions},
                             {"OptionsLeftBoundStrict", 103, 10, 240, 1, TapElsewhere},
                             {"OptionsRightBoundStrict", 131, 10, 240, 1, TapElsewhere},
                             {"OptionsTopBoundStrict", 110, 3, 240, 1, TapElsewhere},
                             {"OptionsBottomBoundStrict", 110, 30, 240, 1, TapElsewhere},
                             {"OptionsFollowsWidth", 190, 10, 320, 1, TapOptions},
                             {"GridIsElsewhere", 160, 40, 240, 1, TapElsewhere},
                             {"DoubledClockInside", 199, 119, 480, 2, TapClock},
                             {"DoubledClockRightStrict", 200, 100, 480, 2, TapElsewhere},
                             {"DoubledClockTopStrict", 100, 58, 480, 2, TapElsewhere},
                             {"DoubledOptions", 220, 20, 480, 2, TapOptions},
                         }),
                         NameOf<TapCase>);

// Origins as the paint records them for January 2024 at R = 240 (day 1 in column 0).
class HitDayTest : public testing::Test {
protected:
    // Day d sits in cell d - 1, seven to a row. Day 9 is cell 8, so column 1 of the second row: x
    // = 134 + 15 = 149, y = 5 + 10 * 2 = 25.
    void SetUp() override {
        for (int d = 1; d <= 31; ++d) {
            int cell = d - 1;
            // The grid starts at 240 - 106 = 134, and a column step is a 13 pixel cell plus the
            // gap of 2.
            origins[d - 1].x = 134 + (cell % 7) * 15;
            origins[d - 1].y = 5 + 10 * (1 + cell / 7);
        }
    }
    POINT origins[MaxDayCells] = {};
    LayoutMetrics m = ComputeLayoutMetrics(240);
};

// Checks the fixture itself against fixed numbers, since the hit test below means little if its
// origins are off. Day 31 is cell 30: column 2, row 4, so 134 + 30 = 164 and 5 + 50 = 55.
TEST_F(HitDayTest, OriginsMatchThePaintsExamples) {
    EXPECT_EQ(origins[0].x, 134);
    EXPECT_EQ(origins[0].y, 15);
    EXPECT_EQ(origins[6].x, 224);
    EXPECT_EQ(origins[7].y, 25);
    EXPECT_EQ(origins[30].x, 164);
    EXPECT_EQ(origins[30].y, 55);
}

// A day answers for 13 pixels across and 10 down from its origin, and 0 means no day. Day 1 covers
// x 134 to 146 and y 15 to 24; y 25 already belongs to day 8, although a cell is 12 high. The
// month's length is passed along because origins left from a longer month would otherwise still be
// hit.
TEST_F(HitDayTest, FindsTheDayUnderThePoint) {
    struct {
        int x, y, length, day;
    } rows[] = {
        {134, 15, 31, 1},  // top-left corner is inside
        {146, 24, 31, 1},  // last pixel inside
        {147, 15, 31, 0},  // gap between columns
        {148, 15, 31, 0},  // the gap is two pixels wide
        {149, 15, 31, 2},
        {134, 25, 31, 8},  // rows lie exactly 10 apart
        {164, 55, 31, 31},
        {164, 55, 30, 0},  // day 31's origin stays recorded but a 30-day month has none
        {200, 70, 31, 0},  // below the last row
        {133, 15, 31, 0},  // left of the grid
        {224, 15, 31, 7},
        {237, 15, 31, 0},  // right of Sunday's cell
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindHitDay(r.x, r.y, m, origins, r.length), r.day)
            << "at (" << r.x << ", " << r.y << ") in a month of " << r.length;
}

// The results of the first and second press and the user days setting, with what the tap then
// opens.
struct HoldCase {
    const char* name;
    DWORD first;
    int userDays;
    DWORD second;
    HoldOutcome expected;
};

class HoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(HoldTest, Decides) {
    const HoldCase& c = GetParam();
    EXPECT_EQ(DecideHold(c.first, c.userDays, c.second), c.expected);
}

// The first result decides whether anything happens at all: with 0 the second is ignored. The
// editor needs two results of 1000 and user days switched on, where any value but 0 counts as on.
// If either is lacking, the calendar opens.
INSTANTIATE_TEST_SUITE_P(Holds, HoldTest,
                         testing::ValuesIn(std::vector<HoldCase>{
                             {"ShortTapNothing", 0, 1, 1, HoldNothing},
                             {"HoldUserDaysOffCalendar", 1000, 0, 1000, HoldCalendar},
                             {"HoldOnceCalendar", 1000, 1, 0, HoldCalendar},
                             {"HoldTwiceEditor", 1000, 1, 1000, HoldEditor},
                             {"AnyNonZeroUserDays", 1000, 7, 1000, HoldEditor},
                         }),
                         NameOf<HoldCase>);

// The month goes in counted from 0 and comes out counted from 1: 2 becomes 03 and 11 becomes 12.
// The year is padded as well, 987 to 0987, so the date always has eight digits here.
TEST(CalendarCommandLine, PadsMonthAndDay) {
    WCHAR out[MAX_PATH];
    FormatCalendarCommandLine(out, 2024, 2, 5);
    EXPECT_EQ(Text(out), u"calendar -d20240305");
    FormatCalendarCommandLine(out, 987, 11, 31);
    EXPECT_EQ(Text(out), u"calendar -d09871231");
}

TEST(InstallPath, UsesOnlyAPathThatFits) {
    WCHAR out[MAX_PATH];
    std::u16string folder(247, u'a');  // 247 + 12 = 259 characters: fits with its terminator
    ASSERT_TRUE(JoinInstallPath(out, reinterpret_cast<const WCHAR*>(folder.c_str()),
                                TEXT("\\Options.exe")));
    EXPECT_EQ(Text(out), folder + u"\\Options.exe");
    // One character more makes 260, which fills the buffer and leaves no room for the terminator,
    // so the join must be refused.
    folder += u'a';
    // Puts something in the buffer first, so that the check after the call shows that a refusal
    // empties it and leaves no old or cut path behind.
    out[0] = 'x';
    EXPECT_FALSE(JoinInstallPath(out, reinterpret_cast<const WCHAR*>(folder.c_str()),
                                 TEXT("\\Options.exe")));
    EXPECT_EQ(out[0], 0);
    // An empty folder is not a failure: the result is just the file part, and the function still
    // returns TRUE.
    EXPECT_TRUE(JoinInstallPath(out, TEXT(""), TEXT("\\Days.txt")));
    EXPECT_EQ(Text(out), u"\\Days.txt");
}

// ---- Editor -------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int year, month, day;
    BOOL refused;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesTodayAndEarlier) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(IsDayRefused(c.year, c.month, c.day, 2024, 2, 15), c.refused);  // 15 March 2024
}

// Year, month and day are compared in that order, and a later part counts only when the earlier
// ones are equal. 1 April passes although 1 is less than 15, and 31 December 2023 is refused
// although its month and day are both higher. Today itself is refused.
INSTANTIATE_TEST_SUITE_P(Days, RefusalTest,
                         testing::ValuesIn(std::vector<RefusalCase>{
                             {"Today", 2024, 2, 15, TRUE},
                             {"EarlierMonth", 2024, 1, 20, TRUE},
                             {"EarlierMonthLaterDay", 2024, 1, 28, TRUE},
                             {"Tomorrow", 2024, 2, 16, FALSE},
                             {"NextYearEarlierMonth", 2025, 0, 1, FALSE},
                             {"LastYearLaterMonth", 2023, 11, 31, TRUE},
                             {"LaterMonthEarlierDay", 2024, 3, 1, FALSE},
                         }),
                         NameOf<RefusalCase>);

// An editor command with the state it meets, and everything the decision must say: the change to
// the marks, whether the editor closes, and the notification. The notification's id and duration
// are compared only when there is one.
struct CommandCase {
    const char* name;
    UINT id;
    int match;
    int count;
    BOOL english;
    MarkChange change;
    BOOL closes;
    BOOL notifies;
    DWORD notificationId;
    DWORD duration;
    const char* text;  // UTF-8
};

class CommandTest : public testing::TestWithParam<CommandCase> {};

// The editor's command on 16 March 2024 with the case's id, match, count and language.
CommandInput InputOf(const CommandCase& c) {
    CommandInput in;
    in.id = c.id;
    in.matchIndex = c.match;
    in.count = c.count;
    in.selectedDay = 16;
    in.displayedYear = 2024;
    // The month name comes from the caller in the right language and form; the decision only puts
    // it into the text.
    in.monthName = c.english ? TEXT("march") : TEXT("марта");
    in.english = c.english;
    return in;
}

TEST_P(CommandTest, Decides) {
    const CommandCase& c = GetParam();
    const CommandInput in = InputOf(c);
    CommandOutcome out;
    DecideCommand(in, &out);
    EXPECT_EQ(out.change, c.change);
    EXPECT_EQ(out.closes, c.closes);
    EXPECT_EQ(out.notifies, c.notifies);
    if (c.notifies) {
        EXPECT_EQ(out.notificationId, c.notificationId);
        EXPECT_EQ(out.duration, c.duration);
    }
    // Compared even when nothing is shown, so a command that is ignored must leave an empty text
    // and not an unset one.
    EXPECT_EQ(Utf8(Text(out.text)), c.text);
}

// A match of -1 means the day has no mark yet. Ok then appends, unless all 80 places are taken:
// then nothing changes, the editor stays open and the notice uses id 60 and duration 2. A day
// already marked can still be changed in a full table, as with match 79 of 80. Delete without a
// mark does nothing and says nothing. Ids other than 161 to 163 are ignored.
const std::vector<CommandCase> kCommandCases = std::vector<CommandCase>{
    {"OkNewMark", 161, -1, 3, TRUE, ChangeAppend, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Event saved"},
    {"OkExistingMark", 161, 2, 3, TRUE, ChangeSetText, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Event saved"},
    {"OkExistingMarkFullTable", 161, 79, 80, TRUE, ChangeSetText, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Event saved"},
    {"OkNewMarkFullTableStaysOpen", 161, -1, 80, TRUE, ChangeNone, FALSE, TRUE, 60, 2,
     "You can create only 80 dates"},
    {"OkRussian", 161, -1, 0, FALSE, ChangeAppend, TRUE, TRUE, 40, 1,
     "<b>16 марта 2024</b><br/>Событие сохранено"},
    {"OkFullTableRussian", 161, -1, 80, FALSE, ChangeNone, FALSE, TRUE, 60, 2,
     "Можно создавать не более 80 дат"},
    {"CancelSaysCancelled", 162, 1, 3, TRUE, ChangeNone, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Changes cancelled"},
    {"CancelFullTable", 162, -1, 80, TRUE, ChangeNone, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Changes cancelled"},
    {"CancelRussian", 162, -1, 0, FALSE, ChangeNone, TRUE, TRUE, 40, 1,
     "<b>16 марта 2024</b><br/>Изменения отменены"},
    {"DeleteExisting", 163, 0, 3, TRUE, ChangeClear, TRUE, TRUE, 40, 1,
     "<b>16 march 2024</b><br/>Event deleted"},
    {"DeleteRussian", 163, 0, 3, FALSE, ChangeClear, TRUE, TRUE, 40, 1,
     "<b>16 марта 2024</b><br/>Событие удалено"},
    {"DeleteWithoutMarkStaysOpen", 163, -1, 3, TRUE, ChangeNone, FALSE, FALSE, 0, 0, ""},
    {"OptionsSignalIgnored", 170, 0, 3, TRUE, ChangeNone, FALSE, FALSE, 0, 0, ""},
    {"OtherIdIgnored", 164, -1, 3, TRUE, ChangeNone, FALSE, FALSE, 0, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, testing::ValuesIn(kCommandCases),
                         NameOf<CommandCase>);

// When the write after a command fails, Ok and Delete say the changes were not saved; Cancel,
// which changed nothing, keeps its own text.
class NotSavedTest : public testing::TestWithParam<CommandCase> {};

TEST_P(NotSavedTest, FailedWriteIsNotReportedAsSaved) {
    const CommandCase& c = GetParam();
    const CommandInput in = InputOf(c);
    CommandOutcome out;
    // The decision has to come first: NotSavedStatus starts from its outcome and replaces only
    // what the failed write made untrue.
    DecideCommand(in, &out);
    NotSavedStatus(in, &out);
    std::string expected = c.text;
    // 162 is Cancel, whose row keeps the text it already expects. For the rest the date line stays
    // and only the second line changes.
    if (c.id != 162)
        expected = c.english ? "<b>16 march 2024</b><br/>Changes not saved"
                             : "<b>16 марта 2024</b><br/>Изменения не сохранены";
    EXPECT_EQ(Utf8(Text(out.text)), expected);
}

// Only the commands that close the editor write Days.txt.
std::vector<CommandCase> ClosingCommandCases() {
    // Picks the rows from the same table, so a closing command added there is also tried with a
    // failed write. Ok on a full table is left out, since it stays open.
    std::vector<CommandCase> closing;
    for (const CommandCase& c : kCommandCases)
        if (c.closes) closing.push_back(c);
    return closing;
}

INSTANTIATE_TEST_SUITE_P(Commands, NotSavedTest, testing::ValuesIn(ClosingCommandCases()),
                         NameOf<CommandCase>);

// Holds the function itself, so one test serves all the texts that depend only on the language.
struct EditorTextCase {
    const char* name;
    LPCWSTR (*text)(BOOL english);
    BOOL english;
    const char* expected;
};

class EditorTextTest : public testing::TestWithParam<EditorTextCase> {};

TEST_P(EditorTextTest, InTheLanguage) {
    EXPECT_EQ(Utf8(Text(GetParam().text(GetParam().english))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EditorTextTest,
    testing::ValuesIn(std::vector<EditorTextCase>{
        {"RefusedEnglish", RefusedText, TRUE, "You can't mark now day or before"},
        {"RefusedRussian", RefusedText, FALSE, "Сегодняшний день и ранее отмечать нельзя"},
        {"OkEnglish", OkButtonText, TRUE, "Ok"},
        {"OkRussian", OkButtonText, FALSE, "Готово"},
        {"CancelEnglish", CancelButtonText, TRUE, "Cancel"},
        {"CancelRussian", CancelButtonText, FALSE, "Отмена"},
        {"DeleteEnglish", DeleteButtonText, TRUE, "Delete"},
        {"DeleteRussian", DeleteButtonText, FALSE, "Удалить"},
    }),
    NameOf<EditorTextCase>);

// ---- Day styles ---------------------------------------------------------------------------

struct StyleCase {
    const char* name;
    int kind;
    BOOL viewOnly;
    DayMark mark;
    NumberColor color;
};

class DayStyleTest : public testing::TestWithParam<StyleCase> {};

TEST_P(DayStyleTest, DrawsTheKind) {
    const StyleCase& c = GetParam();
    DayStyle style = DayStyleOf(c.kind, c.viewOnly);
    EXPECT_EQ(style.mark, c.mark);
    EXPECT_EQ(style.color, c.color);
}

// The same number can mean different days in the two modes, so the kind is never read without
// viewOnly: 3 is a user day in the full mode but today's holiday in the view mode. There today
// keeps its rectangle while the number takes the holiday colour. A user day has a hollow ellipse,
// filled when it is also today.
INSTANTIATE_TEST_SUITE_P(Kinds, DayStyleTest,
                         testing::ValuesIn(std::vector<StyleCase>{
                             {"FullPlain", 0, FALSE, DrawNoMark, NumberColumnColor},
                             {"FullToday", 1, FALSE, DrawRectangle, NumberTodayColor},
                             {"FullHoliday", 2, FALSE, DrawNoMark, NumberHolidayColor},
                             {"FullUserDay", 3, FALSE, DrawHollowEllipse, NumberColumnColor},
                             {"FullTodayUserDay", 4, FALSE, DrawFilledEllipse, NumberTodayColor},
                             {"ViewPlain", 0, TRUE, DrawNoMark, NumberColumnColor},
                             {"ViewToday", 1, TRUE, DrawRectangle, NumberTodayColor},
                             {"ViewHoliday", 2, TRUE, DrawNoMark, NumberHolidayColor},
                             {"ViewTodayHoliday", 3, TRUE, DrawRectangle, NumberHolidayColor},
                             {"ViewUserDay", 5, TRUE, DrawHollowEllipse, NumberColumnColor},
                             {"ViewTodayUserDay", 6, TRUE, DrawFilledEllipse, NumberTodayColor},
                         }),
                         NameOf<StyleCase>);

// ---- Reminders ----------------------------------------------------------------------------

struct DueCase {
    const char* name;
    int year, month, day, hour;
    BOOL due;
};

class ReminderDueTest : public testing::TestWithParam<DueCase> {};

TEST_P(ReminderDueTest, DueOnItsDateFromEight) {
    const DueCase& c = GetParam();
    // Today is always 15 March 2024; only the hour comes from the row.
    ReminderClock now = {2024, 2, 15, c.hour};
    EXPECT_EQ(IsReminderDue(c.year, c.month, c.day, now), c.due);
}

// The hour limit includes 8 and holds to the end of the day, so a device switched on at 23 still
// reminds. Year, month and day must all match; a mark with year 0 is not due even on its day and
// month.
INSTANTIATE_TEST_SUITE_P(Marks, ReminderDueTest,
                         testing::ValuesIn(std::vector<DueCase>{
                             {"TodayAtEight", 2024, 2, 15, 8, TRUE},
                             {"TodayLate", 2024, 2, 15, 23, TRUE},
                             {"TodayBeforeEight", 2024, 2, 15, 7, FALSE},
                             {"YearlyToday", 0, 2, 15, 12, FALSE},
                             {"OtherDay", 2024, 2, 16, 12, FALSE},
                             {"OtherMonth", 2024, 3, 15, 12, FALSE},
                             {"OtherYear", 2023, 2, 15, 12, FALSE},
                         }),
                         NameOf<DueCase>);

// The mark's text is the user's own, so its markup characters are replaced and it shows as typed,
// while the heading's tags stay real. Each character is replaced once: "<" gives "&lt;" and not
// "&amp;lt;".
TEST(ReminderText, EscapesMarkupInTheMarkText) {
    WCHAR out[ReminderTextCapacity];
    FormatReminderText(out, TEXT("<a href=\"x\">Tom & Jerry</a>"), TRUE);
    EXPECT_EQ(Utf8(Text(out)),
              "<b>Reminder</b>:<br/>&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&lt;/a&gt;");
    FormatReminderText(out, TEXT("День рождения"), FALSE);
    EXPECT_EQ(Utf8(Text(out)), "<b>Напоминание</b>:<br/>День рождения");
}

// A quote grows the most of the four replaced characters, from one to six. 259 of them make 1554
// characters, and the heading adds 21, so the buffer must hold at least 1576 with the terminator.
// Lowering ReminderTextCapacity below that would cut the text, perhaps inside an entity.
TEST(ReminderText, ALongTextOfQuotesFitsWhole) {
    std::u16string quotes(259, u'"');
    WCHAR out[ReminderTextCapacity];
    FormatReminderText(out, reinterpret_cast<const WCHAR*>(quotes.c_str()), TRUE);
    std::string expected = "<b>Reminder</b>:<br/>";
    for (int i = 0; i < 259; ++i) expected += "&quot;";
    EXPECT_EQ(Utf8(Text(out)), expected);
}

}  // namespace
