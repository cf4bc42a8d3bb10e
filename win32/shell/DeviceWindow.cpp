// DeviceWindow - the handheld's top-level windows, for the item and the options program on
// Win32 (handheld.dll): they have no frame, and one made at the default place lies at the
// screen's left edge under the navigation bar (26 pixels, 52 on screens 480 wide) and takes
// the screen's width; the desktop gives a framed window at a place and size of its own.
#include <windows.h>

extern "C" {
__declspec(dllexport) HWND WINAPI
    KbCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                      int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                      LPVOID param);
}

#undef CreateWindowExW
extern "C" HWND WINAPI KbCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                         DWORD style, int x, int y, int width, int height,
                                         HWND parent, HMENU menu, HINSTANCE instance,
                                         LPVOID param) {
    if (!parent && !(style & WS_CHILD)) {
        style &= ~DWORD(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        style |= WS_POPUP;
        const int screen = GetSystemMetrics(SM_CXSCREEN);
        if (x == int(CW_USEDEFAULT)) {
            x = 0;
            y = 26 * (screen >= 480 ? 2 : 1);
        }
        if (width == int(CW_USEDEFAULT)) width = screen;
    }
    return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu,
                           instance, param);
}
