// MonthView - the month view model: from one reading of the local clock, everything the
// Today item shows in its normal state (date line, clock glyphs, seconds, weekday, the
// Monday-first grid of the displayed month with each day's kind, year and short month).
//
// Months are 0-11 and weekdays 0 = Monday .. 6 = Sunday everywhere in the model.
// Leap years follow the Gregorian rule (every fourth year, not centuries unless divisible
// by 400), so walking whole months from the current month always lands on the 1st.
//
// The model keeps nothing between calls: the caller keeps the displayed month of the view it
// drew (DisplayedYear, DisplayedMonth) for what follows from it, such as EditDateText.
#pragma once

#include <windows.h>

#include "CalendarNames.h"
#include "MarkedDays.h"

const int ViewTextCapacity = 260;   // wide characters, terminator included
const int MonthOffsetLimit = 1080;  // the displayed month lies within +-1080 months

// One reading of the local clock in the model's numbering.
struct ClockReading {
    int Year;
    int Month;    // 0-11
    int Day;      // 1-31
    int Weekday;  // 0 = Monday .. 6 = Sunday
    int Hour;     // 0-23
    int Minute;
    int Second;
};

ClockReading ClockReadingFromSystemTime(const SYSTEMTIME& time);

// Day kinds of the full build.
namespace DayKind {
enum Value { Plain = 0, Today = 1, Holiday = 2, UserDay = 3, TodayUserDay = 4 };
}
// Day kinds of the view-only build: today 1 + yearly mark 2 + dated mark 5.
namespace ViewOnlyDayKind {
enum Value { Plain = 0, Today = 1, Holiday = 2, TodayHoliday = 3, UserDay = 5, TodayUserDay = 6 };
}
// Which numbering ComputeMonthView gives the days.
enum DayKindRule { FullBuildKinds, ViewOnlyKinds };

struct DayCell {
    int Day;     // 1-31
    int Row;     // 1-6
    int Column;  // 0 = Monday .. 6 = Sunday
    int Kind;    // DayKind::Value or ViewOnlyDayKind::Value, by the rule
};

const int ClockGlyphEmpty = -1;      // a slot that shows nothing (hour tens below 10)
const int ClockGlyphSeparator = 10;  // DigitDel

struct MonthView {
    ClockReading Now;
    WCHAR TodayText[ViewTextCapacity];    // "%d %s": day and month name
    int ClockGlyphs[5];                   // hour tens, hour units, separator, minute tens, units
    WCHAR SecondsText[ViewTextCapacity];  // "%02d", or empty when seconds are hidden
    WCHAR WeekdayText[ViewTextCapacity];
    const WCHAR* WeekdayHeader[7];  // two-letter names, Monday first
    int DisplayedYear;
    int DisplayedMonth;  // 0-11
    int FirstColumn;     // column of day 1
    int MonthLength;
    DayCell Cells[31];                 // MonthLength cells, day 1 first
    WCHAR YearText[ViewTextCapacity];  // "%04d"
    WCHAR ShortMonthText[ViewTextCapacity];
};

// The marked-day lookup the grid asks once per day: (year, month 0-11, day) -> MarkMatch.
// The item passes a function over its MarkedDayTable; null means no marks.
typedef MarkMatch (*MarkLookup)(int year, int month, int day);

// 28..31 days.
int DaysInMonth(int year, int month);
// The platform's weekday (0 = Sunday) as the model's (0 = Monday).
int MondayFirstWeekday(int w);

// The view of the month monthOffset months from the reading's month (monthOffset in
// -1080..+1080). showSeconds is the `Seconds` setting.
MonthView ComputeMonthView(const ClockReading& reading, int monthOffset, Language language,
                           int showSeconds, MarkLookup lookup, DayKindRule rule = FullBuildKinds);

// The date line shown while the editor is open: "%d %s %d" of selectedDay (1-31), the
// name of month (0-11) and year, those of the last view drawn. out holds ViewTextCapacity
// characters.
void EditDateText(int selectedDay, int year, int month, Language language, WCHAR* out);
