// The shared helpers that other tests' checks rest on: a RegValue that found nothing would
// make a registry comparison pass on two empty strings, a TempDir that left files behind or
// failed quietly would let one test's files reach another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DayCell.h"
#include "Files.h"
#include "Registry.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

// The near misses come before the real entries: a key with a longer name precedes kSettingsKey,
// and "SecondsShown" precedes "Seconds". A lookup by bare prefix would therefore return 7 or 9
// instead of 1. Lines end in "\r\n", and the expected values hold no "\r".
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal2]\r\n"
    "\"Seconds\"=dword:00000007\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\r\n"
    "\"SecondsShown\"=dword:00000009\r\n"
    "\"Seconds\"=dword:00000001\r\n"
    "\"Clock\"=\"\\\\Windows\\\\clock.exe\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
    "\"English\"=dword:00000001\r\n";

// The name field becomes the last part of the test's name through CaseName, so it must be unique
// in the table and use only letters, digits and underscores.
struct ValueCase {
    const char* name;
    const char* key;
    const char* value;
    const char* expected;
};

class RegValueOf : public testing::TestWithParam<ValueCase> {};

TEST_P(RegValueOf, ReadsOnlyTheNamedValueOfTheNamedKey) {
    EXPECT_EQ(RegValue(kExport, GetParam().key, GetParam().value), GetParam().expected);
}

// The cases expecting "" check that nothing leaks in from a neighbour: "English" exists only under
// another key, and "SecondsShow" is only the start of a name that does exist.
const ValueCase kValues[] = {
    {"ValueOfTheKey", kSettingsKey, "Seconds", "dword:00000001"},
    {"TextKeepsItsQuotesAndEscapes", kSettingsKey, "Clock", "\"\\\\Windows\\\\clock.exe\""},
    {"KeyWhoseNameStartsTheSameIsAnother", "HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal2",
     "Seconds", "dword:00000007"},
    {"ValueInAnotherKeyIsNotFound", kSettingsKey, "English", ""},
    {"MissingKey", "HKEY_LOCAL_MACHINE\\Software\\Missing", "Seconds", ""},
    {"NameThatOnlyStartsTheSame", kSettingsKey, "SecondsShow", ""},
};

INSTANTIATE_TEST_SUITE_P(Support, RegValueOf, testing::ValuesIn(kValues), kb::test::CaseName());

TEST(RegText, IsOneKeyWithItsLines) {
    EXPECT_EQ(RegText(kSettingsKey, {"\"Seconds\"=dword:00000001", "\"English\"=dword:00000000"}),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n"
              "\"Seconds\"=dword:00000001\n\"English\"=dword:00000000\n");
}

// Mode 0500 takes away write permission, without which an ordinary user cannot delete a folder's
// entries. The inner block ends the TempDir's life before the check, so path has to be copied out
// first.
TEST(TempDir, RemovesEverythingInsideEvenReadOnlyFolders) {
    std::string path;
    {
        TempDir dir("kb-support");
        path = dir.path();
        ASSERT_FALSE(path.empty());
        std::filesystem::create_directories(dir / "a/b");
        WriteFile(dir / "a/b/f.txt", "x");
        ASSERT_EQ(chmod((dir / "a/b").c_str(), 0500), 0);
        ASSERT_EQ(chmod((dir / "a").c_str(), 0500), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDir, AFolderThatCannotBeMadeIsAnError) {
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned. EXPECT_THROW
    // does not end the test on failure, so TMPDIR is put back either way.
    const std::string before = saved ? saved : "";
    setenv("TMPDIR", "/nonexistent-kb-folder", 1);
    EXPECT_THROW(TempDir("kb-support"), std::runtime_error);
    if (saved)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(Files, ReadTellsAMissingFileFromAnEmptyOne) {
    TempDir dir("kb-support");
    WriteFile(dir / "empty", "");
    // The preset text shows that reading an empty file really clears the target.
    std::string bytes = "unchanged";
    EXPECT_TRUE(ReadFile(dir / "empty", bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(ReadFile(dir / "missing", bytes));
    // The explicit length 5 carries the zero byte into the string; built from the literal alone,
    // it would stop after "a". The "\r\n" checks that line ends are not translated.
    WriteFile(dir / "two", std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadFile(dir / "two"), std::string("a\0b\r\n", 5));
}

TEST(Files, LinesKeepEmptyLinesInside) {
    // A final "\n" ends the last line and does not add an empty one.
    EXPECT_EQ(Lines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Lines("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Lines("").empty());
}

// March 2024 begins on a Friday (column 4); the grid ends at the client's right edge.
TEST(DayCell, OriginFollowsTheWeekdayOfTheFirst) {
    // Column 4 gives x = 134 + 60 = 194 in the first row. The 4th is a Monday, so it returns to
    // column 0 at x = 134, one row down at y = 25.
    EXPECT_EQ(DayCellOrigin(2024, 3, 1).x, 240 - 106 + 4 * 15);
    EXPECT_EQ(DayCellOrigin(2024, 3, 1).y, 5 + 10);
    EXPECT_EQ(DayCellOrigin(2024, 3, 4).x, 240 - 106);  // Monday of the second row
    EXPECT_EQ(DayCellOrigin(2024, 3, 4).y, 5 + 20);
    // At 2 pixels a unit all distances double: x = 268 and y = 50.
    EXPECT_EQ(DayCellOrigin(2024, 3, 4, 480, 2).x, 480 - 212);
    EXPECT_EQ(DayCellOrigin(2024, 3, 4, 480, 2).y, 10 + 40);
}

}  // namespace
