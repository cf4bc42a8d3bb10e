// Screen - the emulated device's screen: composes the window tree into one image and shows
// it in an SDL2 window, or keeps it in memory (headless); and the entry points the host
// uses to start and stop it.
//
// How to use: the host reads its device (InitDevice: the screen's size), calls StartScreen
// once, before it creates its first window, then runs its message loop (GetMessageW
// returns 0 when the run is over: the script ended or said `quit`, or the SDL window was
// closed), then calls StopScreen. Under a script, `tap`, `hold` and `pixel` use the client
// coordinates of the window given to script::SetTargetWindow (by default the first
// top-level window), and `key` goes to the focus, else to script::SetKeyWindow's window;
// the action key is VK_RETURN.
//
// Key rules:
// - Only the damaged area (what was painted, moved, shown or hidden) is recomposed and
//   presented, and only when the message queue is idle.
// - With a script the run is virtual and deterministic: the clock moves only through the
//   script (`wait`, the hold time of a gesture). The script is parsed whole first; a bad
//   line makes StartScreen fail with "script line N: ..." in error, and nothing runs (the
//   host prints the error on standard error and exits with code 2).
// - Without a script, waiting for input or the next timer sleeps in the kernel.
#pragma once

#include <string>

#include "gdi/Surface.h"
#include "cehost.h"
#include "windef.h"

namespace ce::display {

// ScreenOptions, StartScreen, StopScreen, ScriptRunFailed and SetIdleObserver are declared
// in cehost.h.
// The composed screen, brought up to date with everything painted so far.
const gfx::Surface& ScreenImage();

// For the shell's gesture: a ring of `count` dots (of eight) round a screen point, drawn
// over the screen and presented; HideGestureRing takes it away again.
void ShowGestureRing(POINT screen, int count);
void HideGestureRing();

// Real-time runs: presents what changed and waits up to timeoutMs for input, which goes
// to the input queue. False when there is no interactive screen.
bool WaitForInput(int timeoutMs);

}  // namespace ce::display
