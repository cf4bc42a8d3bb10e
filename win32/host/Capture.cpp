// Capture - see Capture.h.
#include "host/Capture.h"

#include <vector>

namespace kbhost {

// Reads screen contents through GDI, either an area written to a 24-bit BMP file or the colour of
// a single point, and reports failure through the return value.
bool WriteScreenBmp(const RECT& area, const std::wstring& path) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as the file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP image = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    bool ok = image != NULL;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, image);
        ok = BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY) != FALSE;
        // GDI may batch drawing calls, so the copy must be flushed before `bits` is read directly.
        GdiFlush();
        SelectObject(memory, old);
    }
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const DWORD stride = DWORD((w * 3 + 3) & ~3);
    const DWORD size = stride * DWORD(h);
    if (ok) {
        BITMAPFILEHEADER file;
        ZeroMemory(&file, sizeof file);
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + size;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        ok = f != INVALID_HANDLE_VALUE;
        if (ok) {
            DWORD n = 0;
            ok = WriteFile(f, &file, sizeof file, &n, NULL) &&
                 WriteFile(f, &info.bmiHeader, sizeof(BITMAPINFOHEADER), &n, NULL) &&
                 WriteFile(f, bits, size, &n, NULL);
            CloseHandle(f);
        }
    }
    // The DIB section owns the memory behind `bits`, so it is deleted only after the file is
    // written.
    if (image) DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return ok;
}

// Returns the colour as 0xRRGGBB, or -1 for a point outside the primary screen or an unreadable
// pixel.
long ScreenPixel(POINT p) {
    if (p.x < 0 || p.y < 0 || p.x >= GetSystemMetrics(SM_CXSCREEN) ||
        p.y >= GetSystemMetrics(SM_CYSCREEN))
        return -1;
    HDC screen = GetDC(NULL);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(NULL, screen);
    if (c == CLR_INVALID) return -1;
    // COLORREF keeps red in the low byte, so red and blue change places: 0x332211 becomes
    // 0x112233.
    return long(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

}  // namespace kbhost
