// TestItem - a Today item for the host's tests. It writes a `testitem ...` line for every
// call and message of the host protocol it gets, so a test can check their order and
// contents, and it takes a few actions when tapped:
//   x < 50        posts TODAYM_TOOKSELECTION
//   50 <= x < 100 toggles the input panel
//   100 <= x < 150 shows notification 40 for TESTITEM_DURATION seconds (default 3)
//   150 <= x < 200 starts \Windows\missing.exe
//   200 <= x < 220 starts \Windows\testprog.exe with the command line "one two"
//   x >= 220      the same program named only by the command line "\"\Windows\testprog.exe\" three"
// Its height is TESTITEM_HEIGHT (default 40). Left is taken (USERNAVIGATION answers 1);
// every other key is left to the host.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "aygshell.h"
#include "kernel/EventLog.h"
#include "todaycmn.h"
#include "windows.h"

namespace {

// DllMain logs this value: static=1 shows that the initializer had taken effect by the time the
// entry point was called.
const bool g_staticSetUp = [] { return true; }();
// Set when the module is attached. InitializeCustomItem compares the handle it is given with this
// one and creates the window with it, so the attach call has to come first.
HANDLE g_module = nullptr;
// The parent window from InitializeCustomItem. It is stored before the item's window is created,
// because painting and taps send their messages to it.
HWND g_host = nullptr;
// Made for each window in InitializeCustomItem and freed in WM_DESTROY. There is one brush for the
// whole module, so only one item window may exist at a time.
HBRUSH g_brush = nullptr;
bool g_selected = false;
// Counts only this item's own toggles; it isn't read back from the input panel.
bool g_sip = false;
constexpr CLSID kClsid = {0x1234abcd, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr WCHAR kClass[] = u"TestItem";

void Log(const std::string& line) {
    ce::LogEvent("testitem " + line);
}

// A COLORREF keeps red in its lowest byte, so the bytes are taken from low to high to print
// RRGGBB: RGB(255, 0, 0) is 0x0000FF and gives "FF0000".
std::string Hex(COLORREF c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                  unsigned((c >> 16) & 0xFF));
    return buf;
}

// An unset or empty variable gives the fallback, but text that isn't a number gives 0, as atoi
// does. The variable is read again at each call.
int EnvNumber(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

void Start(const WCHAR* path, const WCHAR* cmdline) {
    // CreateProcessW takes a writable command line, so the literal is copied into a local string
    // first. A null command line is still passed on as null.
    std::u16string line = cmdline ? cmdline : u"";
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(path, cmdline ? reinterpret_cast<LPWSTR>(line.data()) : nullptr,
                             nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
    Log("process ok=" + std::to_string(ok) + " error=" + std::to_string(ok ? 0 : GetLastError()));
    // On success the caller owns both handles. Closing them doesn't end the started program.
    if (ok) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// The first matching bound wins, so x = 210 fails the tests up to 200 and starts testprog. y is
// logged but doesn't affect the choice.
void OnTap(HWND window, int x, int y) {
    Log("tap x=" + std::to_string(x) + " y=" + std::to_string(y));
    if (x < 50) {
        // Posted, not sent, so this tap is finished before the host deals with the request.
        PostMessageW(g_host, TODAYM_TOOKSELECTION, reinterpret_cast<WPARAM>(window), 0);
    } else if (x < 100) {
        g_sip = !g_sip;
        SipShowIM(g_sip ? SIPF_ON : SIPF_OFF);
    } else if (x < 150) {
        SHNOTIFICATIONDATA nd{};
        nd.cbStruct = sizeof nd;
        nd.dwID = 40;
        nd.npPriority = SHNP_INFORM;
        nd.csDuration = DWORD(EnvNumber("TESTITEM_DURATION", 3));
        // The class id and the number 40 together identify the notification; ItemProc passes the
        // same pair to remove it. hwndSink makes this window the one that hears of its dismissal.
        nd.clsid = kClsid;
        nd.hwndSink = window;
        nd.pszHTML = u"<b>16 march 2024</b><br/>Event saved";
        nd.pszTitle = u"Korbintal";
        SHNotificationAdd(&nd);
    } else if (x < 200) {
        Start(u"\\Windows\\missing.exe", u"a b");
    } else if (x < 220) {
        Start(u"\\Windows\\testprog.exe", u"one two");
    } else {
        Start(nullptr, u"\"\\Windows\\testprog.exe\" three");
    }
}

// A selected item fills itself with the host's highlight color, asked for at each paint. Otherwise
// the host draws its background into this window. The red mark comes last so that it stays visible
// either way; it covers 4 by 4 pixels, as the right and bottom edges are exclusive.
void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT rc;
    GetClientRect(window, &rc);
    if (g_selected) {
        HBRUSH b = CreateSolidBrush(
            COLORREF(SendMessageW(g_host, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHT, 0)));
        FillRect(dc, &rc, b);
        DeleteObject(b);
    } else {
        TODAYDRAWWATERMARKINFO info{dc, rc, window};
        SendMessageW(g_host, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
    }
    RECT mark{2, 2, 6, 6};
    FillRect(dc, &mark, g_brush);
    EndPaint(window, &ps);
}

LRESULT CALLBACK ItemProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: Paint(window); return 0;
        // The casts to short keep the sign: a coordinate of 0xFFFF is -1, not 65535.
        case WM_LBUTTONDOWN: OnTap(window, short(LOWORD(lParam)), short(HIWORD(lParam))); return 0;
        case WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
            auto* item = reinterpret_cast<TODAYLISTITEM*>(wParam);
            DWORD want = DWORD(EnvNumber("TESTITEM_HEIGHT", 40));
            Log("query cyp=" + std::to_string(item ? item->cyp : 0));
            // TRUE tells the host that the height has changed. With the default, a first query
            // with 0 sets 40 and answers TRUE; the next one arrives with 40 and gets FALSE.
            // Answering TRUE each time would report a change that didn't happen.
            if (!item || item->cyp == want) return FALSE;
            item->cyp = want;
            return TRUE;
        }
        case WM_TODAYCUSTOM_RECEIVEDSELECTION:
            Log("received-selection");
            g_selected = true;
            // Paint picks the background from g_selected, so each change of the flag needs a
            // repaint.
            InvalidateRect(window, nullptr, FALSE);
            return 1;
        case WM_TODAYCUSTOM_LOSTSELECTION:
            Log("lost-selection");
            g_selected = false;
            InvalidateRect(window, nullptr, FALSE);
            return 1;
        case WM_TODAYCUSTOM_USERNAVIGATION:
            Log("navigation key=" + std::to_string(wParam));
            return wParam == VK_LEFT ? 1 : 0;
        case WM_TODAYCUSTOM_ACTION: Log("action"); return 1;
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMSHN*>(lParam);
            if (nm->hdr.code == SHNN_DISMISS) {
                Log("dismissed id=" + std::to_string(wParam) +
                    " timeout=" + std::to_string(nm->fTimeout));
                // The notification is removed only after it is reported as dismissed; other
                // notification codes are ignored.
                SHNotificationRemove(&kClsid, DWORD(wParam));
            }
            return 0;
        }
        case WM_DESTROY:
            Log("destroy");
            DeleteObject(g_brush);
            g_brush = nullptr;
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// What the loader gives the module about itself: its exports, its path and resources.
void LogModule(HINSTANCE module) {
    FARPROC byOrdinal = GetProcAddressW(module, MAKEINTRESOURCEW(240));
    FARPROC byName = GetProcAddressW(module, u"InitializeCustomItem");
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    Log("exports ordinal=" + std::to_string(byOrdinal != nullptr) +
        " name=" + std::to_string(byName != nullptr) + " path=" + ce::JsonQuoteWide(path) +
        " length=" + std::to_string(length));

    HRSRC found = FindResourceW(module, u"hi_res_aware", u"CEUX");
    const BYTE* data =
        found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
    HRSRC numbered = FindResourceW(module, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(300));
    // "#5" and "#300" are the text forms of the numbers 5 and 300, so this lookup should find the
    // same resource as the one above. The log shows the comparison as hash=.
    HRSRC byHash = FindResourceW(module, u"#5", u"#300");
    DWORD numberedSize = SizeofResource(module, numbered);
    // Only the error code matters here, and it must be read before the next call can overwrite it.
    FindResourceW(module, u"NOTHERE", u"CEUX");
    DWORD missingName = GetLastError();
    FindResourceW(module, u"HI_RES_AWARE", u"OTHER");
    DWORD missingType = GetLastError();
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(400));
    // Joins the two data bytes into a word, low byte first: 01 00 prints 1. A resource that wasn't
    // found prints -1.
    Log("resources hires=" + std::to_string(data ? data[0] | data[1] << 8 : -1) +
        " size=" + std::to_string(SizeofResource(module, found)) + " numbered=" +
        std::to_string(numberedSize) + " hash=" + std::to_string(byHash == numbered) +
        " missing-name=" + std::to_string(missingName) +
        " missing-type=" + std::to_string(missingType) + " icon=" + (icon ? "some" : "null"));
}

}  // namespace

// The window class must be registered before InitializeCustomItem creates a window of it, and it
// is removed again on detach so that the module can be loaded anew.
BOOL WINAPI DllMain(HANDLE module, DWORD reason, LPVOID) {
    Log("entry reason=" + std::to_string(reason) + " static=" + std::to_string(g_staticSetUp));
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        WNDCLASSW wc{};
        wc.lpfnWndProc = ItemProc;
        wc.hInstance = reinterpret_cast<HINSTANCE>(module);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassW(kClass, reinterpret_cast<HINSTANCE>(module));
    }
    return TRUE;
}

extern "C" HWND APIENTRY InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
    Log("init enabled=" + std::to_string(item->fEnabled) +
        " hinst=" + (item->hinstDLL == reinterpret_cast<HINSTANCE>(g_module) ? "module" : "other") +
        " cyp=" + std::to_string(item->cyp));
    // A disabled item gets no window, and nothing is stored or created for it, so there is nothing
    // to free later.
    if (!item->fEnabled) return nullptr;
    LogModule(item->hinstDLL);
    g_host = parent;
    Log("colors text=" + Hex(COLORREF(SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0))) +
        " highlight=" +
        Hex(COLORREF(SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHT, 0))) +
        " highlighted=" +
        Hex(COLORREF(SendMessageW(parent, TODAYM_GETCOLOR, TODAYCOLOR_HIGHLIGHTEDTEXT, 0))));
    g_brush = CreateSolidBrush(RGB(255, 0, 0));
    g_selected = false;
    RECT rc;
    GetClientRect(parent, &rc);
    // As wide as the parent but 0 high: the height is given separately, in the answer to
    // WM_TODAYCUSTOM_QUERYREFRESHCACHE.
    HWND w = CreateWindowExW(0, kClass, kClass, WS_CHILD | WS_VISIBLE, 0, 0, rc.right, 0, parent,
                             nullptr, reinterpret_cast<HINSTANCE>(g_module), nullptr);
    return w;
}
