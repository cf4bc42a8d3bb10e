// `todayhost install`: the files, the registry, reinstalling, and the choices of build,
// width and language.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "HostRun.h"
#include "Registry.h"
#include "CaseNames.h"

namespace {

// Ends with a backslash so that a file name can be appended directly; the tests pass the result
// through Map before they read or write the file.
const std::string kFolder = "\\Program Files\\Korbintal\\";

// The expected bytes come from the build's own output folder, set at compile time, so an installed
// file is compared with its source and not with another installed copy.
std::string Built(const std::string& relative) {
    return kb::test::ReadFile(std::string(KB_DEVICE_FILES_DIR) + "/" + relative);
}

// A failed export is recorded here but does not stop the test, which goes on with whatever text
// was filled in.
std::string Export(const std::string& root) {
    std::string text;
    EXPECT_TRUE(kb::test::ExportReg(root, text));
    return text;
}

// The added newline ties the match to the end of a line: "width=48" does not match "width=480".
// The start is not tied, and a last line without a newline is not found.
bool HasLine(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

// Stays all zero when the bytes are no bitmap, so the size checks that follow fail instead of
// reading past the end.
struct BmpSize {
    int width = 0, height = 0, bits = 0;
};

// 54 bytes are the 14-byte file header and the 40-byte info header, which covers every offset read
// below.
BmpSize ReadBmpSize(const std::string& bytes) {
    BmpSize s;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return s;
    // Little-endian: 14 00 00 00 (hex) gives 20. The uint8_t casts keep bytes from 0x80 up from
    // being sign-extended, and the top byte is widened to unsigned before its shift, which could
    // otherwise reach the sign bit of an int.
    auto u32 = [&](size_t at) {
        return int32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 |
                       uint8_t(bytes[at + 2]) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
    };
    s.width = u32(18);
    s.height = u32(22);
    // The low byte of a 16-bit field, enough for the depth of 24 expected here.
    s.bits = uint8_t(bytes[28]);
    return s;
}

TEST(Install, LaysOutTheDeviceWithItsDefaults) {
    kb::test::TempDevice device;
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    // Position 0, not merely found: the width has to be the first thing in device.ini.
    EXPECT_EQ(kb::test::ReadFile(device.root() + "/device.ini").find("width=240"), 0u);
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Korbintal.dll")),
              Built("full/Korbintal.dll"));
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Options.exe")), Built("Options.exe"));
    // Indexes 0 to 9 are the digits; 10 stands for the separator, which has the same height but is
    // only 11 wide.
    for (int i = 0; i <= 10; ++i) {
        std::string name = i < 10 ? "Digit" + std::to_string(i) + ".bmp" : "DigitDel.bmp";
        BmpSize size = ReadBmpSize(kb::test::ReadFile(device.Map(kFolder + name)));
        EXPECT_EQ(size.bits, 24) << name;
        EXPECT_EQ(size.width, i < 10 ? 20 : 11) << name;
        EXPECT_EQ(size.height, 33) << name;
    }
    const std::string reg = Export(device.root());
    // A .reg text doubles the backslashes inside quoted values but not in key names, and C++
    // doubles them again: four here for one in a value, two for one in a key.
    for (const char* line :
         {"[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]",
          "\"Installation\"=\"\\\\Program Files\\\\Korbintal\"", "\"English\"=dword:00000000",
          "\"ColorToday\"=\"255 000 000\"", "\"ColorWend\"=\"200 000 000\"",
          "\"ColorHol\"=\"000 128 000\"", "\"ColorUser\"=\"000 000 255\"",
          "\"Seconds\"=dword:00000000", "\"UserDays\"=dword:00000001",
          "\"Clock\"=\"\\\\Windows\\\\clock.exe\"",
          "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Today\\Items\\Korbintal]",
          "\"DLL\"=\"\\\\Program Files\\\\Korbintal\\\\Korbintal.dll\"",
          "\"Enabled\"=dword:00000001"})
        EXPECT_TRUE(HasLine(reg, line)) << line << "\n" << reg;
}

TEST(Install, TwiceKeepsDaysAndEveryValueAndSwitchesTheBuildOnRequest) {
    kb::test::TempDevice device;
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    const std::string days = "16.03.0000 Birthday\n01.04.2024 Trip\n";
    kb::test::WriteFile(device.Map(kFolder + "Days.txt"), days);
    std::string error;
    // Each value differs from what a fresh install writes (Seconds 0, ColorToday 255 000 000,
    // English 0), so a reinstall that put the defaults back would change the export.
    ASSERT_TRUE(kb::test::ImportReg(
        device.root(),
        kb::test::RegText(kb::test::kSettingsKey,
                          {"\"Seconds\"=dword:00000001", "\"ColorToday\"=\"001 002 003\"",
                           "\"English\"=dword:00000001"}),
        error))
        << error;
    // Taken after the import, and compared as a whole text: neither reinstall may add, drop or
    // change a registry line.
    const std::string before = Export(device.root());

    kb::test::HostRun again = kb::test::Run({"install", "--root", device.root(), "--view-only"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Days.txt")), days);
    EXPECT_EQ(Export(device.root()), before);
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Korbintal.dll")),
              Built("view-only/Korbintal.dll"));
    // If both builds were the same bytes, the comparisons around this one could not show that the
    // DLL was switched.
    EXPECT_NE(Built("view-only/Korbintal.dll"), Built("full/Korbintal.dll"));

    // Without the option the full build comes back: the choice of build is not carried over from
    // the install before.
    again = kb::test::Run({"install", "--root", device.root()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Korbintal.dll")),
              Built("full/Korbintal.dll"));
    EXPECT_EQ(kb::test::ReadFile(device.Map(kFolder + "Days.txt")), days);
    EXPECT_EQ(Export(device.root()), before);
}

struct Screen {
    const char* name;
    std::vector<std::string> args;
    const char* ini;  // device.ini's first two lines
    // The order matters, as kScreens fills these by position: 20, 11, 33 is a digit 20 wide and 33
    // high with a separator 11 wide.
    int digitWidth, separatorWidth, digitHeight;
    // The eight hex digits that follow dword: in the export.
    const char* english;
    const char* codePage;  // device.ini's code page line
};

using kb::test::PrintTo;

class InstallScreen : public testing::TestWithParam<Screen> {};

TEST_P(InstallScreen, PicksTheScreenTheDigitsAndTheLanguage) {
    const Screen& s = GetParam();
    kb::test::TempDevice device(s.args);
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    // rfind from position 0 can match only at the start, so this is a prefix test; later lines of
    // device.ini are left open.
    EXPECT_EQ(kb::test::ReadFile(device.root() + "/device.ini").rfind(s.ini, 0), 0u)
        << kb::test::ReadFile(device.root() + "/device.ini");
    BmpSize digit = ReadBmpSize(kb::test::ReadFile(device.Map(kFolder + "Digit8.bmp")));
    BmpSize separator = ReadBmpSize(kb::test::ReadFile(device.Map(kFolder + "DigitDel.bmp")));
    EXPECT_EQ(digit.width, s.digitWidth);
    EXPECT_EQ(digit.height, s.digitHeight);
    EXPECT_EQ(separator.width, s.separatorWidth);
    EXPECT_TRUE(HasLine(Export(device.root()), std::string("\"English\"=dword:") + s.english));
    EXPECT_TRUE(HasLine(kb::test::ReadFile(device.root() + "/device.ini"), s.codePage));
}

// The height follows from the width alone: 240 gives 320, 320 gives 240, 480 gives 640. Both
// narrow screens share one set of digits, and at 480 every bitmap size is doubled.
const Screen kScreens[] = {
    {"Portrait240", {}, "width=240\nheight=320\n", 20, 11, 33, "00000000", "codepage=utf-8"},
    {"Landscape320English",
     {"--width", "320", "--english"},
     "width=320\nheight=240\n",
     20,
     11,
     33,
     "00000001",
     "codepage=utf-8"},
    {"Vga480Cp1251",
     {"--width", "480", "--codepage", "1251"},
     "width=480\nheight=640\n",
     40,
     22,
     66,
     "00000000",
     "codepage=1251"},
};

INSTANTIATE_TEST_SUITE_P(Install, InstallScreen, testing::ValuesIn(kScreens), kb::test::CaseName());

TEST(Install, AgainWithoutScreenOptionsKeepsTheDevicesScreen) {
    kb::test::TempDevice device({"--width", "480", "--codepage", "1251"});
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    kb::test::HostRun again = kb::test::Run({"install", "--root", device.root()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::string ini = kb::test::ReadFile(device.root() + "/device.ini");
    EXPECT_TRUE(HasLine(ini, "width=480")) << ini;
    EXPECT_TRUE(HasLine(ini, "codepage=1251")) << ini;
    // Shows that the kept width also chose the bitmaps: digits for the default width of 240 would
    // be 20 wide.
    EXPECT_EQ(ReadBmpSize(kb::test::ReadFile(device.Map(kFolder + "Digit0.bmp"))).width, 40);
}

// The first key selects the owner line, the second moves on to the installed item. The selection
// can reach it only if the registry entry and the DLL the install wrote work together, as an item
// without a window is passed over.
TEST(Install, TheTodayScreenFindsTheInstalledItem) {
    kb::test::TempDevice device;
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    kb::test::HostRun r = device.RunScript("key down\nkey down\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.Starting("host selection"),
        (std::vector<std::string>{"host selection item=owner", "host selection item=Korbintal"}))
        << r.out << r.err;
}

}  // namespace
