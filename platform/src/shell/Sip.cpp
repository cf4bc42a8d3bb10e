// Sip - SipShowIM: the input panel, a keyboard drawn over the bottom of the screen.
//
// Every call writes `sip on` or `sip off` to the event log. The panel is a top-level
// window of its own (topmost); it is only a picture: the script's `type` command and the
// desktop keyboard deliver characters to the focused window instead.
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "windows.h"
#include "aygshell.h"

namespace {

constexpr WCHAR kSipClass[] = u"CeInputPanel";
HWND g_panel = nullptr;

constexpr const char16_t* kRows[] = {u"1234567890", u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};

void Fill(HDC dc, int l, int t, int r, int b, COLORREF color) {
    RECT rc{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void PaintPanel(HWND window, HDC dc) {
    RECT rc;
    GetClientRect(window, &rc);
    Fill(dc, 0, 0, rc.right, rc.bottom, 0x00A0A0A0);
    const int rows = 5;
    const int keyH = rc.bottom / rows;
    const int keyW = rc.right / 10;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x00000000);
    for (int r = 0; r < 4; ++r) {
        const char16_t* keys = kRows[r];
        int count = 0;
        while (keys[count]) ++count;
        int x0 = (rc.right - count * keyW) / 2;
        for (int k = 0; k < count; ++k) {
            RECT key{x0 + k * keyW + 1, r * keyH + 1, x0 + (k + 1) * keyW - 1, (r + 1) * keyH - 1};
            Fill(dc, key.left, key.top, key.right, key.bottom, 0x00F0F0F0);
            DrawTextW(dc, reinterpret_cast<LPCWSTR>(&keys[k]), 1, &key,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    // The space bar.
    Fill(dc, 2 * keyW + 1, 4 * keyH + 1, 8 * keyW - 1, 5 * keyH - 1, 0x00F0F0F0);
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
