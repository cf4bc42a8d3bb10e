// Fuzz target: ReadMarkedDays on any bytes as Days.txt, on a device whose code page is
// UTF-8 (or CP1251 when built with KB_FUZZ_CP1251), and WriteMarkedDays of what was read.
//
// After a read the table is sound: at most 80 records, every text ends within its buffer,
// the slots after the count are clear. A write calls the repaint request once, and puts
// the remembered rest of the file (the bytes after the 80th record) back unchanged at its
// end. When there is no such rest, what one write gives is a fixed point: reading it and
// writing again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDevice.h"
#include "MarkedDays.h"

namespace {

#ifdef KB_FUZZ_CP1251
constexpr ce::CodePage kCodePage = ce::CodePage::Cp1251;
#else
constexpr ce::CodePage kCodePage = ce::CodePage::Utf8;
#endif

const WCHAR kInstallation[] = TEXT("\\Program Files\\Korbintal");
int g_repaints = 0;
void CountRepaint() {
    ++g_repaints;
}

void CheckTable(const MarkedDayTable& table, bool afterRead) {
    KB_FUZZ_CHECK(table.count >= 0 && table.count <= MaxMarkedDays);
    KB_FUZZ_CHECK(MarkedDayCount(table) == table.count);
    for (int i = 0; i < MaxMarkedDays; ++i) {
        const MarkedDay& d = table.days[i];
        bool terminated = false;
        for (int c = 0; c < MarkTextCapacity && !terminated; ++c) terminated = d.text[c] == 0;
        KB_FUZZ_CHECK(terminated);
        if (i >= table.count)
            KB_FUZZ_CHECK(d.year == 0 && d.month == 0 && d.day == 0 && d.text[0] == 0);
    }
    KB_FUZZ_CHECK((table.rest == nullptr) == (table.restSize == 0));
    // A rest is remembered only after a read that filled the table.
    if (table.rest && afterRead) KB_FUZZ_CHECK(table.count == MaxMarkedDays);
}

bool ReadBytes(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kb::test::UseDevice(kCodePage);
    const std::string days = kb::test::InstallFolder() + "/Days.txt";
    static MarkedDayTable
        table{};  // 80 records of 260 characters: too big for the stack of a fuzzer

    kb::test::WriteBytes(days, data, size);
    ReadMarkedDays(table, kInstallation);
    CheckTable(table, true);

    SYSTEMTIME today{};
    today.wYear = 1;
    today.wMonth = 1;
    today.wDay = 1;
    const std::string rest =
        table.rest ? std::string(table.rest, size_t(table.restSize)) : std::string();
    g_repaints = 0;
    WriteMarkedDays(table, kInstallation, today, CountRepaint);
    KB_FUZZ_CHECK(g_repaints == 1);
    CheckTable(table, false);
    std::string first;
    KB_FUZZ_CHECK(ReadBytes(days, first));
    KB_FUZZ_CHECK(first.size() >= rest.size() &&
                  first.compare(first.size() - rest.size(), rest.size(), rest) == 0);

    if (rest.empty()) {
        ReadMarkedDays(table, kInstallation);
        CheckTable(table, true);
        WriteMarkedDays(table, kInstallation, today, CountRepaint);
        std::string second;
        KB_FUZZ_CHECK(ReadBytes(days, second));
        KB_FUZZ_CHECK(second == first);
    }
    FreeMarkedDayRest(table);
    return 0;
}
