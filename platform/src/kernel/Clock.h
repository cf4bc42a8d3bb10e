// Clock - the emulated local clock behind GetLocalTime and GetTickCount.
//
// Three modes: the real local time; a set start (`--clock`) that runs on in real time from
// there; and virtual time, used by scripted headless runs, which moves only when Advance is
// called (the script's `wait`, the hold time of a gesture). Times are milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "winbase.h"

namespace ce::clock {

enum class Mode { Real, SetStart, Virtual };

// "YYYY-MM-DD HH:MM:SS" -> start; false on a malformed text.
bool ParseClockText(const std::string& text, SYSTEMTIME& out);
std::string FormatClockText(const SYSTEMTIME& time);

void UseRealTime();
void UseSetStart(const SYSTEMTIME& start);  // runs on in real time
void UseVirtual(const SYSTEMTIME& start);   // moves only through Advance
Mode CurrentMode();

// Milliseconds since an arbitrary origin, monotonic; timers are scheduled on this.
int64_t NowMs();
// Virtual mode only: moves the clock forward (no effect in the other modes).
void Advance(int64_t ms);
// The local time now, with the day of week filled in.
SYSTEMTIME LocalTimeNow();

}  // namespace ce::clock
