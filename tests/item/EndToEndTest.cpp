// The item under `todayhost run --headless --script`: what it draws (through `pixel`), what
// it starts and shows (the event log) and what it writes (the bytes of Days.txt). Where the
// two builds share a behaviour, one test runs against both.
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "DayCell.h"
#include "HostRun.h"
#include "ItemRun.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

using Colors = std::map<std::pair<int, int>, Rgb>;

bool Any(const Colors& colors, const std::function<bool(const Rgb&)>& pred) {
    return std::any_of(colors.begin(), colors.end(),
                       [&](const auto& kv) { return pred(kv.second); });
}

bool IsExactly(const Rgb& c, int r, int g, int b) {
    return c.r == r && c.g == g && c.b == b;
}
bool IsDark(const Rgb& c) {
    return c.r < 90 && c.g < 90 && c.b < 90;
}
bool IsReddish(const Rgb& c) {
    return c.r >= 120 && c.g < 70 && c.b < 70;
}
bool IsGreenish(const Rgb& c) {
    return c.g >= 80 && c.r < 60 && c.b < 60;
}
bool IsBlack(const Rgb& c) {
    return IsExactly(c, 0, 0, 0);
}
bool IsLight(const Rgb& c) {
    return c.r > 150 && c.g > 150 && c.b > 150;
}

// The pixels of one row of a region.
Colors Row(const Colors& colors, int y, int x0, int x1) {
    Colors row;
    for (const auto& [at, c] : colors)
        if (at.second == y && at.first >= x0 && at.first < x1) row[at] = c;
    return row;
}

const char* kDaysPath = "\"\\\\Program Files\\\\Korbintal\\\\Days.txt\"";

std::string Str(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "  " + l + "\n";
    return s;
}

// Whether `expected` occurs in `events` in this order (other lines may lie between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& e : events)
        if (at < expected.size() && kb::test::EventLineIs(e, expected[at])) ++at;
    return at == expected.size();
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct BuildCase {
    const char* name;
    bool viewOnly;
};

using kb::test::PrintTo;

const std::vector<BuildCase> kBuilds = {{"Full", false}, {"ViewOnly", true}};

std::string BuildName(const testing::TestParamInfo<BuildCase>& info) {
    return info.param.name;
}

// ---- The clock ------------------------------------------------------------------------------

struct ClockCase {
    const char* name;
    bool viewOnly;
    int width;
    const char* clock;
    int glyphs[5];
    bool seconds;
};

class ClockTest : public testing::TestWithParam<ClockCase> {};

// Every digit image lies at its slot with its black pixels left out: the image's other
// pixels show exactly, and where it is black the (never black) background shows. The
// seconds are drawn at (94s, 42s) only when the setting asks for them.
TEST_P(ClockTest, DigitsAndSecondsStandAtTheirPlaces) {
    const ClockCase& c = GetParam();
    Device device({.width = c.width, .viewOnly = c.viewOnly});
    device.SetValues({c.seconds ? "\"Seconds\"=dword:00000001" : "\"Seconds\"=dword:00000000"});
    const int s = device.scale();
    const int slotX[5] = {3, 23, 43, 54, 74};

    Script script;
    script.Line("wait 100ms");
    std::vector<std::vector<std::vector<Rgb>>> images(5);
    int regions[5] = {-1, -1, -1, -1, -1};
    for (int slot = 0; slot < 5; ++slot) {
        int g = c.glyphs[slot];
        std::string file = g == 10 ? "DigitDel.bmp" : "Digit" + std::to_string(g) + ".bmp";
        images[slot] = ReadBmp(device.InstallFolder() + "/" + file);
        ASSERT_FALSE(images[slot].empty()) << file;
        int w = int(images[slot][0].size()), h = int(images[slot].size());
        regions[slot] = script.Region(slotX[slot] * s, 27 * s, slotX[slot] * s + w, 27 * s + h);
    }
    int secondsRegion = script.Region(94 * s, 42 * s, 94 * s + 16 * s, 42 * s + 12 * s);
    RunResult run = device.Run(c.clock, script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    for (int slot = 0; slot < 5; ++slot) {
        Colors colors = script.Colors(run, regions[slot]);
        const auto& image = images[slot];
        int mismatches = 0;
        for (size_t y = 0; y < image.size(); ++y)
            for (size_t x = 0; x < image[y].size(); ++x) {
                Rgb want = image[y][x];
                Rgb got = colors[{slotX[slot] * s + int(x), 27 * s + int(y)}];
                bool ok = IsBlack(want) ? !IsBlack(got) : got == want;
                if (!ok && mismatches++ < 3)
                    ADD_FAILURE() << "slot " << slot << " pixel (" << x << ", " << y << ")";
            }
        EXPECT_EQ(mismatches, 0) << "slot " << slot;
    }
    Colors secondsColors = script.Colors(run, secondsRegion);
    EXPECT_EQ(Any(secondsColors, IsDark), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ClockTest,
    testing::ValuesIn(std::vector<ClockCase>{
        {"Full240TenOFive", false, 240, "2024-03-15 10:05:07", {1, 0, 10, 0, 5}, true},
        {"Full480TenOFive", false, 480, "2024-03-15 10:05:07", {1, 0, 10, 0, 5}, true},
        {"Full240TwentyThreeFiftyNine", false, 240, "2024-03-15 23:59:01", {2, 3, 10, 5, 9}, false},
        {"View240TenOFive", true, 240, "2024-03-15 10:05:07", {1, 0, 10, 0, 5}, true},
        {"View480SecondsHidden", true, 480, "2024-03-15 12:34:07", {1, 2, 10, 3, 4}, false},
    }),
    kb::test::CaseName());

// Before 10:00 the hour tens slot stays empty and the hour units digit stays at 23s.
TEST(ClockBeforeTen, HourUnitsStayInTheirSlot) {
    Device device;
    auto nine = ReadBmp(device.InstallFolder() + "/Digit9.bmp");
    ASSERT_FALSE(nine.empty());
    int w = int(nine[0].size()), h = int(nine.size());
    Script script;
    script.Line("wait 100ms");
    int at23 = script.Region(23, 27, 23 + w, 27 + h);
    RunResult run = device.Run("2024-03-15 09:05:00", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Colors colors = script.Colors(run, at23);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!IsBlack(nine[size_t(y)][size_t(x)])) {
                ASSERT_EQ((colors[{23 + x, 27 + y}]), nine[size_t(y)][size_t(x)]) << x << "," << y;
            }
}

// ---- Day marks --------------------------------------------------------------------------------

class MarksTest : public testing::TestWithParam<BuildCase> {};

// 15 March 2024 is today; a dated mark on the 20th, a yearly one on the 25th, and the 16th
// is a Saturday.
TEST_P(MarksTest, TodayUserDayHolidayAndWeekend) {
    Device device({.viewOnly = GetParam().viewOnly});
    device.WriteDays("20.03.2024 Event\n25.03.0000 Holiday\n");
    kb::test::CellOrigin today = kb::test::DayCellOrigin(2024, 3, 15, 240, 1);
    kb::test::CellOrigin user = kb::test::DayCellOrigin(2024, 3, 20, 240, 1);
    kb::test::CellOrigin holiday = kb::test::DayCellOrigin(2024, 3, 25, 240, 1);
    kb::test::CellOrigin saturday = kb::test::DayCellOrigin(2024, 3, 16, 240, 1);
    Script script;
    script.Line("wait 100ms");
    int marker = script.Region(today.x - 1, today.y, today.x + 12, today.y + 8);
    int belowMarker = script.Region(today.x - 1, today.y + 8, today.x, today.y + 9);
    int todayCell = script.Region(today.x, today.y, today.x + 13, today.y + 12);
    int ellipse = script.Region(user.x, user.y - 1, user.x + 14, user.y + 10);
    int holidayCell = script.Region(holiday.x, holiday.y, holiday.x + 13, holiday.y + 10);
    int saturdayCell = script.Region(saturday.x, saturday.y, saturday.x + 13, saturday.y + 10);
    int saturdayName = script.Region(saturday.x, 3, saturday.x + 13, 15);
    RunResult run = device.Run("2024-03-15 12:00:00", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    Colors m = script.Colors(run, marker);
    EXPECT_TRUE(IsBlack(m[{today.x - 1, today.y}])) << "the marker's top-left corner";
    EXPECT_TRUE(IsBlack(m[{today.x + 11, today.y + 7}])) << "the marker's bottom-right pixel";
    EXPECT_FALSE(Any(script.Colors(run, belowMarker), IsBlack)) << "the marker is 8 high";
    EXPECT_TRUE(Any(script.Colors(run, todayCell), IsReddish)) << "today's number";
    Colors e = script.Colors(run, ellipse);
    EXPECT_TRUE(Any(e, [](const Rgb& c) { return IsExactly(c, 0, 0, 255); })) << "user-day pen";
    EXPECT_TRUE(Any(Row(e, user.y + 4, user.x + 2, user.x + 12), IsLight)) << "hollow inside";
    Colors h = script.Colors(run, holidayCell);
    EXPECT_TRUE(Any(h, IsGreenish)) << "holiday colour";
    EXPECT_FALSE(Any(h, [](const Rgb& c) { return IsExactly(c, 0, 0, 255); }));
    EXPECT_TRUE(Any(script.Colors(run, saturdayCell), IsReddish)) << "weekend colour";
    Colors name = script.Colors(run, saturdayName);
    EXPECT_TRUE(Any(name, IsDark));
    EXPECT_FALSE(Any(name, IsReddish)) << "weekday names stay in the foreground colour";
}

// Today with a yearly mark: the view-only build draws the marker rectangle, the full build
// none; both write the number in the holiday colour.
TEST_P(MarksTest, TodayWithAYearlyMark) {
    Device device({.viewOnly = GetParam().viewOnly});
    device.WriteDays("15.03.0000 Holiday\n");
    kb::test::CellOrigin today = kb::test::DayCellOrigin(2024, 3, 15, 240, 1);
    Script script;
    script.Line("wait 100ms");
    int corner = script.Region(today.x - 1, today.y, today.x, today.y + 1);
    int cell = script.Region(today.x, today.y, today.x + 13, today.y + 12);
    RunResult run = device.Run("2024-03-15 12:00:00", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(IsBlack(script.Colors(run, corner)[{today.x - 1, today.y}]), GetParam().viewOnly);
    EXPECT_TRUE(Any(script.Colors(run, cell), IsGreenish));
}

// Today with a dated mark (before the reminder's hour): the ellipse filled with the text
// brush, outlined with the user-day pen.
TEST_P(MarksTest, TodayWithADatedMark) {
    Device device({.viewOnly = GetParam().viewOnly});
    device.WriteDays("15.03.2024 Event\n");
    kb::test::CellOrigin today = kb::test::DayCellOrigin(2024, 3, 15, 240, 1);
    Script script;
    script.Line("wait 100ms");
    int box = script.Region(today.x, today.y - 1, today.x + 14, today.y + 10);
    RunResult run = device.Run("2024-03-15 07:00:00", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Colors colors = script.Colors(run, box);
    EXPECT_TRUE(Any(colors, [](const Rgb& c) { return IsExactly(c, 0, 0, 255); }));
    EXPECT_FALSE(Any(Row(colors, today.y + 4, today.x + 2, today.x + 12), IsLight))
        << "filled inside";
    EXPECT_TRUE(Any(colors, IsReddish)) << "the number in the today colour";
}

INSTANTIATE_TEST_SUITE_P(Builds, MarksTest, testing::ValuesIn(kBuilds), BuildName);

// ---- Selection, taps, holds ------------------------------------------------------------------

class HostTest : public testing::TestWithParam<BuildCase> {};

// A tap that falls elsewhere hands the selection to the host; the item then paints on the
// highlight with the highlighted text colour, while the year stays in the text colour.
TEST_P(HostTest, SelectionColors) {
    Device device({.viewOnly = GetParam().viewOnly});
    Script script;
    script.Line("wait 100ms").Line("tap 60 70").Line("wait 500ms");
    int corner = script.Region(0, 0, 2, 2);
    int dateLine = script.Region(3, 3, 60, 16);
    int year = script.Region(103, 8, 131, 20);
    RunResult run = device.Run("2024-03-15 12:00:00", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.Has("host took-selection")) << Str(run.lines);
    EXPECT_TRUE(IsExactly(script.Colors(run, corner)[{1, 1}], 0x31, 0x6A, 0xC5));
    EXPECT_TRUE(Any(script.Colors(run, dateLine),
                    [](const Rgb& c) { return IsExactly(c, 255, 255, 255); }));
    Colors y = script.Colors(run, year);
    EXPECT_TRUE(Any(y, IsDark));
    EXPECT_FALSE(Any(y, [](const Rgb& c) { return IsExactly(c, 255, 255, 255); }));
}

// With seconds hidden nothing else repaints the item within the next second, so the first
// paint after each selection message is the one it asked for: the highlight comes at once
// with the selection and goes at once with it.
TEST_P(HostTest, SelectionIsDrawnWhenItMoves) {
    Device device({.viewOnly = GetParam().viewOnly});
    Script script;
    script.Line("wait 100ms").Line("key down").Line("key down").Line("wait 100ms");
    int selected = script.Region(0, 0, 2, 2);
    script.Line("key up").Line("wait 100ms");
    int unselected = script.Region(0, 0, 2, 2);
    RunResult run = device.Run("2024-03-15 12:34:15", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(run.Has("host selection item=Korbintal")) << Str(run.Events());
    EXPECT_TRUE(IsExactly(script.Colors(run, selected)[{1, 1}], 0x31, 0x6A, 0xC5));
    EXPECT_TRUE(IsLight(script.Colors(run, unselected)[{1, 1}]));
}

struct TapCase {
    const char* name;
    int x, y;
    const char* expected;  // the one event line the tap causes first
    bool startsProgram;
};

// Each tap region, in both builds.
TEST_P(HostTest, TapRegions) {
    const TapCase cases[] = {
        {"clock", 50, 40, "process start path=\"\\\\Windows\\\\clock.exe\" cmdline=none", true},
        {"options", 110, 10,
         "process start path=\"\\\\Program Files\\\\Korbintal\\\\Options.exe\" cmdline=none", true},
        {"clockLeftEdge", 3, 40, "host took-selection", false},
        {"belowClock", 50, 60, "host took-selection", false},
        {"shortTapOnADay", 152, 28, "host took-selection", false},
    };
    Device device({.viewOnly = GetParam().viewOnly});
    for (const TapCase& c : cases) {
        std::string script =
            "wait 100ms\ntap " + std::to_string(c.x) + " " + std::to_string(c.y) + "\nwait 500ms\n";
        RunResult run = device.Run("2024-03-15 12:00:00", script);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::vector<std::string> events = run.Events();
        EXPECT_TRUE(run.Has(c.expected)) << c.name << "\n" << Str(events);
        EXPECT_EQ(CountStarting(events, "process start") > 0, c.startsProgram) << c.name;
        if (c.startsProgram) {
            EXPECT_FALSE(run.Has("host took-selection")) << c.name;
        }
    }
}

// A hold on 5 March starts the calendar program on that date in the full build; the
// view-only build takes the selection and starts and opens nothing.
TEST_P(HostTest, HoldOnADay) {
    Device device({.viewOnly = GetParam().viewOnly});
    kb::test::CellOrigin day5 = kb::test::DayCellOrigin(2024, 3, 5, 240, 1);
    std::string at = std::to_string(day5.x + 3) + " " + std::to_string(day5.y + 3);
    RunResult once = device.Run("2024-03-15 12:00:00", "wait 100ms\nhold " + at + " 1\nwait 500ms");
    RunResult twice =
        device.Run("2024-03-15 12:00:00", "wait 100ms\nhold " + at + " 2\nwait 500ms");
    ASSERT_EQ(once.exitCode, 0) << once.errors;
    const std::string calendar =
        "process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"calendar -d20240305\"";
    EXPECT_TRUE(once.Has("host took-selection"));
    if (GetParam().viewOnly) {
        for (const RunResult* run : {&once, &twice}) {
            EXPECT_EQ(CountStarting(run->lines, "process start"), 0u) << Str(run->Events());
            EXPECT_EQ(CountStarting(run->lines, "sip "), 0u);
            EXPECT_EQ(CountStarting(run->lines, "notify "), 0u);
        }
    } else {
        EXPECT_TRUE(once.Has(calendar)) << Str(once.Events());
        // Day 5 lies before today: held twice, the editor refuses it.
        EXPECT_FALSE(twice.Has(calendar)) << Str(twice.Events());
        EXPECT_EQ(CountStarting(twice.lines, "notify add id=80 duration=2"), 1u)
            << Str(twice.Events());
    }
}

// An install folder too long for the paths built from it: the options program is not
// started and the digit images are not loaded, and nothing else breaks.
TEST_P(HostTest, InstallFolderTooLongForItsPaths) {
    Device device({.viewOnly = GetParam().viewOnly});
    device.SetValues({"\"Installation\"=\"\\\\" + std::string(250, 'a') + "\""});
    Script script;
    script.Line("wait 100ms").Line("tap 110 10").Line("wait 300ms");
    int digits = script.Region(3, 27, 94, 60);
    RunResult run = device.Run("2024-03-15 10:05:07", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CountStarting(run.lines, "process start"), 0u) << Str(run.Events());
    EXPECT_FALSE(run.Has("host took-selection")) << "the tap was in the options corner";
    EXPECT_FALSE(
        Any(script.Colors(run, digits), [](const Rgb& c) { return IsExactly(c, 255, 255, 255); }));
}

INSTANTIATE_TEST_SUITE_P(Builds, HostTest, testing::ValuesIn(kBuilds), BuildName);

// The right and left keys move the displayed month to +1080 and -1080 and no further; the
// displayed month shows in the date that a hold on day 5 hands to the calendar program.
TEST(Navigation, BothLimits) {
    Device device;
    // 1 March of 2114 and of 1934 are Thursdays, so day 5 lies at the same place in both.
    kb::test::CellOrigin day5 = kb::test::DayCellOrigin(2114, 3, 5, 240, 1);
    ASSERT_EQ(day5.x, kb::test::DayCellOrigin(1934, 3, 5, 240, 1).x);
    std::string hold =
        "hold " + std::to_string(day5.x + 3) + " " + std::to_string(day5.y + 3) + " 1";
    std::string script = "wait 100ms\ntap 60 70\nwait 100ms\n";
    for (int i = 0; i < 1081; ++i) script += "key right\n";
    script += "wait 300ms\n" + hold + "\nwait 300ms\nkey action\n";
    for (int i = 0; i < 1081; ++i) script += "key left\n";
    script += "wait 300ms\n" + hold + "\nwait 300ms\n";
    RunResult run = device.Run("2024-03-15 12:00:00", script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(InOrder(
        run.Events(),
        {"process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"calendar -d21140305\"",
         "process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"calendar -d19340305\""}))
        << Str(run.Events());
}

// ---- The editor -------------------------------------------------------------------------------

struct EditorCase {
    const char* name;
    bool english;
    std::string daysBefore;
    std::vector<std::string> script;    // after the hold on 16 March
    std::vector<std::string> expected;  // event lines in this order
    std::vector<std::string> absent;    // event lines that must not occur
    std::string daysAfter;
};

std::string Eighty2030() {
    std::string s;
    for (int i = 1; i <= 80; ++i) {
        const int day = (i - 1) % 28 + 1, month = (i - 1) / 28 + 1;
        s += (day < 10 ? "0" : "") + std::to_string(day) + (month < 10 ? ".0" : ".") +
             std::to_string(month) + ".2030 m" + std::to_string(i) + "\n";
    }
    return s;
}

class EditorTest : public testing::TestWithParam<EditorCase> {};

TEST_P(EditorTest, Outcome) {
    const EditorCase& c = GetParam();
    Device device({.english = c.english});
    device.WriteDays(c.daysBefore);
    kb::test::CellOrigin day16 = kb::test::DayCellOrigin(2024, 3, 16, 240, 1);
    std::string script = "wait 100ms\nhold " + std::to_string(day16.x + 3) + " " +
                         std::to_string(day16.y + 3) + " 2\nwait 300ms\n";
    for (const std::string& l : c.script) script += l + "\n";
    script += "wait 500ms\n";
    RunResult run = device.Run("2024-03-15 12:00:01", script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> events = run.Events();
    EXPECT_TRUE(InOrder(events, c.expected)) << Str(events);
    for (const std::string& a : c.absent) EXPECT_FALSE(run.Has(a)) << a << "\n" << Str(events);
    EXPECT_EQ(device.ReadDays(), c.daysAfter);
}

const std::string kSaved =
    "notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>16 march 2024</b><br/>Event saved\"";
const std::string kCancelled =
    "notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>16 march 2024</b><br/>Changes "
    "cancelled\"";
const std::string kDeleted =
    "notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>16 march 2024</b><br/>Event "
    "deleted\"";
const std::string kFull =
    "notify add id=60 duration=2 title=\"Korbintal\" html=\"You can create only 80 dates\"";

INSTANTIATE_TEST_SUITE_P(
    Commands, EditorTest,
    testing::ValuesIn(std::vector<EditorCase>{
        {"OkSavesANewMark",
         true,
         "",
         {"type Dentist & co", "command 161"},
         {"sip on", "sip off", kSaved},
         {},
         "16.03.2024 Dentist & co\n"},
        {"OkRussian",
         false,
         "",
         {"type Зубной", "command 161"},
         {"sip on", "sip off",
          "notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>16 марта 2024</b><br/>Событие "
          "сохранено\""},
         {},
         "16.03.2024 Зубной\n"},
        {"OkEmptyText",
         true,
         "",
         {"command 161"},
         {"sip on", "sip off", kSaved},
         {},
         "16.03.2024 \n"},
        {"CancelKeepsTheFile",
         true,
         "16.03.2024 Old\n",
         {"type X", "command 162"},
         {"sip on", "sip off", kCancelled},
         {kSaved},
         "16.03.2024 Old\n"},
        {"CancelRussian",
         false,
         "",
         {"command 162"},
         {"sip off",
          "notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>16 марта "
          "2024</b><br/>Изменения отменены\""},
         {},
         ""},
        {"DeleteRemovesTheLine",
         true,
         "01.01.0000 New year\n16.03.2024 Old\n",
         {"command 163"},
         {"sip on", "sip off", kDeleted},
         {},
         "01.01.0000 New year\n"},
        {"FullTableStaysOpenThenCancel",
         true,
         Eighty2030(),
         {"type x", "command 161", "command 162"},
         {"sip on", kFull, "sip off", kCancelled},
         {kSaved},
         Eighty2030()},
        {"RestartClosesTheEditor",
         true,
         "",
         {"restart", "wait 500ms", "tap 50 40"},
         {"sip on", "sip off", "process start path=\"\\\\Windows\\\\clock.exe\" cmdline=none"},
         {kCancelled},
         ""},
        {"TapsDroppedWhileOpen",
         true,
         "",
         {"tap 50 40", "tap 110 10", "command 162"},
         {"sip on", "sip off", kCancelled},
         {"process start path=\"\\\\Windows\\\\clock.exe\" cmdline=none"},
         ""},
    }),
    kb::test::CaseName());

// When the editor closes the whole item is drawn again: the left half, where the editor's
// date line stood, shows the clock and the weekday exactly as a run that only tapped the
// day (the item selected as well) shows them at the same minute, after Ok, Cancel and
// Delete alike.
class EditorCloseTest : public testing::TestWithParam<const char*> {};

TEST_P(EditorCloseTest, RepaintsTheWholeItem) {
    Device device;
    device.WriteDays("16.03.2024 Old\n");
    kb::test::CellOrigin day16 = kb::test::DayCellOrigin(2024, 3, 16, 240, 1);
    Script closed, plain;
    closed.Line("wait 100ms")
        .Line("hold " + std::to_string(day16.x + 3) + " " + std::to_string(day16.y + 3) + " 2")
        .Line("wait 300ms")
        .Line(std::string("command ") + GetParam())
        .Line("wait 300ms");
    // The hold selected the item: the fresh paint is of the selected item too.
    plain.Line("wait 100ms")
        .Line("tap " + std::to_string(day16.x + 3) + " " + std::to_string(day16.y + 3))
        .Line("wait 300ms");
    const int a = closed.Region(0, 0, 120, 78), b = plain.Region(0, 0, 120, 78);
    RunResult afterEditor = device.Run("2024-03-15 12:00:01", closed.text());
    RunResult never = device.Run("2024-03-15 12:00:01", plain.text());
    ASSERT_EQ(afterEditor.exitCode, 0) << afterEditor.errors;
    ASSERT_EQ(never.exitCode, 0) << never.errors;
    const Colors got = closed.Colors(afterEditor, a), want = plain.Colors(never, b);
    int differing = 0;
    for (const auto& [at, c] : want)
        if (!(got.at(at) == c)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels of the left half unlike a fresh paint";
}

INSTANTIATE_TEST_SUITE_P(Commands, EditorCloseTest, testing::Values("161", "162", "163"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[2] == '1'   ? "Ok"
                                                : info.param[2] == '2' ? "Cancel"
                                                                       : "Delete");
                         });

// The editor works on the month that the last paint showed, not on today's: a mark saved
// after moving one month on carries that month, and so does its status.
TEST(EditorMonth, EditsTheDisplayedMonth) {
    Device device;
    kb::test::CellOrigin day12 = kb::test::DayCellOrigin(2024, 4, 12, 240, 1);
    RunResult run = device.Run("2024-03-15 12:00:01",
                               "wait 100ms\nkey down\nkey down\nkey right\nwait 300ms\nhold " +
                                   std::to_string(day12.x + 3) + " " + std::to_string(day12.y + 3) +
                                   " 2\ntype April\ncommand 161\nwait 300ms\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(
        run.Has("notify add id=40 duration=1 title=\"Korbintal\" html=\"<b>12 april "
                "2024</b><br/>Event saved\""))
        << Str(run.Events());
    EXPECT_EQ(device.ReadDays(), "12.04.2024 April\n");
}

// With user days off a hold on a future day starts the calendar program, however long it
// is held: the editor never opens.
TEST(EditorUserDaysOff, HoldStartsTheCalendar) {
    Device device;
    device.SetValues({"\"UserDays\"=dword:00000000"});
    kb::test::CellOrigin day16 = kb::test::DayCellOrigin(2024, 3, 16, 240, 1);
    RunResult run =
        device.Run("2024-03-15 12:00:01", "wait 100ms\nhold " + std::to_string(day16.x + 3) + " " +
                                              std::to_string(day16.y + 3) + " 2\nwait 300ms\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.Has(
        "process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"calendar -d20240316\""))
        << Str(run.Events());
    EXPECT_FALSE(run.Has("sip on"));
}

// Today and earlier days are refused, in either language, and the editor does not open.
TEST(EditorRefusal, TodayIsRefused) {
    Device device;
    kb::test::CellOrigin day15 = kb::test::DayCellOrigin(2024, 3, 15, 240, 1);
    RunResult run =
        device.Run("2024-03-15 12:00:01", "wait 100ms\nhold " + std::to_string(day15.x + 3) + " " +
                                              std::to_string(day15.y + 3) + " 2\nwait 300ms\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(
        run.Has("notify add id=80 duration=2 title=\"Korbintal\" html=\"You can't mark now day or "
                "before\""))
        << Str(run.Events());
    EXPECT_FALSE(run.Has("sip on"));
}

// ---- Reminders and reloads ----------------------------------------------------------------------

// A mark dated today raises its reminder at the first grid paint from 08:00 on, once, with
// its text escaped, and its line goes from the file.
TEST(Reminder, AtEightThenGone) {
    Device device;
    device.WriteDays("15.03.2024 Dentist <3\n20.03.2024 Later\n");
    RunResult before = device.Run("2024-03-15 07:59:40", "wait 15s");
    ASSERT_EQ(before.exitCode, 0) << before.errors;
    EXPECT_EQ(CountStarting(before.lines, "notify add"), 0u) << Str(before.Events());
    EXPECT_EQ(device.ReadDays(), "15.03.2024 Dentist <3\n20.03.2024 Later\n");

    RunResult at = device.Run("2024-03-15 07:59:58", "wait 1m\ndismiss 0\nwait 100ms");
    ASSERT_EQ(at.exitCode, 0) << at.errors;
    EXPECT_EQ(CountStarting(at.lines, "notify add"), 1u) << Str(at.Events());
    EXPECT_TRUE(
        at.Has("notify add id=0 duration=9999 title=\"Korbintal\" "
               "html=\"<b>Reminder</b>:<br/>Dentist &lt;3\""))
        << Str(at.Events());
    EXPECT_EQ(device.ReadDays(), "20.03.2024 Later\n");
    EXPECT_TRUE(InOrder(at.Events(), {"notify add id=0 duration=9999 title=\"Korbintal\" "
                                      "html=\"<b>Reminder</b>:<br/>Dentist &lt;3\"",
                                      "notify remove id=0"}))
        << "a dismissed reminder is removed by its id\n"
        << Str(at.Events());
}

// Once a reminder's line has been saved away, the same mark written into the file again
// (by another program) is a new reminder and is raised again.
TEST(Reminder, WrittenAgainAfterItWasSavedAwayIsRaisedAgain) {
    Device device;
    device.WriteDays("15.03.2024 Again\n");
    RunResult run =
        device.Run("2024-03-15 10:00:01", std::string("wait 2s\nwrite-file ") + kDaysPath +
                                              " \"15.03.2024 Again\\n\"\nwait 10s");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(CountStarting(run.lines, "notify add"), 2u) << Str(run.Events());
    EXPECT_EQ(device.ReadDays(), "");
}

// The full build reads Days.txt again at each second that is a multiple of ten; the
// view-only build reads it only when started again.
TEST(Reload, ChangedDaysFile) {
    for (bool viewOnly : {false, true}) {
        Device device({.viewOnly = viewOnly});
        kb::test::CellOrigin day20 = kb::test::DayCellOrigin(2024, 3, 20, 240, 1);
        auto blue = [](const Rgb& c) { return IsExactly(c, 0, 0, 255); };
        Script script;
        script.Line("wait 100ms");
        int before = script.Region(day20.x, day20.y - 1, day20.x + 14, day20.y + 10);
        script.Line(std::string("write-file ") + kDaysPath + " \"20.03.2024 X\\n\"");
        script.Line("wait 11s");
        int after = script.Region(day20.x, day20.y - 1, day20.x + 14, day20.y + 10);
        script.Line("restart").Line("wait 500ms");
        int restarted = script.Region(day20.x, day20.y - 1, day20.x + 14, day20.y + 10);
        RunResult run = device.Run("2024-03-15 12:00:01", script.text());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FALSE(Any(script.Colors(run, before), blue)) << viewOnly;
        EXPECT_EQ(Any(script.Colors(run, after), blue), !viewOnly) << viewOnly;
        EXPECT_TRUE(Any(script.Colors(run, restarted), blue)) << viewOnly;
    }
}

// A user changes the today colour in the options program (a tap on the options corner):
// the full build shows it from its next reload, the view-only build only after a restart.
class ColorChangeTest : public testing::TestWithParam<BuildCase> {};

TEST_P(ColorChangeTest, TodayColorFromTheOptionsProgram) {
    const bool viewOnly = GetParam().viewOnly;
    Device device({.viewOnly = viewOnly});
    std::string options = device.root() + ".options.txt";
    {
        FILE* f = std::fopen(options.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "wait 100ms\nanswer color 0 0 255\ncommand 402\nwait 100ms\ncommand 407\nwait 100ms\n",
            f);
        std::fclose(f);
    }
    kb::test::CellOrigin today = kb::test::DayCellOrigin(2024, 3, 15, 240, 1);
    auto bluish = [](const Rgb& c) { return c.b >= 120 && c.r < 70 && c.g < 70; };
    Script script;
    script.Line("wait 100ms");
    int before = script.Region(today.x, today.y, today.x + 12, today.y + 8);
    script.Line("tap 110 10").Line("wait 11s");
    int reloaded = script.Region(today.x, today.y, today.x + 12, today.y + 8);
    script.Line("restart").Line("wait 500ms");
    int restarted = script.Region(today.x, today.y, today.x + 12, today.y + 8);
    RunResult run = device.Run("2024-03-15 12:00:01", script.text(),
                               {"--script-for", "Options.exe=" + options});
    std::remove(options.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.Has(
        "process start path=\"\\\\Program Files\\\\Korbintal\\\\Options.exe\" cmdline=none"))
        << Str(run.Events());
    EXPECT_TRUE(Any(script.Colors(run, before), IsReddish));
    EXPECT_FALSE(Any(script.Colors(run, before), bluish));
    EXPECT_EQ(Any(script.Colors(run, reloaded), bluish), !viewOnly);
    EXPECT_TRUE(Any(script.Colors(run, restarted), bluish));
}

INSTANTIATE_TEST_SUITE_P(Builds, ColorChangeTest, testing::ValuesIn(kBuilds), BuildName);

// ---- Objects over time
// ----------------------------------------------------------------------------

std::string StatsWithoutPaints(const std::string& line) {
    // "stats paints=N gdi_objects=N windows=N timers=N": all but the paint count.
    size_t at = line.find(" gdi_objects=");
    return at == std::string::npos ? line : line.substr(at);
}

class ObjectsTest : public testing::TestWithParam<BuildCase> {};

// With seconds shown the item repaints several times a second; an hour of it leaves the
// same number of objects as the first minute, and so does a restart.
TEST_P(ObjectsTest, SameCountAfterAnHour) {
    Device device({.viewOnly = GetParam().viewOnly});
    device.SetValues({"\"Seconds\"=dword:00000001"});
    RunResult run = device.Run("2024-03-15 12:00:00",
                               "wait 1m\nstats\nwait 1h\nstats\nrestart\nwait 1m\nstats");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.stats.size(), 3u) << Str(run.lines);
    EXPECT_EQ(StatsWithoutPaints(run.stats[0]), StatsWithoutPaints(run.stats[1]));
    EXPECT_NE(run.stats[0], run.stats[1]) << "the paints go on";
    EXPECT_EQ(StatsWithoutPaints(run.stats[0]), StatsWithoutPaints(run.stats[2]))
        << "a restart releases what the previous start made";
}

INSTANTIATE_TEST_SUITE_P(Builds, ObjectsTest, testing::ValuesIn(kBuilds), BuildName);

// ---- The view-only build's own behaviour ------------------------------------------------------

// Days.txt is never written: not by a due mark, not by the editor's commands.
TEST(ViewOnly, NeverWritesTheDaysFile) {
    Device device({.viewOnly = true});
    const std::string days = "15.03.2024 Due at eight\n16.03.2024 Tomorrow\n";
    device.WriteDays(days);
    long long mtime = device.DaysModifiedNanoseconds();
    kb::test::CellOrigin day16 = kb::test::DayCellOrigin(2024, 3, 16, 240, 1);
    std::string at = std::to_string(day16.x + 3) + " " + std::to_string(day16.y + 3);
    RunResult run =
        device.Run("2024-03-15 07:30:00", "wait 1s\nhold " + at +
                                              " 2\ncommand 161\ncommand 162\ncommand 163\n"
                                              "command 170\ndismiss 40\nwait 1h");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(device.ReadDays(), days);
    EXPECT_EQ(device.DaysModifiedNanoseconds(), mtime);
    EXPECT_EQ(CountStarting(run.lines, "notify "), 0u) << Str(run.Events());
    EXPECT_EQ(CountStarting(run.lines, "sip "), 0u);
    EXPECT_EQ(CountStarting(run.lines, "process start"), 0u);
}

// With seconds shown the tick at second 40 repaints the seconds but reads nothing: a mark
// written at second 35 does not show.
TEST(ViewOnly, SecondFortyRepaintsWithoutReading) {
    Device device({.viewOnly = true});
    device.SetValues({"\"Seconds\"=dword:00000001"});
    kb::test::CellOrigin day20 = kb::test::DayCellOrigin(2024, 3, 20, 240, 1);
    Script script;
    script.Line("wait 4s");  // 12:00:39
    int at39 = script.Region(94, 42, 110, 54);
    script.Line(std::string("write-file ") + kDaysPath + " \"20.03.2024 X\\n\"");
    script.Line("wait 2s");  // 12:00:41
    int at41 = script.Region(94, 42, 110, 54);
    int ellipse = script.Region(day20.x, day20.y - 1, day20.x + 14, day20.y + 10);
    RunResult run = device.Run("2024-03-15 12:00:35", script.text());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(script.Colors(run, at39), script.Colors(run, at41)) << "the seconds moved on";
    EXPECT_FALSE(
        Any(script.Colors(run, ellipse), [](const Rgb& c) { return IsExactly(c, 0, 0, 255); }));
}

// ---- The module's life ---------------------------------------------------------------------

// The objects and windows a stats line counts (its gdi_objects and windows fields).
std::string LiveCounts(const std::string& stats) {
    size_t from = stats.find("gdi_objects=");
    size_t to = stats.find(" timers=");
    return from == std::string::npos ? stats : stats.substr(from, to - from);
}

// A second copy of the installed module, as its own file, registered as a second item.
void AddModuleCopy(const Device& device) {
    namespace fs = std::filesystem;
    const std::string folder = device.root() + "/Program Files/Korbintal2";
    fs::create_directories(folder);
    fs::copy_file(device.InstallFolder() + "/Korbintal.dll", folder + "/Korbintal.dll");
    const std::string reg =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\Korbintal2]\n"
        "\"DLL\"=\"\\\\Program Files\\\\Korbintal2\\\\Korbintal.dll\"\n"
        "\"Type\"=dword:00000004\n\"Enabled\"=dword:00000001\n\"Order\"=dword:00000002\n";
    kb::test::HostRun r = kb::test::Run({"reg", "import", "-", "--root", device.root()}, reg);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Two copies of the module each register the class "Korbintal"; each item's window gets its
// own module's procedure, so a tap on the first item selects the first, and a restart
// releases everything that each copy made.
TEST(ModuleCopies, EachCopyKeepsItsOwnClassAndRestartsLeakNothing) {
    for (bool viewOnly : {false, true}) {
        Device device({.viewOnly = viewOnly});
        AddModuleCopy(device);
        if (testing::Test::HasFatalFailure()) return;
        RunResult run = device.Run("2024-03-15 12:00:01",
                                   "wait 2s\nstats\ntap 60 70\nwait 500ms\nrestart\nwait 2s\n"
                                   "stats\nrestart\nwait 2s\nstats");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.Has("host selection item=Korbintal")) << Str(run.Events());
        EXPECT_FALSE(run.Has("host selection item=Korbintal2")) << Str(run.Events());
        ASSERT_EQ(run.stats.size(), 3u);
        EXPECT_EQ(LiveCounts(run.stats[1]), LiveCounts(run.stats[0])) << viewOnly;
        EXPECT_EQ(LiveCounts(run.stats[2]), LiveCounts(run.stats[0])) << viewOnly;
    }
}

// With more than 80 marks the table keeps the rest of the file as bytes; the module releases
// them when it is unloaded (the sanitizer build's leak check fails the run otherwise).
TEST(ModuleLife, MarksBeyondTheTableAreReleasedAtUnload) {
    for (bool viewOnly : {false, true}) {
        Device device({.viewOnly = viewOnly});
        std::string days = Eighty2030() + "01.02.2031 eighty-first\n";
        device.WriteDays(days);
        RunResult run = device.Run("2024-03-15 12:00:01", "wait 12s\nrestart\nwait 1s");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
        EXPECT_EQ(device.ReadDays(), days);
    }
}

}  // namespace
