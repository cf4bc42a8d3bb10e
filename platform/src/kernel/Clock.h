// Clock - the emulated local clock behind GetLocalTime and GetTickCount.
//
// Three modes: the real local time; a set start (`--clock`) that runs on in real time from
// there; and virtual time, used by scripted headless runs, which moves only when Advance is
// called (the script's `wait`, the hold time of a gesture). Times are milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <time.h>

#include "cehost.h"
#include "winbase.h"

namespace ce::clock {

enum class Mode { Real, SetStart, Virtual };

// ParseClockText, UseRealTime and UseSetStart are declared in cehost.h.
std::string FormatClockText(const SYSTEMTIME& time);

void UseVirtual(const SYSTEMTIME& start);  // moves only through Advance
Mode CurrentMode();

// Milliseconds since an arbitrary origin, monotonic; timers are scheduled on this.
int64_t NowMs();
// Virtual mode only: moves the clock forward (no effect in the other modes).
void Advance(int64_t ms);
// The local time now, with the day of week filled in.
SYSTEMTIME LocalTimeNow();

// The real clock's conversion: the local calendar time (milliseconds since 1970-01-01 00:00
// of the local calendar) of UTC time `now`. Zones change their offset only at whole minutes
// of UTC, so one conversion through the zone's rules (localtime_r, most of a reading's
// cost) serves every reading in the same UTC minute; `minute` keeps it.
struct LocalMinute {
    bool known = false;
    int64_t start = 0;       // the UTC second the minute starts at
    int64_t calendarMs = 0;  // the local calendar time then
};
int64_t LocalCalendarMs(const timespec& now, LocalMinute& minute);

}  // namespace ce::clock
