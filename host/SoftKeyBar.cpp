// SoftKeyBar - see SoftKeyBar.h.
#include "SoftKeyBar.h"

#include "cehost.h"

namespace host {
namespace {

constexpr WCHAR kBarClass[] = u"TodaySoftKeys";
constexpr COLORREF kBackground = RGB(32, 56, 112);
constexpr COLORREF kPressed = RGB(88, 132, 214);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr int kKeys = 2;

struct Key {
    const char16_t* program;
    const char16_t* cmdline;
    const char16_t* russian;
    const char16_t* english;
};

constexpr Key kKeyTable[kKeys] = {
    {u"\\Windows\\poutlook.exe", u"calendar", u"Календарь", u"Calendar"},
    {u"\\Windows\\poutlook.exe", u"contacts", u"Контакты", u"Contacts"},
};

struct BarState {
    HWND window = nullptr;
    bool english = false;
    HFONT font = nullptr;  // null: the system font
    int pressed = -1;      // the key the stylus went down on, or -1
};

BarState& B() {
    static BarState state;
    return state;
}

LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

// The key under x (client coordinates): the left half is the first key.
int KeyAt(HWND window, int x) {
    RECT all;
    GetClientRect(window, &all);
    if (x < 0 || x >= all.right) return -1;
    return x < all.right / 2 ? 0 : 1;
}

RECT KeyRect(const RECT& all, int key) {
    const LONG half = all.right / 2;
    return key == 0 ? RECT{0, 0, half, all.bottom} : RECT{half, 0, all.right, all.bottom};
}

void Fill(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

LRESULT OnPaint(HWND window) {
    BarState& b = B();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT all;
    GetClientRect(window, &all);
    HGDIOBJ old = b.font ? SelectObject(dc, b.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kText);
    for (int k = 0; k < kKeys; ++k) {
        RECT key = KeyRect(all, k);
        Fill(dc, key, k == b.pressed ? kPressed : kBackground);
        const char16_t* word = b.english ? kKeyTable[k].english : kKeyTable[k].russian;
        DrawTextW(dc, W(word), -1, &key,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (old) SelectObject(dc, old);
    EndPaint(window, &ps);
    return 0;
}

void Start(const Key& key) {
    WCHAR cmdline[MAX_PATH];
    lstrcpyW(cmdline, W(key.cmdline));
    CreateProcessW(W(key.program), cmdline, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                   nullptr);
}

LRESULT OnButtonDown(HWND window, LPARAM lParam) {
    B().pressed = KeyAt(window, short(LOWORD(lParam)));
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

LRESULT OnButtonUp(HWND window, LPARAM lParam) {
    BarState& b = B();
    const int pressed = b.pressed;
    b.pressed = -1;
    if (GetCapture() == window) ReleaseCapture();
    InvalidateRect(window, nullptr, FALSE);
    RECT all;
    GetClientRect(window, &all);
    const int y = short(HIWORD(lParam));
    if (pressed >= 0 && y >= 0 && y < all.bottom && KeyAt(window, short(LOWORD(lParam))) == pressed)
        Start(kKeyTable[pressed]);
    return 0;
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: return OnPaint(window);
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN: return OnButtonDown(window, lParam);
        case WM_LBUTTONUP: return OnButtonUp(window, lParam);
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int SoftKeyBarHeight() {
    return 26 * ce::ScaleUnit();
}

HWND CreateSoftKeyBar(bool english) {
    BarState& b = B();
    if (b.window && IsWindow(b.window)) return b.window;
    WNDCLASSW wc{};
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = kBarClass;
    RegisterClassW(&wc);
    b.english = english;
    b.pressed = -1;
    // At 96 dpi the keys take the system font, at 192 dpi one of twice its size.
    if (ce::ScaleUnit() > 1) {
        LOGFONTW lf{};
        lf.lfHeight = -12 * ce::ScaleUnit();
        lf.lfWeight = FW_NORMAL;
        b.font = CreateFontIndirectW(&lf);
    }
    const int height = SoftKeyBarHeight();
    b.window = CreateWindowExW(0, kBarClass, W(u""), WS_POPUP | WS_VISIBLE, 0,
                               ce::Device().screenHeight - height, ce::Device().screenWidth, height,
                               nullptr, nullptr, nullptr, nullptr);
    return b.window;
}

void DestroySoftKeyBar() {
    BarState& b = B();
    if (b.window && IsWindow(b.window)) DestroyWindow(b.window);
    b.window = nullptr;
    if (b.font) DeleteObject(b.font);
    b.font = nullptr;
    UnregisterClassW(kBarClass, nullptr);
}

}  // namespace host
