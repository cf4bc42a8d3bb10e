// Gesture - SHRecognizeGesture: the tap-and-hold of the stylus.
//
// The stylus must stay down, within a few pixels of where it went down, for the hold time;
// then the gesture is recognised (GN_CONTEXTMENU). Lifted or moved first, it is not (0).
// While it waits, a ring of dots appears one by one round the stylus and is taken away
// when the call returns. Under a script the stylus is the script's: a `hold` says how many
// recognitions it lasts, and each one moves virtual time on by the hold time.
#include <cstdlib>

#include "aygshell.h"
#include "display/Screen.h"
#include "display/ScriptHooks.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "kernel/Module.h"
#include "user/Input.h"
#include "user/Window.h"

namespace {

constexpr int64_t kHoldTimeMs = 500;
constexpr int kRingDots = 8;

int MoveTolerance() {
    return 5 * ce::ScaleUnit();
}

void LogResult(const SHRGINFO* info, DWORD result) {
    ce::LogEvent(kb::events::GestureHold(info->ptDown.x, info->ptDown.y, result != 0));
}

// Looks at the input that has arrived: 0 while the stylus stays, -1 when it was lifted or
// moved away. The events stay queued for the window.
int StylusVerdict(POINT down) {
    bool stillDown = ce::user::StylusIsDown();
    for (const ce::user::InputEvent& e : ce::user::PendingInput()) {
        using K = ce::user::InputEvent::Kind;
        if (e.kind == K::StylusUp || e.kind == K::StylusDown) return -1;
        if (e.kind == K::StylusMove && (std::abs(e.screen.x - down.x) > MoveTolerance() ||
                                        std::abs(e.screen.y - down.y) > MoveTolerance()))
            return -1;
    }
    return stillDown ? 0 : -1;
}

}  // namespace

DWORD WINAPI SHRecognizeGesture(SHRGINFO* info) {
    if (!info) return 0;
    if (ce::script::Active()) {
        DWORD result = 0;
        if (ce::script::HoldsRemaining() > 0) {
            ce::clock::Advance(kHoldTimeMs);
            ce::script::ConsumeHold();
            result = GN_CONTEXTMENU;
        }
        LogResult(info, result);
        return result;
    }
    // Where the stylus went down, in screen pixels (the input queue's and the ring's).
    POINT down = info->ptDown;
    if (const ce::user::Window* w = ce::user::FindWindowRecord(info->hwndClient))
        down = ce::user::ScreenPixelOf(w, down);
    else
        down = POINT{down.x * ce::kernel::ProgramUnit(), down.y * ce::kernel::ProgramUnit()};
    const int64_t start = ce::clock::NowMs();
    DWORD result = 0;
    int shown = 0;
    for (;;) {
        if (StylusVerdict(down) < 0) break;
        int64_t elapsed = ce::clock::NowMs() - start;
        if (elapsed >= kHoldTimeMs) {
            result = GN_CONTEXTMENU;
            break;
        }
        int dots = int(elapsed * kRingDots / kHoldTimeMs) + 1;
        if (dots != shown) {
            shown = dots;
            ce::display::ShowGestureRing(down, dots);
        }
        int64_t nextDot = start + (int64_t(dots) * kHoldTimeMs + kRingDots - 1) / kRingDots;
        int wait = int(nextDot - ce::clock::NowMs());
        if (!ce::display::WaitForInput(wait < 1 ? 1 : wait)) break;
    }
    ce::display::HideGestureRing();
    LogResult(info, result);
    return result;
}
