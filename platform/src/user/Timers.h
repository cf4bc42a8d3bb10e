// Timers - SetTimer / KillTimer and the due timers the message loop hands out as WM_TIMER.
//
// A timer is due when its due time (clock::NowMs) has come; the loop takes the earliest
// due one and moves it one interval on from now. Intervals below the minimum are raised to
// it, so that no program can stop virtual time.
#pragma once

#include <cstdint>

#include "cehost.h"
#include "windows.h"

namespace ce::user {

// When the loop must wake for the next timer (clock::NowMs), or -1 when there is none: the
// earliest due time, in real time each timer's due time plus its tolerance.
int64_t NextTimerDue();
int ActiveTimerCount();

// For the message loop: WM_TIMER for the earliest due timer that matches the filter (its
// next due time set when remove is set).
bool TakeDueTimer(MSG& out, HWND filter, UINT min, UINT max, bool remove);

// SetTimerTolerance is declared in cehost.h.

// Called when a window goes away, so that its timers stop.
void ForgetWindowTimers(HWND handle);

}  // namespace ce::user
