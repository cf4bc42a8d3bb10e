// MessageQueue - the process's one message queue, its input queue and its timers.
//
// GetMessageW takes, in this order: posted messages, input (stylus, keys, characters;
// routed to a window only when taken, so capture and focus set by earlier messages count),
// the quit message, WM_PAINT for the first window in tree order (parents before children)
// with a non-empty update rectangle, and WM_TIMER for the earliest timer that is due.
// When nothing is ready it calls the idle handler, which the screen installs: it presents
// what was painted and sleeps until input or the next timer, or, under a script, runs the
// next script command or moves virtual time to the next timer. When the idle handler says
// the run is over, GetMessageW returns 0 (WM_QUIT) from then on, in every loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "windows.h"

namespace ce::user {

struct InputEvent {
    enum class Kind { StylusDown, StylusMove, StylusUp, KeyDown, KeyUp, Char };
    Kind kind = Kind::StylusDown;
    POINT screen{};  // stylus events
    UINT code = 0;   // virtual key or character
};

void PostInput(const InputEvent& event);
std::deque<InputEvent>& PendingInput();
bool StylusIsDown();

// The window that keys and characters go to when no window has the focus.
void SetKeyWindow(HWND window);
HWND KeyWindow();

// Returns false when the run is over. nextTimerDueMs is -1 when no timer runs.
using IdleHandler = std::function<bool(int64_t nextTimerDueMs)>;
void SetIdleHandler(IdleHandler handler);

// The due time (clock::NowMs) of the earliest timer, or -1.
int64_t NextTimerDue();
int ActiveTimerCount();

// The run is over: GetMessageW returns 0 from now on. ResetRun is for tests.
void EndRun();
bool RunEnded();
void ResetRun();

// Paints finished with EndPaint (and others counted through the script hooks).
void CountPaint();
long PaintCount();

// Sends WM_PAINT (through DispatchMessageW's rules) until no window needs painting.
void PaintAllPending();

}  // namespace ce::user
