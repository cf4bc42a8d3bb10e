// TodayProtocol - see TodayProtocol.h.
//
// Sections: the item list (registry), the state, the protocol steps, the window procedure
// (a dispatch table), opening and closing.
#include "TodayProtocol.h"

#include <todaycmn.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Selection.h"
#include "common/EventLines.h"
#include "common/Json.h"
#include "common/Utf8.h"

namespace host {
namespace {

// WCHAR is char16_t on our layer and wchar_t on Win32; both are UTF-16 code units.
const WCHAR* W(const char16_t* s) {
    return reinterpret_cast<const WCHAR*>(s);
}
std::string Utf8(const std::u16string& s) {
    return kb::Utf8FromUtf16(s);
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

// One item's key; false when it names no module.
bool ReadItemEntry(HKEY list, const WCHAR* name, DWORD length, ItemEntry& e, LONG& failure) {
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(list, name, 0, 0, &h);
    if (r != ERROR_SUCCESS) {
        if (r != ERROR_FILE_NOT_FOUND) failure = r;
        return false;
    }
    e.name.assign(reinterpret_cast<const char16_t*>(name), length);
    bool hasDll = QueryText(h, u"DLL", e.dll, failure);
    QueryNumber(h, u"Enabled", e.enabled, failure);
    QueryNumber(h, u"Order", e.order, failure);
    RegCloseKey(h);
    return hasDll && !e.dll.empty();
}

// The items under HKEY_LOCAL_MACHINE\Software\Microsoft\Today\Items, in their order; no key
// means no items. False (with error) when the registry cannot be read.
bool ReadItemList(TodayEnvironment& env, std::vector<ItemEntry>& items, std::string& error) {
    items.clear();
    HKEY list = nullptr;
    LONG failure = RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(kTodayItemsKey), 0, 0, &list);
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
        ItemEntry e;
        if (ReadItemEntry(list, name, length, e, failure)) items.push_back(e);
    }
    if (list) RegCloseKey(list);
    if (failure != ERROR_SUCCESS) {
        std::string why = env.RegistryProblem();
        error = "the item list cannot be read from the device registry (error " +
                std::to_string(failure) + (why.empty() ? ")" : "): " + why);
        items.clear();
        return false;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemEntry& a, const ItemEntry& b) { return a.order < b.order; });
    return true;
}

// ---- The state ------------------------------------------------------------------------

constexpr WCHAR kHostClass[] = {'T', 'o', 'd', 'a', 'y', 'H', 'o', 's', 't', 0};
constexpr UINT kRefreshMs = 2000;
constexpr COLORREF kText = 0x00000000;
constexpr COLORREF kHighlight = 0x00C56A31;  // RGB(0x31, 0x6A, 0xC5)
constexpr COLORREF kHighlightedText = 0x00FFFFFF;
constexpr COLORREF kOwnerSeparator = 0x00D0C0B0;

struct HostItem {
    std::string name;  // "owner" or the item's registry name
    bool custom = false;
    HMODULE module = nullptr;
    PFNCUSTOMINITIALIZEITEM init = nullptr;
    TODAYLISTITEM record{};
    HWND window = nullptr;
    int top = -1;
    int height = -1;
};

struct HostState {
    TodayEnvironment* env = nullptr;
    HWND window = nullptr;
    std::vector<std::unique_ptr<HostItem>> items;  // items[0] is the owner line
    int selected = -1;
};

HostState& H() {
    static HostState state;
    return state;
}

TodayEnvironment& Env() {
    return *H().env;
}

int OwnerHeight() {
    return 22 * Env().Scale();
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
    RECT rc{0, 0, Env().ScreenWidth(), OwnerHeight()};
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
    Env().Event(kb::events::HostSelection(h.items[index]->name));
    if (h.items[index]->custom && h.items[index]->window)
        SendMessageW(h.items[index]->window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
}

void Layout() {
    HostState& h = H();
    int y = OwnerHeight();
    const int width = Env().ScreenWidth();
    for (auto& item : h.items) {
        if (!item->custom || !item->window) continue;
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
    if (Env().OwnerTextChanged()) InvalidateOwner();
}

void StartItem(HostItem& item) {
    item.record.cyp = 0;
    item.record.hwndCustom = nullptr;
    item.top = item.height = -1;
    item.window = item.init ? item.init(&item.record, H().window) : nullptr;
    item.record.hwndCustom = item.window;
    if (item.window) Env().ItemStarted(item.window);
}

void StopItem(HostItem& item) {
    if (item.window && IsWindow(item.window)) {
        Env().ItemStopping(item.window);
        DestroyWindow(item.window);
    }
    item.window = nullptr;
}

void MoveByKey(NavKey key) {
    std::vector<int> list = SelectableItems();
    int at = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == H().selected) at = int(i);
    int next = MoveSelection(at, int(list.size()), key);
    if (next >= 0) Select(list[next]);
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
    const int s = Env().Scale();
    RECT owner{0, 0, all.right, OwnerHeight()};
    const bool selected = h.selected == 0;
    if (selected) FillColor(dc, owner, kHighlight);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? kHighlightedText : kText);
    Env().DrawOwnerText(dc, RECT{4 * s, 0, all.right - 4 * s, OwnerHeight()}, selected);
    // A thin line under the owner line, as the Today screen separates its items.
    FillColor(dc, RECT{0, OwnerHeight() - s, all.right, OwnerHeight()}, kOwnerSeparator);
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
    Env().Event(kb::events::HostTookSelection());
    int index = IndexOfWindow(reinterpret_cast<HWND>(wParam));
    if (index >= 0) Select(index);
    return 0;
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

LRESULT OnClose(HWND window) {
    if (Env().Close()) return 0;
    return DefWindowProcW(window, WM_CLOSE, 0, 0);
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
        case WM_CLOSE: return OnClose(window);
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// ---- Opening and closing ----------------------------------------------------------------

PFNCUSTOMINITIALIZEITEM ItemInitializer(HMODULE module) {
#ifdef _WIN32
    // Desktop Win32 looks an ordinal up through the narrow call.
    FARPROC entry = GetProcAddress(module, MAKEINTRESOURCEA(ORDINAL_INITIALIZEITEM));
#else
    FARPROC entry = GetProcAddressW(module, MAKEINTRESOURCEW(ORDINAL_INITIALIZEITEM));
#endif
    return reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(reinterpret_cast<void*>(entry));
}

void CopyText(const std::u16string& text, WCHAR (&out)[MAX_PATH]) {
    size_t n = std::min(text.size(), size_t(MAX_PATH - 1));
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
}

// The item's module and its record; null (with a problem line) when it cannot be loaded.
std::unique_ptr<HostItem> LoadItem(const ItemEntry& entry) {
    auto item = std::make_unique<HostItem>();
    item->name = Utf8(entry.name);
    item->custom = true;
    item->module = LoadLibraryW(W(entry.dll.c_str()));
    if (!item->module) {
        Env().Problem("the item " + item->name + " cannot be loaded from " + Utf8(entry.dll) +
                      " (error " + std::to_string(static_cast<unsigned long>(GetLastError())) +
                      ")");
        return nullptr;
    }
    item->init = ItemInitializer(item->module);
    if (!item->init) {
        Env().Problem("the item " + item->name + " has no ordinal 240");
        FreeLibrary(item->module);
        return nullptr;
    }
    TODAYLISTITEM& r = item->record;
    CopyText(entry.name, r.szName);
    CopyText(entry.dll, r.szDLLPath);
    r.tlit = tlitCustom;
    r.dwOrder = entry.order;
    r.fEnabled = entry.enabled ? TRUE : FALSE;
    r.hinstDLL = item->module;
    return item;
}

}  // namespace

bool OpenTodayScreen(TodayEnvironment& environment, const WCHAR* title, int top, int height,
                     std::string& error) {
    HostState& h = H();
    h.env = &environment;
    std::vector<ItemEntry> entries;
    if (!ReadItemList(environment, entries, error)) return false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = environment.Instance();
    wc.lpszClassName = kHostClass;
    if (!RegisterClassW(&wc)) {
        error = "cannot register the host window class";
        return false;
    }
    h.window = CreateWindowExW(0, kHostClass, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                               top, environment.ScreenWidth(), height, nullptr, nullptr,
                               environment.Instance(), nullptr);
    if (!h.window) {
        error = "cannot create the host window";
        return false;
    }
    auto owner = std::make_unique<HostItem>();
    owner->name = "owner";
    h.items.push_back(std::move(owner));
    for (const ItemEntry& entry : entries)
        if (auto item = LoadItem(entry)) h.items.push_back(std::move(item));
    for (auto& item : h.items)
        if (item->custom) StartItem(*item);
    SetFocus(h.window);
    QueryRefresh();
    SetTimer(h.window, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

HWND TodayWindow() {
    return H().window;
}

HWND FirstTodayItemWindow() {
    for (auto& item : H().items)
        if (item->custom && item->window) return item->window;
    return H().window;
}

void RestartTodayItems() {
    HostState& h = H();
    for (size_t i = 0; i < h.items.size(); ++i) {
        HostItem& item = *h.items[i];
        if (!item.custom || !item.init) continue;
        StopItem(item);
        StartItem(item);
        if (int(i) == h.selected && item.window)
            SendMessageW(item.window, WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
    }
    QueryRefresh();
    Env().ItemsRestarted();
    SetFocus(h.window);
}

std::vector<std::string> ChildWindowLines(HWND window, HWND focus) {
    auto utf8 = [](const WCHAR* text, int length) {
        return Utf8(std::u16string(reinterpret_cast<const char16_t*>(text),
                                   size_t(length > 0 ? length : 0)));
    };
    std::vector<std::string> lines;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR name[64];
        std::string line = "window " + utf8(name, GetClassNameW(child, name, 64));
        RECT r{};
        GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        for (POINT& p : corners) ScreenToClient(window, &p);
        for (long v : {long(GetDlgCtrlID(child)), long(corners[0].x), long(corners[0].y),
                       long(corners[1].x), long(corners[1].y)})
            line += " " + std::to_string(v);
        line += IsWindowVisible(child) ? " visible=1" : " visible=0";
        line += child == focus ? " focus=1 " : " focus=0 ";
        // The text by message, not GetWindowTextW: for a window of another process (the
        // Win32 host's started program) that gives only a caption, never an edit's text.
        std::vector<WCHAR> text(size_t(SendMessageW(child, WM_GETTEXTLENGTH, 0, 0)) + 1, 0);
        const LRESULT length = SendMessageW(child, WM_GETTEXT, WPARAM(text.size()),
                                            reinterpret_cast<LPARAM>(text.data()));
        line += kb::JsonQuote(utf8(text.data(), int(length)));
        lines.push_back(line);
    }
    return lines;
}

void CloseTodayScreen() {
    HostState& h = H();
    if (h.window) KillTimer(h.window, kRefreshTimer);
    for (auto& item : h.items)
        if (item->custom) StopItem(*item);
    for (auto& item : h.items)
        if (item->custom && item->module) FreeLibrary(item->module);
    if (h.window) DestroyWindow(h.window);
    h.window = nullptr;
    h.items.clear();
    h.selected = -1;
}

}  // namespace host
