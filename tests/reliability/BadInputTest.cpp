// Bad input, in-process: Days.txt contents that no editor of ours writes, registry values
// of the wrong type, size or missing, broken and oversized BMP images, and install folders
// that are missing or whose path does not fit. Each case states what the system does with
// it; the README's "Bad input" table lists the same cases with what these tests saw.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Child.h"
#include "MarkedDays.h"
#include "Settings.h"
#include "aygshell.h"
#include "gdi/BmpReader.h"
#include "gdi/GdiInternal.h"
#include "kernel/Device.h"
#include "kernel/EventLog.h"
#include "ScratchDevice.h"
#include "windows.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

namespace fs = std::filesystem;

// The device path of the folder whose host path DeviceTest::days() uses. Both must name the same
// place, or the cases would read nothing.
const WCHAR kInstallation[] = TEXT("\\Program Files\\Korbintal");

std::u16string Wide(const std::string& utf8) {
    return ce::WideFromUtf8(utf8);
}
// Stops at the first NUL, so it yields the text as the item would show it, and as a type that
// compares by content with u"" literals.
std::u16string TextOf(const MarkedDay& d) {
    return std::u16string(reinterpret_cast<const char16_t*>(d.text));
}

// A device of its own for each test, in the given code page, with the install folder.
class DeviceTest {
public:
    explicit DeviceTest(ce::CodePage codePage)
        : device_({.codePage = codePage, .installFolder = true}) {}
    std::string root() const { return device_.Root(); }
    std::string days() const { return device_.InstallFolder() + "/Days.txt"; }

private:
    kb::test::ScratchDevice device_;
};

// Starts a new peak: the kernel sets this process's peak resident size to its current one.
void ResetPeak() {
    WriteFile("/proc/self/clear_refs", "5");
}
// Peak resident size since the last ResetPeak, above the size then.
struct PeakMeter {
    // The peak is reset before the base is taken; the other way round an older, higher peak could
    // count as growth.
    PeakMeter() {
        ResetPeak();
        base = ProcStatusKiB(getpid(), "VmRSS");
    }
    // For example, a resident size of 20000 KiB at the start and a peak of 32000 KiB give 12000.
    // Memory that was freed again in between still counts.
    long Extra() const { return ProcStatusKiB(getpid(), "VmHWM") - base; }
    long base = 0;
};

// ---- Days.txt -------------------------------------------------------------------------------

struct DaysCase {
    const char* name;
    ce::CodePage codePage;
    // A function rather than a string, so the huge inputs are built when their case runs and not
    // while the list of cases is put together.
    std::function<std::string()> bytes;
    // Compared with MarkedDayCount. It can be smaller than the number of marks in the file:
    // thousand_marks expects 80.
    int count;                                                   // records read
    // May be null, as for the empty file, which has no record to look at.
    std::function<void(const MarkedDayTable&)> check;            // what the records hold
    // Gets the whole file as it stands after WriteMarkedDays. Null skips the writing step
    // altogether.
    std::function<void(const std::string& written)> afterWrite;  // Days.txt after a write
};

using kb::test::PrintTo;

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    // Reserved in one go, since the largest input would otherwise be copied again and again while
    // it grows.
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Counts line ends, so text after the last one would not be counted as a line.
size_t LineCount(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

std::vector<DaysCase> DaysCases() {
    using T = const MarkedDayTable&;
    using W = const std::string&;
    return {
        {"hundred_megabytes_of_junk_between_two_marks", ce::CodePage::Utf8,
         [] {
             // 1000 bytes a line times 102400 lines is 102,400,000 bytes. None of it starts with a
             // date, so the lines give no record and are gone after the write.
             std::string junk = Repeat(std::string(999, 'x') + "\n", 100 * 1024);  // 100 MiB
             return "20.03.2030 first\n" + junk + "21.03.2030 last\n";
         },
         2, [](T t) { EXPECT_EQ(TextOf(t.days[1]), u"last"); },
         [](W w) { EXPECT_EQ(w, "20.03.2030 first\n21.03.2030 last\n"); }},
        {"line_of_10000_characters", ce::CodePage::Utf8,
         [] { return "20.03.2030 " + std::string(10000, 'y') + "\n21.03.2030 next\n"; }, 2,
         [](T t) {
             // The text is cut at 259 characters and the other 9741 are skipped up to the line
             // end. They must not spill into the next record, and the write does not bring them
             // back.
             EXPECT_EQ(TextOf(t.days[0]), std::u16string(259, u'y'));
             EXPECT_EQ(TextOf(t.days[1]), u"next");
         },
         [](W w) { EXPECT_EQ(w, "20.03.2030 " + std::string(259, 'y') + "\n21.03.2030 next\n"); }},
        {"invalid_utf8_bytes", ce::CodePage::Utf8,
         [] {
             // The literal is split before the b because a hex escape takes in as many hex digits
             // as follow; "\xfeb" would be one escape.
             return std::string(
                 "15.06.2030 a\xff\xfe"
                 "b\n16.06.2030 fine\n");
         },
         2,
         [](T t) {
             // Each unreadable byte becomes one U+FFFD, so two bytes give two of them.
             EXPECT_EQ(TextOf(t.days[0]), u"a\uFFFD\uFFFDb");
             EXPECT_EQ(TextOf(t.days[1]), u"fine");
         },
         [](W w) {
             // The replacement characters are written as such, three bytes each; the bytes first
             // read are lost.
             EXPECT_EQ(w,
                       "15.06.2030 a\xEF\xBF\xBD\xEF\xBF\xBD"
                       "b\n16.06.2030 fine\n");
         }},
        {"nul_bytes", ce::CodePage::Utf8,
         [] {
             // Built from the array size, less the literal's own terminator, because a string made
             // from the bare pointer would end at the embedded NUL.
             const char bytes[] = "15.06.2030 before\0after 16.06.2030 x\n17.06.2030 y\n";
             return std::string(bytes, sizeof bytes - 1);
         },
         3,
         [](T t) {
             // The NUL ends the first text and "after " is passed over, but the date that follows
             // on the same line starts a record of its own. Two lines thus give three records, and
             // the write puts each on its own line.
             EXPECT_EQ(TextOf(t.days[0]), u"before");
             EXPECT_EQ(TextOf(t.days[1]), u"x");
             EXPECT_EQ(TextOf(t.days[2]), u"y");
         },
         [](W w) { EXPECT_EQ(w, "15.06.2030 before\n16.06.2030 x\n17.06.2030 y\n"); }},
        {"byte_order_mark", ce::CodePage::Utf8,
         [] {
             // The mark's three bytes neither hide the first date nor come back in the written
             // file. The split literal keeps the digits 15 out of the last hex escape.
             return std::string(
                 "\xEF\xBB\xBF"
                 "15.06.2030 a\n");
         },
         1, [](T t) { EXPECT_EQ(TextOf(t.days[0]), u"a"); },
         [](W w) { EXPECT_EQ(w, "15.06.2030 a\n"); }},
        {"crlf_line_ends", ce::CodePage::Utf8,
         [] { return std::string("15.06.2030 a\r\n16.06.2030 b\r\n"); }, 2,
         [](T t) {
             // A line ends at \n alone, so the \r stays as the last character of the text. That is
             // also why the write gives the same bytes back.
             EXPECT_EQ(TextOf(t.days[0]), u"a\r");
             EXPECT_EQ(TextOf(t.days[1]), u"b\r");
         },
         [](W w) { EXPECT_EQ(w, "15.06.2030 a\r\n16.06.2030 b\r\n"); }},
        {"cr_only_line_ends", ce::CodePage::Utf8,
         [] { return std::string("15.06.2030 a\r16.06.2030 b\r"); }, 1,
         [](T t) { EXPECT_EQ(TextOf(t.days[0]), u"a\r16.06.2030 b\r"); },
         [](W w) { EXPECT_EQ(w, "15.06.2030 a\r16.06.2030 b\r\n"); }},
        {"thousand_marks", ce::CodePage::Utf8,
         [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) {
                 // Days run from 1 to 28 and months from 1 to 12, so each date exists. The last
                 // line has i = 999: 999 % 28 + 1 = 20 and 999 % 12 + 1 = 4, giving "20.04.2030
                 // mark 999".
                 char line[40];
                 std::snprintf(line, sizeof line, "%02d.%02d.2030 mark %d\n", i % 28 + 1,
                               i % 12 + 1, i);
                 s += line;
             }
             return s;
         },
         80, [](T t) { EXPECT_EQ(TextOf(t.days[79]), u"mark 79"); },
         [](W w) {
             // The table shows 80 records, yet the write must not lose the other 920 marks.
             EXPECT_EQ(LineCount(w), 1000u);
             // The last 21 characters are one line end, the 19 characters of the last mark and its
             // own line end, so the mark must stand alone on its line.
             EXPECT_EQ(w.substr(w.size() - 21), "\n20.04.2030 mark 999\n");
         }},
        {"cp1251_undefined_byte", ce::CodePage::Cp1251,
         [] { return std::string("15.06.2030 \x98x \xC4\xE5\xED\xFC\n"); }, 1,
         [](T t) { EXPECT_EQ(TextOf(t.days[0]), u"\uFFFDx День"); },
         [](W w) { EXPECT_EQ(w, "15.06.2030 ?x \xC4\xE5\xED\xFC\n"); }},
        {"cp1251_text_that_utf8_cannot_read", ce::CodePage::Utf8,
         [] { return std::string("15.06.2030 \xC4\xE5\xED\xFC\n"); }, 1,
         [](T t) { EXPECT_EQ(TextOf(t.days[0]), u"\uFFFD\uFFFD\uFFFD\uFFFD"); }, nullptr},
        {"empty_file", ce::CodePage::Utf8, [] { return std::string(); }, 0, nullptr,
         [](W w) { EXPECT_EQ(w, ""); }},
    };
}

class BadDaysFile : public ::testing::TestWithParam<DaysCase> {};

TEST_P(BadDaysFile, IsReadSafelyAndWrittenBackSoundly) {
    const DaysCase& c = GetParam();
    // The code page decides what the bytes mean: C4 E5 ED FC reads as four letters in Cp1251 and
    // as four U+FFFD in Utf8.
    DeviceTest device(c.codePage);
    WriteFile(device.days(), c.bytes());
    auto table = std::make_unique<MarkedDayTable>();
    // ReadMarkedDays and WriteMarkedDays are given a table that starts as all zeros, the empty
    // state.
    std::memset(table.get(), 0, sizeof *table);

    // Started once the input has been built, written and released, so that making it does not
    // count towards the peak.
    const PeakMeter peak;
    const auto start = std::chrono::steady_clock::now();
    ReadMarkedDays(*table, kInstallation);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stops the test on a wrong count, because the checks index days by the number of records they
    // expect.
    ASSERT_EQ(MarkedDayCount(*table), c.count);
    if (c.check) c.check(*table);

    if (c.afterWrite) {
        // 14 March 2024 lies before the 2030 dates in the cases, so no mark is due or past when
        // the table is written.
        SYSTEMTIME today{};
        today.wYear = 2024;
        today.wMonth = 3;
        today.wDay = 14;
        WriteMarkedDays(*table, kInstallation, today, nullptr);
        std::string written;
        ASSERT_TRUE(ReadFile(device.days(), written));
        c.afterWrite(written);
    }
    FreeMarkedDayRest(*table);
    // The peak is read here, after the write, so it covers reading and writing, while the time is
    // that of the read alone.
    std::printf("[ observed ] %s: read in %.3f s, peak memory +%ld KiB\n", c.name, seconds,
                peak.Extra());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDaysFile, ::testing::ValuesIn(DaysCases()),
                         kb::test::CaseName());

// ---- install folders ------------------------------------------------------------------------

int g_repaints = 0;
// Handed to WriteMarkedDays as a plain function, which can carry no state, so the count lives in a
// global that the test sets to 0 first.
void CountRepaint() {
    ++g_repaints;
}

TEST(BadInstallFolder, MissingFolderIsNeitherReadNorCreated) {
    DeviceTest device(ce::CodePage::Utf8);
    auto table = std::make_unique<MarkedDayTable>();
    std::memset(table.get(), 0, sizeof *table);
    ReadMarkedDays(*table, TEXT("\\Nowhere\\Korbintal"));
    EXPECT_EQ(MarkedDayCount(*table), 0);
    // Puts a mark in the table, so the write that follows has something to store and nowhere to
    // put it.
    ASSERT_EQ(AppendMark(*table, 2030, 2, 20, TEXT("lost")), 0);
    g_repaints = 0;
    SYSTEMTIME today{};
    today.wYear = 2024;
    today.wMonth = 3;
    today.wDay = 14;
    WriteMarkedDays(*table, TEXT("\\Nowhere\\Korbintal"), today, CountRepaint);
    // The repaint is asked for once even though nothing could be stored, and the mark stays in
    // memory.
    EXPECT_EQ(g_repaints, 1);
    EXPECT_EQ(MarkedDayCount(*table), 1);
    EXPECT_FALSE(fs::exists(device.root() + "/Nowhere"));
    FreeMarkedDayRest(*table);
}

TEST(BadInstallFolder, InstallationOf259CharactersReadsAndWritesNothing) {
    DeviceTest device(ce::CodePage::Utf8);
    std::string devicePath, folder = device.root();
    // Separators included, the names take 86 + 86 + 85 = 257 characters, and "\k" makes 259.
    // Several folders are needed because one name on the host may not be that long.
    for (int k = 0; k < 3; ++k) {
        std::string name(k < 2 ? 85 : 84, char('a' + k));
        devicePath += "\\" + name;
        folder += "/" + name;
    }
    devicePath += "\\k";
    folder += "/k";
    ASSERT_EQ(devicePath.size(), 259u);
    // The folder and its Days.txt really exist, so the length of the path is the one thing that
    // can keep the item from them.
    fs::create_directories(folder);
    const std::string marks = "20.03.2030 not for us\n";
    WriteFile(folder + "/Days.txt", marks);
    const std::u16string installation = Wide(devicePath);
    // Points into installation, which has to stay alive and unchanged while path is in use.
    const WCHAR* path = reinterpret_cast<const WCHAR*>(installation.c_str());

    WCHAR built[MAX_PATH];
    // MAX_PATH is 260 with the terminator, so the folder alone just fits. "\Days.txt" adds 9
    // characters, making 268, and the builder must refuse instead of cutting the path.
    EXPECT_FALSE(BuildDaysFilePath(path, built));
    auto table = std::make_unique<MarkedDayTable>();
    std::memset(table.get(), 0, sizeof *table);
    ReadMarkedDays(*table, path);
    EXPECT_EQ(MarkedDayCount(*table), 0);
    // With a new mark in the table, a write that did go through would change the file and be
    // noticed.
    AppendMark(*table, 2030, 2, 21, TEXT("new"));
    SYSTEMTIME today{};
    today.wYear = 2024;
    today.wMonth = 3;
    today.wDay = 14;
    WriteMarkedDays(*table, path, today, nullptr);
    std::string after;
    ASSERT_TRUE(ReadFile(folder + "/Days.txt", after));
    EXPECT_EQ(after, marks);
    // A path that had lost its folder part would put the file in the root of the device.
    EXPECT_FALSE(fs::exists(device.root() + "/Days.txt"));
    FreeMarkedDayRest(*table);
}

// ---- registry values ------------------------------------------------------------------------

struct RegValue {
    const WCHAR* name;
    DWORD type;
    // Stored exactly as given, with its size as the value's size, so a case can use an odd length
    // or leave out the terminator.
    std::string bytes;
};

struct SettingsCase {
    const char* name;
    // Applied over a full set of sound values; the names in remove are deleted after that.
    std::vector<RegValue> set;
    std::vector<const WCHAR*> remove;
    // The key is not created at all, and set and remove are then not looked at.
    bool removeKey;
    std::function<void(const ItemSettings&)> check;
};

// Adds no terminator, which the cases about unterminated and exactly full values depend on.
std::string Utf16(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}
// Takes the bytes as they lie in memory, which on a little-endian host is the lowest byte first.
std::string Le32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
bool Same(const WCHAR* field, const std::u16string& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(field)) == text;
}

// These three fill the settings before the read. They differ from the values put in the registry,
// so a check can tell a field that was left alone from one that was read.
const std::u16string kPreviousClock = u"previous";
constexpr int kPreviousNumber = 777;
constexpr ColorTriple kPreviousColor = {1, 2, 3};
bool Is(const ColorTriple& c, int r, int g, int b) {
    return c.Red == r && c.Green == g && c.Blue == b;
}

// In a colour, a place without a digit counts as -1. ColorToday stored as a number has no digits,
// so each part becomes -100 - 10 - 1 = -111. Seconds stored as the text "1" delivers two bytes,
// 0x31 and 0, so its check looks at the low 16 bits alone.
std::vector<SettingsCase> SettingsCases() {
    using S = const ItemSettings&;
    // A value larger than its field leaves the field as it was: 261 characters are 522 bytes for a
    // Clock of 520, and 8 bytes are too many for English. 260 characters fill Clock exactly, and
    // the last one gives way to the terminator, which leaves 259.
    return {
        {"seconds_stored_as_text",
         {{TEXT("Seconds"), REG_SZ, Utf16(u"1")}},
         {},
         false,
         [](S s) { EXPECT_EQ(s.Seconds & 0xFFFF, 0x31); }},
        {"colour_stored_as_dword",
         {{TEXT("ColorToday"), REG_DWORD, Le32(0x00FF00FF)}},
         {},
         false,
         [](S s) { EXPECT_TRUE(Is(s.ColorToday, -111, -111, -111)); }},
        {"clock_of_261_characters",
         {{TEXT("Clock"), REG_SZ, Utf16(std::u16string(261, u'c'))}},
         {},
         false,
         [](S s) { EXPECT_TRUE(Same(s.Clock, kPreviousClock)); }},
        {"clock_of_10000_bytes",
         {{TEXT("Clock"), REG_SZ, std::string(10000, 'c')}},
         {},
         false,
         [](S s) { EXPECT_TRUE(Same(s.Clock, kPreviousClock)); }},
        {"clock_of_259_characters_without_terminator",
         {{TEXT("Clock"), REG_SZ, Utf16(std::u16string(259, u'c'))}},
         {},
         false,
         [](S s) { EXPECT_TRUE(Same(s.Clock, std::u16string(259, u'c'))); }},
        {"clock_of_260_characters_fills_the_buffer",
         {{TEXT("Clock"), REG_SZ, Utf16(std::u16string(260, u'c'))}},
         {},
         false,
         [](S s) { EXPECT_TRUE(Same(s.Clock, std::u16string(259, u'c'))); }},
        {"colour_of_odd_size",
         {{TEXT("ColorUser"), REG_SZ,
           std::string("0\0"
                       "1\0"
                       "2",
                       5)}},
         {},
         false,
         [](S s) { EXPECT_EQ(s.ColorUser.Red, 9); }},  // "01" then a place past the end: 0 + 10 - 1
        {"english_of_eight_bytes",
         {{TEXT("English"), REG_BINARY, std::string(8, '\1')}},
         {},
         false,
         [](S s) { EXPECT_EQ(s.English, kPreviousNumber); }},
        {"values_missing",
         {},
         {TEXT("Clock"), TEXT("Seconds"), TEXT("ColorHol")},
         false,
         [](S s) {
             // A missing value is no reason to clear its field or to set a default; the earlier
             // value stays.
             EXPECT_TRUE(Same(s.Clock, kPreviousClock));
             EXPECT_EQ(s.Seconds, kPreviousNumber);
             EXPECT_TRUE(Is(s.ColorHol, 1, 2, 3));
         }},
        {"key_missing",
         {},
         {},
         true,
         [](S s) {
             EXPECT_TRUE(Same(s.Clock, kPreviousClock));
             EXPECT_EQ(s.English, kPreviousNumber);
             EXPECT_TRUE(Is(s.ColorToday, 1, 2, 3));
         }},
    };
}

class BadSettingsValue : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(BadSettingsValue, IsReadByTheRules) {
    const SettingsCase& c = GetParam();
    DeviceTest device(ce::CodePage::Utf8);
    // Skipped for key_missing, so that ReadSettings meets a device on which this test has made no
    // settings key.
    if (!c.removeKey) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, nullptr, 0, 0, nullptr,
                                  &key, &disposition),
                  ERROR_SUCCESS);
        // Every value present and sound first, then the case's changes.
        const std::u16string color = u"010 020 030";
        for (const WCHAR* name : {TEXT("Clock"), TEXT("ColorToday"), TEXT("ColorWend"),
                                  TEXT("ColorHol"), TEXT("ColorUser")}) {
            // The second letter tells Clock from the four names that begin with "Color".
            const std::u16string text = name[1] == u'l' ? u"\\Windows\\clock.exe" : color;
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           DWORD(text.size() * 2));
        }
        DWORD one = 1;
        for (const WCHAR* name : {TEXT("Seconds"), TEXT("UserDays"), TEXT("English")})
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        // The case's values go in after the sound ones and replace them, and the removals come
        // last; in another order the sound values would undo the case.
        for (const RegValue& v : c.set)
            ASSERT_EQ(RegSetValueExW(key, v.name, 0, v.type,
                                     reinterpret_cast<const BYTE*>(v.bytes.data()),
                                     DWORD(v.bytes.size())),
                      ERROR_SUCCESS);
        for (const WCHAR* name : c.remove) RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
    ItemSettings settings;
    std::memset(&settings, 0, sizeof settings);
    // The length takes in the terminator, and the factor 2 turns characters into bytes.
    std::memcpy(settings.Clock, kPreviousClock.c_str(), (kPreviousClock.size() + 1) * 2);
    settings.Seconds = settings.UserDays = settings.English = kPreviousNumber;
    settings.ColorToday = settings.ColorWend = settings.ColorHol = settings.ColorUser =
        kPreviousColor;
    ReadSettings(settings, true);
    c.check(settings);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSettingsValue, ::testing::ValuesIn(SettingsCases()),
                         kb::test::CaseName());

// ---- BMP images -----------------------------------------------------------------------------

std::string Bmp(int w, int h, int bpp, char fill) {
    // Rows are padded to whole groups of 32 bits: 20 pixels at 24 bits are 480 bits, or 60 bytes;
    // 7 pixels at 8 bits are 56 bits, rounded up to 8 bytes.
    const int stride = (w * bpp + 31) / 32 * 4;
    // Four bytes for each of the 2^bpp colours: 8 bytes at 1 bit, 1024 at 8 bits. Deeper images
    // carry no palette.
    const int paletteBytes = bpp <= 8 ? 4 << bpp : 0;
    // A negative height marks rows stored from the top down. The data size needs the count of rows
    // without the sign, while the header further down keeps it.
    const uint32_t dataSize = uint32_t(stride) * uint32_t(h < 0 ? -h : h);
    // 14 bytes of file header and 40 of image header come before the palette. The fields are
    // appended in file order, which puts the width at byte 18 and the height at byte 22, where the
    // cases overwrite them.
    const uint32_t offset = 54 + uint32_t(paletteBytes);
    std::string b = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](uint16_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    put32(offset + dataSize);
    put32(0);
    put32(offset);
    put32(40);
    put32(uint32_t(w));
    put32(uint32_t(h));
    put16(1);
    put16(uint16_t(bpp));
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int i = 0; i < paletteBytes / 4; ++i) {
        // Entry 0 is black and the others are white.
        put32(i ? 0x00FFFFFF : 0);
    }
    b += std::string(dataSize, fill);
    return b;
}

struct BmpCase {
    const char* name;
    std::function<std::string()> bytes;
    bool decoded;
    // The size expected of the decoded surface: 0 by 0 when the image is refused, and a positive
    // height for a top-down image too.
    int width, height;
};

std::vector<BmpCase> BmpCases() {
    return {
        {"whole_24_bit", [] { return Bmp(20, 33, 24, '\xFF'); }, true, 20, 33},
        {"truncated_to_half",
         [] {
             // The whole file is 54 + 60 * 33 = 2034 bytes. Half of it, 1017, still has a sound
             // header but lacks the later rows.
             std::string b = Bmp(20, 33, 24, '\xFF');
             return b.substr(0, b.size() / 2);
         },
         false, 0, 0},
        {"header_only", [] { return Bmp(20, 33, 24, '\xFF').substr(0, 54); }, false, 0, 0},
        {"cut_inside_the_header", [] { return Bmp(20, 33, 24, '\xFF').substr(0, 30); }, false, 0,
         0},
        {"claims_60000_square_in_200_bytes",
         [] {
             std::string b = Bmp(20, 33, 24, '\xFF').substr(0, 200);
             for (int at : {18, 22}) {
                 // 60000 is 0xEA60, stored with the low byte first. Such an image would need
                 // 180000 bytes a row and 10,800,000,000 in all, so the claim has to be held
                 // against the 200 bytes present before memory is taken for it.
                 b[size_t(at)] = char(0x60);
                 b[size_t(at) + 1] = char(0xEA);
                 b[size_t(at) + 2] = 0;
                 b[size_t(at) + 3] = 0;
             }
             return b;
         },
         false, 0, 0},
        {"width_times_height_overflows_32_bits",
         [] {
             std::string b = Bmp(20, 33, 32, '\xFF');
             for (int at : {18, 22}) {
                 // Both sides become 0x40000000, or 2^30. Their product 2^60, and the row size of
                 // 4 * 2^30 bytes, are both 0 when cut to 32 bits, so a size worked out in that
                 // width would seem to fit the file.
                 b[size_t(at)] = 0;
                 b[size_t(at) + 1] = 0;
                 b[size_t(at) + 2] = 0;
                 b[size_t(at) + 3] = char(0x40);
             }
             return b;
         },
         false, 0, 0},
        {"largest_allowed_1_bit_4096_square", [] { return Bmp(4096, 4096, 1, '\x55'); }, true, 4096,
         4096},
        {"oversized_1_bit_4100_square", [] { return Bmp(4100, 4100, 1, '\x55'); }, false, 0, 0},
        {"top_down_8_bit", [] { return Bmp(7, -5, 8, '\x01'); }, true, 7, 5},
        {"empty_file", [] { return std::string(); }, false, 0, 0},
    };
}

class BadBmp : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BadBmp, DecodesOrRefusesWithoutOverreach) {
    const BmpCase& c = GetParam();
    const std::string bytes = c.bytes();
    ce::gfx::Surface picture;
    // Started after the input has been built, so the peak shows what decoding takes on top of it.
    const PeakMeter peak;
    const bool decoded =
        ce::gfx::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
    EXPECT_EQ(decoded, c.decoded);
    // Checked for refused images as well: a refusal must not leave the claimed size behind in the
    // surface.
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);

    // The same file through the shell call, as the item loads its digits.
    DeviceTest device(ce::CodePage::Utf8);
    WriteFile(device.root() + "/Program Files/Korbintal/Image.bmp", bytes);
    // Taken before the load and compared after the delete. A decoded image must give its object
    // back, and a refused one must leave none.
    const int objects = ce::gdi::LiveObjectCount();
    HBITMAP bitmap = SHLoadDIBitmap(TEXT("\\Program Files\\Korbintal\\Image.bmp"));
    EXPECT_EQ(bitmap != nullptr, c.decoded);
    if (bitmap) DeleteObject(bitmap);
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
    // Read at the end, so the peak covers the direct decoding and the load through the shell.
    std::printf("[ observed ] %s (%zu bytes): %s, peak memory +%ld KiB\n", c.name, bytes.size(),
                decoded ? "decoded" : "refused", peak.Extra());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBmp, ::testing::ValuesIn(BmpCases()), kb::test::CaseName());

}  // namespace
