// MonthView - the displayed month, its cells and its marks, from one reading of the clock.
#include "MonthView.h"

namespace {

const int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1 January 1970 to the given Gregorian date (month 1-12), and back. Whole-day
// arithmetic on calendar dates only; valid far beyond the view's reach.
long DaysFromCivil(long y, int m, int d) {
    // January and February count as months 10 and 11 of the year before, so each counted year
    // starts in March and a leap day falls at its end. 1 January 1970 becomes year 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so a negative year is shifted by 399 first to round
    // down; yoe then stays within 0-399.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& year, int& month, int& day) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365: for doe 135080, (135080 - 92 + 3 - 0) / 365
    // gives year 369 of the era.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2 ? 1 : 0));
}

// 1 January 1970 was a Thursday (3 in the Monday-first numbering).
int MondayFirstWeekdayOfDays(long z) {
    // The remainder of a negative sum can be negative: z = -4 gives -1, which becomes 6, a Sunday.
    long w = (z + 3) % 7;
    return int(w < 0 ? w + 7 : w);
}

}  // namespace

ClockReading ClockReadingFromSystemTime(const SYSTEMTIME& time) {
    ClockReading r;
    r.Year = time.wYear;
    r.Month = int(time.wMonth) - 1;
    r.Day = time.wDay;
    r.Weekday = MondayFirstWeekday(time.wDayOfWeek);
    r.Hour = time.wHour;
    r.Minute = time.wMinute;
    r.Second = time.wSecond;
    return r;
}

int DaysInMonth(int year, int month) {
    if (month == 1) return IsLeapYear(year) ? 29 : 28;
    // month is used as an index unchecked, so it must be 0-11; the walks in ComputeMonthView wrap
    // m before they call.
    return kMonthLengths[month];
}

int MondayFirstWeekday(int w) {
    return w == 0 ? 6 : w - 1;
}

MonthView ComputeMonthView(const ClockReading& reading, int monthOffset, Language language,
                           int showSeconds, MarkLookup lookup, DayKindRule rule) {
    MonthView view;
    view.Now = reading;

    // Header values.
    wsprintfW(view.TodayText, TEXT("%d %s"), reading.Day, MonthName(language, reading.Month));
    // Only the hour loses its leading zero: 09:05 gives -1, 9, 10, 0, 5.
    view.ClockGlyphs[0] = reading.Hour >= 10 ? reading.Hour / 10 : ClockGlyphEmpty;
    view.ClockGlyphs[1] = reading.Hour % 10;
    view.ClockGlyphs[2] = ClockGlyphSeparator;
    view.ClockGlyphs[3] = reading.Minute / 10;
    view.ClockGlyphs[4] = reading.Minute % 10;
    if (showSeconds != 0)
        wsprintfW(view.SecondsText, TEXT("%02d"), reading.Second);
    else
        view.SecondsText[0] = 0;
    lstrcpynW(view.WeekdayText, WeekdayName(language, reading.Weekday), ViewTextCapacity);
    for (int i = 0; i < 7; ++i) view.WeekdayHeader[i] = WeekdayShortName(language, i);

    // Locate the displayed month: count the days to its 1st by walking whole months.
    int m = reading.Month;
    int y = reading.Year;
    long s = 0;
    if (monthOffset > 0) {
        for (int i = 0; i < monthOffset; ++i) {
            // The wrap comes before the month is used, so m may end at 12; that does no harm, as
            // only s is read after the loop.
            if (m > 11) {
                m = 0;
                ++y;
            }
            s += DaysInMonth(y, m);
            ++m;
        }
    } else if (monthOffset < 0) {
        for (int i = 0; i < -monthOffset; ++i) {
            --m;
            if (m < 0) {
                m = 11;
                --y;
            }
            s -= DaysInMonth(y, m);
        }
    }
    // Distance from the reading's day to the 1st of the displayed month. From 15 March 2024 with
    // offset -1, s is -29 and n is -29 - 15 + 1 = -43, which leads to 1 February.
    long n = s - reading.Day + 1;
    long target = DaysFromCivil(reading.Year, reading.Month + 1, reading.Day) + n;
    int ty, tm, td;
    CivilFromDays(target, ty, tm, td);
    int tw = MondayFirstWeekdayOfDays(target);
    view.DisplayedYear = ty;
    view.DisplayedMonth = tm - 1;
    view.FirstColumn = tw - (td % 7) + 1;
    if (view.FirstColumn < 0) view.FirstColumn += 7;
    // Entries of Cells past MonthLength are left unset, so a reader must stop there.
    view.MonthLength = DaysInMonth(view.DisplayedYear, view.DisplayedMonth);

    // Place the days and give each its kind.
    for (int d = 1; d <= view.MonthLength; ++d) {
        int cell = view.FirstColumn + d - 1;
        DayCell& c = view.Cells[d - 1];
        c.Day = d;
        // With day 1 in column 6 and 31 days, the last cell is 36, giving row 6, column 1.
        c.Row = 1 + cell / 7;
        c.Column = cell % 7;
        bool today = view.DisplayedYear == reading.Year && view.DisplayedMonth == reading.Month &&
                     d == reading.Day;
        // One day gets a single match, so a yearly and a dated mark never add up together and each
        // view-only sum stays distinct.
        MarkMatch match = lookup ? lookup(view.DisplayedYear, view.DisplayedMonth, d) : MarkNone;
        if (rule == ViewOnlyKinds) {
            // The kinds add up: today, a yearly mark and a dated mark each add their own.
            c.Kind = (today ? ViewOnlyDayKind::Today : 0) +
                     (match == MarkYearly ? ViewOnlyDayKind::Holiday : 0) +
                     (match == MarkDated ? ViewOnlyDayKind::UserDay : 0);
        } else {
            // A yearly mark replaces Today here, so a holiday that falls today looks like any
            // other holiday.
            int kind = today ? DayKind::Today : DayKind::Plain;
            if (match == MarkYearly)
                kind = DayKind::Holiday;
            else if (match == MarkDated)
                kind += DayKind::UserDay;  // Plain becomes UserDay, Today TodayUserDay
            c.Kind = kind;
        }
    }

    wsprintfW(view.YearText, TEXT("%04d"), view.DisplayedYear);
    lstrcpynW(view.ShortMonthText, MonthShortName(language, view.DisplayedMonth), ViewTextCapacity);
    return view;
}

// The year is not padded here, unlike in YearText: 987 stays 987 instead of 0987.
void EditDateText(int selectedDay, int year, int month, Language language, WCHAR* out) {
    wsprintfW(out, TEXT("%d %s %d"), selectedDay, MonthName(language, month), year);
}
