// TodayScreen - see TodayScreen.h.
//
// The protocol itself is TodayProtocol's; here are the host's state (the first line's
// fonts and texts), the host environment on our layer, and the run.
#include "TodayScreen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "FirstLine.h"
#include "NavBar.h"
#include "SoftKeyBar.h"
#include "Settings.h"
#include "TodayProtocol.h"
#include "cehost.h"
#include "windows.h"
#include "winreg.h"

namespace host {
namespace {

// Runs the Today screen: it reads the item list from the registry, loads each item's DLL, lets it
// create a window and stacks these windows below the host's own date and owner line. From then on
// the message loop drives it: a timer asks the items whether they have changed, keys and taps move
// the selection, and the items ask for colours, background or the selection by message. All steps
// share the one HostState behind H(), where selected is an index into items. At the end the item
// windows are destroyed before their DLLs are freed, because the code of those windows lives
// there.
LPCWSTR W(const char16_t* s) {
    return reinterpret_cast<LPCWSTR>(s);
}

// In real time the refresh query may come up to a second late, with the item's own next
// tick, so that it costs no wake of its own: a Today screen idles at the item's pace.
constexpr UINT kRefreshToleranceMs = 1000;

// ---- The host's state -----------------------------------------------------------------

struct HostState {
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

FirstLineTexts CurrentFirstLine() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return FirstLineTextsFor(t, H().english);
}

void UpdateScriptTarget() {
    ce::script::SetTargetWindow(FirstTodayItemWindow());
}

// ---- The host environment of the protocol -----------------------------------------------

class LayerEnvironment : public TodayEnvironment {
public:
    int ScreenWidth() override { return ce::Device().screenWidth; }
    int Scale() override { return host::Scale(); }
    void Event(const std::string& line) override { ce::LogEvent(line); }
    void Problem(const std::string& text) override {
        std::fprintf(stderr, "todayhost: %s\n", text.c_str());
    }
    std::string RegistryProblem() override {
        std::string why;
        ce::registry::CheckOpen(why);
        return why;
    }
    void DrawOwnerText(HDC dc, const RECT& rect, bool) override {
        HostState& h = H();
        RECT text = rect;
        if (!h.lineLaidOut) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            h.lineLayout = LayOutDeviceFirstLine(dc, h.boldFont, h.font, text.right - text.left,
                                                 FirstLineGap(), h.english, now.wYear);
            h.lineLaidOut = true;
        }
        const FirstLineLayout layout = h.lineLayout;
        const std::u16string& date =
            layout.date == DateForm::Long ? h.line.longDate : h.line.shortDate;
        HGDIOBJ old = SelectObject(dc, h.boldFont);
        DrawTextW(dc, W(date.c_str()), int(date.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (layout.owner) {
            SelectObject(dc, h.font);
            DrawTextW(dc, W(h.line.owner.c_str()), int(h.line.owner.size()), &text,
                      DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(dc, old);
    }
    bool OwnerTextChanged() override {
        FirstLineTexts line = CurrentFirstLine();
        if (line.longDate == H().line.longDate) return false;
        H().line = line;
        return true;
    }
    void ItemsRestarted() override { UpdateScriptTarget(); }
};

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
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key) != ERROR_SUCCESS)
        return false;
    // A value that is missing, unreadable or no REG_DWORD reads as Russian, the default.
    DWORD type = 0, english = 0, size = sizeof english;
    LONG r = RegQueryValueExW(key, W(u"English"), nullptr, &type, reinterpret_cast<BYTE*>(&english),
                              &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof english && english != 0;
}

void LogShotWindows(const std::string& path, HWND window) {
    static const char* log = std::getenv("KB_WINDOW_LOG");
    if (!log || !*log) return;
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "shot " << path << "\n";
    for (const std::string& line : ChildWindowLines(window, GetFocus())) out << line << "\n";
    if (!out.flush()) std::fprintf(stderr, "todayhost: cannot write the window log %s\n", log);
}

namespace {

// Each `shot` of `run` logs the item window's child windows.
void LogItemWindows(const std::string& path) {
    LogShotWindows(path, FirstTodayItemWindow());
}

// The script's `restart`, its key and tap windows, its shots' window log, and the refresh's
// tolerance in real time.
void JoinTheScript() {
    ce::script::RegisterCommand("restart",
                                [](const std::vector<std::string>& args, std::string& why) {
                                    if (!args.empty()) {
                                        why = "restart takes no arguments";
                                        return false;
                                    }
                                    RestartTodayItems();
                                    return true;
                                });
    ce::script::SetKeyWindow(TodayWindow());
    ce::script::SetShotObserver(LogItemWindows);
    UpdateScriptTarget();
    ce::user::SetTimerTolerance(TodayWindow(), kRefreshTimer, kRefreshToleranceMs);
}

void RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int RunTodayScreen(std::string& error) {
    static LayerEnvironment environment;
    HostState& h = H();
    const int height = ce::Device().screenHeight;
    h.english = DeviceInEnglish();
    h.font = MakeFirstLineFont(false);
    h.boldFont = MakeFirstLineFont(true);
    h.line = CurrentFirstLine();
    // The Today screen lies below the navigation bar, which shows its title.
    CreateNavBar(h.english);
    const int top = NavBarHeight();
    const int bottom = height - SoftKeyBarHeight();  // the soft-key bar lies below it
    CreateSoftKeyBar(h.english);
    const bool opened = OpenTodayScreen(environment, W(h.english ? u"Today" : u"Сегодня"), top,
                                        bottom - top, error);
    if (opened) {
        JoinTheScript();
        RunMessageLoop();
    }
    CloseTodayScreen();
    DestroySoftKeyBar();
    DestroyNavBar();
    DeleteObject(h.font);
    DeleteObject(h.boldFont);
    return opened ? 0 : 1;
}

}  // namespace host
