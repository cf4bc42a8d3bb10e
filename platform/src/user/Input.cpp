// Input - the input queue and its routing, the focus, the capture and the key window.
#include "user/Input.h"

#include "user/MessageQueue.h"
#include "user/ScrollView.h"
#include "user/Window.h"

namespace ce::user {
namespace {

// Windows are kept as handles, not as Window pointers, so a handle that has outlived its window
// can be detected through FindWindowRecord.
struct InputState {
    std::deque<InputEvent> input;
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND keyWindow = nullptr;
    bool stylusDown = false;
};

InputState& I() {
    static InputState state;
    return state;
}

// A focus or key window whose record is gone is passed over, not cleared, and the next choice is
// tried. The result is null only when there are no top-level windows either.
HWND KeyTarget() {
    InputState& s = I();
    if (s.focus && FindWindowRecord(s.focus)) return s.focus;
    if (s.keyWindow && FindWindowRecord(s.keyWindow)) return s.keyWindow;
    const auto& tops = TopLevelWindows();
    return tops.empty() ? nullptr : tops.front()->handle;
}

// Turns an input event into a message for the window it goes to; false when no window
// takes it.
bool RouteInput(const InputEvent& e, MSG& out) {
    InputState& s = I();
    switch (e.kind) {
        case InputEvent::Kind::StylusDown:
        case InputEvent::Kind::StylusMove:
        case InputEvent::Kind::StylusUp: {
            // The flag changes when an event is routed, not when it is posted, and before a window
            // is sought, so a stylus event that is then dropped still counts. Routing the same
            // event twice gives the same flag.
            if (e.kind == InputEvent::Kind::StylusDown) s.stylusDown = true;
            if (e.kind == InputEvent::Kind::StylusUp) s.stylusDown = false;
            // The message and its point are in the window's units.
            POINT client{};
            Window* w = nullptr;
            // Capture skips the hit test, so the client point may be negative or past the window's
            // edge. The screen point is converted to the window's units before its origin is
            // subtracted: 120 units with an origin of 100 give 20.
            if (s.capture) {
                if ((w = FindWindowRecord(s.capture))) {
                    POINT o = ScreenOrigin(w);
                    client = POINT{ToUnits(e.screen.x, w->unit) - o.x,
                                   ToUnits(e.screen.y, w->unit) - o.y};
                }
            } else {
                w = WindowAtScreenPoint(e.screen, &client);
            }
            if (!w) return false;
            // The disabled check applies only without capture, so a window disabled in the middle
            // of a drag still receives the moves and the release.
            if (!s.capture && (w->style & WS_DISABLED)) return false;
            int x = client.x, y = client.y;
            UINT message = e.kind == InputEvent::Kind::StylusDown ? WM_LBUTTONDOWN
                           : e.kind == InputEvent::Kind::StylusUp ? WM_LBUTTONUP
                                                                  : WM_MOUSEMOVE;
            WPARAM keys =
                e.kind == InputEvent::Kind::StylusUp ? 0 : (s.stylusDown ? MK_LBUTTON : 0);
            // Each coordinate is cut to 16 bits, so a receiver has to cast to short to get
            // negative values back: -5 travels as 0xFFFB.
            out = MakeMessage(w->handle, message, keys, MAKELPARAM(x, y));
            POINT o = ScreenOrigin(w);
            out.pt = POINT{o.x + x, o.y + y};
            return true;
        }
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp: {
            HWND target = KeyTarget();
            if (!target) return false;
            out =
                MakeMessage(target, e.kind == InputEvent::Kind::KeyDown ? WM_KEYDOWN : WM_KEYUP,
                            e.code, e.kind == InputEvent::Kind::KeyDown ? 1 : LPARAM(0xC0000001u));
            return true;
        }
        case InputEvent::Kind::Char: {
            HWND target = KeyTarget();
            if (!target) return false;
            out = MakeMessage(target, WM_CHAR, e.code, 1);
            return true;
        }
    }
    return false;
}

}  // namespace

void PostInput(const InputEvent& event) {
    I().input.push_back(event);
}
std::deque<InputEvent>& PendingInput() {
    return I().input;
}
bool StylusIsDown() {
    return I().stylusDown;
}
void SetKeyWindow(HWND window) {
    I().keyWindow = window;
}
HWND KeyWindow() {
    return I().keyWindow;
}

// Only the front event is considered, and it is routed afresh on each call. An event that was
// peeked at and left may therefore go to another window later, if the focus or capture has changed
// by then.
bool TakeInput(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    auto& input = I().input;
    while (!input.empty()) {
        MSG m;
        InputEvent e = input.front();
        bool routed = RouteInput(e, m);
        // An event that no window takes is dropped even when remove is false; otherwise it would
        // block the queue.
        if (!routed) {
            input.pop_front();
            continue;
        }
        // An event outside the filter stays in front and holds back those behind it, which keeps
        // input in order: a filter for keys finds nothing while a routable stylus event is first.
        if (!MessageMatches(m.hwnd, m.message, filter, min, max)) return false;
        if (remove) input.pop_front();
        out = m;
        return true;
    }
    return false;
}

// One window can hold all three roles, so each is checked on its own. No WM_KILLFOCUS is sent from
// here.
void ForgetWindowInput(HWND handle) {
    InputState& s = I();
    if (s.focus == handle) s.focus = nullptr;
    if (s.capture == handle) s.capture = nullptr;
    if (s.keyWindow == handle) s.keyWindow = nullptr;
}

}  // namespace ce::user

using namespace ce::user;

HWND WINAPI SetFocus(HWND hwnd) {
    InputState& s = I();
    if (hwnd && !FindWindowRecord(hwnd)) return nullptr;
    HWND old = s.focus;
    if (old == hwnd) return old;
    // The old window hears of the change while GetFocus still returns it, the new one after the
    // switch. Either handler can run arbitrary window code, so the record is looked up again
    // before each send.
    if (old && FindWindowRecord(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    s.focus = hwnd;
    if (hwnd && FindWindowRecord(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    if (hwnd) ScrollIntoView(hwnd);
    return old;
}

HWND WINAPI GetFocus(void) {
    return I().focus;
}

HWND WINAPI SetCapture(HWND hwnd) {
    HWND old = I().capture;
    // A handle without a window record ends the capture instead of failing. No message tells the
    // old window.
    I().capture = FindWindowRecord(hwnd) ? hwnd : nullptr;
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    I().capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return I().capture;
}
