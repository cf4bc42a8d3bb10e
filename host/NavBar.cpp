// NavBar - see NavBar.h.
#include "NavBar.h"

#include "cehost.h"

namespace host {
namespace {

// Draws the bar and keeps its title and clock current. The title follows an observer that runs at
// each idle step, and the clock follows a timer armed for the next change of the minute; both only
// invalidate the window, and DrawBar then paints everything from the one shared BarState.
// CreateNavBar must come first, as it makes the fonts and the window that the rest relies on, and
// DestroyNavBar resets the state so that the bar can be created again.
constexpr WCHAR kBarClass[] = u"NavBar";
constexpr UINT_PTR kMinuteTimer = 1;
constexpr COLORREF kBackground = RGB(32, 56, 112);
constexpr COLORREF kButton = RGB(88, 132, 214);
constexpr COLORREF kText = RGB(255, 255, 255);

struct BarState {
    HWND window = nullptr;
    bool english = false;
    HFONT titleFont = nullptr;
    HFONT font = nullptr;
    std::u16string title;  // what the bar shows
    int minute = -1;       // the minute of the day the clock shows
};

BarState& B() {
    static BarState state;
    return state;
}

LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

int Scale() {
    return ce::ScaleUnit();
}

int MinuteOfDay() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 60 + t.wMinute;
}

// The title itself, not a copy: the idle check below reads it on every turn of the loop.
const std::u16string& ForegroundTitle() {
    return ce::user::ForegroundTitle(B().window);
}

// Arms the timer for the next change of the minute.
void ArmMinuteTimer() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // At 12.250 seconds past the minute this gives (60 - 12) * 1000 - 250 = 47750 ms.
    UINT ms = UINT((60 - t.wSecond) * 1000 - t.wMilliseconds);
    SetTimer(B().window, kMinuteTimer, ms == 0 ? 1 : ms, nullptr);
}

// The idle step's check: true when the bar has asked for a repaint.
bool FollowForeground() {
    BarState& b = B();
    if (!b.window || !IsWindow(b.window)) return false;
    const std::u16string& title = ForegroundTitle();
    if (title == b.title) return false;
    // Stored before the repaint is requested, so the next idle step finds the titles equal;
    // otherwise each step would ask for another repaint.
    b.title = title;
    InvalidateRect(b.window, nullptr, FALSE);
    return true;
}

void Fill(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void DrawBar(HDC dc, const RECT& all) {
    BarState& b = B();
    const int s = Scale();
    Fill(dc, all, kBackground);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kText);

    // The Start button: a lighter block holding its word.
    const std::u16string start = b.english ? u"Start" : u"Пуск";
    HGDIOBJ old = SelectObject(dc, b.titleFont);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, W(start.c_str()), int(start.size()), &size);
    RECT button{2 * s, 3 * s, 2 * s + int(size.cx) + 10 * s, all.bottom - 3 * s};
    Fill(dc, button, kButton);
    DrawTextW(dc, W(start.c_str()), int(start.size()), &button,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    // The clock at the right, the title between the two.
    SYSTEMTIME t;
    GetLocalTime(&t);
    WCHAR clock[8];
    wsprintfW(clock, W(u"%d:%02d"), t.wHour, t.wMinute);
    b.minute = t.wHour * 60 + t.wMinute;
    SelectObject(dc, b.font);
    RECT right{0, 0, all.right - 4 * s, all.bottom};
    GetTextExtentPoint32W(dc, clock, lstrlenW(clock), &size);
    DrawTextW(dc, clock, -1, &right, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, b.titleFont);
    RECT title{button.right + 6 * s, 0, right.right - int(size.cx) - 6 * s, all.bottom};
    if (title.right > title.left)
        DrawTextW(dc, W(b.title.c_str()), int(b.title.size()), &title,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT all;
    GetClientRect(window, &all);
    DrawBar(dc, all);
    EndPaint(window, &ps);
    return 0;
}

LRESULT OnTimer(HWND window) {
    // Each wait is used once and measured anew to the next minute, so delays do not add up. A wake
    // that comes too early finds the same minute and repaints nothing.
    KillTimer(window, kMinuteTimer);
    if (MinuteOfDay() != B().minute) InvalidateRect(window, nullptr, FALSE);
    ArmMinuteTimer();
    return 0;
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: return OnPaint(window);
        // DrawBar fills the whole client area, so erasing first would only cause flicker.
        case WM_ERASEBKGND: return 1;
        case WM_TIMER: return OnTimer(window);
        // A tap on the bar does nothing.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

HFONT MakeFont(int height, bool bold) {
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the height of the cell.
    lf.lfHeight = -height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirectW(&lf);
}

}  // namespace

int NavBarHeight() {
    return ce::NavBarPixels();
}

HWND CreateNavBar(bool english) {
    BarState& b = B();
    if (b.window && IsWindow(b.window)) return b.window;
    WNDCLASSW wc{};
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = kBarClass;
    RegisterClassW(&wc);
    b.english = english;
    // The system's other parts (dialogs, bubbles, the input panel) speak the same language.
    ce::Device().english = english;
    b.titleFont = MakeFont(11 * Scale(), true);
    b.font = MakeFont(11 * Scale(), false);
    b.title = ForegroundTitle();
    b.window = CreateWindowExW(WS_EX_TOPMOST, kBarClass, W(u""), WS_POPUP | WS_VISIBLE, 0, 0,
                               ce::Device().screenWidth, NavBarHeight(), nullptr, nullptr, nullptr,
                               nullptr);
    if (!b.window) return nullptr;
    ArmMinuteTimer();
    ce::display::SetIdleObserver(FollowForeground);
    return b.window;
}

void DestroyNavBar() {
    BarState& b = B();
    // The observer goes first, so that no idle step looks at a bar that is being taken down.
    ce::display::SetIdleObserver(nullptr);
    if (b.window && IsWindow(b.window)) {
        KillTimer(b.window, kMinuteTimer);
        DestroyWindow(b.window);
    }
    b.window = nullptr;
    DeleteObject(b.titleFont);
    DeleteObject(b.font);
    b.titleFont = b.font = nullptr;
    // Possible only once the class has no window left; CreateNavBar registers it again.
    UnregisterClassW(kBarClass, nullptr);
    b.title.clear();
    b.minute = -1;
}

std::u16string NavBarTitle() {
    return B().title;
}

}  // namespace host
