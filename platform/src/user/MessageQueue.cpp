// MessageQueue - posted messages, the run state and the GetMessageW / PeekMessageW /
// DispatchMessageW loop (see MessageQueue.h for the order).
#include "user/MessageQueue.h"

#include <atomic>
#include <deque>
#include <thread>

#include "kernel/Clock.h"
#include "user/Input.h"
#include "user/Timers.h"
#include "user/UpdateRegion.h"
#include "user/Window.h"

namespace ce::user {
namespace {

// Both quitPosted and runEnded produce WM_QUIT, but the first is used up when the message is
// removed, while the second lasts until ResetRun.
struct QueueState {
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    bool runEnded = false;
    IdleHandler idle;
    long paints = 0;
};

QueueState& Q() {
    static QueueState q;
    return q;
}

// The functions told of a turn's end (AtTurnEnd); set once each, never removed.
std::atomic<void (*)()> g_turnEnds[4] = {};

// One attempt at a message; false when nothing is ready.
bool TakeReady(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    QueueState& q = Q();
    // The oldest matching message is taken. Those that do not match are skipped and keep their
    // places, unlike input, where the front event blocks the rest.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!MessageMatches(it->hwnd, it->message, filter, min, max)) continue;
        out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    if (TakeInput(out, filter, min, max, remove)) return true;
    // WM_QUIT ignores the filter, so a loop that waits for one window or message range ends too.
    // Posted messages and input that match are delivered first.
    if (q.quitPosted || q.runEnded) {
        out = MakeMessage(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
        if (remove) q.quitPosted = false;
        return true;
    }
    // Nothing is removed here whatever remove says: the window stays due for painting until its
    // update region is taken or validated. Only the first such window is tested against the
    // filter; if it fails, timers get their turn.
    if (Window* w = WindowNeedingPaint()) {
        if (MessageMatches(w->handle, WM_PAINT, filter, min, max)) {
            out = MakeMessage(w->handle, WM_PAINT, 0, 0);
            return true;
        }
    }
    return TakeDueTimer(out, filter, min, max, remove);
}

bool DefaultIdle(int64_t nextDue) {
    // Without a screen: in virtual time move to the next timer, in real time sleep until
    // it; with no timer at all there is nothing that could ever happen.
    if (nextDue < 0) return false;
    int64_t now = ce::clock::NowMs();
    // With nextDue 1500 and now 1200, virtual time advances by 300 ms or the thread sleeps that
    // long. A timer already due needs no wait.
    if (nextDue > now) {
        if (ce::clock::CurrentMode() == ce::clock::Mode::Virtual)
            ce::clock::Advance(nextDue - now);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(nextDue - now));
    }
    return true;
}

}  // namespace

// A null filter accepts every window, and min and max both 0 accept every message; otherwise the
// range includes both ends. A message without a window fails any window filter.
bool MessageMatches(HWND hwnd, UINT message, HWND filter, UINT min, UINT max) {
    if (filter && hwnd != filter) return false;
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

// The time is that of building the message, so for input it tells when the event was taken, not
// when it arrived. The point stays zero unless the caller sets it, as RouteInput does for the
// stylus.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    m.time = GetTickCount();
    return m;
}

void AtTurnEnd(void (*onTurnEnd)()) {
    for (auto& slot : g_turnEnds) {
        void (*empty)() = nullptr;
        // A failed exchange writes the slot's present content into empty, which is how a function
        // registered earlier is recognised. That is also why empty is reset for each slot.
        if (slot.compare_exchange_strong(empty, onTurnEnd) || empty == onTurnEnd) return;
    }
}

void SetIdleHandler(IdleHandler handler) {
    Q().idle = std::move(handler);
}

void EndRun() {
    Q().runEnded = true;
}
bool RunEnded() {
    return Q().runEnded;
}
void ResetRun() {
    Q().runEnded = false;
    Q().quitPosted = false;
}
void CountPaint() {
    ++Q().paints;
}
long PaintCount() {
    return Q().paints;
}

// The guard ends the loop when handlers keep invalidating windows as they paint.
void PaintAllPending() {
    for (int guard = 0; guard < 10000; ++guard) {
        Window* w = WindowNeedingPaint();
        if (!w) return;
        MSG m = MakeMessage(w->handle, WM_PAINT, 0, 0);
        DispatchMessageW(&m);
    }
}

void ForgetWindowMessages(HWND handle) {
    std::erase_if(Q().posted, [&](const MSG& m) { return m.hwnd == handle; });
}

}  // namespace ce::user

using namespace ce::user;

// The window procedure runs at once on the caller's stack, ahead of everything queued. By the time
// this returns it may have destroyed the window, so callers look the record up again.
LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !FindWindowRecord(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Q().posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
    return TRUE;
}

// Only a flag is set, so messages already waiting are still delivered. A second call before
// WM_QUIT is taken replaces the code.
void WINAPI PostQuitMessage(int code) {
    Q().quitPosted = true;
    Q().quitCode = code;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND filter, UINT min, UINT max) {
    if (!msg) return FALSE;
    QueueState& q = Q();
    for (;;) {
        if (TakeReady(*msg, filter, min, max, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // Nothing to do: the turn is over.
        for (auto& slot : g_turnEnds)
            if (void (*onTurnEnd)() = slot.load(std::memory_order_acquire)) onTurnEnd();
        int64_t next = NextTimerDue();
        bool goOn = q.idle ? q.idle(next) : DefaultIdle(next);
        // The loop goes round once more instead of returning, so that TakeReady fills msg, with
        // WM_QUIT if nothing else matches.
        if (!goOn) q.runEnded = true;
    }
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND filter, UINT min, UINT max, UINT remove) {
    if (!msg) return FALSE;
    // Peeking never waits: neither the idle handler nor the turn-end functions run.
    return TakeReady(*msg, filter, min, max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    WCHAR c = 0;
    switch (msg->wParam) {
        case VK_BACK: c = 8; break;
        case VK_TAB: c = 9; break;
        case VK_RETURN: c = 13; break;
        case VK_ESCAPE: c = 27; break;
        default: return FALSE;
    }
    // The character comes next, before anything posted later.
    Q().posted.push_front(MakeMessage(msg->hwnd, WM_CHAR, c, msg->lParam));
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    // A timer with a callback carries it in lParam, and the window procedure is bypassed.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    Window* w = FindWindowRecord(msg->hwnd);
    if (!w) return 0;
    if (msg->message != WM_PAINT)
        return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // The rectangle is copied before the handler runs, so that ValidateIfUnchanged can compare
    // afterwards. A handler that leaves the update untouched would otherwise have its window
    // picked for WM_PAINT again and again. The record is fetched anew because the handler may have
    // destroyed the window.
    RECT before = w->update;
    LRESULT r = SendMessageW(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    if ((w = FindWindowRecord(msg->hwnd))) ValidateIfUnchanged(w, before);
    return r;
}
