// EventLine - see EventLine.h.
#include "shell/EventLine.h"

#include <stdio.h>

namespace kbwin {

// Converts in two passes: the first call only counts the bytes, the second fills a string of that
// size. A negative length means up to the terminator, which is left out of the result; null, empty
// or unconvertible text gives an empty string.
std::string Utf8(const WCHAR* text, int length) {
    if (!text) return std::string();
    if (length < 0) length = lstrlenW(text);
    if (length == 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, NULL, NULL);
    return out;
}

kb::events::Text EventText(const WCHAR* text) {
    if (!text) return std::nullopt;
    return Utf8(text);
}

void EventLine(const std::string& line) {
    std::string text = line + "\n";
    WCHAR path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"KB_EVENT_LOG", path, MAX_PATH);
    // The call returns 0 for an unset variable and the needed size for a path too long; both go to
    // standard output.
    if (n > 0 && n < MAX_PATH) {
        // Other processes append to the same file between our lines.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Append access alone puts each write at the file's current end, whatever others have
            // added.
            HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (f != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(f, text.data(), DWORD(text.size()), &written, NULL);
                CloseHandle(f);
                return;
            }
            Sleep(5);
        }
        // After 200 failed opens, about a second of sleeping, the line is dropped.
        return;
    }
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

}  // namespace kbwin

extern "C" void WINAPI KbWriteEventLine(const char* utf8) {
    kbwin::EventLine(utf8 ? utf8 : "");
}
