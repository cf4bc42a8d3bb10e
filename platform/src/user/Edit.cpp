// Edit - the standard single-line "edit" control.
//
// The text lives in the window's own text (WM_SETTEXT/WM_GETTEXT of DefWindowProcW); the
// control keeps the caret (an index into the text) and the horizontal scroll in pixels.
// With ES_AUTOHSCROLL the text scrolls so that the caret stays in view; the caret is a
// steady one-pixel bar while the control has the focus (no blinking, so that a scripted
// run gives the same pixels every time).
#include <algorithm>
#include <vector>

#include "gdi/HandleTable.h"
#include "user/Window.h"
#include "user/WindowClass.h"

using namespace ce::user;

namespace {

constexpr int kMargin = 2;  // between the border and the text
constexpr int kDefaultLimit = 30000;

struct EditState : ControlState {
    int caret = 0;
    int scroll = 0;
    int limit = kDefaultLimit;
    bool focused = false;
};

EditState& StateOf(Window* w) {
    if (!w->control) w->control = std::make_unique<EditState>();
    return static_cast<EditState&>(*w->control);
}

HFONT FontOf(Window* w) {
    return w->font ? w->font : ce::gdi::SystemFont(w->unit);
}

int Border(const Window* w) {
    return (w->style & WS_BORDER) ? 1 : 0;
}

// Width in pixels of the first n characters of the text.
int PrefixWidth(HDC dc, const std::u16string& text, int n) {
    if (n <= 0) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), n, &size);
    return size.cx;
}

void Notify(HWND hwnd, Window* w, WORD code) {
    if (!w->parent) return;
    SendMessageW(w->parent->handle, WM_COMMAND, MAKEWPARAM(w->id, code),
                 reinterpret_cast<LPARAM>(hwnd));
}

void FillBox(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
}

void Paint(HWND hwnd, Window* w) {
    EditState& st = StateOf(w);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    const int width = w->Width(), height = w->Height(), border = Border(w);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillBox(dc, 0, 0, width, height, white);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(w));
    SIZE lineSize{};
    GetTextExtentPoint32W(dc, u"Ag", 2, &lineSize);
    const int areaLeft = border + kMargin, areaRight = width - border - kMargin;
    const int areaWidth = std::max(1, areaRight - areaLeft);
    const int caretX = PrefixWidth(dc, w->text, st.caret);
    if (w->style & ES_AUTOHSCROLL) {
        if (caretX - st.scroll > areaWidth - 1) st.scroll = caretX - areaWidth + 1;
        if (caretX - st.scroll < 0) st.scroll = caretX;
    } else {
        st.scroll = 0;
    }
    const int top = std::max(border, (height - lineSize.cy) / 2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (w->style & WS_DISABLED) ? RGB(128, 128, 128) : RGB(0, 0, 0));
    // The glyphs are placed at the widths the caret is measured with (a text's drawn
    // advances may differ from its measured ones by a pixel here and there).
    RECT textRect{areaLeft, top, areaRight, height - border};
    if (!w->text.empty()) {
        thread_local std::vector<INT> dx;
        dx.resize(w->text.size());
        for (size_t i = 0; i < w->text.size(); ++i) {
            SIZE one{};
            GetTextExtentPoint32W(dc, w->text.data() + i, 1, &one);
            dx[i] = one.cx;
        }
        ExtTextOutW(dc, areaLeft - st.scroll, top, ETO_CLIPPED, &textRect, w->text.c_str(),
                    UINT(w->text.size()), dx.data());
    }
    // Text scrolled out to the left is cut at the text area.
    FillBox(dc, border, border, areaLeft, height - border, white);
    if (st.focused) {
        int x = areaLeft + caretX - st.scroll;
        FillBox(dc, x, top, x + 1, std::min(height - border, top + lineSize.cy), black);
    }
    if (border) {
        FillBox(dc, 0, 0, width, 1, black);
        FillBox(dc, 0, height - 1, width, height, black);
        FillBox(dc, 0, 0, 1, height, black);
        FillBox(dc, width - 1, 0, width, height, black);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// The first index in [0, n] whose prefix is at least target pixels wide (n + 1: none).
// Prefix widths never shrink as the prefix grows, so a binary search finds it with about
// log2(n) measurements instead of one for every prefix of a long text.
int FirstPrefixAtLeast(HDC dc, const std::u16string& text, int n, int target) {
    int lo = 0, hi = n + 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (PrefixWidth(dc, text, mid) >= target)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The caret index nearest to client x; of indices equally near, the first.
int CaretAt(Window* w, int x) {
    EditState& st = StateOf(w);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(w));
    const int target = x - (Border(w) + kMargin) + st.scroll;
    const int n = int(w->text.size());
    int best = FirstPrefixAtLeast(dc, w->text, n, target);
    if (best > n) {
        // The text ends before x: its end, or the first index of the same width.
        best = FirstPrefixAtLeast(dc, w->text, n, PrefixWidth(dc, w->text, n));
    } else if (best > 0) {
        // The caret before the character that x falls into, when that side is as near.
        const int before = PrefixWidth(dc, w->text, best - 1);
        if (target - before <= PrefixWidth(dc, w->text, best) - target)
            best = FirstPrefixAtLeast(dc, w->text, best - 1, before);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return best;
}

LRESULT OnChar(HWND hwnd, Window* w, WCHAR c) {
    EditState& st = StateOf(w);
    if (w->style & ES_READONLY) return 0;
    if (c == 8) {
        if (st.caret == 0) return 0;
        w->text.erase(size_t(st.caret - 1), 1);
        --st.caret;
    } else if (c < 0x20) {
        return 0;  // Enter, Tab, Escape and other controls do nothing in a single line
    } else {
        if (int(w->text.size()) >= st.limit) return 0;
        w->text.insert(size_t(st.caret), 1, c);
        ++st.caret;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, w, EN_CHANGE);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, Window* w, UINT key) {
    EditState& st = StateOf(w);
    const int length = int(w->text.size());
    int caret = st.caret;
    bool changed = false;
    switch (key) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(length, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = length; break;
        case VK_DELETE:
            if (caret < length && !(w->style & ES_READONLY)) {
                w->text.erase(size_t(caret), 1);
                changed = true;
            }
            break;
        default: return 0;
    }
    if (caret != st.caret || changed) {
        st.caret = caret;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (changed) Notify(hwnd, w, EN_CHANGE);
    return 0;
}

}  // namespace

namespace ce::user {

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return 0;
    EditState& st = StateOf(w);
    switch (message) {
        case WM_CREATE: st.caret = 0; return 0;
        case WM_PAINT: Paint(hwnd, w); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_CHAR: return OnChar(hwnd, w, WCHAR(wParam));
        case WM_KEYDOWN: return OnKeyDown(hwnd, w, UINT(wParam));
        case WM_KEYUP: return 0;
        case WM_LBUTTONDOWN:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            if ((w = FindWindowRecord(hwnd))) {
                StateOf(w).caret = CaretAt(w, short(LOWORD(lParam)));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_SETFOCUS:
            st.focused = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            st.focused = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETTEXT: {
            DefWindowProcW(hwnd, message, wParam, lParam);
            if (int(w->text.size()) > st.limit) w->text.resize(size_t(st.limit));
            st.caret = 0;
            st.scroll = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_SETSEL: {
            int end = int(LPARAM(lParam));
            int length = int(w->text.size());
            st.caret = (end < 0 || end > length) ? length : end;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case EM_LIMITTEXT:
            st.limit = wParam ? int(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : kDefaultLimit;
            return 0;
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ce::user
