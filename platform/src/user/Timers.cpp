// Timers - the process's timers: SetTimer, KillTimer and the due timer for the loop.
#include "user/Timers.h"

#include <vector>

#include "kernel/Clock.h"
#include "user/MessageQueue.h"
#include "user/Window.h"

namespace ce::user {
namespace {

// The shortest timer interval; a shorter one would let a program stop virtual time.
constexpr UINT kMinimumTimerMs = 10;

// A timer is known by window and id together; a null window marks a thread timer.
struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    // An absolute time on the clock::NowMs scale, not the time left.
    int64_t due = 0;
    UINT tolerance = 0;  // how late it may come in real time
};

struct TimerState {
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;
};

TimerState& T() {
    static TimerState state;
    return state;
}

// Points into the timer list, so the result holds only until a timer is added or erased. Of two
// timers due at the same time the one earlier in the list wins. Tolerance plays no part: a timer
// counts as due from its exact due time.
Timer* EarliestDueTimer(HWND filter) {
    Timer* best = nullptr;
    int64_t now = ce::clock::NowMs();
    for (Timer& t : T().timers) {
        if (filter && t.window != filter) continue;
        if (t.due > now) continue;
        if (!best || t.due < best->due) best = &t;
    }
    return best;
}

}  // namespace

int64_t NextTimerDue() {
    const bool real = ce::clock::CurrentMode() != ce::clock::Mode::Virtual;
    int64_t best = -1;
    for (const Timer& t : T().timers) {
        // With one timer due at 1000 with tolerance 50 and another due at 1020 with none, real
        // time gives 1020, a single wake that finds both due; virtual time gives 1000.
        const int64_t wake = t.due + (real ? t.tolerance : 0);
        if (best < 0 || wake < best) best = wake;
    }
    return best;
}

bool SetTimerTolerance(HWND window, UINT_PTR id, UINT ms) {
    for (Timer& t : T().timers) {
        if (t.window == window && t.id == id) {
            t.tolerance = ms;
            return true;
        }
    }
    return false;
}

int ActiveTimerCount() {
    return int(T().timers.size());
}

bool TakeDueTimer(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    Timer* t = EarliestDueTimer(filter);
    if (!t || !MessageMatches(t->window, WM_TIMER, filter, min, max)) return false;
    out = MakeMessage(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
    // Counted from now, so missed intervals are not made up: a 100 ms timer due at 1000 but taken
    // at 1350 is next due at 1450.
    if (remove) t->due = ce::clock::NowMs() + t->elapse;
    return true;
}

void ForgetWindowTimers(HWND handle) {
    std::erase_if(T().timers, [&](const Timer& t) { return t.window == handle; });
}

}  // namespace ce::user

using namespace ce::user;

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    TimerState& s = T();
    if (hwnd && !FindWindowRecord(hwnd)) return 0;
    if (elapse < kMinimumTimerMs) elapse = kMinimumTimerMs;
    // The caller's id is ignored without a window; each such call makes a new timer under a fresh
    // id.
    if (!hwnd) id = s.nextThreadTimerId++;
    int64_t due = ce::clock::NowMs() + elapse;
    for (Timer& t : s.timers) {
        if (t.window == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            // Setting an existing timer again restarts its interval and keeps its tolerance.
            t.due = due;
            return id ? id : 1;
        }
    }
    s.timers.push_back(Timer{hwnd, id, elapse, proc, due, 0});
    return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    auto& timers = T().timers;
    size_t before = timers.size();
    std::erase_if(timers, [&](const Timer& t) { return t.window == hwnd && t.id == id; });
    return timers.size() != before ? TRUE : FALSE;
}
