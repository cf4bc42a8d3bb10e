// TextProbe - the fonts the item makes, measured and drawn, one line of text a result. The
// same source is built for Win32 (run under Wine, the face loaded from the TrueType file
// named on the command line) and against the layer, and compare.py holds the two outputs
// side by side.
//
// Output, one line a result:
//   font NAME tm H ASCENT_GUESS          (the height of "", DrawTextW with DT_CALCRECT)
//   extent NAME TEXT_ID CX CY            (GetTextExtentPoint32W)
//   calc NAME TEXT_ID RIGHT BOTTOM RET   (DrawTextW with DT_CALCRECT from (0, 0))
//   ink NAME TEXT_ID FLAGS W H ROWS...   (the text drawn black on white with DrawTextW in a
//                                         W x H rectangle, each row a string of '#' and '.')
#include <windows.h>

#include <cstdio>
#include <cstring>

// Wide literals: wchar_t on Win32, char16_t on the layer.
#ifdef _WIN32
#define W(s) L##s
#else
#define W(s) u##s
#endif

namespace {

int Length(const WCHAR* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

struct FontCase {
    const char* name;
    LONG height, width;
};

// The item's small and large fonts at scale 1 and 2, the system font's heights at both
// screens, and a character height.
const FontCase kFonts[] = {{"small1", 8, 4},   {"large1", 12, 5},  {"small2", 16, 8},
                           {"large2", 24, 10}, {"system1", 13, 0}, {"system2", 26, 0},
                           {"em13", -13, 0}};

const WCHAR* const kTexts[] = {W("0123456789"),
                               W("15 March 2024"),
                               W("\x041F\x043D \x0412\x0442 \x0421\x0440 \x0427\x0442"),
                               W("Mo Tu We Th Fr Sa Su"),
                               W("2024"),
                               W("Mar"),
                               W("31"),
                               W("7"),
                               W("Friday"),
                               W("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz")};

void PrintInk(HDC dc, const char* name, int textId, const WCHAR* text, UINT flags, int w, int h) {
    HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ oldBm = SelectObject(dc, bm);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT r{2, 2, w - 2, h - 2};
    DrawTextW(dc, text, -1, &r, flags);
    printf("ink %s %d %u %d %d", name, textId, flags, w, h);
    for (int y = 0; y < h; ++y) {
        printf(" ");
        for (int x = 0; x < w; ++x) putchar(GetPixel(dc, x, y) == RGB(0, 0, 0) ? '#' : '.');
    }
    printf("\n");
    SelectObject(dc, oldBm);
    DeleteObject(bm);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The Win32 side takes the face from the same file the layer uses.
    if (argc > 1) {
        wchar_t path[1024];
        MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path, 1024);
        if (AddFontResourceExW(path, FR_PRIVATE, nullptr) == 0) {
            printf("error cannot load %s\n", argv[1]);
            return 1;
        }
    }
#else
    (void)argc;
    (void)argv;
#endif
    HDC dc = CreateCompatibleDC(nullptr);
    for (const FontCase& f : kFonts) {
        LOGFONTW lf{};
        lf.lfHeight = f.height;
        lf.lfWidth = f.width;
        lf.lfWeight = FW_NORMAL;
        lf.lfQuality = 3;            // not smoothed
        lf.lfPitchAndFamily = 0x22;  // variable pitch, sans-serif
        const WCHAR face[] = W("DejaVu Sans");
        for (int i = 0; i < Length(face) + 1; ++i) lf.lfFaceName[i] = face[i];
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ oldFont = SelectObject(dc, font);
        RECT empty{0, 0, 0, 0};
        const int emptyHeight = DrawTextW(dc, W(""), 0, &empty, DT_CALCRECT);
        printf("font %s empty %d %ld %ld\n", f.name, emptyHeight, long(empty.right),
               long(empty.bottom));
        for (int t = 0; t < int(sizeof kTexts / sizeof *kTexts); ++t) {
            const WCHAR* text = kTexts[t];
            SIZE size{};
            GetTextExtentPoint32W(dc, text, Length(text), &size);
            printf("extent %s %d %ld %ld\n", f.name, t, long(size.cx), long(size.cy));
            RECT calc{0, 0, 0, 0};
            const int ret = DrawTextW(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE);
            printf("calc %s %d %ld %ld %d\n", f.name, t, long(calc.right), long(calc.bottom), ret);
            const int w = int(size.cx) + 9, h = int(size.cy) + 4;
            PrintInk(dc, f.name, t, text, 0, w, h);
            PrintInk(dc, f.name, t, text, DT_CENTER, w, h);
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return 0;
}
