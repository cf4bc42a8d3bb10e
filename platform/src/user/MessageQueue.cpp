// MessageQueue - posted messages, input routing, timers, focus and capture, and the
// GetMessageW / PeekMessageW / DispatchMessageW loop (see MessageQueue.h for the order).
#include "user/MessageQueue.h"

#include <thread>

#include "kernel/Clock.h"
#include "user/Window.h"

namespace ce::user {
namespace {

// The shortest timer interval; a shorter one would let a program stop virtual time.
constexpr UINT kMinimumTimerMs = 10;

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    int64_t due = 0;
};

struct QueueState {
    std::deque<MSG> posted;
    std::deque<InputEvent> input;
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    bool runEnded = false;
    IdleHandler idle;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND keyWindow = nullptr;
    bool stylusDown = false;
    long paints = 0;
    UINT_PTR nextThreadTimerId = 0x7F00;
};

QueueState& Q() {
    static QueueState q;
    return q;
}

bool Matches(HWND hwnd, UINT message, HWND filter, UINT min, UINT max) {
    if (filter && hwnd != filter) return false;
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    m.time = GetTickCount();
    return m;
}

HWND KeyTarget() {
    QueueState& q = Q();
    if (q.focus && FindWindowRecord(q.focus)) return q.focus;
    if (q.keyWindow && FindWindowRecord(q.keyWindow)) return q.keyWindow;
    const auto& tops = TopLevelWindows();
    return tops.empty() ? nullptr : tops.front()->handle;
}

// Turns an input event into a message for the window it goes to; false when no window
// takes it.
bool RouteInput(const InputEvent& e, MSG& out) {
    QueueState& q = Q();
    switch (e.kind) {
        case InputEvent::Kind::StylusDown:
        case InputEvent::Kind::StylusMove:
        case InputEvent::Kind::StylusUp: {
            if (e.kind == InputEvent::Kind::StylusDown) q.stylusDown = true;
            if (e.kind == InputEvent::Kind::StylusUp) q.stylusDown = false;
            Window* w = q.capture ? FindWindowRecord(q.capture) : WindowAtScreenPoint(e.screen);
            if (!w) return false;
            if (!q.capture && (w->style & WS_DISABLED)) return false;
            POINT o = ScreenOrigin(w);
            int x = e.screen.x - o.x, y = e.screen.y - o.y;
            UINT message = e.kind == InputEvent::Kind::StylusDown ? WM_LBUTTONDOWN
                           : e.kind == InputEvent::Kind::StylusUp ? WM_LBUTTONUP
                                                                  : WM_MOUSEMOVE;
            WPARAM keys =
                e.kind == InputEvent::Kind::StylusUp ? 0 : (q.stylusDown ? MK_LBUTTON : 0);
            out = MakeMsg(w->handle, message, keys, MAKELPARAM(x, y));
            out.pt = e.screen;
            return true;
        }
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: {
            HWND target = KeyTarget();
            if (!target) return false;
            out = MakeMsg(target, e.kind == InputEvent::Kind::KeyDown ? WM_KEYDOWN : WM_KEYUP,
                          e.code, e.kind == InputEvent::Kind::KeyDown ? 1 : LPARAM(0xC0000001u));
            return true;
        }
        case InputEvent::Kind::Char: {
            HWND target = KeyTarget();
            if (!target) return false;
            out = MakeMsg(target, WM_CHAR, e.code, 1);
            return true;
        }
    }
    return false;
}

Timer* EarliestDueTimer(HWND filter) {
    Timer* best = nullptr;
    int64_t now = ce::clock::NowMs();
    for (Timer& t : Q().timers) {
        if (filter && t.window != filter) continue;
        if (t.due > now) continue;
        if (!best || t.due < best->due) best = &t;
    }
    return best;
}

// One attempt at a message; false when nothing is ready.
bool TakeReady(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    QueueState& q = Q();
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(it->hwnd, it->message, filter, min, max)) continue;
        out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    while (!q.input.empty()) {
        MSG m;
        InputEvent e = q.input.front();
        bool routed = RouteInput(e, m);
        if (!routed) {
            q.input.pop_front();
            continue;
        }
        if (!Matches(m.hwnd, m.message, filter, min, max)) break;
        if (remove) q.input.pop_front();
        out = m;
        return true;
    }
    if (q.quitPosted || q.runEnded) {
        out = MakeMsg(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
        if (remove) q.quitPosted = false;
        return true;
    }
    if (Window* w = WindowNeedingPaint()) {
        if (Matches(w->handle, WM_PAINT, filter, min, max)) {
            out = MakeMsg(w->handle, WM_PAINT, 0, 0);
            return true;
        }
    }
    if (Timer* t = EarliestDueTimer(filter)) {
        if (Matches(t->window, WM_TIMER, filter, min, max)) {
            out = MakeMsg(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
            if (remove) t->due = ce::clock::NowMs() + t->elapse;
            return true;
        }
    }
    return false;
}

bool DefaultIdle(int64_t nextDue) {
    // Without a screen: in virtual time move to the next timer, in real time sleep until
    // it; with no timer at all there is nothing that could ever happen.
    if (nextDue < 0) return false;
    int64_t now = ce::clock::NowMs();
    if (nextDue > now) {
        if (ce::clock::CurrentMode() == ce::clock::Mode::Virtual)
            ce::clock::Advance(nextDue - now);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(nextDue - now));
    }
    return true;
}

}  // namespace

void PostInput(const InputEvent& event) {
    Q().input.push_back(event);
}
std::deque<InputEvent>& PendingInput() {
    return Q().input;
}
bool StylusIsDown() {
    return Q().stylusDown;
}
void SetKeyWindow(HWND window) {
    Q().keyWindow = window;
}
HWND KeyWindow() {
    return Q().keyWindow;
}
void SetIdleHandler(IdleHandler handler) {
    Q().idle = std::move(handler);
}

int64_t NextTimerDue() {
    int64_t best = -1;
    for (const Timer& t : Q().timers)
        if (best < 0 || t.due < best) best = t.due;
    return best;
}

int ActiveTimerCount() {
    return int(Q().timers.size());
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

void PaintAllPending() {
    for (int guard = 0; guard < 10000; ++guard) {
        Window* w = WindowNeedingPaint();
        if (!w) return;
        MSG m = MakeMsg(w->handle, WM_PAINT, 0, 0);
        DispatchMessageW(&m);
    }
}

void ForgetWindowInput(HWND handle) {
    QueueState& q = Q();
    if (q.focus == handle) q.focus = nullptr;
    if (q.capture == handle) q.capture = nullptr;
    if (q.keyWindow == handle) q.keyWindow = nullptr;
}

void ForgetWindowTimers(HWND handle) {
    auto& timers = Q().timers;
    std::erase_if(timers, [&](const Timer& t) { return t.window == handle; });
}

void ForgetWindowMessages(HWND handle) {
    std::erase_if(Q().posted, [&](const MSG& m) { return m.hwnd == handle; });
}

}  // namespace ce::user

using namespace ce::user;

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !FindWindowRecord(hwnd)) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    Q().posted.push_back(MakeMsg(hwnd, message, wParam, lParam));
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    Q().quitPosted = true;
    Q().quitCode = code;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND filter, UINT min, UINT max) {
    if (!msg) return FALSE;
    QueueState& q = Q();
    for (;;) {
        if (TakeReady(*msg, filter, min, max, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        int64_t next = NextTimerDue();
        bool goOn = q.idle ? q.idle(next) : DefaultIdle(next);
        if (!goOn) q.runEnded = true;
    }
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND filter, UINT min, UINT max, UINT remove) {
    if (!msg) return FALSE;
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
    Q().posted.push_front(MakeMsg(msg->hwnd, WM_CHAR, c, msg->lParam));
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    Window* w = FindWindowRecord(msg->hwnd);
    if (!w) return 0;
    if (msg->message != WM_PAINT)
        return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    RECT before = w->update;
    LRESULT r = SendMessageW(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    // A procedure that neither validated nor changed its update rectangle would get
    // WM_PAINT for ever; the rectangle counts as painted.
    w = FindWindowRecord(msg->hwnd);
    if (w && !RectEmpty(w->update) && w->update.left == before.left &&
        w->update.top == before.top && w->update.right == before.right &&
        w->update.bottom == before.bottom) {
        w->update = RECT{0, 0, 0, 0};
        w->eraseBackground = false;
    }
    return r;
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    QueueState& q = Q();
    if (hwnd && !FindWindowRecord(hwnd)) return 0;
    if (elapse < kMinimumTimerMs) elapse = kMinimumTimerMs;
    if (!hwnd) id = q.nextThreadTimerId++;
    int64_t due = ce::clock::NowMs() + elapse;
    for (Timer& t : q.timers) {
        if (t.window == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            return id ? id : 1;
        }
    }
    q.timers.push_back(Timer{hwnd, id, elapse, proc, due});
    return id ? id : 1;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    auto& timers = Q().timers;
    size_t before = timers.size();
    std::erase_if(timers, [&](const Timer& t) { return t.window == hwnd && t.id == id; });
    return timers.size() != before ? TRUE : FALSE;
}

HWND WINAPI SetFocus(HWND hwnd) {
    QueueState& q = Q();
    if (hwnd && !FindWindowRecord(hwnd)) return nullptr;
    HWND old = q.focus;
    if (old == hwnd) return old;
    if (old && FindWindowRecord(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    q.focus = hwnd;
    if (hwnd && FindWindowRecord(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

HWND WINAPI GetFocus(void) {
    return Q().focus;
}

HWND WINAPI SetCapture(HWND hwnd) {
    HWND old = Q().capture;
    Q().capture = FindWindowRecord(hwnd) ? hwnd : nullptr;
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    Q().capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return Q().capture;
}
