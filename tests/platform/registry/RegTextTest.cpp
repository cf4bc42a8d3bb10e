// Tests of .reg export and import: every value form, round trips, the desktop editor's file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Settings.h"
#include "ScratchDevice.h"
#include "ValueBytes.h"
#include "registry/RegText.h"
#include "winreg.h"

namespace {

using namespace kb::test;

using ce::registry::ExportRegText;
using ce::registry::ImportRegText;

// The value's type and bytes, or false when it does not exist.
bool GetValue(const WCHAR* path, const WCHAR* name, DWORD& type, std::string& bytes) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    char buffer[4096];
    DWORD size = sizeof buffer;
    // size goes in as the capacity and comes out as the byte count. A value of more than 4096
    // bytes fails here too, and so looks the same as a missing one to the caller.
    LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    // The explicit length keeps zero bytes, which UTF-16 text and numbers are full of.
    bytes.assign(buffer, size);
    return true;
}

const WCHAR kKey[] = TEXT("Software\\Ostravel\\Korbintal");

// A registry with every form the text has.
void FillRegistry() {
    // The order of these calls matters: the export lists a key's values in the order they were
    // made, and kExpectedExport spells that order out.
    SetValue(kKey, TEXT("Installation"), REG_SZ, Utf16Bytes(u"\\Program Files\\Korbintal"));
    // Little-endian 1. The length is given because a plain literal would end at its first zero
    // byte.
    SetValue(kKey, TEXT("Seconds"), REG_DWORD, std::string("\x01\0\0\0", 4));
    // Three units with the terminator stored. Quoted text stands for a string without one, so this
    // value has to be exported as hex(1) to keep its last two bytes.
    SetValue(kKey, TEXT("WithTerminator"), REG_SZ, Utf16Bytes(std::u16string(u"ab\0", 3)));
    // Three bytes are no whole number of UTF-16 units, so this string has no quoted form either.
    SetValue(kKey, TEXT("OddLength"), REG_SZ, std::string("abc", 3));
    SetValue(kKey, TEXT("Say \"hi\" \\ there"), REG_SZ, Utf16Bytes(u"Пн \"q\" \\ end"));
    SetValue(kKey, TEXT(""), REG_SZ, Utf16Bytes(u"default"));
    SetValue(kKey, TEXT("Blob"), REG_BINARY, std::string("\xDE\xAD\0", 3));
    SetValue(kKey, TEXT("Multi"), 7, Utf16Bytes(std::u16string(u"a\0b\0\0", 5)));
    // A REG_DWORD of two bytes does not fit the dword: form, which would read back as four; the
    // export falls back to hex(4).
    SetValue(kKey, TEXT("ShortDword"), REG_DWORD, std::string("\x01\x02", 2));
    SetValue(kKey, TEXT("EmptyText"), REG_SZ, "");
    SetValue(kKey, TEXT("Long"), REG_BINARY, std::string(40, '\x11'));
    HKEY empty;
    // Creates Empty on the way to Leaf. Neither holds a value, yet both must appear in the export
    // as bare key lines.
    RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("Empty\\Leaf"), 0, nullptr, 0, 0, nullptr, &empty,
                    nullptr);
    RegCloseKey(empty);
}

// Parent keys get lines of their own even without values. A backslash or quote inside text is
// escaped by a backslash, the unnamed value is written as @, and hex data too long for a line goes
// on after a backslash, indented by two spaces.
const char kExpectedExport[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Empty]\n"
    "\n"
    "[HKEY_CURRENT_USER\\Empty\\Leaf]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ostravel]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n"
    "\"Installation\"=\"\\\\Program Files\\\\Korbintal\"\n"
    "\"Seconds\"=dword:00000001\n"
    "\"WithTerminator\"=hex(1):61,00,62,00,00,00\n"
    "\"OddLength\"=hex(1):61,62,63\n"
    "\"Say \\\"hi\\\" \\\\ there\"=\"Пн \\\"q\\\" \\\\ end\"\n"
    "@=\"default\"\n"
    "\"Blob\"=hex:de,ad,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"ShortDword\"=hex(4):01,02\n"
    "\"EmptyText\"=\"\"\n"
    "\"Long\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
    "  11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11\n"
    "\n";

TEST(RegText, ExportWritesEveryForm) {
    ScratchDevice device;
    FillRegistry();
    EXPECT_EQ(ExportRegText(), kExpectedExport);
}

TEST(RegText, RoundTripKeepsTypesAndBytes) {
    std::string exported;
    {
        // This device ends with the block, so the import below starts from a registry that holds
        // none of these values.
        ScratchDevice device;
        FillRegistry();
        exported = ExportRegText();
    }
    ScratchDevice fresh;
    std::string error;
    ASSERT_TRUE(ImportRegText(exported, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ExportRegText(), exported);
    // Equal exports alone could hide a fault that export and import share, so the awkward values
    // are also compared as raw bytes.
    DWORD type;
    std::string bytes;
    ASSERT_TRUE(GetValue(kKey, TEXT("WithTerminator"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, Utf16Bytes(std::u16string(u"ab\0", 3)));
    ASSERT_TRUE(GetValue(kKey, TEXT("Say \"hi\" \\ there"), type, bytes));
    EXPECT_EQ(bytes, Utf16Bytes(u"Пн \"q\" \\ end"));
    ASSERT_TRUE(GetValue(kKey, TEXT("ShortDword"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(bytes, std::string("\x01\x02", 2));
    ASSERT_TRUE(GetValue(kKey, TEXT("EmptyText"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, "");
}

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KB_REGISTRY_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RegText, ImportsTheDesktopEditorsFile) {
    ScratchDevice device;
    // Present before the import, so that its absence afterwards shows the import took it away.
    SetValue(kKey, TEXT("Obsolete"), REG_DWORD, std::string(4, '\0'));
    std::string error;
    ASSERT_TRUE(ImportRegText(ReadFixture("regedit-export.reg"), error)) << error;

    ItemSettings settings{};
    ReadSettings(settings, true);
    EXPECT_EQ(std::u16string(settings.Installation), u"\\Program Files\\Korbintal");
    EXPECT_EQ(std::u16string(settings.Clock), u"\\Windows\\clock.exe");
    EXPECT_EQ(settings.Seconds, 1);
    EXPECT_EQ(settings.UserDays, 1);
    EXPECT_EQ(settings.ColorWend.Red, 255);
    EXPECT_EQ(settings.ColorWend.Green, 0);
    EXPECT_EQ(settings.ColorWend.Blue, 0);
    EXPECT_EQ(settings.ColorHol.Green, 128);
    EXPECT_EQ(settings.English, 0);

    DWORD type;
    std::string bytes;
    EXPECT_FALSE(GetValue(kKey, TEXT("Obsolete"), type, bytes));
    ASSERT_TRUE(GetValue(kKey, TEXT("ColorWend"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Eleven characters and the terminator, which must survive the import although the colour read
    // above is the same without it.
    EXPECT_EQ(bytes, Utf16Bytes(std::u16string(u"255 000 000\0", 12)));
    ASSERT_TRUE(GetValue(kKey, TEXT("Note"), type, bytes));
    EXPECT_EQ(bytes, Utf16Bytes(u"a \"quoted\" word"));
    ASSERT_TRUE(GetValue(TEXT("Software\\Ostravel\\Other"), TEXT(""), type, bytes));
    EXPECT_EQ(bytes, Utf16Bytes(u"default value"));
    ASSERT_TRUE(GetValue(TEXT("Software\\Ostravel\\Other"), TEXT("Bytes"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(bytes, "\xDE\xAD\xBE\xEF");
}

TEST(RegText, ImportsUtf8WithByteOrderMarkCrLfCommentsAndDeletions) {
    ScratchDevice device;
    // The value sits in a subkey, so deleting Doomed has to take a whole subtree and not just an
    // empty key.
    SetValue(TEXT("Software\\Doomed\\Child"), TEXT("X"), REG_DWORD, std::string(4, '\0'));
    // The byte order mark must not hide the header. The dword has two digits where export writes
    // eight: ff becomes the bytes FF 00 00 00. The hex value runs over three lines, each
    // continuation indented, and joins to 41 00 42 00 00 00.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; a comment\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Doomed]\r\n"
        "[HKLM\\Software\\New]   ; trailing comment\r\n"
        "  \"Spaced\" = dword:ff ; a comment after the data\r\n"
        "\"Hex\"=hex(2):41,00,\\\r\n"
        "   42,00,\\\r\n"
        "   00,00\r\n";
    std::string error;
    ASSERT_TRUE(ImportRegText(text, error)) << error;
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Doomed"), 0, 0, &key),
              ERROR_FILE_NOT_FOUND);
    DWORD type;
    std::string bytes;
    ASSERT_TRUE(GetValue(TEXT("Software\\New"), TEXT("Spaced"), type, bytes));
    EXPECT_EQ(bytes, std::string("\xFF\0\0\0", 4));
    ASSERT_TRUE(GetValue(TEXT("Software\\New"), TEXT("Hex"), type, bytes));
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(bytes, std::string("A\0B\0\0\0", 6));
}

struct MalformedCase {
    const char* label;
    std::string body;  // after a header and a valid key with a value
    int line;
};

// A key line depth levels below HKEY_LOCAL_MACHINE.
std::string KeyLine(size_t depth) {
    std::string line = "[HKEY_LOCAL_MACHINE";
    // Depth 2 gives [HKEY_LOCAL_MACHINE\k\k]: the root itself does not count as a level.
    for (size_t i = 0; i < depth; ++i) line += "\\k";
    return line + "]\n";
}

const MalformedCase kMalformedCases[] = {
    {"UnknownRoot", "[HKEY_NOWHERE\\Software]\n", 5},
    {"KeyWithoutBracket", "[HKEY_LOCAL_MACHINE\\Software\n", 5},
    {"EmptyKeyName", "[HKEY_LOCAL_MACHINE\\Software\\\\X]\n", 5},
    {"BadDword", "\"A\"=dword:xyz\n", 5},
    {"DwordTooLong", "\"A\"=dword:123456789\n", 5},
    {"BadHexByte", "\"A\"=hex:01,zz\n", 5},
    {"OneDigitHexByte", "\"A\"=hex:1,02\n", 5},
    {"BadHexType", "\"A\"=hex(zz):00\n", 5},
    {"NoClosingQuote", "\"A\"=\"text\n", 5},
    {"UnknownEscape", "\"A\"=\"a\\nb\"\n", 5},
    {"TextAfterQuote", "\"A\"=\"a\" b\n", 5},
    {"NoEquals", "\"A\" dword:1\n", 5},
    {"UnknownForm", "\"A\"=qword:1\n", 5},
    {"StrayText", "hello\n", 5},
    {"ContinuationAtTheEnd", "\"A\"=hex:01,\\", 5},
    {"BadByteOnAContinuedLine", "\"A\"=hex:01,\\\n  02,\\\n  0g\n", 7},
    {"NotUtf8", "\"A\"=\"\xFF\"\n", 5},
    // The backslash before the line's end escapes the end: the text has no closing quote.
    {"CutBeforeClosingQuote", "\"Clock\"=\"\\\\Windows\\\\clock.exe\\\n", 5},
    {"NameCutBeforeClosingQuote", "\"Clock\\\n", 5},
    {"KeyOneLevelTooDeep", "\n" + KeyLine(513) + "\"A\"=dword:1\n", 6},
    {"LaterLineAfterGoodOnes",
     "\"B\"=dword:1\n\n[HKEY_LOCAL_MACHINE\\X]\n\"C\"=hex:\n\"D\"=dword:\n", 9},
};

class MalformedFile : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFile, IsRefusedWithItsLineAndChangesNothing) {
    const MalformedCase& c = GetParam();
    ScratchDevice device;
    // The text sets Kept to 9 in a valid line ahead of the bad one. If the import applied lines as
    // it read them, the final export would show 9 instead of 7.
    SetValue(kKey, TEXT("Kept"), REG_DWORD, std::string("\x07\0\0\0", 4));
    const std::string before = ExportRegText();
    const std::string text =
        "Windows Registry Editor Version "
        "5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n"
        "\"Kept\"=dword:00000009\n" +
        c.body;
    std::string error;
    EXPECT_FALSE(ImportRegText(text, error));
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
    // Something must follow the prefix; a bare line number would not tell the user what is wrong.
    EXPECT_GT(error.size(), std::string("line 5: ").size());
    EXPECT_EQ(ExportRegText(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedFile, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             // GoogleTest builds the test's name from this, so labels must be
                             // unique and made of letters and digits.
                             return std::string(info.param.label);
                         });

TEST(RegText, HeaderAndPlacementErrors) {
    ScratchDevice device;
    std::string error;
    EXPECT_FALSE(ImportRegText("[HKEY_LOCAL_MACHINE\\X]\n", error));
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    EXPECT_FALSE(ImportRegText("Windows Registry Editor Version 5.00\n\n\"A\"=dword:1\n", error));
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    // UTF-16 text cut in the middle of a unit: a byte order mark, one whole character and half of
    // another. The length is given because of the zero byte.
    EXPECT_FALSE(ImportRegText(std::string("\xFF\xFE"
                                           "W\0x",
                                           5),
                               error));
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
    EXPECT_FALSE(ImportRegText("", error));
    HKEY key;
    // The first text named this key but had no header, so nothing of it may have been created.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("X"), 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

TEST(RegText, KeysUpToTheDepthBoundAreTaken) {
    ScratchDevice device;
    std::string error;
    ASSERT_TRUE(ImportRegText(
        "Windows Registry Editor Version 5.00\n\n" + KeyLine(512) + "\"A\"=dword:00000001\n",
        error))
        << error;
    std::u16string path;
    // The path is relative to the root, so the first k has no backslash before it, unlike in the
    // key line.
    for (int i = 0; i < 512; ++i) path += i ? u"\\k" : u"k";
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(GetValue(path.c_str(), TEXT("A"), type, bytes));
    EXPECT_EQ(bytes, std::string("\x01\0\0\0", 4));
}

// A value of 2 MB as export writes it (hex on continued lines) comes back byte for byte.
TEST(RegText, LargeContinuedHexValueRoundTrips) {
    ScratchDevice device;
    std::string large(2 << 20, '\0');
    // A varied pattern, starting 00, DD, BB, so that bytes lost, doubled or moved at a line's end
    // would show; a constant fill could hide a swap.
    for (size_t i = 0; i < large.size(); ++i) large[i] = char((i * 7919) >> 3);
    SetValue(kKey, TEXT("Large"), REG_BINARY, large);
    const std::string exported = ExportRegText();
    // Without a continued line in the export the test would pass without trying what it is for.
    ASSERT_NE(exported.find("\\\n  "), std::string::npos);  // it is continued
    {
        // The import needs a registry of its own; in the first one the original value would be
        // read back whatever the import did.
        ScratchDevice fresh;
        std::string error;
        ASSERT_TRUE(ImportRegText(exported, error)) << error;
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, 0, &key), ERROR_SUCCESS);
        // Read here by hand, since GetValue stops at 4096 bytes. The spare byte lets a value that
        // came back one byte too long be read and then fail the comparison.
        std::string back(large.size() + 1, '\0');
        DWORD size = DWORD(back.size()), type = 0;
        ASSERT_EQ(RegQueryValueExW(key, TEXT("Large"), nullptr, &type,
                                   reinterpret_cast<BYTE*>(back.data()), &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        back.resize(size);
        EXPECT_EQ(type, DWORD(REG_BINARY));
        // Compared as a bool, so a failure does not print two strings of 2 MB.
        EXPECT_TRUE(back == large);
    }
}

}  // namespace
