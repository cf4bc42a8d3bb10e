// StartLine - see StartLine.h.
#include "shell/StartLine.h"

#include <windows.h>

#include "shell/EventLine.h"

namespace kbwin {
namespace {

// Without "X:" in front, as the device knows no drives.
std::wstring DevicePath(const std::wstring& path) {
    // `C:\app\a.exe` gives `\app\a.exe`; a path with no colon in second place, or an empty one,
    // comes back unchanged.
    if (path.size() >= 2 && path[1] == L':') return path.substr(2);
    return path;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::string StartLine() {
    WCHAR module[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, module, MAX_PATH);
    std::wstring full = (n > 0 && n < MAX_PATH) ? std::wstring(module, n) : std::wstring();
    std::wstring device = DevicePath(full);
    // A start through the stand-in says what was passed.
    WCHAR passed[4096];
    const DWORD m = GetEnvironmentVariableW(L"KB_STARTED_WITH", passed, 4096);
    if (m > 0 && m < 4096) {
        const std::wstring given(passed, m);
        if (given == L"none") return kb::events::ProcessStart(Utf8(device.c_str()), std::nullopt);
        if (given.rfind(L"text:", 0) == 0)
            return kb::events::ProcessStart(Utf8(device.c_str()), Utf8(given.substr(5).c_str()));
    }
    const WCHAR* raw = GetCommandLineW();
    std::wstring line = raw ? raw : L"";
    while (!line.empty() && line.back() == L' ') line.pop_back();
    std::wstring unquoted = line;
    if (unquoted.size() >= 2 && unquoted.front() == L'"' && unquoted.back() == L'"')
        unquoted = unquoted.substr(1, unquoted.size() - 2);
    bool none = line.empty() || SameNoCase(unquoted, full) || SameNoCase(unquoted, device);
    return kb::events::ProcessStart(Utf8(device.c_str()),
                                    none ? std::nullopt : EventText(line.c_str()));
}

}  // namespace kbwin
