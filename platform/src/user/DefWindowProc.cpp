// DefWindowProc - the default handling of messages a window procedure leaves alone.
#include <algorithm>

#include "user/Window.h"
#include "user/WindowClass.h"

using namespace ce::user;

namespace {

// A class background given as a system colour number plus one, as programs may pass it.
COLORREF SystemColor(uintptr_t index) {
    switch (index) {
        case 5: return RGB(255, 255, 255);   // window
        case 15: return RGB(192, 192, 192);  // button face
        case 0: return RGB(192, 192, 192);   // scroll bar
        case 1: return RGB(0, 128, 128);     // background
    }
    return RGB(255, 255, 255);
}

// Returns 1 only when it filled the window; with no class, no brush or no device context it
// returns 0, which BeginPaint passes on to the program as a set fErase.
LRESULT EraseBackground(Window* w, HDC dc) {
    HBRUSH brush = w->windowClass ? w->windowClass->background : nullptr;
    if (!brush || !dc) return 0;
    RECT r{0, 0, w->Width(), w->Height()};
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // Small values are colour numbers, not handles: 6 becomes SystemColor(5), white. Null was
    // turned away above, so value - 1 cannot wrap.
    if (value <= 0x40) {
        HBRUSH temporary = CreateSolidBrush(SystemColor(value - 1));
        FillRect(dc, &r, temporary);
        // Only the brush made here is deleted; the class's own brush is needed for later erases.
        DeleteObject(temporary);
    } else {
        FillRect(dc, &r, brush);
    }
    return 1;
}

}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_ERASEBKGND: return EraseBackground(w, reinterpret_cast<HDC>(wParam));
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Even with nothing to draw, BeginPaint has to run: it takes the update region and has
            // the background erased.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SETTEXT: {
            const WCHAR* text = reinterpret_cast<const WCHAR*>(lParam);
            w->text = text ? std::u16string(text) : std::u16string();
            return TRUE;
        }
        case WM_GETTEXT: {
            WCHAR* buffer = reinterpret_cast<WCHAR*>(lParam);
            int max = int(wParam);
            if (!buffer || max <= 0) return 0;
            // The buffer size includes the terminator: ten characters with max 5 give n = 4, a
            // zero in buffer[4] and a result of 4. With max 1 only the zero is written.
            int n = std::min(int(w->text.size()), max - 1);
            std::copy_n(w->text.data(), n, buffer);
            buffer[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam asks for a redraw; without it the new font shows at the next
            // paint.
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
        case WM_NOTIFY: return 0;
    }
    return 0;
}
