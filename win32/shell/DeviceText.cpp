// DeviceText - the handheld's system font and the text log, for the item and the options
// program on Win32 (handheld.dll).
//
// The handheld's system font is DejaVu Sans (13 pixels of cell height on screens up to 320
// pixels wide, 26 on wider ones), as our layer's; the desktop's is a bitmap face. The stand-in
// loads the same TrueType file the layer draws with (the file KB_FONT_FILE names, else
// Debian's DejaVuSans.ttf under drive Z:) for this process only, and answers SYSTEM_FONT
// with a font of that description, so that both sides draw the same glyphs.
//
// Where KB_TEXT_LOG names a file, every DrawTextW that draws appends one line
//   text LEFT TOP RIGHT BOTTOM WIDTH HEIGHT
// with the box its text takes (device coordinates, its lines' extent placed as the flags
// say, inside the rectangle unless DT_NOCLIP) and the size of the image it draws into, as
// our layer writes it for the same call.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>

extern "C" {
__declspec(dllexport) HGDIOBJ WINAPI KbGetStockObject(int index);
__declspec(dllexport) int WINAPI
    KbDrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
}

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

HFONT DeviceSystemFont() {
    static HFONT font = [] {
        std::wstring file = Environment(L"KB_FONT_FILE");
        if (file.empty()) file = L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
        AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr);
        LOGFONTW lf{};
        lf.lfHeight = GetSystemMetrics(SM_CXSCREEN) > 320 ? 26 : 13;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = 0;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = 0x20;  // variable pitch, sans-serif
        lstrcpyW(lf.lfFaceName, L"DejaVu Sans");
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

}  // namespace

extern "C" HFONT WINAPI KbSystemFont() {
    return DeviceSystemFont();
}

#undef GetStockObject
extern "C" HGDIOBJ WINAPI KbGetStockObject(int index) {
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) return DeviceSystemFont();
    return GetStockObject(index);
}

#undef DrawTextW
extern "C" int WINAPI KbDrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    static const std::wstring log = Environment(L"KB_TEXT_LOG");
    if (log.empty() || !rect || (format & DT_CALCRECT))
        return DrawTextW(dc, text, count, rect, format);
    RECT measure = *rect;
    DrawTextW(dc, text, count, &measure, format | DT_CALCRECT);
    const RECT given = *rect;
    const LONG w = measure.right - measure.left, h = measure.bottom - measure.top;
    LONG left = given.left, top = given.top;
    if (format & DT_CENTER)
        left = given.left + (given.right - given.left - w) / 2;
    else if (format & DT_RIGHT)
        left = given.right - w;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        top = given.top + (given.bottom - given.top - h) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        top = given.bottom - h;
    RECT box{left, top, left + w, top + h};
    if (!(format & DT_NOCLIP)) {
        box.left = std::max(box.left, given.left);
        box.top = std::max(box.top, given.top);
        box.right = std::min(box.right, given.right);
        box.bottom = std::min(box.bottom, given.bottom);
    }
    const int result = DrawTextW(dc, text, count, rect, format);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    LPtoDP(dc, corners, 2);
    BITMAP bm{};
    HGDIOBJ image = GetCurrentObject(dc, OBJ_BITMAP);
    if (!image || GetObjectW(image, sizeof bm, &bm) == 0) bm.bmWidth = bm.bmHeight = 0;
    if (bm.bmWidth > 0 && bm.bmHeight > 0) {
        corners[0].x = std::max<LONG>(corners[0].x, 0);
        corners[0].y = std::max<LONG>(corners[0].y, 0);
        corners[1].x = std::min<LONG>(corners[1].x, bm.bmWidth);
        corners[1].y = std::min<LONG>(corners[1].y, bm.bmHeight);
    }
    if (corners[0].x < corners[1].x && corners[0].y < corners[1].y) {
        if (FILE* f = _wfopen(log.c_str(), L"ab")) {
            fprintf(f, "text %ld %ld %ld %ld %ld %ld\n", long(corners[0].x), long(corners[0].y),
                    long(corners[1].x), long(corners[1].y), long(bm.bmWidth), long(bm.bmHeight));
            fclose(f);
        }
    }
    return result;
}
