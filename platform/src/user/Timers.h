// Timers - SetTimer / KillTimer and the due timers the message loop hands out as WM_TIMER.
//
// A timer is due when its due time (clock::NowMs) has come; the loop takes the earliest
// due one and moves it one interval on from now. Intervals below the minimum are raised to
// it, so that no program can stop virtual time.
#pragma once

#include <cstdint>

#include "windows.h"

namespace ce::user {

// When the loop must wake for the next timer (clock::NowMs), or -1 when there is none: the
// earliest due time, in real time each timer's due time plus its tolerance.
int64_t NextTimerDue();
int ActiveTimerCount();

// For the message loop: WM_TIMER for the earliest due timer that matches the filter (its
// next due time set when remove is set).
bool TakeDueTimer(MSG& out, HWND filter, UINT min, UINT max, bool remove);

// Lets the timer come up to ms after its due time in real time: it then comes with the next
// wake for anything else within that time rather than with a wake of its own. Virtual time
// keeps every timer exact. False when there is no such timer.
bool SetTimerTolerance(HWND window, UINT_PTR id, UINT ms);

// Called when a window goes away, so that its timers stop.
void ForgetWindowTimers(HWND handle);

}  // namespace ce::user
