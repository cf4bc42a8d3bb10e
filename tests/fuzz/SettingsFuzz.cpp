// Fuzz target: ReadSettings over registry values of any type and size.
//
// The input describes the nine values in the order ReadSettings queries them. Per value:
// one byte, 0xFF for "missing" (the value is deleted), else the value's type; then two bytes
// (little-endian) of data size, taken modulo 1200 so that sizes beyond the 520-byte text
// capacity come up; then the data (cut short where the input ends).
//
// The fields start from known values, and after ReadSettings each one must be what the
// settings rules give: a text of up to 520 bytes read up to its first NUL and at most 259
// characters, a longer or missing one left alone; a 4-byte number read, a longer or missing
// one left alone; a colour text parsed by its positional rule. Texts always end within
// their buffers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "Settings.h"
#include "windows.h"

namespace {

struct Value {
    bool present = false;
    DWORD type = 0;
    std::vector<uint8_t> bytes;
};

const WCHAR* const kNames[9] = {TEXT("Installation"), TEXT("Clock"),      TEXT("Seconds"),
                                TEXT("UserDays"),     TEXT("ColorToday"), TEXT("ColorWend"),
                                TEXT("ColorHol"),     TEXT("ColorUser"),  TEXT("English")};

const WCHAR kSentinelText[] = TEXT("sentinel");
const int kSentinelNumber = 12345;
const ColorTriple kSentinelColor = {7, 8, 9};

// The text a query of at most 520 bytes returns: UTF-16 units up to the first NUL, at most
// 259 of them. Only asked for values of even size.
std::vector<WCHAR> TextOf(const Value& v) {
    std::vector<WCHAR> text;
    for (size_t i = 0; i + 1 < v.bytes.size() && text.size() < 259; i += 2) {
        WCHAR c = WCHAR(v.bytes[i] | (v.bytes[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    text.push_back(0);
    return text;
}

bool TextIs(const WCHAR* field, const WCHAR* expected) {
    for (int i = 0; i < SettingsTextCapacity; ++i) {
        if (field[i] != expected[i]) return false;
        if (field[i] == 0) return true;
    }
    return false;
}

bool Terminated(const WCHAR* field) {
    for (int i = 0; i < SettingsTextCapacity; ++i)
        if (field[i] == 0) return true;
    return false;
}

void CheckText(const WCHAR* field, const Value& v) {
    KB_FUZZ_CHECK(Terminated(field));
    if (!v.present || v.bytes.size() > SettingsTextQueryBytes) {
        KB_FUZZ_CHECK(TextIs(field, kSentinelText));
    } else if (v.bytes.size() % 2 == 0) {
        KB_FUZZ_CHECK(TextIs(field, TextOf(v).data()));
    }
}

void CheckNumber(int field, const Value& v) {
    if (!v.present || v.bytes.size() > 4) {
        KB_FUZZ_CHECK(field == kSentinelNumber);
    } else if (v.bytes.size() == 4) {
        int32_t expected;
        std::memcpy(&expected, v.bytes.data(), 4);
        KB_FUZZ_CHECK(field == expected);
    }
}

void CheckColor(const ColorTriple& field, const Value& v) {
    ColorTriple expected = kSentinelColor;
    if (v.present && v.bytes.size() <= SettingsTextQueryBytes) {
        if (v.bytes.size() % 2 != 0) return;
        expected = ParseColorText(TextOf(v).data());
    }
    KB_FUZZ_CHECK(field.Red == expected.Red && field.Green == expected.Green &&
                  field.Blue == expected.Blue);
}

HKEY SettingsKey() {
    static HKEY key = [] {
        kb::test::UseDevice();
        HKEY k = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, nullptr, 0, 0, nullptr, &k,
                            &disposition) != ERROR_SUCCESS)
            kb::test::Fail("cannot create the settings key");
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HKEY key = SettingsKey();
    Value values[9];
    size_t at = 0;
    for (int i = 0; i < 9; ++i) {
        Value& v = values[i];
        if (at >= size || data[at] == 0xFF) {
            ++at;
            RegDeleteValueW(key, kNames[i]);
            continue;
        }
        v.present = true;
        v.type = data[at++];
        size_t length = 0;
        if (at + 2 <= size) length = size_t(data[at] | (data[at + 1] << 8)) % 1200;
        at += 2;
        if (at > size) at = size;
        length = std::min(length, size - at);
        v.bytes.assign(data + at, data + at + length);
        at += length;
        const BYTE* bytes = v.bytes.empty() ? reinterpret_cast<const BYTE*>("") : v.bytes.data();
        if (RegSetValueExW(key, kNames[i], 0, v.type, bytes, DWORD(v.bytes.size())) !=
            ERROR_SUCCESS)
            kb::test::Fail("RegSetValueExW refused a value");
    }

    ItemSettings settings;
    std::memcpy(settings.Installation, kSentinelText, sizeof kSentinelText);
    std::memcpy(settings.Clock, kSentinelText, sizeof kSentinelText);
    settings.Seconds = settings.UserDays = settings.English = kSentinelNumber;
    settings.ColorToday = settings.ColorWend = settings.ColorHol = settings.ColorUser =
        kSentinelColor;
    ReadSettings(settings, true);

    CheckText(settings.Installation, values[0]);
    CheckText(settings.Clock, values[1]);
    CheckNumber(settings.Seconds, values[2]);
    CheckNumber(settings.UserDays, values[3]);
    CheckColor(settings.ColorToday, values[4]);
    CheckColor(settings.ColorWend, values[5]);
    CheckColor(settings.ColorHol, values[6]);
    CheckColor(settings.ColorUser, values[7]);
    CheckNumber(settings.English, values[8]);
    return 0;
}
