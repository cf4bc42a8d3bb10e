// TodayHost - the Win32 Today host: the Today screen's side of the item protocol on a real
// Win32, for the item built with mingw-w64 and run under Wine beside todayhost.
//
//   TodayHost.exe [run] [--drive K:] [--script FILE] [--import F.reg] [--values KEY FILE]
//   TodayHost.exe start PROGRAM [the same options]
//   TodayHost.exe reg-import FILE          (todayhost's .reg forms, common/RegText.h)
//   TodayHost.exe reg-values KEY           (the values of HKLM\KEY, one line each)
//
// `run` plays todayhost's own Today protocol (host/TodayProtocol.cpp, built here against
// Win32): the item list from HKLM\Software\Microsoft\Today\Items, each enabled item's
// module and ordinal 240, the layout, the refresh query, the selection, the keys and the
// theme answers. Its host environment is this file's: the host window is as large as the
// screen (the device's: 240 x 320 or 480 x 640), there is no navigation bar (the owner line
// is at the top of the screen, with the date and a fixed owner), and each item window's
// paints are counted for `stats`.
//
// `start` starts one device program with CreateProcessW and drives its main window.
//
// --import sets registry values from a .reg text before the start, --values writes the
// values of HKLM\KEY to FILE at the end (both in todayhost's forms, common/RegText.h).
// --drive names the drive that holds the device's files (device paths such as
// \Program Files\Korbintal\Days.txt are read from its root); the current drive otherwise.
// The script language is todayhost's (common/ScriptParser.h); `wait` is real time here, as no
// virtual clock can be had, and the start time comes from outside (faketime). After each command
// the host handles every message and paint before the next. Event lines go where shell/EventLine.h
// says.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "handheld.h"
#include "host/Capture.h"
#include "host/RegText.h"
#include "common/ScriptParser.h"
#include "host/TodayProtocol.h"
#include "shell/EventLine.h"

extern "C" {
// Hosts Today items, or drives one started program, and lets a script act on it. wmain applies the
// drive, the import and the script in that order and then enters RunToday or RunProgram. Both hand
// the parsed commands to RunScript, which runs one, lets Settle dispatch what it caused and only
// then takes the next. Messages to the item windows pass through CountingProc, while the items'
// own requests arrive in HostProc. g_host is shared by all of this without a lock, as one thread
// pumps the messages and runs the script.
__declspec(dllimport) void WINAPI KbScriptHolds(int holds);
__declspec(dllimport) BOOL WINAPI KbDismissNotification(DWORD id);
}

namespace {

using kb::script::Command;
using kbwin::EventLine;

struct HostState {
    HFONT font = NULL;
    HFONT boldFont = NULL;
    std::wstring dateText;
    HWND programWindow = NULL;  // `start`: the program's main window
    long paints = 0;
    bool scripted = false;
    // The item windows and their own window procedures, which CountingProc passes on to.
    std::vector<std::pair<HWND, WNDPROC>> itemProcs;
};

HostState g_host;

int ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}
int ScreenHeight() {
    return GetSystemMetrics(SM_CYSCREEN);
}
int Scale() {
    return ScreenWidth() >= 480 ? 2 : 1;
}

std::string Utf8(const std::wstring& s) {
    return kbwin::Utf8(s.c_str(), int(s.size()));
}

std::wstring Wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), NULL, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n);
    return out;
}

// A Linux path (/tmp/x) names the file through Wine's drive Z:.
std::wstring HostPath(const std::string& path) {
    std::wstring w = Wide(path);
    // /tmp/x becomes Z:\tmp\x. A path that does not begin with a slash passes unchanged, so
    // Windows paths work too.
    if (!w.empty() && w[0] == L'/') {
        std::replace(w.begin(), w.end(), L'/', L'\\');
        w = L"Z:" + w;
    }
    return w;
}

std::wstring DateText() {
    static const WCHAR* const kDays[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                         L"Thursday", L"Friday", L"Saturday"};
    static const WCHAR* const kMonths[] = {L"January",   L"February", L"March",    L"April",
                                           L"May",       L"June",     L"July",     L"August",
                                           L"September", L"October",  L"November", L"December"};
    SYSTEMTIME t;
    GetLocalTime(&t);
    WCHAR text[64];
    wsprintfW(text, L"%s, %s %d, %d", kDays[t.wDayOfWeek % 7], kMonths[(t.wMonth + 11) % 12],
              t.wDay, t.wYear);
    return text;
}

// The item window's paints are counted for `stats`; everything else goes to the item.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    for (auto& item : g_host.itemProcs) {
        if (item.first != window) continue;
        if (message == WM_PAINT) ++g_host.paints;
        return CallWindowProcW(item.second, window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND TargetWindow() {
    if (g_host.programWindow) return g_host.programWindow;
    return host::FirstTodayItemWindow();
}

// ---- The host environment of the protocol -----------------------------------------------

class Win32Environment : public host::TodayEnvironment {
public:
    HINSTANCE Instance() override { return GetModuleHandleW(NULL); }
    int ScreenWidth() override { return ::ScreenWidth(); }
    int Scale() override { return ::Scale(); }
    void Event(const std::string& line) override { EventLine(line); }
    void Problem(const std::string& text) override {
        std::fprintf(stderr, "TodayHost: %s\n", text.c_str());
    }
    // The date and a fixed owner: only the item window is compared with todayhost's.
    void DrawOwnerText(HDC dc, const RECT& rect, bool) override {
        RECT text = rect;
        HGDIOBJ old = SelectObject(dc, g_host.boldFont);
        DrawTextW(dc, g_host.dateText.c_str(), int(g_host.dateText.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, g_host.font);
        DrawTextW(dc, L"Owner", 5, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    bool OwnerTextChanged() override {
        std::wstring date = DateText();
        if (date == g_host.dateText) return false;
        g_host.dateText = date;
        return true;
    }
    void ItemStarted(HWND window) override {
        WNDPROC own = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
        g_host.itemProcs.push_back({window, own});
    }
    void ItemStopping(HWND window) override {
        for (auto it = g_host.itemProcs.begin(); it != g_host.itemProcs.end(); ++it) {
            if (it->first != window) continue;
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
            g_host.itemProcs.erase(it);
            return;
        }
    }
    bool Close() override {
        PostQuitMessage(0);
        return true;
    }
};

// A negative lfHeight asks for the height of the characters and not of the whole cell. Without
// antialiasing, text has no blended edge colours, which keeps shots and pixel readings exact.
HFONT MakeFont(int height, bool bold) {
    LOGFONTW lf;
    ZeroMemory(&lf, sizeof lf);
    lf.lfHeight = -height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    return CreateFontIndirectW(&lf);
}

// ---- Settling --------------------------------------------------------------------------

bool g_quit = false;

// Every message that is there, paints among them; false once WM_QUIT came.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        // PeekMessageW has removed the message from the queue by now, so g_quit has to remember it
        // for the loops further out.
        if (msg.message == WM_QUIT) {
            g_quit = true;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Every message that is waiting, paints among them, has been handled. A program that the
// item starts has written its line by then: the stand-in's CreateProcessW waits for it.
void Settle() {
    Pump();
    // A short pause lets Wine hand the window surfaces to the display.
    for (int i = 0; i < 3 && !g_quit; ++i) {
        Sleep(20);
        Pump();
    }
}

// Waits in real time while messages, timers and paints go on being handled. It pumps before it
// looks at the clock, so even a wait of 0ms handles what is pending, and it returns early once
// WM_QUIT was seen.
void WaitReal(long long ms) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (g_quit) return;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 it gives 32 ms.
        long long left = ms - (long long)(GetTickCount() - start);
        if (left <= 0) break;
        // Returns when a message arrives or the remaining time is over, so the loop neither spins
        // nor delays input.
        MsgWaitForMultipleObjects(0, NULL, FALSE, DWORD(left), QS_ALLINPUT);
    }
}

// ---- Script commands -------------------------------------------------------------------

HWND DeepestChildAt(HWND window, POINT& client) {
    for (;;) {
        // NULL means that the point is outside the window, and the window itself means that no
        // child lies there; both end the descent.
        HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (!child || child == window) return window;
        // The caller's point is converted at each step, so on return it is in the client
        // coordinates of the window returned.
        MapWindowPoints(window, child, &client, 1);
        window = child;
    }
}

// Searches all descendants, not only direct children, and stops at the first match. The callback
// can capture nothing, as it must convert to a plain function pointer, so the number and the
// result travel through LPARAM.
HWND FindControl(HWND parent, int id) {
    struct Search {
        int id;
        HWND found;
    } search = {id, NULL};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (GetDlgCtrlID(w) == s->id) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// GetFocus sees only the calling thread, while a started program has its focus in another process;
// GetGUIThreadInfo can ask about that thread. If nothing has the focus, the target window itself
// is used.
HWND FocusWindow() {
    HWND target = TargetWindow();
    DWORD thread = GetWindowThreadProcessId(target, NULL);
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) return info.hwndFocus;
    return target;
}

// Coordinates start in the client area of TargetWindow and end in that of the child found there.
// Messages are posted and not sent, so they pass through the receiver's own message loop like real
// input, also in another process, and a modal loop started by the press does not block the host
// here.
void PostStylus(int x, int y, bool down, bool up) {
    POINT p = {x, y};
    HWND w = DeepestChildAt(TargetWindow(), p);
    LPARAM at = MAKELPARAM(p.x, p.y);
    if (down) PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (up) PostMessageW(w, WM_LBUTTONUP, 0, at);
}

void PostKey(const std::string& k) {
    UINT vk = k == "left"    ? VK_LEFT
              : k == "right" ? VK_RIGHT
              : k == "up"    ? VK_UP
              : k == "down"  ? VK_DOWN
                             : VK_RETURN;
    HWND to = g_host.programWindow ? FocusWindow() : host::TodayWindow();
    PostMessageW(to, WM_KEYDOWN, vk, 1);
    PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
}

// EnumThreadWindows gives top-level windows only, so the descendants of each are added by a second
// enumeration. A host window with two items that have no children of their own adds 3.
int CountWindows() {
    struct Count {
        int n;
    } count = {0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Count*>(p);
            ++c->n;
            EnumChildWindows(
                w,
                [](HWND, LPARAM q) -> BOOL {
                    ++reinterpret_cast<Count*>(q)->n;
                    return TRUE;
                },
                p);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

// The path does not go through HostPath: it is a device path, which a leading backslash resolves
// against the root of the current drive. An existing file is replaced. A short write counts as
// failure, and empty content makes an empty file.
bool WriteDeviceFile(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, NULL);
    CloseHandle(f);
    return ok && n == bytes.size();
}

// Where KB_WINDOW_LOG names a file, each `shot` appends `shot PATH` and the child windows
// of the item window (`run`) or of the started program's main window (`start`), as
// todayhost does (host/TodayProtocol.h).
bool LogShotWindows(const std::string& shot) {
    WCHAR path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"KB_WINDOW_LOG", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return true;
    std::string text = "shot " + shot + "\n";
    for (const std::string& line : host::ChildWindowLines(TargetWindow(), FocusWindow()))
        text += line + "\n";
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(f, text.data(), DWORD(text.size()), &written, NULL);
    CloseHandle(f);
    return ok && written == text.size();
}

void Fail(const Command& c, const std::string& what) {
    std::fprintf(stderr, "script line %d: %s\n", c.line, what.c_str());
    std::fflush(stderr);
}

// False for `quit`.
bool RunCommand(const Command& c) {
    const std::string& n = c.name;
    if (n == "wait") {
        WaitReal(c.durationMs);
    } else if (n == "tap") {
        KbScriptHolds(0);
        PostStylus(c.x, c.y, true, true);
    } else if (n == "hold") {
        KbScriptHolds(c.count);
        PostStylus(c.x, c.y, true, false);
        Settle();
        PostStylus(c.x, c.y, false, true);
        Settle();
        KbScriptHolds(0);
    } else if (n == "key") {
        PostKey(c.words[0]);
    } else if (n == "type") {
        HWND focus = FocusWindow();
        for (WCHAR ch : Wide(c.text)) PostMessageW(focus, WM_CHAR, ch, 1);
    } else if (n == "command") {
        HWND target = TargetWindow();
        HWND control = FindControl(target, c.count);
        WCHAR cls[32] = L"";
        if (control) GetClassNameW(control, cls, 32);
        if (control && lstrcmpiW(cls, L"button") == 0)
            PostMessageW(control, BM_CLICK, 0, 0);
        else if (control)
            PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(c.count, BN_CLICKED),
                         reinterpret_cast<LPARAM>(control));
        else
            PostMessageW(target, WM_COMMAND, MAKEWPARAM(c.count, 0), 0);
    } else if (n == "answer") {
        std::fprintf(stderr, "script line %d: answer: the Win32 host leaves common dialogs alone\n",
                     c.line);
    } else if (n == "dismiss") {
        uint64_t id = 0;
        if (c.words.size() != 1 || !kb::script::ParseScriptNumber(c.words[0], 0xFFFFFFFFu, id))
            Fail(c, "dismiss needs a notification id from 0 to 4294967295");
        else if (!KbDismissNotification(DWORD(id)))
            std::fprintf(stderr, "dismiss %lu: no notification with that id is shown\n",
                         static_cast<unsigned long>(id));
    } else if (n == "restart") {
        host::RestartTodayItems();
    } else if (n == "write-file") {
        if (!WriteDeviceFile(c.words[0], c.words[1]))
            Fail(c, "write-file: cannot write " + c.words[0]);
    } else if (n == "shot") {
        RECT area = {0, 0, ScreenWidth(), ScreenHeight()};
        if (g_host.programWindow) GetWindowRect(g_host.programWindow, &area);
        if (!kbhost::WriteScreenBmp(area, HostPath(c.words[0])))
            Fail(c, "shot: cannot write " + c.words[0]);
        else if (!LogShotWindows(c.words[0]))
            Fail(c, "shot: cannot write the window log");
    } else if (n == "pixel") {
        POINT p = {c.x, c.y};
        ClientToScreen(TargetWindow(), &p);
        long v = kbhost::ScreenPixel(p);
        if (v < 0) {
            Fail(c, "pixel: the point lies outside the screen");
        } else {
            EventLine(kb::events::Pixel(c.x, c.y, uint32_t(v)));
        }
    } else if (n == "stats") {
        // No Win32 call lists a thread's timers, so the line has no timers field; Wine
        // counts no GDI objects (0 for a process that holds fonts), so that field is left
        // out where the count is 0.
        DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        std::string line = "stats paints=" + std::to_string(g_host.paints);
        if (gdi > 0) line += " gdi_objects=" + std::to_string(gdi);
        EventLine(line + " windows=" + std::to_string(CountWindows()));
    } else if (n == "quit") {
        return false;
    }
    return true;
}

// Appends to out in pieces of up to 4096 bytes. An empty file is a success and adds nothing, so
// callers have to tell it from a failure by the result.
bool ReadFileBytes(const std::wstring& path, std::string& out) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(f, buffer, sizeof buffer, &n, NULL) && n > 0) out.append(buffer, n);
    CloseHandle(f);
    return true;
}

int RunScript(const std::vector<Command>& commands) {
    Settle();
    for (const Command& c : commands) {
        if (g_quit || !RunCommand(c)) break;
        Settle();
    }
    return 0;
}

// ---- The two modes -----------------------------------------------------------------------

int RunToday(const std::vector<Command>* script) {
    static Win32Environment environment;
    g_host.font = MakeFont(11 * Scale(), false);
    g_host.boldFont = MakeFont(11 * Scale(), true);
    g_host.dateText = DateText();
    std::string error;
    int code = 0;
    if (host::OpenTodayScreen(environment, L"Desktop", 0, ScreenHeight(), error)) {
        if (script) {
            RunScript(*script);
        } else {
            MSG msg;
            while (GetMessageW(&msg, NULL, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    } else {
        std::fprintf(stderr, "TodayHost: %s\n", error.c_str());
        code = 1;
    }
    host::CloseTodayScreen();
    DeleteObject(g_host.font);
    DeleteObject(g_host.boldFont);
    return code;
}

struct FindMain {
    DWORD process;
    HWND found;
};

// Takes the first visible top-level window of the process that has no owner, which passes over
// dialogs and other owned windows. FALSE ends the enumeration, so found keeps that one.
BOOL CALLBACK FindMainWindow(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<FindMain*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == f->process && IsWindowVisible(w) && !GetWindow(w, GW_OWNER)) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

int RunProgram(const std::wstring& program, const std::vector<Command>* script) {
    std::wstring line = program;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // The program was not started by a device program: it writes no start line of its own.
    SetEnvironmentVariableW(L"KB_NO_START_LINE", L"1");
    if (!CreateProcessW(program.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        std::fprintf(stderr, "TodayHost: cannot start %s (error %lu)\n", Utf8(program).c_str(),
                     GetLastError());
        return 1;
    }
    SetEnvironmentVariableW(L"KB_NO_START_LINE", NULL);
    WaitForInputIdle(pi.hProcess, 20000);
    FindMain find = {pi.dwProcessId, NULL};
    for (int i = 0; i < 400 && !find.found; ++i) {
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&find));
        if (!find.found) Sleep(50);
    }
    g_host.programWindow = find.found;
    if (!find.found) {
        std::fprintf(stderr, "TodayHost: %s shows no window\n", Utf8(program).c_str());
    } else if (script) {
        RunScript(*script);
    }
    // The script is over: the program is asked to close, as the emulator ends it.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT && find.found)
        PostMessageW(find.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring drive, scriptPath, program, importPath, valuesKey, valuesPath;
    bool start = false;
    int i = 1;
    if (argc == 3 && lstrcmpW(argv[1], L"reg-import") == 0) {
        std::string text, error;
        if (!ReadFileBytes(HostPath(Utf8(argv[2])), text)) {
            std::fprintf(stderr, "TodayHost: cannot read %s\n", Utf8(argv[2]).c_str());
            return 1;
        }
        if (!kbhost::ImportRegText(text, error)) {
            std::fprintf(stderr, "TodayHost: reg-import: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && lstrcmpW(argv[1], L"reg-values") == 0) {
        std::string out;
        if (!kbhost::ExportRegValues(argv[2], out)) {
            std::fprintf(stderr, "TodayHost: reg-values: no key %s\n", Utf8(argv[2]).c_str());
            return 1;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (i < argc && lstrcmpW(argv[i], L"run") == 0) {
        ++i;
    } else if (i < argc && lstrcmpW(argv[i], L"start") == 0) {
        start = true;
        if (++i >= argc) {
            std::fprintf(stderr,
                         "usage: TodayHost.exe start PROGRAM [--drive K:] [--script FILE]\n");
            return 2;
        }
        program = argv[i++];
    }
    for (; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--drive" && i + 1 < argc) {
            drive = argv[++i];
        } else if (a == L"--script" && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (a == L"--import" && i + 1 < argc) {
            importPath = argv[++i];
        } else if (a == L"--values" && i + 2 < argc) {
            valuesKey = argv[++i];
            valuesPath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: TodayHost.exe [run|start PROGRAM] [--drive K:] [--script FILE] "
                         "[--import F.reg] [--values KEY FILE]\n");
            return 2;
        }
    }
    if (!drive.empty() && !SetCurrentDirectoryW((drive + L"\\").c_str())) {
        std::fprintf(stderr, "TodayHost: the drive %s is not there\n", Utf8(drive).c_str());
        return 1;
    }
    if (!importPath.empty()) {
        std::string text, error;
        if (!ReadFileBytes(HostPath(Utf8(importPath)), text) ||
            !kbhost::ImportRegText(text, error)) {
            std::fprintf(stderr, "TodayHost: --import %s: %s\n", Utf8(importPath).c_str(),
                         error.empty() ? "cannot read the file" : error.c_str());
            return 1;
        }
    }
    std::vector<Command> commands;
    if (!scriptPath.empty()) {
        std::string text, error;
        if (!ReadFileBytes(HostPath(Utf8(scriptPath)), text)) {
            std::fprintf(stderr, "TodayHost: cannot read the script %s\n",
                         Utf8(scriptPath).c_str());
            return 1;
        }
        // The commands todayhost's own parts add to the script language.
        auto known = [](const std::string& name) {
            return name == "answer" || name == "dismiss" || name == "restart";
        };
        if (!kb::script::ParseScript(text, known, commands, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        g_host.scripted = true;
        KbScriptHolds(0);
    }
    const std::vector<Command>* script = scriptPath.empty() ? NULL : &commands;
    int rc = start ? RunProgram(program, script) : RunToday(script);
    if (!valuesPath.empty()) {
        std::string out;
        kbhost::ExportRegValues(valuesKey, out);
        HANDLE f = CreateFileW(HostPath(Utf8(valuesPath)).c_str(), GENERIC_WRITE, 0, NULL,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD n = 0;
        if (f == INVALID_HANDLE_VALUE || !WriteFile(f, out.data(), DWORD(out.size()), &n, NULL)) {
            std::fprintf(stderr, "TodayHost: cannot write %s\n", Utf8(valuesPath).c_str());
            rc = 1;
        }
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    return rc;
}
