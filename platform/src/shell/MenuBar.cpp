// MenuBar - SHCreateMenuBar: the soft-key bar at the bottom of the screen.
//
// The bar is a top-level window of its own, as on the device, 26 pixels high (times the
// scale unit, screen width / 240), across the whole screen width at its bottom. With
// SHCMBF_HMENU the menu resource nToolBarId of hInstRes is read from its binary template:
// the first top-level item becomes the left soft key, the second the right one. Each key is
// a child window of the bar whose control id is the item's command id, so that a press (a
// tap, or the script's `command ID`) reaches the bar as WM_COMMAND with that id; the bar
// passes WM_COMMAND with the id (notification code 0, lParam 0) on to hwndParent, the way
// a menu choice arrives. Pop-ups and items past the second are not shown.
#include <map>
#include <string>
#include <vector>

#include "aygshell.h"
#include "kernel/Device.h"
#include "shell/MenuTemplate.h"
#include "user/ScrollView.h"
#include "windows.h"

namespace ce::shell {

namespace {

constexpr WCHAR kBarClass[] = u"CeSoftKeyBar";
constexpr WCHAR kKeyClass[] = u"CeSoftKey";
constexpr int kBarHeight = 26;
constexpr COLORREF kDefaultBackground = RGB(32, 56, 112);
constexpr COLORREF kPressedBackground = RGB(88, 132, 214);
constexpr COLORREF kKeyText = RGB(255, 255, 255);

struct BarState {
    HWND owner = nullptr;
    COLORREF background = kDefaultBackground;
    HFONT font = nullptr;
};

std::map<HWND, BarState>& Bars() {
    static std::map<HWND, BarState> bars;
    return bars;
}

std::map<HWND, bool>& PressedKeys() {
    static std::map<HWND, bool> keys;
    return keys;
}

// "&Save" shows as "Save"; "&&" is a literal ampersand.
std::u16string WithoutMnemonics(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

const BarState* StateOf(HWND bar) {
    auto it = Bars().find(bar);
    return it == Bars().end() ? nullptr : &it->second;
}

LRESULT CALLBACK KeyProc(HWND key, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(key, &ps);
            RECT client;
            GetClientRect(key, &client);
            const BarState* bar = StateOf(GetParent(key));
            COLORREF back = bar ? bar->background : kDefaultBackground;
            if (PressedKeys()[key]) back = kPressedBackground;
            HBRUSH brush = CreateSolidBrush(back);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            HGDIOBJ oldFont = nullptr;
            if (bar && bar->font) oldFont = SelectObject(dc, bar->font);
            WCHAR text[128];
            GetWindowTextW(key, text, 128);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kKeyText);
            DrawTextW(dc, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (oldFont) SelectObject(dc, oldFont);
            EndPaint(key, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            PressedKeys()[key] = true;
            SetCapture(key);
            InvalidateRect(key, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            bool wasPressed = PressedKeys()[key];
            PressedKeys()[key] = false;
            if (GetCapture() == key) ReleaseCapture();
            InvalidateRect(key, nullptr, FALSE);
            RECT client;
            GetClientRect(key, &client);
            POINT pt{LONG(SHORT(LOWORD(lParam))), LONG(SHORT(HIWORD(lParam)))};
            if (wasPressed && PtInRect(&client, pt)) {
                HWND bar = GetParent(key);
                SendMessageW(bar, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(key), BN_CLICKED),
                             reinterpret_cast<LPARAM>(key));
            }
            return 0;
        }
        case WM_DESTROY: PressedKeys().erase(key); return 0;
        default: return DefWindowProcW(key, message, wParam, lParam);
    }
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(bar, &ps);
            RECT client;
            GetClientRect(bar, &client);
            const BarState* state = StateOf(bar);
            HBRUSH brush = CreateSolidBrush(state ? state->background : kDefaultBackground);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(bar, &ps);
            return 0;
        }
        case WM_COMMAND: {
            // A key was pressed: the owner gets the menu item's id as a menu choice. While the
            // owner is disabled (a modal dialog of it is open) the keys do nothing.
            const BarState* state = StateOf(bar);
            if (state && IsWindow(state->owner) &&
                !(DWORD(GetWindowLongW(state->owner, GWL_STYLE)) & WS_DISABLED))
                SendMessageW(state->owner, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
            return 0;
        }
        case WM_DESTROY: {
            auto it = Bars().find(bar);
            if (it != Bars().end()) {
                if (it->second.font) DeleteObject(it->second.font);
                Bars().erase(it);
            }
            return 0;
        }
        default: return DefWindowProcW(bar, message, wParam, lParam);
    }
}

bool RegisterClasses() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = kBarClass;
    if (!RegisterClassW(&wc)) return false;
    wc.lpfnWndProc = KeyProc;
    wc.lpszClassName = kKeyClass;
    if (!RegisterClassW(&wc)) return false;
    registered = true;
    return true;
}

bool LoadMenuItems(HINSTANCE instance, UINT id, std::vector<MenuItem>& items) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCE(id), RT_MENU);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(instance, found);
    std::string error;
    return data && ParseMenuTemplate(static_cast<const uint8_t*>(data), size, items, error);
}

}  // namespace

}  // namespace ce::shell

BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    using namespace ce::shell;
    if (!pmbi || !IsWindow(pmbi->hwndParent)) return FALSE;

    std::vector<MenuItem> items;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        // Only menu resources are understood; toolbar resources are not.
        if (!(pmbi->dwFlags & SHCMBF_HMENU)) return FALSE;
        if (!LoadMenuItems(pmbi->hInstRes, pmbi->nToolBarId, items)) return FALSE;
    }
    if (!RegisterClasses()) return FALSE;

    const int s = ce::ScaleUnit();
    const int width = ce::Device().screenWidth;
    const int height = kBarHeight * s;
    const int top = ce::Device().screenHeight - height;
    DWORD style = WS_POPUP | ((pmbi->dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE);

    BarState state;
    state.owner = pmbi->hwndParent;
    if (pmbi->dwFlags & SHCMBF_COLORBK) state.background = pmbi->clrBk;
    if (s > 1) {
        LOGFONTW font = {};
        font.lfHeight = -12 * s;
        font.lfWeight = FW_NORMAL;
        state.font = CreateFontIndirectW(&font);
    }

    HWND bar = CreateWindowExW(0, kBarClass, u"", style, 0, top, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    if (!bar) {
        if (state.font) DeleteObject(state.font);
        return FALSE;
    }
    Bars()[bar] = state;

    // The first item on the left half, the second on the right half.
    for (size_t i = 0; i < items.size() && i < 2; ++i) {
        if (items[i].IsPopup()) continue;
        int left = i == 0 ? 0 : width / 2;
        int right = i == 0 ? width / 2 : width;
        std::u16string text = WithoutMnemonics(items[i].text);
        CreateWindowExW(0, kKeyClass, text.c_str(), WS_CHILD | WS_VISIBLE, left, 0, right - left,
                        height, bar, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(items[i].id)),
                        nullptr, nullptr);
    }
    pmbi->hwndMB = bar;
    // A program's window that reaches below the bar scrolls in the room above it.
    ce::user::KeepAboveSoftKeys(pmbi->hwndParent, top);
    return TRUE;
}
