// What the calendar core costs: the month view at every paint, the mark lookup per day
// cell, reading Days.txt (80 lines, and noise files of 1 MB and 10 MB to show the read is
// linear in size), the settings read and write on the registry (also beside values far too
// large to read), and `reg import` of a large continued hex value (linear in size).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <random>
#include <string>

#include "Files.h"
#include "MarkedDays.h"
#include "MonthView.h"
#include "ScratchDevice.h"
#include "Settings.h"
#include "registry/RegText.h"

namespace {

// The settings key with a full set of values, so that the settings calls find them.
void WriteBenchSettings() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, nullptr, 0, 0, nullptr, &key,
                    &disposition);
    ItemSettings settings{};
    lstrcpyW(settings.Clock, TEXT("\\Windows\\clock.exe"));
    settings.Seconds = 1;
    settings.UserDays = 1;
    settings.ColorToday = {255, 0, 0};
    settings.ColorWend = {200, 0, 0};
    settings.ColorHol = {0, 128, 0};
    settings.ColorUser = {0, 0, 255};
    WriteSettings(settings);
    const WCHAR installation[] = TEXT("\\Korbintal");
    RegSetValueExW(key, TEXT("Installation"), 0, REG_SZ, (const BYTE*)installation,
                   DWORD(lstrlenW(installation) * sizeof(WCHAR)));
    DWORD english = 1;
    RegSetValueExW(key, TEXT("English"), 0, REG_DWORD, (const BYTE*)&english, sizeof english);
    RegCloseKey(key);
    CreateDirectoryW(TEXT("\\Korbintal"), nullptr);
}

// The benchmarks' device (made once per process): a scratch device, so that the core's
// calls run against the real registry and file system of the layer, with the settings key.
const kb::test::ScratchDevice& BenchDevice() {
    static const kb::test::ScratchDevice device;
    static const bool settings = (WriteBenchSettings(), true);
    (void)settings;
    return device;
}

MarkedDayTable g_table;

MarkMatch LookupInTable(int year, int month, int day) {
    return LookupMarkedDay(g_table, year, month, day);
}

ClockReading Reading() {
    ClockReading r{};
    r.Year = 2024;
    r.Month = 2;
    r.Day = 15;
    r.Weekday = 4;
    r.Hour = 10;
    r.Minute = 5;
    r.Second = 7;
    return r;
}

void FullTable() {
    ReadMarkedDays(g_table, TEXT("\\Korbintal\\Missing"));
    for (int i = 0; i < MaxMarkedDays; ++i)
        AppendMark(g_table, i % 2 ? 2024 : 0, i % 12, 1 + i % 28, TEXT("A mark of some length"));
}

void BM_ComputeMonthView(benchmark::State& state) {
    BenchDevice();
    FullTable();
    const ClockReading reading = Reading();
    const int offset = int(state.range(0));
    for (auto _ : state) {
        MonthView view = ComputeMonthView(reading, offset, Language::English, 1, LookupInTable);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_ComputeMonthView)->Arg(0)->Arg(1080)->Arg(-1080);

void BM_LookupMarkedDayFullTable(benchmark::State& state) {
    BenchDevice();
    FullTable();
    int day = 1;
    for (auto _ : state) {
        // A day that no mark has: the lookup walks all 80 records.
        benchmark::DoNotOptimize(LookupMarkedDay(g_table, 2023, 5, 30 + (day & 1)));
        ++day;
    }
}
BENCHMARK(BM_LookupMarkedDayFullTable);

std::string EightyLines() {
    std::string text;
    char line[64];
    for (int i = 0; i < 80; ++i) {
        snprintf(line, sizeof line, "%02d.%02d.%04d Mark number %d\n", 1 + i % 28, 1 + i % 12,
                 i % 3 ? 2025 : 0, i);
        text += line;
    }
    return text;
}

std::string Noise(size_t size) {
    std::mt19937 random(1234);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = char(random() & 0xFF);
    return bytes;
}

void ReadFileBenchmark(benchmark::State& state, const std::string& bytes) {
    kb::test::WriteFile(BenchDevice().Path("Korbintal/Days.txt"), bytes);
    for (auto _ : state) {
        ReadMarkedDays(g_table, TEXT("\\Korbintal"));
        benchmark::DoNotOptimize(g_table.count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadMarkedDays80Lines(benchmark::State& state) {
    ReadFileBenchmark(state, EightyLines());
}
BENCHMARK(BM_ReadMarkedDays80Lines);

void BM_ReadMarkedDaysNoise(benchmark::State& state) {
    ReadFileBenchmark(state, Noise(size_t(state.range(0)) << 20));
}
BENCHMARK(BM_ReadMarkedDaysNoise)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The worst case for the read: noise without a single full stop holds no mark, so the table
// never fills and every line of the file is converted and scanned.
void BM_ReadMarkedDaysNoiseNoMarks(benchmark::State& state) {
    std::string bytes = Noise(size_t(state.range(0)) << 20);
    for (auto& b : bytes)
        if (b == '.') b = ',';
    ReadFileBenchmark(state, bytes);
}
BENCHMARK(BM_ReadMarkedDaysNoiseNoMarks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A file of NUL bytes, as storage zero-filled by a power loss leaves it: one empty line a
// byte. Its read time must grow with its size, not with the square of it.
void BM_ReadMarkedDaysNuls(benchmark::State& state) {
    ReadFileBenchmark(state, std::string(size_t(state.range(0)) << 20, '\0'));
}
BENCHMARK(BM_ReadMarkedDaysNuls)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ReadSettings(benchmark::State& state) {
    BenchDevice();
    ItemSettings settings{};
    for (auto _ : state) {
        ReadSettings(settings, true);
        benchmark::DoNotOptimize(settings.Seconds);
    }
}
BENCHMARK(BM_ReadSettings);

void BM_WriteSettings(benchmark::State& state) {
    BenchDevice();
    ItemSettings settings{};
    ReadSettings(settings, true);
    for (auto _ : state) WriteSettings(settings);
}
BENCHMARK(BM_WriteSettings);

// Five settings texts far larger than any query offers (the options program's 520 bytes):
// each query looks at the size and fetches nothing, so the read costs what a plain one does.
void BM_ReadSettingsLargeValues(benchmark::State& state) {
    static const kb::test::ScratchDevice device;
    WriteBenchSettings();
    const std::string large(size_t(16) << 20, 'x');
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key);
    for (const WCHAR* name : {TEXT("Clock"), TEXT("ColorToday"), TEXT("ColorWend"),
                              TEXT("ColorHol"), TEXT("ColorUser")})
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(large.data()),
                       DWORD(large.size()));
    RegCloseKey(key);
    ItemSettings settings{};
    for (auto _ : state) {
        ReadSettings(settings, true);
        benchmark::DoNotOptimize(settings.Seconds);
    }
    BenchDevice();  // the other benchmarks' device again
}
BENCHMARK(BM_ReadSettingsLargeValues);

// `reg import` of its own export of one binary value of N MB, which it writes as hex on
// continued lines (the whole import: parse, write, checkpoint). Linear: a byte of the 8 MB
// file costs no more than a byte of the 1 MB one.
void BM_ImportContinuedHex(benchmark::State& state) {
    static const kb::test::ScratchDevice device;
    std::string value(size_t(state.range(0)) << 20, '\0');
    for (size_t i = 0; i < value.size(); ++i) value[i] = char((i * 7919) >> 3);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Bench"), 0, nullptr, 0, 0, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, TEXT("Large"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                   DWORD(value.size()));
    RegCloseKey(key);
    const std::string text = ce::registry::ExportRegText();
    std::string error;
    for (auto _ : state) {
        if (!ce::registry::ImportRegText(text, error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    BenchDevice();
}
BENCHMARK(BM_ImportContinuedHex)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
