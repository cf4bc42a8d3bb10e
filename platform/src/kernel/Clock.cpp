// Clock - the emulated local clock (see Clock.h).
//
// Local times are handled as plain calendar fields: a SYSTEMTIME is turned into
// milliseconds since 1970-01-01 00:00 of the same calendar (no time zone enters), moved,
// and turned back. Only UseRealTime reads the Linux time zone, once per minute of UTC.
#include "kernel/Clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace ce::clock {
namespace {

// The one clock state of the process. Real mode uses none of the three numbers. The other two
// modes add an elapsed time to startCalendarMs: the steady clock's progress since startSteadyMs,
// or virtualMs.
struct ClockState {
    Mode mode = Mode::Real;
    int64_t startCalendarMs = 0;  // SetStart, Virtual: the calendar time at the start
    int64_t startSteadyMs = 0;    // SetStart: the steady clock at the start
    int64_t virtualMs = 0;        // Virtual: time moved by Advance
};

ClockState& State() {
    static ClockState state;
    return state;
}

// The steady clock is not moved when the system time is set, so elapsed times taken from it never
// run backwards.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 1970-01-01 becomes day 306 of year 1969, and the sum below is
    // then 719468 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero; the -399 makes it round down for negative years, so yoe
    // stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same 400-year eras of 146097 days and years that start
// in March.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 it gives 145999 / 365 = 399, where 400 would come out without it.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

// Ignores wDayOfWeek and checks no field; callers pass a valid date.
int64_t CalendarMsFromTime(const SYSTEMTIME& t) {
    int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + int64_t(t.wSecond) * 1000 +
           t.wMilliseconds;
}

SYSTEMTIME TimeFromCalendarMs(int64_t ms) {
    // Rounds down before 1970 too, so that rest is in 0..86399999: -1 ms gives day -1 and rest
    // 86399999, which is 1969-12-31 23:59:59.999.
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    // 1970-01-01 was a Thursday (4).
    t.wDayOfWeek = WORD(((days % 7) + 7 + 4) % 7);
    t.wHour = WORD(rest / 3600000);
    t.wMinute = WORD(rest / 60000 % 60);
    t.wSecond = WORD(rest / 1000 % 60);
    t.wMilliseconds = WORD(rest % 1000);
    return t;
}

int64_t RealCalendarMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // One cached minute per thread, so readings need no lock.
    thread_local LocalMinute minute;
    return LocalCalendarMs(now, minute);
}

bool DaysInMonthValid(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    int limit = kDays[m - 1];
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && leap) limit = 29;
    return d <= limit;
}

}  // namespace

int64_t LocalCalendarMs(const timespec& now, LocalMinute& minute) {
    // The double remainder rounds down for negative seconds as well: -1 gives the minute that
    // starts at -60.
    const int64_t start = int64_t(now.tv_sec) - ((int64_t(now.tv_sec) % 60) + 60) % 60;
    // Tested for equality, not order: a system clock set back to an earlier minute is converted
    // again too.
    if (!minute.known || minute.start != start) {
        const time_t at = time_t(start);
        tm local{};
        localtime_r(&at, &local);
        SYSTEMTIME t{};
        t.wYear = WORD(local.tm_year + 1900);
        t.wMonth = WORD(local.tm_mon + 1);
        t.wDay = WORD(local.tm_mday);
        t.wHour = WORD(local.tm_hour);
        t.wMinute = WORD(local.tm_min);
        t.wSecond = WORD(local.tm_sec);
        minute = LocalMinute{true, start, CalendarMsFromTime(t)};
    }
    return minute.calendarMs + (int64_t(now.tv_sec) - start) * 1000 + now.tv_nsec / 1000000;
}

bool ParseClockText(const std::string& text, SYSTEMTIME& out) {
    int y, mo, d, h, mi, s;
    char tail;
    if (text.size() != 19) return false;
    // Exactly six conversions: a seventh would mean that %c found text after the seconds.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
        6)
        return false;
    // sscanf alone is too lenient: it takes signs and leading blanks inside a number, and the
    // blank in the format matches no blank at all. Hence each position is checked below.
    for (size_t i : {4u, 7u})
        if (text[i] != '-') return false;
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) continue;
        if (text[i] < '0' || text[i] > '9') return false;
    }
    if (y < 1601 || y > 9999 || !DaysInMonthValid(y, mo, d)) return false;
    // No lower bounds are needed, since the digit check has ruled out a minus sign.
    if (h > 23 || mi > 59 || s > 59) return false;
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    out = TimeFromCalendarMs(CalendarMsFromTime(t));  // fills the day of week
    return true;
}

// Milliseconds are dropped, so a time that goes through the text and back loses its fraction of a
// second.
std::string FormatClockText(const SYSTEMTIME& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.wYear),
                  unsigned(t.wMonth), unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute),
                  unsigned(t.wSecond));
    return buf;
}

void UseRealTime() {
    State() = ClockState{};
}

void UseSetStart(const SYSTEMTIME& start) {
    ClockState& s = State();
    s.mode = Mode::SetStart;
    s.startCalendarMs = CalendarMsFromTime(start);
    s.startSteadyMs = SteadyMs();
    s.virtualMs = 0;
}

// NowMs starts again from 0 here, so values taken before the switch do not compare with later
// ones.
void UseVirtual(const SYSTEMTIME& start) {
    ClockState& s = State();
    s.mode = Mode::Virtual;
    s.startCalendarMs = CalendarMsFromTime(start);
    s.virtualMs = 0;
}

Mode CurrentMode() {
    return State().mode;
}

// A set start shifts only the calendar: in that mode this is still the plain steady clock.
int64_t NowMs() {
    const ClockState& s = State();
    if (s.mode == Mode::Virtual) return s.virtualMs;
    return SteadyMs();
}

void Advance(int64_t ms) {
    ClockState& s = State();
    // Zero and negative steps are ignored, which keeps virtual time from going back.
    if (s.mode == Mode::Virtual && ms > 0) s.virtualMs += ms;
}

SYSTEMTIME LocalTimeNow() {
    const ClockState& s = State();
    int64_t ms = 0;
    switch (s.mode) {
        case Mode::Real: ms = RealCalendarMs(); break;
        case Mode::SetStart: ms = s.startCalendarMs + (SteadyMs() - s.startSteadyMs); break;
        case Mode::Virtual: ms = s.startCalendarMs + s.virtualMs; break;
    }
    // The calendar ends with the last millisecond of 9999-12-31: the clock stops there, so
    // every time it gives is one that --clock takes (a started program gets the time as its
    // --clock) and a year always fits four digits.
    const int64_t last = CalendarMsFromTime(SYSTEMTIME{9999, 12, 0, 31, 23, 59, 59, 999});
    // Only the reading is capped; the state behind it, and NowMs, go on counting.
    return TimeFromCalendarMs(ms < last ? ms : last);
}

}  // namespace ce::clock

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime) *lpSystemTime = ce::clock::LocalTimeNow();
}

DWORD WINAPI GetTickCount(void) {
    // Keeps the low 32 bits, so the count wraps to 0 after 4294967296 ms (about 49.7 days);
    // unsigned subtraction of two readings still gives the right interval across one wrap.
    return DWORD(uint64_t(ce::clock::NowMs()));
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    // In virtual time a sleep returns at once and moves the clock by its full length; in the other
    // modes the thread really waits.
    if (ce::clock::CurrentMode() == ce::clock::Mode::Virtual) {
        ce::clock::Advance(dwMilliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
