// A device-style source of the self-test: the soft-key bar, the common dialogs and the
// options window's calls. With KB_SELFTEST_FAULTS it carries a Linux-only habit.
#include <windows.h>
#include <aygshell.h>
#include <commdlg.h>

BOOL CreateSoftKeys(HWND window, HINSTANCE instance) {
    SHMENUBARINFO bar = {};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = window;
    bar.dwFlags = SHCMBF_HMENU;
    bar.nToolBarId = 500;
    bar.hInstRes = instance;
    return SHCreateMenuBar(&bar);
}

COLORREF PickColor(HWND owner, COLORREF start, COLORREF* custom) {
    CHOOSECOLOR choice = {};
    choice.lStructSize = sizeof(choice);
    choice.hwndOwner = owner;
    choice.rgbResult = start;
    choice.lpCustColors = custom;
    choice.Flags = CC_RGBINIT;
    return ChooseColor(&choice) ? choice.rgbResult : start;
}

int TitleLength(HWND window) {
#ifdef KB_SELFTEST_FAULTS
    char16_t title[64];
#else
    WCHAR title[64];
#endif
    GetWindowTextW(window, title, 64);
    return lstrlenW(title) + (SHLoadDIBitmap(TEXT("\\Digit0.bmp")) != NULL);
}
