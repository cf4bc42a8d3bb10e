// What one paint of the item costs, measured on the real module under a bench host of its
// own (the same answers as the Today host's theme): a full paint (compute, draw, five
// masked blits, the copy to the screen and the screen's composition) beside a plain copy
// of an image of the item's size, the memory-bandwidth floor of a paint; a paint with the
// seconds shown and hidden; one MaskedBlit of a digit, one DrawTextW of the date line and
// one Ellipse.
//
// The screen width is fixed when the module loads, so one process measures one width:
// KB_BENCH_WIDTH=240 (default) or 480.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <windows.h>
#include <aygshell.h>
#include <todaycmn.h>

#include <cstring>
#include <string>
#include <vector>

#include "MaskedBlit.h"
#include "Settings.h"
#include "display/Screen.h"
#include "kernel/Device.h"

namespace {

int Width() {
    const char* text = getenv("KB_BENCH_WIDTH");
    return text && atoi(text) == 480 ? 480 : 240;
}

const COLORREF kWatermark = RGB(232, 240, 248);

LRESULT CALLBACK BenchHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case TODAYM_GETCOLOR:
            switch (wParam) {
                case TODAYCOLOR_HIGHLIGHT: return RGB(0x31, 0x6A, 0xC5);
                case TODAYCOLOR_HIGHLIGHTEDTEXT: return RGB(255, 255, 255);
                default: return RGB(0, 0, 0);
            }
        case TODAYM_DRAWWATERMARK: {
            auto* info = reinterpret_cast<TODAYDRAWWATERMARKINFO*>(lParam);
            HBRUSH brush = CreateSolidBrush(kWatermark);
            FillRect(info->hdc, &info->rc, brush);
            DeleteObject(brush);
            return TRUE;
        }
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

struct BenchItem {
    HWND host = nullptr;
    HWND item = nullptr;
    PFNCUSTOMINITIALIZEITEM start = nullptr;
    TODAYLISTITEM record{};
    int seconds = -1;
};

void SetSeconds(DWORD value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key) == ERROR_SUCCESS) {
        RegSetValueExW(key, TEXT("Seconds"), 0, REG_DWORD, (const BYTE*)&value, sizeof value);
        RegCloseKey(key);
    }
}

BenchItem& Item(int seconds) {
    static BenchItem bench;
    if (!bench.host) {
        char tmpl[] = "/tmp/kb-bench-paint-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        std::string root = tmpl;
        std::string command = std::string(KB_TODAYHOST) + " install --root " + root +
                              " --english --width " + std::to_string(Width()) + " >/dev/null";
        if (system(command.c_str()) != 0) abort();
        ce::InitDevice(root);
        std::string error;
        ce::display::ScreenOptions options;
        if (!ce::display::StartScreen(options, error)) abort();
        WNDCLASSW wc{};
        wc.lpfnWndProc = BenchHostProc;
        wc.lpszClassName = TEXT("BenchHost");
        RegisterClassW(&wc);
        bench.host = CreateWindowExW(0, TEXT("BenchHost"), TEXT("BenchHost"), WS_VISIBLE, 0, 0,
                                     Width(), Width() * 4 / 3, nullptr, nullptr, nullptr, nullptr);
        HMODULE module = LoadLibraryW(TEXT("\\Program Files\\Korbintal\\Korbintal.dll"));
        if (!module) abort();
        bench.start = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(240))));
        if (!bench.start) abort();
        bench.record.fEnabled = TRUE;
        bench.record.hinstDLL = module;
    }
    if (bench.seconds != seconds) {
        if (bench.item) DestroyWindow(bench.item);
        SetSeconds(DWORD(seconds));
        bench.item = bench.start(&bench.record, bench.host);
        if (!bench.item) abort();
        bench.seconds = seconds;
    }
    return bench;
}

void PaintOnce(HWND item) {
    InvalidateRect(item, nullptr, FALSE);
    UpdateWindow(item);
    benchmark::DoNotOptimize(ce::display::ScreenImage().pixels.data());
}

void BM_FullPaint(benchmark::State& state) {
    HWND item = Item(int(state.range(0))).item;
    for (auto _ : state) PaintOnce(item);
    state.SetLabel(std::to_string(Width()) +
                   (state.range(0) ? " wide, seconds shown" : " wide, seconds hidden"));
}
BENCHMARK(BM_FullPaint)->Arg(1)->Arg(0);

// A paint after the caches have been filled with other data, as in a real run where the
// screen sleeps a quarter of a second between two paints and whatever else runs on the
// machine takes the caches meanwhile: the cost then follows the memory a paint touches.
// The argument is the data read between paints, in KiB: 2048 leaves the core's own caches
// cold, 65536 the shared one too.
void BM_FullPaintCold(benchmark::State& state) {
    HWND item = Item(1).item;
    std::vector<uint64_t> other(size_t(state.range(0)) * 1024 / 8, 1);
    uint64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < other.size(); i += 8) sum += other[i]++;
        benchmark::DoNotOptimize(sum);
        state.ResumeTiming();
        PaintOnce(item);
    }
    state.SetLabel(std::to_string(Width()) + " wide, seconds shown, after " +
                   std::to_string(state.range(0)) + " KiB of other data");
}
BENCHMARK(BM_FullPaintCold)->Arg(2048)->Arg(65536);

// The floor: copying an image of the item's size (Width x 78s, 32 bits a pixel).
void BM_PlainImageCopy(benchmark::State& state) {
    const int s = Width() / 240;
    const size_t bytes = size_t(Width()) * size_t(78 * s) * 4;
    std::vector<uint32_t> from(bytes / 4, 0x00E8F0F8), to(bytes / 4);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(std::to_string(Width()) + " x " + std::to_string(78 * s));
}
BENCHMARK(BM_PlainImageCopy);

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    Canvas() {
        Item(0);
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, Width(), 78 * (Width() / 240));
        ReleaseDC(nullptr, screen);
        previous = SelectObject(dc, bitmap);
        RECT all = {0, 0, Width(), 78 * (Width() / 240)};
        HBRUSH brush = CreateSolidBrush(kWatermark);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void BM_MaskedBlitDigit(benchmark::State& state) {
    Canvas canvas;
    HBITMAP digit = SHLoadDIBitmap(TEXT("\\Program Files\\Korbintal\\Digit8.bmp"));
    if (!digit) {
        state.SkipWithError("no digit image");
        return;
    }
    const int s = Width() / 240;
    for (auto _ : state) MaskedBlit(canvas.dc, digit, 3 * s, 27 * s, RGB(0, 0, 0));
    DeleteObject(digit);
}
BENCHMARK(BM_MaskedBlitDigit);

void BM_DrawTextDateLine(benchmark::State& state) {
    Canvas canvas;
    const int s = Width() / 240;
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    for (auto _ : state) {
        RECT r = {3 * s, 3 * s, Width(), 78 * s};
        DrawTextW(canvas.dc, TEXT("15 march"), -1, &r, 0);
    }
}
BENCHMARK(BM_DrawTextDateLine);

void BM_Ellipse(benchmark::State& state) {
    Canvas canvas;
    const int s = Width() / 240;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    for (auto _ : state) Ellipse(canvas.dc, 134 * s, 14 * s, 148 * s, 25 * s);
    SelectObject(canvas.dc, oldBrush);
    SelectObject(canvas.dc, oldPen);
    DeleteObject(pen);
}
BENCHMARK(BM_Ellipse);

}  // namespace

BENCHMARK_MAIN();
