// MessageQueue - the process's one message queue and its message loop.
//
// GetMessageW takes, in this order: posted messages, input (stylus, keys, characters;
// routed to a window only when taken, see Input.h), the quit message, WM_PAINT for the
// first window in tree order (parents before children) with a non-empty update rectangle
// (UpdateRegion.h), and WM_TIMER for the earliest timer that is due (Timers.h).
// When nothing is ready it calls the idle handler, which the screen installs: it presents
// what was painted and sleeps until input or the next timer, or, under a script, runs the
// next script command or moves virtual time to the next timer. When the idle handler says
// the run is over, GetMessageW returns 0 (WM_QUIT) from then on, in every loop.
#pragma once

#include <cstdint>
#include <functional>

#include "windows.h"

namespace ce::user {

// Returns false when the run is over. nextTimerDueMs is -1 when no timer runs.
using IdleHandler = std::function<bool(int64_t nextTimerDueMs)>;
void SetIdleHandler(IdleHandler handler);

// The run is over: GetMessageW returns 0 from now on. ResetRun is for tests.
void EndRun();
bool RunEnded();
void ResetRun();

// Called whenever GetMessageW finds nothing to do, before the idle handler runs: the
// program's turn is over (the registry ends its read batch there). At most four, in the
// order given; the same function given twice is called once.
void AtTurnEnd(void (*onTurnEnd)());

// Paints finished with EndPaint (and others counted through the script hooks).
void CountPaint();
long PaintCount();

// Sends WM_PAINT (through DispatchMessageW's rules) until no window needs painting.
void PaintAllPending();

// Called when a window goes away, so that messages posted to it are dropped.
void ForgetWindowMessages(HWND handle);

// For the queue's own files: whether a message passes a GetMessageW filter, and a message
// stamped with the current tick count.
bool MessageMatches(HWND hwnd, UINT message, HWND filter, UINT min, UINT max);
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ce::user
