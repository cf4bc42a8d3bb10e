// StandIn - the handheld shell's calls that desktop Windows lacks, for the item and the
// options program running on Win32 (handheld.dll).
//
// Each call behaves as the item relies on and writes the event line that todayhost
// writes for it: `notify add ...`, `notify remove ...`, `sip on|off`, `gesture hold ...`.
// A program other than the Win32 Today host that loads this DLL writes its own
// `process start` line when it is loaded, as todayhost logs every program it starts.
//
// Under a script the stylus belongs to the script: KbScriptHolds(N) says how many
// recognitions the next hold lasts; otherwise SHRecognizeGesture watches the real stylus.
// Notifications are not drawn: their bubble is the shell's picture, not the item's; a
// bubble's duration runs on a timer of a hidden window and its end is told to the sink.
//
// A registry save (RegBeginSave .. RegEndSave): the desktop registry has no transaction that
// a program's plain key handles take part in, so each value's old state is kept when the
// save first writes it, and a save that is dropped or lost a write puts the old states back.
#include <windows.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "handheld.h"
#include "regsave.h"
#include "shell/EventLine.h"
#include "shell/StartLine.h"

extern "C" {
__declspec(dllexport) void WINAPI KbScriptHolds(int holds);
__declspec(dllexport) BOOL WINAPI KbDismissNotification(DWORD id);
}

namespace {

constexpr int kHoldTimeMs = 500;

HINSTANCE g_module;
LONGLONG ClockShift();
int g_scriptHolds = -1;  // -1: no script; the real stylus decides

struct Notification {
    DWORD id;
    CLSID clsid;
    HWND sink;
    LPARAM lParam;
};

std::map<UINT_PTR, Notification>& Shown() {
    static std::map<UINT_PTR, Notification> shown;  // by timer id
    return shown;
}

HWND g_timerWindow;
UINT_PTR g_nextTimer = 1;

bool SameClsid(const CLSID& a, const CLSID& b) {
    return memcmp(&a, &b, sizeof(CLSID)) == 0;
}

void TellDismissed(UINT_PTR timer, bool timeout) {
    auto it = Shown().find(timer);
    if (it == Shown().end()) return;
    if (g_timerWindow) KillTimer(g_timerWindow, timer);
    Notification n = it->second;
    NMSHN nm;
    memset(&nm, 0, sizeof nm);
    nm.hdr.hwndFrom = g_timerWindow;
    nm.hdr.idFrom = n.id;
    nm.hdr.code = SHNN_DISMISS;
    nm.lParam = n.lParam;
    nm.fTimeout = timeout ? TRUE : FALSE;
    if (n.sink && IsWindow(n.sink)) SendMessageW(n.sink, WM_NOTIFY, WPARAM(n.id), LPARAM(&nm));
}

LRESULT CALLBACK TimerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        KillTimer(window, wParam);
        TellDismissed(wParam, true);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND TimerWindow() {
    if (g_timerWindow) return g_timerWindow;
    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = TimerProc;
    wc.hInstance = g_module;
    wc.lpszClassName = L"KbShellTimers";
    RegisterClassW(&wc);
    g_timerWindow = CreateWindowExW(0, L"KbShellTimers", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                    g_module, NULL);
    return g_timerWindow;
}

bool IsTodayHost() {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return lstrcmpiW(name, L"TodayHost.exe") == 0;
}

// The stylus stays within a few pixels of where it went down for the hold time, or the
// gesture is not recognised.
DWORD WatchRealStylus(const SHRGINFO* info) {
    POINT down = info->ptDown;
    if (info->hwndClient) ClientToScreen(info->hwndClient, &down);
    const int tolerance = 5 * (GetSystemMetrics(SM_CXSCREEN) >= 480 ? 2 : 1);
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        if (PeekMessageW(&msg, NULL, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) return 0;
        POINT at;
        GetCursorPos(&at);
        if (abs(at.x - down.x) > tolerance || abs(at.y - down.y) > tolerance) return 0;
        if (GetTickCount() - start >= DWORD(kHoldTimeMs)) return GN_CONTEXTMENU;
        Sleep(10);
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        ClockShift();
        if (!IsTodayHost() && GetEnvironmentVariableW(L"KB_NO_START_LINE", NULL, 0) == 0)
            kbwin::EventLine(kbwin::StartLine());
    }
    return TRUE;
}

extern "C" void WINAPI KbScriptHolds(int holds) {
    g_scriptHolds = holds;
}

extern "C" BOOL WINAPI KbDismissNotification(DWORD id) {
    for (auto& entry : Shown()) {
        if (entry.second.id == id) {
            TellDismissed(entry.first, false);
            return TRUE;
        }
    }
    return FALSE;
}

extern "C" HBITMAP WINAPI SHLoadDIBitmap(LPCTSTR szFileName) {
    if (!szFileName) return NULL;
    return (HBITMAP)LoadImageW(NULL, szFileName, IMAGE_BITMAP, 0, 0,
                               LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

// Replaces an existing file's content by the source's and removes the source; the
// destination must exist.
extern "C" BOOL WINAPI DeleteAndRenameFile(LPCWSTR lpszDestFile, LPCWSTR lpszSourceFile) {
    if (!lpszDestFile || !lpszSourceFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (GetFileAttributesW(lpszDestFile) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return MoveFileExW(lpszSourceFile, lpszDestFile, MOVEFILE_REPLACE_EXISTING);
}

#undef CreateProcessW
// The handheld's CreateProcessW takes no startup information and may be given no process
// information; the desktop's needs both.
extern "C" BOOL WINAPI KbCreateProcessW(LPCWSTR application, LPWSTR commandLine,
                                        LPSECURITY_ATTRIBUTES processAttributes,
                                        LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                        DWORD flags, LPVOID environment, LPCWSTR currentDirectory,
                                        LPSTARTUPINFOW startupInfo,
                                        LPPROCESS_INFORMATION processInformation) {
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    // What was passed goes to the program in KB_STARTED_WITH ("none", or "text:" and the
    // command line), so that its start line says what the starter gave: Win32 hands a
    // program started without a command line its own path as one.
    std::wstring passed = commandLine ? L"text:" + std::wstring(commandLine) : L"none";
    SetEnvironmentVariableW(L"KB_STARTED_WITH", passed.c_str());
    BOOL ok = CreateProcessW(application, commandLine, processAttributes, threadAttributes,
                             inheritHandles, flags, environment, currentDirectory,
                             startupInfo ? startupInfo : &si, &pi);
    SetEnvironmentVariableW(L"KB_STARTED_WITH", nullptr);
    // The started program writes its own `process start` line; waiting until it has
    // ended or waits for input keeps that line where the call is, as on the device.
    for (int waited = 0; ok && waited < 10000; waited += 20) {
        if (WaitForSingleObject(pi.hProcess, 20) != WAIT_TIMEOUT) break;
        if (WaitForInputIdle(pi.hProcess, 0) == 0) break;
    }
    if (processInformation) {
        *processInformation = pi;
    } else if (ok) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return ok;
}

#undef RegOpenKeyExW
extern "C" LONG WINAPI KbRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                                       PHKEY result) {
    if (access == 0) access = KEY_READ | KEY_WRITE;
    return RegOpenKeyExW(key, subKey, options, access, result);
}

#undef OpenProcess
extern "C" HANDLE WINAPI KbOpenProcess(DWORD access, BOOL inherit, DWORD processId) {
    if (access == 0) access = PROCESS_QUERY_LIMITED_INFORMATION;
    return OpenProcess(access, inherit, processId);
}

#undef GetLocalTime
namespace {

// 100-nanosecond units between the real local time and the device's, fixed at load.
LONGLONG ClockShift() {
    static const LONGLONG shift = [] {
        WCHAR text[64];
        DWORD n = GetEnvironmentVariableW(L"KB_CLOCK", text, 64);
        if (n == 0 || n >= 64) return LONGLONG(0);
        SYSTEMTIME want;
        ZeroMemory(&want, sizeof want);
        int y, mo, d, h, mi, s;
        if (swscanf(text, L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return LONGLONG(0);
        want.wYear = WORD(y), want.wMonth = WORD(mo), want.wDay = WORD(d);
        want.wHour = WORD(h), want.wMinute = WORD(mi), want.wSecond = WORD(s);
        SYSTEMTIME now;
        GetLocalTime(&now);
        FILETIME a, b;
        if (!SystemTimeToFileTime(&want, &a) || !SystemTimeToFileTime(&now, &b)) return LONGLONG(0);
        ULARGE_INTEGER ua, ub;
        ua.LowPart = a.dwLowDateTime, ua.HighPart = a.dwHighDateTime;
        ub.LowPart = b.dwLowDateTime, ub.HighPart = b.dwHighDateTime;
        return LONGLONG(ua.QuadPart) - LONGLONG(ub.QuadPart);
    }();
    return shift;
}

}  // namespace

extern "C" void WINAPI KbGetLocalTime(LPSYSTEMTIME time) {
    GetLocalTime(time);
    LONGLONG shift = ClockShift();
    if (!time || shift == 0) return;
    FILETIME f;
    if (!SystemTimeToFileTime(time, &f)) return;
    ULARGE_INTEGER u;
    u.LowPart = f.dwLowDateTime, u.HighPart = f.dwHighDateTime;
    u.QuadPart = ULONGLONG(LONGLONG(u.QuadPart) + shift);
    f.dwLowDateTime = u.LowPart, f.dwHighDateTime = u.HighPart;
    FileTimeToSystemTime(&f, time);
}

#undef RegSetValueExW
namespace {

// A value as it was before the open save first wrote it, with a key handle of the save's own.
struct OldValue {
    HKEY key;
    std::wstring name;
    bool existed;
    DWORD type;
    std::string bytes;
};

struct Save {
    bool open = false;
    bool failed = false;
    std::vector<OldValue> old;
};

Save g_save;

void KeepOldValue(HKEY key, LPCWSTR name) {
    OldValue v{nullptr, name ? name : L"", false, 0, std::string()};
    if (RegOpenKeyExW(key, nullptr, 0, KEY_READ | KEY_WRITE, &v.key) != ERROR_SUCCESS) {
        g_save.failed = true;
        return;
    }
    DWORD size = 0;
    v.existed = RegQueryValueExW(v.key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS;
    if (v.existed && size > 0) {
        v.bytes.resize(size);
        if (RegQueryValueExW(v.key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(&v.bytes[0]),
                             &size) != ERROR_SUCCESS)
            g_save.failed = true;
        v.bytes.resize(size);
    }
    g_save.old.push_back(v);
}

LONG StoreBytes(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (!data || size == 0 || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ))
        return RegSetValueExW(key, name, reserved, type, data, size);
    // The same bytes, followed by a character that is not a terminator.
    std::string copy(reinterpret_cast<const char*>(data), size);
    copy.append("\x01\x01\x01\x01", 4);
    return RegSetValueExW(key, name, reserved, type, reinterpret_cast<const BYTE*>(copy.data()),
                          size);
}

}  // namespace

extern "C" LONG WINAPI KbRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                                        const BYTE* data, DWORD size) {
    if (g_save.open) KeepOldValue(key, name);
    const LONG result = StoreBytes(key, name, reserved, type, data, size);
    if (g_save.open && result != ERROR_SUCCESS) g_save.failed = true;
    return result;
}

extern "C" LONG WINAPI RegBeginSave(void) {
    if (g_save.open) return ERROR_BUSY;
    g_save = Save();
    g_save.open = true;
    return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegEndSave(BOOL commit) {
    if (!g_save.open) return ERROR_INVALID_FUNCTION;
    const bool keep = commit && !g_save.failed;
    // The oldest state of each value is put back last.
    for (auto it = g_save.old.rbegin(); it != g_save.old.rend(); ++it) {
        if (!keep && it->existed)
            RegSetValueExW(it->key, it->name.c_str(), 0, it->type,
                           reinterpret_cast<const BYTE*>(it->bytes.data()),
                           DWORD(it->bytes.size()));
        else if (!keep)
            RegDeleteValueW(it->key, it->name.c_str());
        RegCloseKey(it->key);
    }
    g_save = Save();
    return keep || !commit ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

#undef CreateFontIndirectW
extern "C" HFONT WINAPI KbCreateFontIndirectW(const LOGFONTW* font) {
    if (!font) return CreateFontIndirectW(font);
    LOGFONTW lf = *font;
    if (lf.lfQuality == DEFAULT_QUALITY) lf.lfQuality = NONANTIALIASED_QUALITY;
    return CreateFontIndirectW(&lf);
}

extern "C" HFONT WINAPI KbSystemFont();  // DeviceText.cpp

#undef CreateCompatibleDC
extern "C" HDC WINAPI KbCreateCompatibleDC(HDC dc) {
    // The handheld's system font (one for the process, kept to the end).
    static HFONT systemFont = KbSystemFont();
    HDC memory = CreateCompatibleDC(dc);
    if (memory && systemFont) SelectObject(memory, systemFont);
    return memory;
}

extern "C" FILE* __cdecl KbWfopen(const wchar_t* path, const wchar_t* mode) {
    if (!mode) return _wfopen(path, mode);
    std::wstring binary = mode;
    if (binary.find(L'b') == std::wstring::npos && binary.find(L't') == std::wstring::npos)
        binary += L'b';
    return _wfopen(path, binary.c_str());
}

extern "C" DWORD WINAPI SHRecognizeGesture(SHRGINFO* shrg) {
    if (!shrg) return 0;
    DWORD result = 0;
    if (g_scriptHolds >= 0) {
        if (g_scriptHolds > 0) {
            --g_scriptHolds;
            Sleep(kHoldTimeMs);
            result = GN_CONTEXTMENU;
        }
    } else {
        result = WatchRealStylus(shrg);
    }
    kbwin::EventLine(kb::events::GestureHold(shrg->ptDown.x, shrg->ptDown.y, result != 0));
    return result;
}

extern "C" LRESULT WINAPI SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd) {
    if (!pndAdd) return LRESULT(E_INVALIDARG);
    kbwin::EventLine(kb::events::NotifyAdd(pndAdd->dwID, pndAdd->csDuration,
                                           kbwin::EventText(pndAdd->pszTitle),
                                           kbwin::EventText(pndAdd->pszHTML)));
    HWND timers = TimerWindow();
    for (auto it = Shown().begin(); it != Shown().end(); ++it) {
        if (it->second.id == pndAdd->dwID && SameClsid(it->second.clsid, pndAdd->clsid)) {
            if (timers) KillTimer(timers, it->first);
            Shown().erase(it);
            break;
        }
    }
    Notification n;
    n.id = pndAdd->dwID;
    n.clsid = pndAdd->clsid;
    n.sink = pndAdd->hwndSink;
    n.lParam = pndAdd->lParam;
    UINT_PTR timer = g_nextTimer++;
    Shown()[timer] = n;
    if (timers && pndAdd->csDuration > 0) SetTimer(timers, timer, pndAdd->csDuration * 1000, NULL);
    return S_OK;
}

extern "C" LRESULT WINAPI SHNotificationRemove(const CLSID* pclsid, DWORD dwID) {
    for (auto it = Shown().begin(); it != Shown().end(); ++it) {
        if (it->second.id == dwID && (!pclsid || SameClsid(it->second.clsid, *pclsid))) {
            kbwin::EventLine(kb::events::NotifyRemove(dwID));
            if (g_timerWindow) KillTimer(g_timerWindow, it->first);
            Shown().erase(it);
            return S_OK;
        }
    }
    return LRESULT(E_FAIL);
}

extern "C" BOOL WINAPI SipShowIM(DWORD dwFlag) {
    kbwin::EventLine(kb::events::Sip((dwFlag & SIPF_ON) != 0));
    return TRUE;
}

// The soft-key bar: a row of push buttons along the bottom of the parent's client area,
// one for each item of the menu resource; a press reaches the parent as WM_COMMAND.
extern "C" BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi) {
    if (!pmbi || !pmbi->hwndParent) return FALSE;
    pmbi->hwndMB = NULL;
    if (!(pmbi->dwFlags & SHCMBF_HMENU)) return FALSE;
    HMENU menu = LoadMenuW(pmbi->hInstRes, MAKEINTRESOURCEW(pmbi->nToolBarId));
    if (!menu) return FALSE;
    RECT client;
    GetClientRect(pmbi->hwndParent, &client);
    const int height = 26 * (GetSystemMetrics(SM_CXSCREEN) >= 480 ? 2 : 1);
    HWND bar = CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE, 0, client.bottom - height,
                               client.right, height, pmbi->hwndParent, NULL, g_module, NULL);
    int count = GetMenuItemCount(menu);
    for (int i = 0; bar && i < count; ++i) {
        WCHAR text[64];
        text[0] = 0;
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        UINT id = GetMenuItemID(menu, i);
        int w = client.right / (count > 0 ? count : 1);
        CreateWindowExW(0, L"button", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, i * w,
                        client.bottom - height, w, height, pmbi->hwndParent, (HMENU)(UINT_PTR)id,
                        g_module, NULL);
    }
    DestroyMenu(menu);
    pmbi->hwndMB = bar;
    return bar != NULL;
}
