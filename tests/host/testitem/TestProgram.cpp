// TestProgram - a device program for the host's tests: prints its command line, shows a
// window and runs until its script ends, then prints its exit. A tap at x 200 or more also
// gives the window a new title ("Renamed"); the command line "title=TEXT" gives it its first.
#include <cstdio>
#include <string>

#include "kernel/EventLog.h"
#include "windows.h"

namespace {

LRESULT CALLBACK ProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        const int x = short(LOWORD(lParam));
        ce::LogEvent("testprog tap x=" + std::to_string(x));
        if (x >= 200) SetWindowTextW(window, u"Renamed");
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdline, int) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    ce::LogEvent("testprog start cmdline=" + ce::JsonQuoteWide(cmdline) + " clock=" + clock);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProgramProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"TestProgram";
    RegisterClassW(&wc);
    // Below the navigation bar, as a device program's main window lies.
    // A command line "title=TEXT" names the window TEXT.
    std::u16string title = u"TestProgram";
    const std::u16string line = cmdline ? std::u16string(cmdline) : std::u16string();
    if (line.rfind(u"title=", 0) == 0) title = line.substr(6);
    HWND w = CreateWindowExW(0, u"TestProgram", title.c_str(), WS_POPUP | WS_VISIBLE, 0, 26, 240,
                             294, nullptr, nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(w);
    ce::LogEvent("testprog end");
    return 3;
}
