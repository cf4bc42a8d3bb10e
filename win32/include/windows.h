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

// The handheld's OpenProcess takes no access (it must be given as 0) and its handle may ask
// for the exit code; the desktop grants only what was asked for. KbOpenProcess asks for that.
HANDLE WINAPI KbOpenProcess(DWORD access, BOOL inherit, DWORD processId);
#define OpenProcess KbOpenProcess

// The handheld stores exactly the bytes it is given; the desktop counts in a REG_SZ's
// terminator when the count leaves it out and one follows the data. KbRegSetValueExW
// stores the bytes as given.
LONG WINAPI KbRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                             DWORD size);
#define RegSetValueExW KbRegSetValueExW

// The device's clock, which the emulator sets from outside: the local time shifted so that
// it started at the time that the environment variable KB_CLOCK gives
// ("YYYY-MM-DD HH:MM:SS", read once when the stand-in is loaded); the real local time
// without it.
void WINAPI KbGetLocalTime(LPSYSTEMTIME time);
#define GetLocalTime KbGetLocalTime

// The handheld draws text without smoothing unless ClearType is switched on, which it is
// not by default; the desktop smooths text of the default quality. KbCreateFontIndirectW
// asks for unsmoothed text where the font asks for the default.
HFONT WINAPI KbCreateFontIndirectW(const LOGFONTW* font);
#define CreateFontIndirectW KbCreateFontIndirectW
// For the same reason a new memory context starts with an unsmoothed system font.
HDC WINAPI KbCreateCompatibleDC(HDC dc);
#define CreateCompatibleDC KbCreateCompatibleDC

// The handheld's system font is a TrueType sans-serif face (our layer's DejaVu Sans, 13
// pixels of cell height up to 320 pixels of screen width, 26 beyond); the desktop's is the
// bitmap face "System", 16 high. SYSTEM_FONT and DEFAULT_GUI_FONT answer with the handheld's,
// drawn from the same TrueType file as our layer's (loaded for the process alone), and a new
// memory context starts with it.
HGDIOBJ WINAPI KbGetStockObject(int index);
#define GetStockObject KbGetStockObject

// DrawTextW as the desktop's, which also logs the box it draws text into where KB_TEXT_LOG
// names a file (the side-by-side check excuses only there, never by colour).
int WINAPI KbDrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
#define DrawTextW KbDrawTextW

// The handheld's top-level windows have no frame, and one made at the default place lies
// under the navigation bar at the screen's left edge, as wide as the screen; the desktop
// frames it and places and sizes it by its own rules.
HWND WINAPI KbCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                              int x, int y, int width, int height, HWND parent, HMENU menu,
                              HINSTANCE instance, LPVOID param);
#define CreateWindowExW KbCreateWindowExW

#ifdef __cplusplus
}
#endif
