// Sip - SipShowIM: the input panel, a keyboard drawn over the bottom of the screen.
//
// Every call writes `sip on` or `sip off` to the event log. The panel is a top-level
// window of its own (topmost); its letters are only a picture: the script's `type` command
// and the desktop keyboard deliver characters to the focused window instead. The layout
// follows the device's language: Latin letters on an English device; on a Russian one the
// Cyrillic letters, with a key at the left of the space bar ("EN", or "РУ" on the Latin
// letters) that a tap switches between the two.
#include <algorithm>

#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "windows.h"
#include "aygshell.h"

namespace {

constexpr WCHAR kSipClass[] = u"CeInputPanel";
HWND g_panel = nullptr;

constexpr int kRowCount = 4;
constexpr const char16_t* kLatin[kRowCount] = {u"1234567890", u"qwertyuiop", u"asdfghjkl",
                                               u"zxcvbnm"};
constexpr const char16_t* kCyrillic[kRowCount] = {u"1234567890", u"йцукенгшщзх", u"фывапролджэ",
                                                  u"ячсмитьбю"};
bool g_cyrillic = false;  // the letters the panel shows now

int Length(const char16_t* keys) {
    int count = 0;
    while (keys[count]) ++count;
    return count;
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF color) {
    RECT rc{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// The layout's key width: the widest row across the panel.
int KeyWidth(const RECT& rc) {
    const char16_t* const* rows = g_cyrillic ? kCyrillic : kLatin;
    int widest = 0;
    for (int r = 0; r < kRowCount; ++r) widest = std::max(widest, Length(rows[r]));
    return rc.right / widest;
}

// The switch key at the left of the space bar (only on a Russian device).
RECT SwitchKey(const RECT& rc) {
    const int keyH = rc.bottom / (kRowCount + 1);
    const int keyW = rc.right / 10;
    return RECT{1, kRowCount * keyH + 1, 2 * keyW - 1, (kRowCount + 1) * keyH - 1};
}

void PaintPanel(HWND window, HDC dc) {
    RECT rc;
    GetClientRect(window, &rc);
    Fill(dc, 0, 0, rc.right, rc.bottom, 0x00A0A0A0);
    const int keyH = rc.bottom / (kRowCount + 1);
    const int keyW = KeyWidth(rc);
    const char16_t* const* rows = g_cyrillic ? kCyrillic : kLatin;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x00000000);
    for (int r = 0; r < kRowCount; ++r) {
        const char16_t* keys = rows[r];
        const int count = Length(keys);
        int x0 = (rc.right - count * keyW) / 2;
        for (int k = 0; k < count; ++k) {
            RECT key{x0 + k * keyW + 1, r * keyH + 1, x0 + (k + 1) * keyW - 1, (r + 1) * keyH - 1};
            Fill(dc, key.left, key.top, key.right, key.bottom, 0x00F0F0F0);
            DrawTextW(dc, reinterpret_cast<LPCWSTR>(&keys[k]), 1, &key,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    // The space bar, and on a Russian device the key that switches the letters.
    const int tenth = rc.right / 10;
    Fill(dc, 2 * tenth + 1, kRowCount * keyH + 1, 8 * tenth - 1, (kRowCount + 1) * keyH - 1,
         0x00F0F0F0);
    if (!ce::Device().english) {
        RECT key = SwitchKey(rc);
        Fill(dc, key.left, key.top, key.right, key.bottom, 0x00D8D8D8);
        DrawTextW(dc, g_cyrillic ? u"EN" : u"РУ", -1, &key,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

LRESULT OnTap(HWND window, LPARAM lParam) {
    RECT rc;
    GetClientRect(window, &rc);
    const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    RECT key = SwitchKey(rc);
    if (!ce::Device().english && PtInRect(&key, p)) {
        g_cyrillic = !g_cyrillic;
        InvalidateRect(window, nullptr, FALSE);
    }
    return 0;
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            PaintPanel(window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: return OnTap(window, lParam);
        case WM_DESTROY:
            if (g_panel == window) g_panel = nullptr;
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ShowPanel() {
    if (g_panel && IsWindow(g_panel)) return;
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PanelProc;
        wc.lpszClassName = kSipClass;
        registered = RegisterClassW(&wc) != 0;
    }
    // Each time it comes up the panel shows the device's own letters.
    g_cyrillic = !ce::Device().english;
    const int width = ce::Device().screenWidth;
    const int height = 80 * ce::ScaleUnit();
    g_panel = CreateWindowExW(WS_EX_TOPMOST, kSipClass, u"SIP", WS_POPUP | WS_VISIBLE, 0,
                              ce::Device().screenHeight - height, width, height, nullptr, nullptr,
                              nullptr, nullptr);
}

}  // namespace

BOOL WINAPI SipShowIM(DWORD dwFlag) {
    bool on = (dwFlag & SIPF_ON) != 0;
    ce::LogEvent(kb::events::Sip(on));
    if (on) {
        ShowPanel();
    } else if (g_panel) {
        HWND panel = g_panel;
        g_panel = nullptr;
        DestroyWindow(panel);
    }
    return TRUE;
}
