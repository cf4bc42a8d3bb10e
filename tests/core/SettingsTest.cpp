// Tests of the settings: colour texts, digits, reading and writing the key.
#include <gtest/gtest.h>

#include <string>

#include "CalendarNames.h"
#include "Settings.h"
#include "ScratchDevice.h"
#include "TestText.h"

// Checks the digit and colour conversions on plain values, then ReadSettings and WriteSettings
// against a registry whose bytes the tests set and inspect themselves. SettingsStore creates the
// key first and offers raw helpers, so stored types and lengths are seen without the code under
// test. Round trips read into a fresh ItemSettings, because a value that isn't read leaves its
// field as it was. This printer and the equality below stand outside the unnamed namespace so that
// googletest's templates find them by argument-dependent lookup.
void PrintTo(const ColorTriple& t, std::ostream* os) {
    *os << "(" << t.Red << ", " << t.Green << ", " << t.Blue << ")";
}

bool operator==(const ColorTriple& a, const ColorTriple& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

namespace {

using namespace kb::test;

TEST(DigitValue, DigitsAndOthers) {
    EXPECT_EQ(DigitValue('0'), 0);
    EXPECT_EQ(DigitValue('9'), 9);
    EXPECT_EQ(DigitValue('/'), -1);
    EXPECT_EQ(DigitValue(':'), -1);
    EXPECT_EQ(DigitValue(' '), -1);
    EXPECT_EQ(DigitValue(0x0660), -1);  // an Arabic-Indic zero is not a digit here
    EXPECT_EQ(DigitValue(0xFF10), -1);  // nor a full-width one
}

struct ColorCase {
    const char* label;
    std::u16string text;
    ColorTriple parsed;
    COLORREF packed;
};

// Digits are taken from places 0 to 2, 4 to 6 and 8 to 10 as hundreds, tens and ones, and a place
// with no digit or past the end counts as -1. So two spaces and a 5 give -100 - 10 + 5 = -105, and
// an empty group gives -111. Packing keeps the low byte of each, red lowest: -105 becomes 0x97,
// 119 becomes 0x77 and 999 becomes 0xE7, together 0x00E77797.
const ColorCase kColorCases[] = {
    {"Typical", u"018 052 255", {18, 52, 255}, 0x00FF3412},
    {"Black", u"000 000 000", {0, 0, 0}, 0},
    {"White", u"255 255 255", {255, 255, 255}, 0x00FFFFFF},
    {"SevenCharacters", u"255 0 0", {255, -10, -111}, 0x0091F6FF},
    {"Empty", u"", {-111, -111, -111}, 0x00919191},
    {"SpacesLettersAndNines", u"  5 12x 999", {-105, 119, 999}, 0x00E77797},
    {"SeparatorsNeverExamined", u"001x002y003", {1, 2, 3}, 0x00030201},
    {"TailIgnored", u"001 002 003 and more", {1, 2, 3}, 0x00030201},
    {"ThreeLetters", u"abc def ghi", {-111, -111, -111}, 0x00919191},
};

class ColorText : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorText, ParsesByPlaceAndPacksLowBytes) {
    const ColorCase& c = GetParam();
    ColorTriple t = ParseColorText(c.text.c_str());
    EXPECT_EQ(t, c.parsed);
    EXPECT_EQ(PackColor(t), c.packed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorText, testing::ValuesIn(kColorCases),
                         [](const testing::TestParamInfo<ColorCase>& info) {
                             return std::string(info.param.label);
                         });

struct FormatCase {
    const char* label;
    ColorTriple triple;
    const char* text;
};

// Each part is written as its low byte in three digits: 256 gives 000, -1 gives 255 and 1000 gives
// 1000 - 768 = 232.
const FormatCase kFormatCases[] = {
    {"Plain", {18, 52, 255}, "018 052 255"},
    {"OutOfRange", {256, -1, 1000}, "000 255 232"},
    {"Reduced", {999, -88, 5}, "231 168 005"},
    {"Zero", {0, 0, 0}, "000 000 000"},
};

class FormatColor : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatColor, WritesLowBytesAndReadsBack) {
    const FormatCase& c = GetParam();
    WCHAR text[16];
    FormatColorText(c.triple, text);
    EXPECT_EQ(Utf8(text), c.text);
    ColorTriple back = ParseColorText(text);
    // Reading back gives the low bytes, not the triple written: {999, -88, 5} returns as {231,
    // 168, 5}.
    EXPECT_EQ(back, UnpackColor(PackColor(c.triple)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatColor, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(UnpackColor, SplitsTheBytes) {
    ColorTriple t = UnpackColor(0xAB123456);
    EXPECT_EQ(t, (ColorTriple{0x56, 0x34, 0x12}));
}

// A device with the settings key; values are set and read through the registry calls.
class SettingsStore : public testing::Test {
protected:
    // device_ already exists at this point, since googletest builds the fixture anew for each test
    // before SetUp. The key has to be created here because the helpers below only open it.
    void SetUp() override {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, nullptr, 0, 0, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Stores type and bytes exactly as given, which lets a test put a mismatched type or length in
    // the key. googletest's ASSERT macros need a void function, and a failure leaves only this
    // helper, not the test.
    static void SetRaw(const WCHAR* name, DWORD type, const std::string& bytes) {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 DWORD(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetText(const WCHAR* name, const std::u16string& text, bool terminator = false) {
        // The registry counts bytes, so two per UTF-16 character; without the terminator the
        // stored text ends at its last character.
        std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        if (terminator) bytes.append(2, '\0');
        SetRaw(name, REG_SZ, bytes);
    }
    static void SetNumber(const WCHAR* name, DWORD v) {
        SetRaw(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4));
    }
    // Returns false rather than asserting, since some tests expect a value to be absent. A missing
    // key, a missing value and one larger than the buffer all give false, and bytes is then left
    // as it was.
    static bool GetRaw(const WCHAR* name, DWORD& type, std::string& bytes) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key) != ERROR_SUCCESS)
            return false;
        char buffer[2048];
        DWORD size = sizeof buffer;
        LONG r =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) return false;
        bytes.assign(buffer, size);
        return true;
    }

    ScratchDevice device_;
    ItemSettings settings_{};
};

TEST_F(SettingsStore, ReadsAllNineValues) {
    SetText(TEXT("Installation"), u"\\Program Files\\Korbintal");
    SetText(TEXT("Clock"), u"\\Windows\\clock.exe", true);
    SetNumber(TEXT("Seconds"), 1);
    SetNumber(TEXT("UserDays"), 7);
    SetText(TEXT("ColorToday"), u"255 000 000");
    SetText(TEXT("ColorWend"), u"000 128 000", true);
    SetText(TEXT("ColorHol"), u"  5 12x 999");
    SetText(TEXT("ColorUser"), u"000 000 255");
    SetNumber(TEXT("English"), 2);
    ReadSettings(settings_, true);
    EXPECT_EQ(Utf8(settings_.Installation), "\\Program Files\\Korbintal");
    EXPECT_EQ(Utf8(settings_.Clock), "\\Windows\\clock.exe");
    EXPECT_EQ(settings_.Seconds, 1);
    EXPECT_EQ(settings_.UserDays, 7);
    EXPECT_EQ(settings_.ColorToday, (ColorTriple{255, 0, 0}));
    EXPECT_EQ(settings_.ColorWend, (ColorTriple{0, 128, 0}));
    EXPECT_EQ(settings_.ColorHol, (ColorTriple{-105, 119, 999}));
    EXPECT_EQ(settings_.ColorUser, (ColorTriple{0, 0, 255}));
    EXPECT_EQ(LanguageFromSetting(settings_.English), Language::English);
}

// A value is stored, so the kept text shows that false skips Installation and not that there was
// nothing to read.
TEST_F(SettingsStore, WithoutInstallationLeavesItAlone) {
    SetText(TEXT("Installation"), u"\\Program Files\\Korbintal");
    lstrcpyW(settings_.Installation, TEXT("kept"));
    ReadSettings(settings_, false);
    EXPECT_EQ(Utf8(settings_.Installation), "kept");
}

TEST_F(SettingsStore, WritesTheStoredForms) {
    lstrcpyW(settings_.Clock, TEXT("\\Windows\\clock.exe"));
    settings_.Seconds = 1;
    settings_.UserDays = 0;
    settings_.ColorToday = {255, 0, 0};
    settings_.ColorWend = {999, -88, 5};
    settings_.ColorHol = {0, 128, 0};
    settings_.ColorUser = {0, 0, 255};
    // English and Installation are filled in so that their absence from the key below cannot come
    // from an empty field.
    settings_.English = 1;
    lstrcpyW(settings_.Installation, TEXT("\\Elsewhere"));
    WriteSettings(settings_);

    DWORD type;
    std::string bytes;
    ASSERT_TRUE(GetRaw(TEXT("Clock"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    const std::u16string clock = u"\\Windows\\clock.exe";
    // Compares every byte, so an extra terminator after the text would fail.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(clock.data()), clock.size() * 2));
    ASSERT_TRUE(GetRaw(TEXT("Seconds"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(bytes, std::string("\x01\0\0\0", 4));
    ASSERT_TRUE(GetRaw(TEXT("UserDays"), type, bytes));
    EXPECT_EQ(bytes, std::string("\0\0\0\0", 4));
    ASSERT_TRUE(GetRaw(TEXT("ColorWend"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    const std::u16string wend = u"231 168 005";
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(wend.data()), 22));
    // Installation and English belong to the installer.
    EXPECT_FALSE(GetRaw(TEXT("Installation"), type, bytes));
    EXPECT_FALSE(GetRaw(TEXT("English"), type, bytes));

    ItemSettings back{};
    ReadSettings(back, true);
    EXPECT_EQ(Utf8(back.Clock), "\\Windows\\clock.exe");
    EXPECT_EQ(back.ColorWend, (ColorTriple{231, 168, 5}));
    EXPECT_EQ(back.ColorUser, (ColorTriple{0, 0, 255}));
}

TEST_F(SettingsStore, EmptyClockIsZeroBytesAndTheColorsAfterItStillRead) {
    settings_.ColorUser = {1, 2, 3};
    WriteSettings(settings_);
    DWORD type;
    std::string bytes;
    ASSERT_TRUE(GetRaw(TEXT("Clock"), type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_TRUE(bytes.empty());
    ItemSettings back{};
    // An old text, so that an empty result proves the zero bytes were read as an empty text and
    // not skipped.
    lstrcpyW(back.Clock, TEXT("old"));
    ReadSettings(back, false);
    EXPECT_EQ(Utf8(back.Clock), "");
    EXPECT_EQ(back.ColorUser, (ColorTriple{1, 2, 3}));
}

struct CapacityCase {
    const char* label;
    int characters;
    bool terminator;
    int expectedLength;  // -1: not read, the field keeps its old text
};

// The limit is 520 bytes, or 260 UTF-16 characters, a stored terminator included. 259 with one
// just fits; 260 without one fits as well but loses its last character to the terminator the field
// needs; 260 with one and 261 without are 522 bytes and are not read.
const CapacityCase kCapacityCases[] = {
    {"Chars259NoTerminator", 259, false, 259}, {"Chars259WithTerminator", 259, true, 259},
    {"Chars260Is520Bytes", 260, false, 259},   {"Chars260WithTerminatorTooLarge", 260, true, -1},
    {"Chars261NotRead", 261, false, -1},       {"Empty", 0, false, 0},
};

// SettingsStore already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class TextCapacity : public SettingsStore, public testing::WithParamInterface<CapacityCase> {};

TEST_P(TextCapacity, ReadsUpTo520Bytes) {
    const CapacityCase& c = GetParam();
    std::u16string text;
    for (int i = 0; i < c.characters; ++i) text += char16_t('a' + i % 26);
    SetText(TEXT("Clock"), text, c.terminator);
    // Shows that a Clock that is too long doesn't stop the colour from being read.
    SetText(TEXT("ColorToday"), u"001 002 003");
    lstrcpyW(settings_.Clock, TEXT("previous"));
    ReadSettings(settings_, false);
    if (c.expectedLength < 0) {
        EXPECT_EQ(Utf8(settings_.Clock), "previous");
    } else {
        EXPECT_EQ(Utf8(settings_.Clock), Utf8(text.substr(0, size_t(c.expectedLength))));
    }
    EXPECT_EQ(settings_.ColorToday, (ColorTriple{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCapacity, testing::ValuesIn(kCapacityCases),
                         [](const testing::TestParamInfo<CapacityCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(SettingsStore, MissingValuesKeepTheFields) {
    settings_.Seconds = 5;
    settings_.ColorHol = {7, 8, 9};
    lstrcpyW(settings_.Clock, TEXT("x"));
    // One stored value shows that the read took place and the others were kept because they are
    // missing.
    SetNumber(TEXT("UserDays"), 1);
    ReadSettings(settings_, true);
    EXPECT_EQ(settings_.Seconds, 5);
    EXPECT_EQ(settings_.UserDays, 1);
    EXPECT_EQ(settings_.ColorHol, (ColorTriple{7, 8, 9}));
    EXPECT_EQ(Utf8(settings_.Clock), "x");
}

TEST_F(SettingsStore, ValuesOfAnotherTypeAreTakenAsTheyCome) {
    // A text in a number's place: its first 4 bytes, "1" and a terminator.
    SetText(TEXT("Seconds"), u"1", true);
    // A number in a colour's place: its 4 bytes as two UTF-16 characters.
    SetNumber(TEXT("ColorToday"), 0x00320031);  // "12"
    // A number of 8 bytes does not fit the 4 offered and is not read.
    SetRaw(TEXT("English"), 11, std::string("\x01\0\0\0\0\0\0\0", 8));
    ReadSettings(settings_, false);
    // The 4 bytes are 31 00 00 00, which a little-endian processor reads as 0x31.
    EXPECT_EQ(settings_.Seconds, 0x31);
    // The characters 1 and 2 are followed by nothing: 100 + 20 - 1 = 119, and the other parts are
    // -111.
    EXPECT_EQ(settings_.ColorToday, (ColorTriple{119, -111, -111}));
    EXPECT_EQ(settings_.English, 0);
}

// A plain TEST runs without the fixture's SetUp, so no key exists. Reading must then leave the
// fields at zero, and writing must not create the key.
TEST(SettingsWithoutKey, LeaveEverythingAndWriteNothing) {
    ScratchDevice device;
    ItemSettings settings{};
    ReadSettings(settings, true);
    EXPECT_EQ(settings.Installation[0], 0);
    EXPECT_EQ(settings.Clock[0], 0);
    EXPECT_EQ(settings.Seconds, 0);
    EXPECT_EQ(settings.ColorToday, (ColorTriple{0, 0, 0}));
    EXPECT_EQ(settings.English, 0);
    settings.Seconds = 1;
    WriteSettings(settings);
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
