// windows.h - for the Win32 build: the device compile check's windows.h (the desktop's own,
// then what the handheld adds), then the handheld calls that desktop Win32 has under the
// same name but with other rules, taken from the shell stand-in (handheld.dll).
#pragma once

#include_next <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The handheld's CreateProcessW takes no startup information and may be given no
// process information; the desktop's needs both. KbCreateProcessW supplies them.
BOOL WINAPI KbCreateProcessW(LPCWSTR application, LPWSTR commandLine,
                             LPSECURITY_ATTRIBUTES processAttributes,
                             LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                             DWORD flags, LPVOID environment, LPCWSTR currentDirectory,
                             LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);
#define CreateProcessW KbCreateProcessW

// The handheld ignores the access a key is opened with (it must be given as 0) and lets
// every open key be read and written; the desktop grants only what was asked for.
LONG WINAPI KbRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
#define RegOpenKeyExW KbRegOpenKeyExW

#ifdef __cplusplus
}
#endif
