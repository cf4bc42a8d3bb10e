// Button - the standard "button" control: push button, check box and auto check box.
//
// Before painting, a button asks its parent for its brush with WM_CTLCOLORBTN (wParam the
// paint context, lParam the button); the parent may also set the context's text colour
// and background mode there. A click (stylus down and up inside, or BM_CLICK) toggles an
// auto check box and then sends WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), button) to the
// parent; the parent may destroy the button while handling it.
#include <algorithm>

#include "gdi/HandleTable.h"
#include "user/Window.h"
#include "user/WindowClass.h"

using namespace ce::user;

namespace {

// Runs the button control: it paints it, follows the stylus and reports clicks to the parent.
// ButtonProc receives the messages and keeps its flags in a ButtonState attached to the window's
// record. Stylus messages change the flags and ask for a repaint, and a release inside ends in
// Click, as BM_CLICK does. SetFocus and messages to the parent can run code that destroys the
// button, so after them the record is looked up again or left alone.
constexpr int kCheckBoxSize = 13;

// tracking lasts from stylus down to stylus up; pressed is true only while the stylus is also
// inside the button.
struct ButtonState : ControlState {
    bool checked = false;
    bool pressed = false;
    bool tracking = false;
};

// Creates the state on first use. The cast holds only while nothing but this control fills
// w->control for a button.
ButtonState& StateOf(Window* w) {
    if (!w->control) w->control = std::make_unique<ButtonState>();
    return static_cast<ButtonState&>(*w->control);
}

DWORD Kind(const Window* w) {
    return w->style & 0x0F;
}
bool IsCheckBox(const Window* w) {
    return Kind(w) == BS_CHECKBOX || Kind(w) == BS_AUTOCHECKBOX;
}

void FillBox(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, brush);
}

// Right and bottom are exclusive, so the one-pixel lines lie at r - 1 and b - 1, inside the box.
void Frame(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
    FillBox(dc, l, t, r, t + 1, brush);
    FillBox(dc, l, b - 1, r, b, brush);
    FillBox(dc, l, t, l + 1, b, brush);
    FillBox(dc, r - 1, t, r, b, brush);
}

void DrawCheckMark(HDC dc, int l, int t, int size, HBRUSH brush) {
    // A tick: down from the left third to the bottom, then up to the right, two pixels thick.
    int inner = size - 4;
    // For a 13-pixel box at 0,0, inner is 9 and low is 3: the stroke falls from x 2, rows 5-6, to
    // x 5, rows 8-9, then rises to x 10, rows 3-4.
    int x0 = l + 2, y0 = t + 2;
    int low = inner / 3;
    for (int i = 0; i <= low; ++i)
        FillBox(dc, x0 + i, y0 + inner / 2 + i - 1, x0 + i + 1, y0 + inner / 2 + i + 1, brush);
    for (int i = 0; x0 + low + i < l + size - 2; ++i) {
        int y = y0 + inner / 2 + low - i;
        FillBox(dc, x0 + low + i, std::max(y - 1, y0), x0 + low + i + 1, y + 1, brush);
    }
}

void Paint(HWND hwnd, Window* w) {
    ButtonState& st = StateOf(w);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    // These defaults are set before the parent is asked, so that whatever it changes in the
    // context stays in force.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    HBRUSH brush = nullptr;
    if (w->parent)
        brush = reinterpret_cast<HBRUSH>(SendMessageW(w->parent->handle, WM_CTLCOLORBTN,
                                                      reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(hwnd)));
    // The parent may have destroyed the button while choosing a brush, so w must not be used
    // before this lookup.
    if (!(w = FindWindowRecord(hwnd))) return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!brush)
        brush = static_cast<HBRUSH>(GetStockObject(IsCheckBox(w) ? WHITE_BRUSH : LTGRAY_BRUSH));
    const int width = w->Width(), height = w->Height();
    FillBox(dc, 0, 0, width, height, brush);
    // Set after the parent's turn, so a disabled button is grey whatever colour the parent chose.
    if (w->style & WS_DISABLED) SetTextColor(dc, RGB(128, 128, 128));
    HGDIOBJ oldFont = SelectObject(dc, w->font ? w->font : ce::gdi::SystemFont(w->unit));
    RECT textRect{3, 0, width - 3, height};
    UINT align = DT_CENTER;
    // The two horizontal alignment bits; both set means BS_CENTER. With neither set, a push button
    // centres its text and a check box aligns it left.
    DWORD h = w->style & 0x300;
    if (IsCheckBox(w)) {
        // The box shrinks to fit a small control. At height 20 it is 13 pixels with top at 3, and
        // the text starts at x 17.
        int box = std::min({kCheckBoxSize, width, height});
        int top = (height - box) / 2;
        FillBox(dc, 0, top, box, top + box,
                st.pressed ? static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)) : white);
        Frame(dc, 0, top, box, top + box, black);
        if (st.checked) DrawCheckMark(dc, 0, top, box, black);
        textRect.left = box + 4;
        align = (h == BS_CENTER) ? DT_CENTER : (h == BS_RIGHT) ? DT_RIGHT : DT_LEFT;
    } else {
        if (h == BS_LEFT)
            align = DT_LEFT;
        else if (h == BS_RIGHT)
            align = DT_RIGHT;
        Frame(dc, 0, 0, width, height, black);
        if (st.pressed) Frame(dc, 1, 1, width - 1, height - 1, black);
        if (st.pressed) OffsetRect(&textRect, 1, 1);
    }
    if (!w->text.empty() && !RectEmpty(textRect))
        DrawTextW(dc, w->text.c_str(), int(w->text.size()), &textRect,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void Click(HWND hwnd, Window* w) {
    ButtonState& st = StateOf(w);
    // Only the auto kind toggles itself; a plain check box changes through BM_SETCHECK alone.
    if (Kind(w) == BS_AUTOCHECKBOX) {
        st.checked = !st.checked;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Must stay the last step, since the parent may destroy the button in its handler.
    if (w->parent)
        SendMessageW(w->parent->handle, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
}

bool Inside(const Window* w, LPARAM lParam) {
    // The casts keep the sign: under capture a position left of or above the button arrives as,
    // say, 0xFFFF, meaning -1.
    int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    return x >= 0 && y >= 0 && x < w->Width() && y < w->Height();
}

}  // namespace

namespace ce::user {

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return 0;
    ButtonState& st = StateOf(w);
    switch (message) {
        case WM_PAINT: Paint(hwnd, w); return 0;
        // Claims the background is erased, because Paint fills the whole area itself.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // Focus handlers may have destroyed the button, so w is fetched again and st is not
            // used past this point.
            if (!(w = FindWindowRecord(hwnd))) return 0;
            // Capture brings moves and the release here even when they happen outside the button.
            SetCapture(hwnd);
            StateOf(w).tracking = true;
            StateOf(w).pressed = true;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_MOUSEMOVE:
            // Sliding out releases the pressed look and sliding back restores it, with a repaint
            // only on a change.
            if (st.tracking && st.pressed != Inside(w, lParam)) {
                st.pressed = !st.pressed;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP: {
            // A release whose press did not start on this button is not a click.
            if (!st.tracking) return 0;
            bool click = Inside(w, lParam);
            // The flags are reset and the capture released before Click, after which the button
            // may be gone.
            st.tracking = false;
            st.pressed = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            if (click) Click(hwnd, w);
            return 0;
        }
        case BM_CLICK: Click(hwnd, w); return 0;
        case BM_GETCHECK: return st.checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK: {
            // Any value other than BST_CHECKED clears the mark.
            bool checked = wParam == BST_CHECKED;
            if (checked != st.checked) {
                st.checked = checked;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case BM_GETSTATE: return (st.checked ? BST_CHECKED : 0) | (st.pressed ? BST_PUSHED : 0);
        case WM_SETTEXT:
            DefWindowProcW(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ce::user
