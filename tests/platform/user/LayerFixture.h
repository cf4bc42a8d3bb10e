// LayerFixture - a clean window layer for each test: virtual time from a fixed start, no
// windows, no timers, nothing queued; and a small recorder of the messages that reach
// test windows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/Clock.h"
#include "user/Input.h"
#include "user/MessageQueue.h"
#include "user/Timers.h"
#include "user/Window.h"
#include "windows.h"

namespace kb::test {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The static sits in an inline function, so all test files that include this header share one log.
// It outlives a test, which is why SetUp and TearDown empty it.
inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

// The recorded messages of one kind, in order.
inline std::vector<Received> Logged(UINT message) {
    std::vector<Received> out;
    for (const Received& r : Log())
        if (r.message == message) out.push_back(r);
    return out;
}

// Records every message; paints with the class brush; answers WM_CREATE with the
// window's GWL_USERDATA-free default.
inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling runs, so a message sent from inside it, such as
    // WM_ERASEBKGND during WM_PAINT, stands after its cause.
    Log().push_back({hwnd, message, wParam, lParam});
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline void RegisterTestClass(const WCHAR* name, WNDPROC proc = RecordingProc,
                              HBRUSH background = nullptr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    RegisterClassW(&wc);
}

// Dispatches everything that is ready (posted, input, paint, due timers); never waits.
inline void Pump() {
    MSG m;
    // The guard ends the loop after 10000 messages, so a window that keeps producing work, for
    // example by never validating its paint, cannot hang the test.
    for (int guard = 0; guard < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
        // PeekMessageW reports WM_QUIT like any other message, where GetMessageW would return
        // zero, so the loop has to look for it.
        if (m.message == WM_QUIT) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

inline std::vector<UINT> MessagesTo(HWND window) {
    std::vector<UINT> out;
    for (const Received& r : Log())
        if (r.window == window) out.push_back(r.message);
    return out;
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SYSTEMTIME start{};
        ce::clock::ParseClockText("2024-03-15 10:00:00", start);
        ce::clock::UseVirtual(start);
        // Drops a handler left by an earlier test before the run state is reset.
        ce::user::SetIdleHandler(nullptr);
        ce::user::ResetRun();
        Log().clear();
        RegisterTestClass(TEXT("TestWindow"));
    }
    void TearDown() override {
        // The list is read anew each time, because destroying a window changes it.
        while (!ce::user::TopLevelWindows().empty())
            DestroyWindow(ce::user::TopLevelWindows().back()->handle);
        SetFocus(nullptr);
        ReleaseCapture();
        ce::user::PendingInput().clear();
        MSG m;
        // Drains what the destroyed windows left behind. WM_QUIT also ends the loop, so a queue
        // that keeps reporting quit cannot hold it.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_QUIT) {}
        ce::user::ResetRun();
        ce::user::SetKeyWindow(nullptr);
        // Comes after the windows are gone, since a class with living windows cannot be
        // unregistered; SetUp registers it again.
        UnregisterClassW(TEXT("TestWindow"), nullptr);
        Log().clear();
    }

    HWND TopLevel(int x = 0, int y = 0, int w = 240, int h = 320, DWORD style = WS_VISIBLE,
                  const WCHAR* cls = TEXT("TestWindow"), const WCHAR* title = TEXT("top")) {
        return CreateWindowExW(0, cls, title, style, x, y, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    }
    // A child's id travels in the menu parameter. Passing a style without WS_VISIBLE makes a
    // hidden child.
    HWND Child(HWND parent, int x, int y, int w, int h, int id = 0,
               DWORD style = WS_CHILD | WS_VISIBLE, const WCHAR* cls = TEXT("TestWindow"),
               const WCHAR* text = TEXT("")) {
        return CreateWindowExW(0, cls, text, style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                               nullptr);
    }
};

}  // namespace kb::test

// This and the comparison below stand in the global namespace because RECT does: GoogleTest finds
// them by argument-dependent lookup, which would not search kb::test.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
