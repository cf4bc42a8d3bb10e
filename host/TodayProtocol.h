// TodayProtocol - the Today screen's side of the custom item protocol, one source for both
// hosts: todayhost (host/TodayScreen.cpp, on our layer) and the Win32 Today host
// (win32/host/TodayHost.cpp, on Win32 under Wine), so that the side-by-side check compares
// one host on two platforms. Written against windows.h and todaycmn.h alone; what differs
// between the hosts (the screen's size, the scale, where event lines and problems go, the
// text of the first line, what happens around an item window) is a TodayEnvironment.
//
// The protocol:
// - the items are read from HKLM\Software\Microsoft\Today\Items (DLL, Enabled, Order; in
//   Order); each item's module is loaded, ordinal 240 is called with a TODAYLISTITEM
//   (fEnabled, hinstDLL, cyp 0 at first) and the host window;
// - WM_TODAYCUSTOM_QUERYREFRESHCACHE at start and every two seconds (kRefreshTimer); the
//   items are laid out from the top in order below the owner line, each as high as its cyp;
// - TODAYM_GETCOLOR answers the theme (text 000000, highlight 316AC5, highlighted text
//   FFFFFF), TODAYM_DRAWWATERMARK paints the light background;
// - TODAYM_TOOKSELECTION moves the selection to the item (`host took-selection`); every
//   move prints `host selection item=NAME` and sends LOSTSELECTION to the item that had it
//   and RECEIVEDSELECTION to the item that gets it; a tap on the owner line selects it;
// - keys: the selected custom item gets WM_TODAYCUSTOM_USERNAVIGATION first; when it
//   answers 0 the host moves the selection (Selection.h). The action key is
//   WM_TODAYCUSTOM_ACTION;
// - RestartTodayItems destroys each item window and calls ordinal 240 again.
//
// One Today screen at a time: the state is the module's.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace host {

// The background the host draws (also what TODAYM_DRAWWATERMARK paints), as COLORREF.
constexpr unsigned kWatermarkColor = 0x00F8F0E8;  // RGB(232, 240, 248)
// The key under HKEY_LOCAL_MACHINE whose subkeys are the Today screen's items.
inline constexpr char16_t kTodayItemsKey[] = u"Software\\Microsoft\\Today\\Items";
// The refresh query's timer on the host window.
constexpr UINT_PTR kRefreshTimer = 1;

// What a host gives the protocol.
class TodayEnvironment {
public:
    virtual ~TodayEnvironment() = default;
    // The module the host window class belongs to.
    virtual HINSTANCE Instance() { return nullptr; }
    virtual int ScreenWidth() = 0;
    // Screen pixels per 96-dpi unit: the owner line is 22 units high.
    virtual int Scale() = 0;
    virtual void Event(const std::string& line) = 0;
    // One line for standard error, without the host's name, which the host puts first.
    virtual void Problem(const std::string& text) = 0;
    // Why the registry cannot be read (empty when nothing more is known).
    virtual std::string RegistryProblem() { return std::string(); }
    // The first line's text inside text, in the colours already selected into dc.
    virtual void DrawOwnerText(HDC dc, const RECT& text, bool selected) = 0;
    // Asked at every refresh query: true when the first line's text has changed.
    virtual bool OwnerTextChanged() = 0;
    // An item window was made, or is about to be destroyed.
    virtual void ItemStarted(HWND) {}
    virtual void ItemStopping(HWND) {}
    // After a restart's refresh query, before the focus goes back to the host window.
    virtual void ItemsRestarted() {}
    // WM_CLOSE of the host window: true when the host handled it.
    virtual bool Close() { return false; }
};

// Registers the host window class and makes the host window (a popup at 0, top of the given
// height, titled title), reads the item list, loads and starts the items, asks the first
// refresh query and sets its timer. False with error when the window cannot be made or the
// item list cannot be read; an item that cannot be loaded is left out with a problem line.
bool OpenTodayScreen(TodayEnvironment& environment, const WCHAR* title, int top, int height,
                     std::string& error);
HWND TodayWindow();
// The first item that has a window, else the host window.
HWND FirstTodayItemWindow();
void RestartTodayItems();
// The child windows of window, top to bottom (GetWindow's order), one line each:
//   window CLASS ID LEFT TOP RIGHT BOTTOM visible=0|1 focus=0|1 TEXT
// with the class name as GetClassNameW gives it, the rectangle in window's client
// coordinates, focus=1 for the child that is focus (the keyboard focus of window's thread,
// which the caller finds) and the window text (WM_GETTEXT) as a JSON string. Both hosts write these
// lines at each `shot` where KB_WINDOW_LOG names a file, after a line `shot PATH`: in `run` for the
// item window, in `start` for the started program's main window, so that the side-by-side check can
// compare the editor's and the options window's controls, which each platform draws in its own
// style.
std::vector<std::string> ChildWindowLines(HWND window, HWND focus);
// Stops the refresh, destroys the item windows, frees the modules, destroys the host window.
void CloseTodayScreen();

}  // namespace host
