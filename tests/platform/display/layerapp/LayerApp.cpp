// layerapp - a small program of our own, written only against the layer's calls, that the
// layer's end-to-end tests drive: a main window painted double-buffered (a filled band,
// an ellipse, a text with the timer count), a timer, an edit box, a push button and an
// auto check box. It logs what reaches it on standard output:
//   layerapp create
//   layerapp tap x=.. y=..            (WM_LBUTTONDOWN on the main window)
//   layerapp gesture result=0|1000    (the recognition that follows every tap)
//   layerapp key vk=..
//   layerapp timer n=..
//   layerapp command id=.. code=.. checked=0|1 text="..."
//   layerapp idle                     (--log-idle: the queue is empty; what was painted is
//                                      presented next, then the program waits for input)
//   layerapp end
//
//   layerapp [--sdl] [--script FILE|-] [--width W --height H] [--clock "YYYY-MM-DD HH:MM:SS"]
//            [--quit-on-tap] [--quit-after-gesture] [--no-timer] [--log-idle]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "aygshell.h"
#include "display/Screen.h"
#include "display/ScriptHooks.h"
#include "kernel/Clock.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "windows.h"

namespace {

// Runs one main window with three child controls and turns the messages that reach it into log
// lines a test can compare. The command line fills the options first, then the screen starts, then
// the window is created, and its creation handler builds the controls, the brush and the timer
// from those options. Handlers share one global state, and the tick count links the timer to the
// painting. The message loop runs until a quit message, after which the window is destroyed if it
// still lives and the last line is logged.
constexpr UINT_PTR kTimerId = 1;
constexpr int kEditId = 10, kButtonId = 11, kCheckId = 12;

struct AppState {
    HWND main = nullptr, edit = nullptr, button = nullptr, check = nullptr;
    int ticks = 0;
    bool quitOnTap = false;
    bool quitAfterGesture = false;
    bool timer = true;
    bool logIdle = false;
    // Made in OnCreate and deleted on WM_DESTROY, so every paint between the two can use it.
    HBRUSH band = nullptr;
};
AppState app;

// The prefix tells the program's own lines from those the layer logs itself, such as "gesture
// hold".
void Log(const std::string& line) {
    ce::LogEvent("layerapp " + line);
}

// Paints the whole client area from the back forwards, starting with white because a new bitmap
// has no background of its own. The band covers rows 0 to 19 in RGB(200, 40, 40), so pixel (5, 5)
// reads C82828.
void DrawContent(HDC dc, const RECT& client) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT band{0, 0, client.right, 20};
    FillRect(dc, &band, app.band);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 10, 30, 50, 60);
    SelectObject(dc, oldBrush);
    WCHAR text[64];
    wsprintfW(text, TEXT("Ticks %d"), app.ticks);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 128));
    RECT line{60, 30, client.right, 60};
    DrawTextW(dc, text, -1, &line, 0);
}

// Runs inside CreateWindowExW, before main has the handle, so it works with the hwnd passed in.
// "create" is logged last: once it appears, the controls exist.
LRESULT OnCreate(HWND hwnd) {
    app.band = CreateSolidBrush(RGB(200, 40, 40));
    HINSTANCE instance = nullptr;
    app.edit = CreateWindowExW(0, TEXT("EDIT"), TEXT(""),
                               WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 100, 150, 20,
                               hwnd, reinterpret_cast<HMENU>(kEditId), instance, nullptr);
    app.button =
        CreateWindowExW(0, TEXT("button"), TEXT("Push"), WS_CHILD | WS_VISIBLE, 10, 130, 60, 20,
                        hwnd, reinterpret_cast<HMENU>(kButtonId), instance, nullptr);
    app.check =
        CreateWindowExW(0, TEXT("Button"), TEXT(""), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 80,
                        130, 15, 15, hwnd, reinterpret_cast<HMENU>(kCheckId), instance, nullptr);
    if (app.timer) SetTimer(hwnd, kTimerId, 1000, nullptr);
    Log("create");
    return 0;
}

LRESULT OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP image = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, image);
    DrawContent(memory, client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap must not be deleted while a device context holds it, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(image);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT OnTimer(HWND hwnd) {
    ++app.ticks;
    Log("timer n=" + std::to_string(app.ticks));
    // Only the strip that holds the tick text is marked. OnPaint still draws everything, but the
    // paint's clipping keeps the copy to this strip.
    RECT line{60, 30, 240, 60};
    InvalidateRect(hwnd, &line, FALSE);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, LPARAM lParam) {
    int x = LOWORD(lParam), y = HIWORD(lParam);
    Log("tap x=" + std::to_string(x) + " y=" + std::to_string(y));
    if (app.quitOnTap) {
        PostQuitMessage(0);
        return 0;
    }
    // SHRG_RETURNCMD makes the call return what it recognised: 1000 (GN_CONTEXTMENU) for a hold, 0
    // for a plain tap. The call returns only once that is decided, so the tap is logged before it.
    SHRGINFO info{sizeof(SHRGINFO), hwnd, {x, y}, SHRG_RETURNCMD};
    DWORD result = SHRecognizeGesture(&info);
    Log("gesture result=" + std::to_string(result));
    if (app.quitAfterGesture) PostQuitMessage(0);
    return 0;
}

// The id is the low word of wParam and the notification code the high word. An auto check box
// changes its state before it notifies, so the tap that ticks it already logs "id=12 code=0
// checked=1".
LRESULT OnCommand(WPARAM wParam) {
    WCHAR text[260];
    GetWindowTextW(app.edit, text, 260);
    LRESULT checked = SendMessageW(app.check, BM_GETCHECK, 0, 0);
    Log("command id=" + std::to_string(LOWORD(wParam)) + " code=" + std::to_string(HIWORD(wParam)) +
        " checked=" + std::to_string(checked) + " text=" + ce::JsonQuoteWide(text));
    return 0;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return OnCreate(hwnd);
        case WM_PAINT: return OnPaint(hwnd);
        // Claims the erase as done, since OnPaint covers every pixel; a separate erase would show
        // as flicker.
        case WM_ERASEBKGND: return 1;
        case WM_TIMER: return OnTimer(hwnd);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, lParam);
        case WM_KEYDOWN: Log("key vk=" + std::to_string(wParam)); return 0;
        case WM_COMMAND:
            // The edit box sends this when its text changes. Dropping it keeps typing out of the
            // log; the text appears with the next command.
            if (HIWORD(wParam) == EN_CHANGE) return 0;
            return OnCommand(wParam);
        case WM_DESTROY:
            KillTimer(hwnd, kTimerId);
            DeleteObject(app.band);
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    ce::display::ScreenOptions options;
    options.title = "layerapp";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the option's value, so the loop does not read it as an option: for "--width
        // 480" it returns "480" and the loop goes on after it. With nothing left it returns an
        // empty string.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--sdl")
            options.headless = false;
        else if (a == "--script")
            options.scriptPath = value();
        else if (a == "--width")
            ce::Device().screenWidth = std::atoi(value().c_str());
        else if (a == "--height")
            ce::Device().screenHeight = std::atoi(value().c_str());
        else if (a == "--quit-on-tap")
            app.quitOnTap = true;
        else if (a == "--quit-after-gesture")
            app.quitAfterGesture = true;
        else if (a == "--no-timer")
            app.timer = false;
        else if (a == "--log-idle")
            app.logIdle = true;
        else if (a == "--clock") {
            SYSTEMTIME start;
            if (!ce::clock::ParseClockText(value(), start)) {
                std::fprintf(stderr, "bad clock\n");
                return 2;
            }
            ce::clock::UseSetStart(start);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    std::string error;
    // Needs the device size and clock set above. A script with a bad line fails here, before the
    // window exists, so the exit code is 2 and nothing is logged.
    if (!ce::display::StartScreen(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Set before the window exists, so that the first time the queue runs empty is logged too.
    if (app.logIdle)
        ce::display::SetIdleObserver([] {
            Log("idle");
            return false;
        });
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = TEXT("LayerApp");
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(0, TEXT("LayerApp"), TEXT("Layer app"), WS_VISIBLE, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                nullptr, nullptr, nullptr, nullptr);
    app.main = main;
    // From here a script's "command 99" reaches this window as WM_COMMAND, and its keys arrive
    // here while no control has been tapped.
    ce::script::SetTargetWindow(main);
    ce::script::SetKeyWindow(main);
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        // Makes WM_CHAR out of key presses, which an edit box needs to receive typed text.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After a quit posted by a tap or a gesture the window is still there; destroying it runs the
    // WM_DESTROY clean-up before "end" is logged.
    if (IsWindow(main)) DestroyWindow(main);
    Log("end");
    // Read before the screen stops. The exit code is 1 for a script that failed while running,
    // against 2 for a failed start.
    bool failed = ce::display::ScriptRunFailed();
    ce::display::StopScreen();
    return failed ? 1 : 0;
}
