// TodayScreen - see TodayScreen.h.
//
// Sections: the item list (registry), the host window's state, the protocol steps, the
// window procedure (a dispatch table), and the run.
#include "TodayScreen.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "FirstLine.h"
#include "NavBar.h"
#include "Selection.h"
#include "SoftKeyBar.h"
#include "display/ScriptHooks.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "registry/RegistryStore.h"
#include "user/Timers.h"
#include "todaycmn.h"
#include "windows.h"
#include "winreg.h"

namespace host {
namespace {

LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

// ---- The item list --------------------------------------------------------------------

struct ItemEntry {
    std::u16string name;
    std::u16string dll;
    DWORD enabled = 1;
    DWORD order = 0;
};

// The registry's own failures (not a missing value) are passed on in failure.
bool QueryText(HKEY key, const char16_t* name, std::u16string& out, LONG& failure) {
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(key, W(name), nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<BYTE> bytes(size + 2, 0);
        r = RegQueryValueExW(key, W(name), nullptr, &type, bytes.data(), &size);
        if (r == ERROR_SUCCESS) {
            out.assign(reinterpret_cast<const char16_t*>(bytes.data()), size / 2);
            while (!out.empty() && out.back() == 0) out.pop_back();
            return true;
        }
    }
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND && r != ERROR_MORE_DATA) failure = r;
    return false;
}

bool QueryNumber(HKEY key, const char16_t* name, DWORD& out, LONG& failure) {
    DWORD type = 0, value = 0, size = sizeof value;
    LONG r = RegQueryValueExW(key, W(name), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value) {
        out = value;
        return true;
    }
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND && r != ERROR_MORE_DATA) failure = r;
    return false;
}

// The items under HKEY_LOCAL_MACHINE\Software\Microsoft\Today\Items, in their order; no key
// means no items. False (with error) when the registry cannot be read.
bool ReadItemList(std::vector<ItemEntry>& items, std::string& error) {
    items.clear();
    HKEY list = nullptr;
    LONG failure =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(u"Software\\Microsoft\\Today\\Items"), 0, 0, &list);
    if (failure == ERROR_FILE_NOT_FOUND) return true;
    for (DWORD index = 0; failure == ERROR_SUCCESS; ++index) {
        // Key names are at most 255 characters.
        WCHAR name[256];
        DWORD length = 256;
        LONG r = RegEnumKeyExW(list, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_MORE_DATA) continue;  // a name no key of ours has: not an item
        if (r != ERROR_SUCCESS) {
            failure = r;
            break;
        }
        HKEY h = nullptr;
        r = RegOpenKeyExW(list, name, 0, 0, &h);
        if (r != ERROR_SUCCESS) {
            if (r != ERROR_FILE_NOT_FOUND) failure = r;
            continue;
        }
        ItemEntry e;
        e.name.assign(name, length);
        bool hasDll = QueryText(h, u"DLL", e.dll, failure);
        QueryNumber(h, u"Enabled", e.enabled, failure);
        QueryNumber(h, u"Order", e.order, failure);
        RegCloseKey(h);
        if (hasDll && !e.dll.empty()) items.push_back(e);
    }
    if (list) RegCloseKey(list);
    if (failure != ERROR_SUCCESS) {
        std::string why;
        ce::registry::CheckOpen(why);
        error = "the item list cannot be read from the device registry (error " +
                std::to_string(failure) + (why.empty() ? ")" : "): " + why);
        items.clear();
        return false;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemEntry& a, const ItemEntry& b) { return a.order < b.order; });
    return true;
}

// ---- The host's state -----------------------------------------------------------------

constexpr WCHAR kHostClass[] = u"TodayHost";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 2000;
// In real time the refresh query may come up to a second late, with the item's own next
// tick, so that it costs no wake of its own: a Today screen idles at the item's pace.
constexpr UINT kRefreshToleranceMs = 1000;
constexpr COLORREF kText = 0x00000000;
constexpr COLORREF kHighlight = 0x00C56A31;  // RGB(0x31, 0x6A, 0xC5)
constexpr COLORREF kHighlightedText = 0x00FFFFFF;

struct HostItem {
    std::string name;  // "owner" or the item's registry name
    bool custom = false;
    HMODULE module = nullptr;
    PFNCUSTOMINITIALIZEITEM init = nullptr;
    TODAYLISTITEM record{};
    HWND window = nullptr;
    int top = 0;
    int height = 0;
};

struct HostState {
    HWND window = nullptr;
    std::vector<std::unique_ptr<HostItem>> items;  // items[0] is the owner line
    int selected = -1;
    HFONT font = nullptr;
    HFONT boldFont = nullptr;
    bool english = false;
    FirstLineTexts line;  // the first line's texts for the current date
    // The device's one form of the first line, chosen at the first paint.
    FirstLineLayout lineLayout;
    bool lineLaidOut = false;
};

HostState& H() {
    static HostState state;
    return state;
}

int Scale() {
    return ce::ScaleUnit();
}
int OwnerHeight() {
    return 22 * Scale();
}

FirstLineTexts CurrentFirstLine() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return FirstLineTextsFor(t, H().english);
}

int IndexOfWindow(HWND window) {
    auto& items = H().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->custom && items[i]->window == window) return int(i);
    return -1;
}

// The items that take part in the selection: the owner line and the items with a window.
std::vector<int> SelectableItems() {
    std::vector<int> list;
    auto& items = H().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->custom || items[i]->window) list.push_back(int(i));
    return list;
}

void InvalidateOwner() {
    RECT rc{0, 0, ce::Device().screenWidth, OwnerHeight()};
    InvalidateRect(H().window, &rc, TRUE);
}

// ---- Protocol steps --------------------------------------------------------------------

void Select(int index) {
    HostState& h = H();
    if (index == h.selected || index < 0 || index >= int(h.items.size())) return;
    int previous = h.selected;
    h.selected = index;
    if (previous >= 0 && h.items[previous]->custom && h.items[previous]->window)
        SendMessageW(h.items[previous]->window, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
    if (previous == 0 || index == 0) InvalidateOwner();
    ce::LogEvent("host selection item=" + h.items[index]->name);
    if (h.items[index]->custom && h.items[index]->window)
        SendMessageW(h.items[index]->window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
}

void Layout() {
    HostState& h = H();
    int y = OwnerHeight();
    const int width = ce::Device().screenWidth;
    for (auto& item : h.items) {
        if (!item->custom) continue;
        if (!item->window) continue;
        int height = int(item->record.cyp);
        if (item->top != y || item->height != height) {
            item->top = y;
            item->height = height;
            MoveWindow(item->window, 0, y, width, height, TRUE);
            InvalidateRect(h.window, nullptr, TRUE);
        }
        y += height;
    }
}

void QueryRefresh() {
    for (auto& item : H().items) {
        if (!item->custom || !item->window) continue;
        LRESULT changed = SendMessageW(item->window, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                       reinterpret_cast<WPARAM>(&item->record), 0);
        if (changed) InvalidateRect(item->window, nullptr, TRUE);
    }
    Layout();
    FirstLineTexts line = CurrentFirstLine();
    if (line.longDate != H().line.longDate) {
        H().line = line;
        InvalidateOwner();
    }
}

void StartItem(HostItem& item) {
    item.record.cyp = 0;
    item.record.hwndCustom = nullptr;
    item.top = item.height = -1;
    item.window = item.init ? item.init(&item.record, H().window) : nullptr;
    item.record.hwndCustom = item.window;
}

void UpdateScriptTarget() {
    for (auto& item : H().items) {
        if (item->custom && item->window) {
            ce::script::SetTargetWindow(item->window);
            return;
        }
    }
    ce::script::SetTargetWindow(H().window);
}

void RestartItems() {
    HostState& h = H();
    for (size_t i = 0; i < h.items.size(); ++i) {
        HostItem& item = *h.items[i];
        if (!item.custom || !item.init) continue;
        if (item.window && IsWindow(item.window)) DestroyWindow(item.window);
        item.window = nullptr;
        StartItem(item);
        if (int(i) == h.selected && item.window)
            SendMessageW(item.window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
    }
    QueryRefresh();
    UpdateScriptTarget();
    SetFocus(h.window);
}

// ---- The window procedure ---------------------------------------------------------------

void FillColor(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void DrawHost(HDC dc) {
    HostState& h = H();
    RECT all;
    GetClientRect(h.window, &all);
    FillColor(dc, all, kWatermarkColor);
    const int s = Scale();
    RECT owner{0, 0, all.right, OwnerHeight()};
    const bool selected = h.selected == 0;
    if (selected) FillColor(dc, owner, kHighlight);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? kHighlightedText : kText);
    RECT text{4 * s, 0, all.right - 4 * s, OwnerHeight()};
    if (!h.lineLaidOut) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        h.lineLayout = LayOutDeviceFirstLine(dc, h.boldFont, h.font, text.right - text.left,
                                             FirstLineGap(), h.english, now.wYear);
        h.lineLaidOut = true;
    }
    const FirstLineLayout layout = h.lineLayout;
    const std::u16string& date = layout.date == DateForm::Long ? h.line.longDate : h.line.shortDate;
    HGDIOBJ old = SelectObject(dc, h.boldFont);
    DrawTextW(dc, W(date.c_str()), int(date.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (layout.owner) {
        SelectObject(dc, h.font);
        DrawTextW(dc, W(h.line.owner.c_str()), int(h.line.owner.size()), &text,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    // A thin line under the owner line, as the Today screen separates its items.
    FillColor(dc, RECT{0, OwnerHeight() - s, all.right, OwnerHeight()}, 0x00D0C0B0);
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    DrawHost(dc);
    EndPaint(window, &ps);
    return 0;
}

LRESULT OnGetColor(WPARAM which) {
    switch (which) {
        case TODAYCOLOR_TEXT: return kText;
        case TODAYCOLOR_HIGHLIGHT: return kHighlight;
        case TODAYCOLOR_HIGHLIGHTEDTEXT: return kHighlightedText;
        default: return kText;
    }
}

LRESULT OnDrawWatermark(LPARAM lParam) {
    auto* info = reinterpret_cast<TODAYDRAWWATERMARKINFO*>(lParam);
    if (!info || !info->hdc) return FALSE;
    FillColor(info->hdc, info->rc, kWatermarkColor);
    return TRUE;
}

LRESULT OnTookSelection(WPARAM wParam) {
    ce::LogEvent("host took-selection");
    int index = IndexOfWindow(reinterpret_cast<HWND>(wParam));
    if (index >= 0) Select(index);
    return 0;
}

void MoveByKey(NavKey key) {
    std::vector<int> list = SelectableItems();
    int at = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == H().selected) at = int(i);
    int next = MoveSelection(at, int(list.size()), key);
    if (next >= 0) Select(list[next]);
}

LRESULT OnKeyDown(WPARAM vk) {
    HostState& h = H();
    HostItem* selected = h.selected >= 0 ? h.items[h.selected].get() : nullptr;
    const bool custom = selected && selected->custom && selected->window;
    NavKey key;
    switch (vk) {
        case VK_UP: key = NavKey::Up; break;
        case VK_DOWN: key = NavKey::Down; break;
        case VK_LEFT: key = NavKey::Left; break;
        case VK_RIGHT: key = NavKey::Right; break;
        case VK_RETURN:
            if (custom) SendMessageW(selected->window, WM_TODAYCUSTOM_ACTION, 0, 0);
            return 0;
        default: return 0;
    }
    if (custom && SendMessageW(selected->window, WM_TODAYCUSTOM_USERNAVIGATION, vk, 0) != 0)
        return 0;
    MoveByKey(key);
    return 0;
}

LRESULT OnLButtonDown(LPARAM lParam) {
    int y = short(HIWORD(lParam));
    if (y >= 0 && y < OwnerHeight()) Select(0);
    return 0;
}

LRESULT OnTimer(WPARAM id) {
    if (id == kRefreshTimer) QueryRefresh();
    return 0;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: return OnPaint(window);
        case WM_ERASEBKGND: return 1;
        case TODAYM_GETCOLOR: return OnGetColor(wParam);
        case TODAYM_DRAWWATERMARK: return OnDrawWatermark(lParam);
        case TODAYM_TOOKSELECTION: return OnTookSelection(wParam);
        case WM_KEYDOWN: return OnKeyDown(wParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(lParam);
        case WM_TIMER: return OnTimer(wParam);
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

HFONT MakeFirstLineFont(bool bold) {
    LOGFONTW lf{};
    lf.lfHeight = -11 * Scale();
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return CreateFontIndirectW(&lf);
}

int FirstLineGap() {
    return 8 * Scale();
}

bool DeviceInEnglish() {
    DWORD english = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(u"Software\\Ostravel\\Korbintal"), 0, 0, &key) !=
        ERROR_SUCCESS)
        return false;
    LONG failure = ERROR_SUCCESS;  // an unreadable value reads as Russian, the default
    QueryNumber(key, u"English", english, failure);
    RegCloseKey(key);
    return english != 0;
}

int RunTodayScreen(std::string& error) {
    HostState& h = H();
    std::vector<ItemEntry> entries;
    if (!ReadItemList(entries, error)) return 1;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = kHostClass;
    if (!RegisterClassW(&wc)) {
        error = "cannot register the host window class";
        return 1;
    }
    const int width = ce::Device().screenWidth, height = ce::Device().screenHeight;
    h.english = DeviceInEnglish();
    h.font = MakeFirstLineFont(false);
    h.boldFont = MakeFirstLineFont(true);
    h.line = CurrentFirstLine();
    // The Today screen lies below the navigation bar, which shows its title.
    CreateNavBar(h.english);
    const int top = NavBarHeight();
    const int bottom = height - SoftKeyBarHeight();  // the soft-key bar lies below it
    CreateSoftKeyBar(h.english);
    h.window = CreateWindowExW(0, kHostClass, W(h.english ? u"Today" : u"Сегодня"),
                               WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, top, width, bottom - top,
                               nullptr, nullptr, nullptr, nullptr);
    if (!h.window) {
        error = "cannot create the host window";
        return 1;
    }
    auto owner = std::make_unique<HostItem>();
    owner->name = "owner";
    h.items.push_back(std::move(owner));

    for (const ItemEntry& entry : entries) {
        auto item = std::make_unique<HostItem>();
        item->name = ce::Utf8FromWide(W(entry.name.c_str()));
        item->custom = true;
        item->module = LoadLibraryW(W(entry.dll.c_str()));
        if (!item->module) {
            std::fprintf(stderr, "todayhost: the item %s cannot be loaded from %s (error %lu)\n",
                         item->name.c_str(), ce::Utf8FromWide(W(entry.dll.c_str())).c_str(),
                         static_cast<unsigned long>(GetLastError()));
            continue;
        }
        item->init = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(reinterpret_cast<void*>(
            GetProcAddressW(item->module, MAKEINTRESOURCEW(ORDINAL_INITIALIZEITEM))));
        if (!item->init) {
            std::fprintf(stderr, "todayhost: the item %s has no ordinal 240\n", item->name.c_str());
            FreeLibrary(item->module);
            continue;
        }
        TODAYLISTITEM& r = item->record;
        size_t n = std::min(entry.name.size(), size_t(MAX_PATH - 1));
        std::copy_n(entry.name.begin(), n, r.szName);
        r.szName[n] = 0;
        n = std::min(entry.dll.size(), size_t(MAX_PATH - 1));
        std::copy_n(entry.dll.begin(), n, r.szDLLPath);
        r.szDLLPath[n] = 0;
        r.tlit = tlitCustom;
        r.dwOrder = entry.order;
        r.fEnabled = entry.enabled ? TRUE : FALSE;
        r.hinstDLL = item->module;
        h.items.push_back(std::move(item));
    }
    for (auto& item : h.items)
        if (item->custom) StartItem(*item);

    ce::script::RegisterCommand("restart",
                                [](const std::vector<std::string>& args, std::string& why) {
                                    if (!args.empty()) {
                                        why = "restart takes no arguments";
                                        return false;
                                    }
                                    RestartItems();
                                    return true;
                                });
    ce::script::SetKeyWindow(h.window);
    SetFocus(h.window);
    UpdateScriptTarget();
    QueryRefresh();
    SetTimer(h.window, kRefreshTimer, kRefreshMs, nullptr);
    ce::user::SetTimerTolerance(h.window, kRefreshTimer, kRefreshToleranceMs);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    KillTimer(h.window, kRefreshTimer);
    for (auto& item : h.items) {
        if (!item->custom) continue;
        if (item->window && IsWindow(item->window)) DestroyWindow(item->window);
        item->window = nullptr;
    }
    for (auto& item : h.items)
        if (item->custom && item->module) FreeLibrary(item->module);
    DestroyWindow(h.window);
    DestroySoftKeyBar();
    DestroyNavBar();
    DeleteObject(h.font);
    DeleteObject(h.boldFont);
    h.items.clear();
    return 0;
}

}  // namespace host
