// The emulated clock: reading the --clock text, and virtual time that moves only when told.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <string>

#include "TimeZone.h"
#include "kernel/Clock.h"
#include "CaseNames.h"

namespace {

struct ClockTextCase {
    const char* name;
    std::string text;
    bool valid;
    WORD dayOfWeek;  // 0 = Sunday
};

const ClockTextCase kTexts[] = {
    {"Friday", "2024-03-15 10:15:37", true, 5},
    {"LeapDay", "2024-02-29 00:00:00", true, 4},
    {"CenturyWithoutLeapDay", "2100-02-29 00:00:00", false, 0},
    {"MonthThirteen", "2024-13-01 00:00:00", false, 0},
    {"HourTwentyFour", "2024-03-15 24:00:00", false, 0},
    {"SlashesInsteadOfDashes", "2024/03/15 10:15:37", false, 0},
    {"SecondsMissing", "2024-03-15 10:15", false, 0},
    {"TrailingText", "2024-03-15 10:15:37x", false, 0},
    {"SignInsideAField", "2024-+3-15 10:15:37", false, 0},
};

class ClockText : public ::testing::TestWithParam<ClockTextCase> {};

TEST_P(ClockText, ParsesOnlyWholeValidTimes) {
    const ClockTextCase& c = GetParam();
    SYSTEMTIME t{};
    ASSERT_EQ(ce::clock::ParseClockText(c.text, t), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
    EXPECT_EQ(ce::clock::FormatClockText(t), c.text);
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockText, ::testing::ValuesIn(kTexts), kb::test::CaseName());

TEST(VirtualClock, MovesOnlyThroughAdvanceAcrossDaysAndYears) {
    SYSTEMTIME start{};
    ASSERT_TRUE(ce::clock::ParseClockText("2023-12-31 23:59:59", start));
    ce::clock::UseVirtual(start);
    const int64_t t0 = ce::clock::NowMs();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(ce::clock::FormatClockText(now), "2023-12-31 23:59:59");
    ce::clock::Advance(1500);
    GetLocalTime(&now);
    EXPECT_EQ(ce::clock::FormatClockText(now), "2024-01-01 00:00:00");
    EXPECT_EQ(now.wMilliseconds, 500);
    EXPECT_EQ(now.wDayOfWeek, 1);  // a Monday
    EXPECT_EQ(ce::clock::NowMs() - t0, 1500);
    Sleep(60 * 60 * 1000);  // sleeping is time passing, at once
    GetLocalTime(&now);
    EXPECT_EQ(ce::clock::FormatClockText(now), "2024-01-01 01:00:00");
    EXPECT_EQ(GetTickCount(), DWORD(t0 + 1500 + 3600000));
}

TEST(SetStartClock, RunsOnFromTheStart) {
    SYSTEMTIME start{};
    ASSERT_TRUE(ce::clock::ParseClockText("2024-03-15 10:15:37", start));
    ce::clock::UseSetStart(start);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Real time runs on; this is read at once, so it is still within the first seconds.
    EXPECT_EQ(ce::clock::FormatClockText(now).substr(0, 17), "2024-03-15 10:15:");
    ce::clock::Advance(3600000);  // has no effect outside virtual time
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 10);
    ce::clock::UseRealTime();
}

TEST(VirtualClock, StopsAtTheEndOfTheCalendarWithATimeThatParses) {
    SYSTEMTIME start{};
    ASSERT_TRUE(ce::clock::ParseClockText("9999-12-31 23:59:58", start));
    ce::clock::UseVirtual(start);
    const int64_t t0 = ce::clock::NowMs();
    ce::clock::Advance(3 * 24 * 3600 * 1000LL);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string text = ce::clock::FormatClockText(now);
    EXPECT_EQ(text, "9999-12-31 23:59:59");
    EXPECT_EQ(now.wMilliseconds, 999);
    EXPECT_EQ(now.wDayOfWeek, 5);  // a Friday
    // What a started program is handed as its --clock.
    SYSTEMTIME again{};
    EXPECT_TRUE(ce::clock::ParseClockText(text, again));
    // Timers still run on the tick count, which does not stop.
    EXPECT_EQ(ce::clock::NowMs() - t0, 3 * 24 * 3600 * 1000LL);
}

// What one conversion of this very second gives: the local fields, counted as timegm counts
// UTC fields.
int64_t FreshLocalMs(time_t sec, long nsec) {
    tm local{};
    localtime_r(&sec, &local);
    return int64_t(timegm(&local)) * 1000 + nsec / 1000000;
}

struct ZoneChange {
    const char* zone;
    const char* utc;  // a few minutes before the change, in UTC
};

// The real clock converts once per UTC minute and moves on from there: second by second
// across the changes of real zones (a whole hour each way, half an hour, a 45-minute
// offset) it must give what a fresh conversion of every second gives.
TEST(RealClock, MinuteConversionFollowsEveryZoneChange) {
    const ZoneChange changes[] = {
        {"Europe/Berlin", "2024-03-31 00:57:00"},        // +1 -> +2
        {"Europe/Berlin", "2024-10-27 00:57:00"},        // +2 -> +1, an hour repeats
        {"Australia/Lord_Howe", "2024-04-06 14:57:00"},  // +11 -> +10:30
        {"Pacific/Chatham", "2024-09-28 13:57:00"},      // +12:45 -> +13:45
    };
    for (const ZoneChange& c : changes) {
        kb::test::ScopedTimeZone zone(c.zone);
        tm start{};
        ASSERT_NE(strptime(c.utc, "%Y-%m-%d %H:%M:%S", &start), nullptr);
        const time_t from = timegm(&start);
        ce::clock::LocalMinute minute;
        int offsetChanges = 0;
        int64_t lastOffset = 0;
        for (time_t t = from; t < from + 6 * 60; ++t) {
            const timespec now{t, 250000000};
            const int64_t expected = FreshLocalMs(t, now.tv_nsec);
            ASSERT_EQ(ce::clock::LocalCalendarMs(now, minute), expected)
                << c.zone << " at UTC " << c.utc << " + " << (t - from) << " s";
            const int64_t offset = expected - int64_t(t) * 1000;
            if (t != from && offset != lastOffset) ++offsetChanges;
            lastOffset = offset;
        }
        EXPECT_EQ(offsetChanges, 1) << c.zone << ": the window must hold the change";
    }
}

}  // namespace
