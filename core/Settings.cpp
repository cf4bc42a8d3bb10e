// Settings - reading and writing the settings key, and the texts of its values.
#include "Settings.h"

const WCHAR SettingsKeyPath[] = TEXT("Software\\Ostravel\\Korbintal");

namespace {

// A query's result that leaves the read whole: the value was read, is missing, or is
// larger than offered (then its field keeps what it held). Any other result is the
// registry failing.
bool QueryKeepsReadWhole(LONG result) {
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND || result == ERROR_MORE_DATA;
}

// A text value into out (SettingsTextCapacity characters): false when the query fails,
// the value is larger than 520 bytes among them. *whole turns false when the registry fails.
bool QueryText(HKEY key, const WCHAR* name, WCHAR* out, bool* whole) {
    BYTE data[SettingsTextQueryBytes];
    DWORD size = SettingsTextQueryBytes;
    LONG result = RegQueryValueExW(key, name, NULL, NULL, data, &size);
    if (!QueryKeepsReadWhole(result)) *whole = false;
    if (result != ERROR_SUCCESS) return false;
    if (size > SettingsTextQueryBytes) size = SettingsTextQueryBytes;
    int count = int(size / 2);
    if (count > SettingsTextCapacity - 1) count = SettingsTextCapacity - 1;
    int n = 0;
    for (; n < count; ++n) {
        WCHAR c = WCHAR(data[2 * n] | (data[2 * n + 1] << 8));
        if (c == 0) break;
        out[n] = c;
    }
    out[n] = 0;
    return true;
}

void QueryNumber(HKEY key, const WCHAR* name, int* out, bool* whole) {
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = 4;
    LONG result = RegQueryValueExW(key, name, NULL, NULL, data, &size);
    if (!QueryKeepsReadWhole(result)) *whole = false;
    if (result != ERROR_SUCCESS) return;
    *out = int(DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) |
               (DWORD(data[3]) << 24));
}

void QueryColor(HKEY key, const WCHAR* name, ColorTriple* out, bool* whole) {
    WCHAR text[SettingsTextCapacity];
    if (QueryText(key, name, text, whole)) *out = ParseColorText(text);
}

bool SetText(HKEY key, const WCHAR* name, const WCHAR* text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          DWORD(lstrlenW(text)) * 2) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const WCHAR* name, int value) {
    DWORD v = DWORD(value);
    BYTE data[4] = {BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), BYTE((v >> 16) & 0xFF),
                    BYTE((v >> 24) & 0xFF)};
    return RegSetValueExW(key, name, 0, REG_DWORD, data, 4) == ERROR_SUCCESS;
}

bool SetColor(HKEY key, const WCHAR* name, const ColorTriple& triple) {
    WCHAR text[16];
    FormatColorText(triple, text);
    return SetText(key, name, text);
}

SettingsResult OpenFailure(LONG result) {
    return result == ERROR_FILE_NOT_FOUND ? SettingsKeyMissing : SettingsFailed;
}

}  // namespace

int DigitValue(WCHAR c) {
    return (c >= '0' && c <= '9') ? int(c - '0') : -1;
}

ColorTriple ParseColorText(const WCHAR* text) {
    int length = lstrlenW(text);
    int parts[3];
    for (int k = 0; k < 3; ++k) {
        int place[3];
        for (int i = 0; i < 3; ++i) {
            int at = 4 * k + i;
            place[i] = at < length ? DigitValue(text[at]) : -1;
        }
        parts[k] = 100 * place[0] + 10 * place[1] + place[2];
    }
    ColorTriple t = {parts[0], parts[1], parts[2]};
    return t;
}

COLORREF PackColor(const ColorTriple& triple) {
    return (DWORD(triple.Red) & 0xFF) | ((DWORD(triple.Green) & 0xFF) << 8) |
           ((DWORD(triple.Blue) & 0xFF) << 16);
}

ColorTriple UnpackColor(COLORREF color) {
    ColorTriple t = {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
    return t;
}

void FormatColorText(const ColorTriple& triple, WCHAR* out) {
    wsprintfW(out, TEXT("%03d %03d %03d"), triple.Red & 0xFF, triple.Green & 0xFF,
              triple.Blue & 0xFF);
}

SettingsResult ReadSettings(ItemSettings& settings, bool withInstallation) {
    HKEY key = NULL;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key);
    if (opened != ERROR_SUCCESS) return OpenFailure(opened);
    bool whole = true;
    if (withInstallation) QueryText(key, TEXT("Installation"), settings.Installation, &whole);
    QueryText(key, TEXT("Clock"), settings.Clock, &whole);
    QueryNumber(key, TEXT("Seconds"), &settings.Seconds, &whole);
    QueryNumber(key, TEXT("UserDays"), &settings.UserDays, &whole);
    QueryColor(key, TEXT("ColorToday"), &settings.ColorToday, &whole);
    QueryColor(key, TEXT("ColorWend"), &settings.ColorWend, &whole);
    QueryColor(key, TEXT("ColorHol"), &settings.ColorHol, &whole);
    QueryColor(key, TEXT("ColorUser"), &settings.ColorUser, &whole);
    QueryNumber(key, TEXT("English"), &settings.English, &whole);
    RegCloseKey(key);
    return whole ? SettingsDone : SettingsFailed;
}

SettingsResult WriteSettings(const ItemSettings& settings) {
    HKEY key = NULL;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath, 0, 0, &key);
    if (opened != ERROR_SUCCESS) return OpenFailure(opened);
    // The first write that fails ends the save: the registry that refused one value (held
    // by another program past the wait, or read-only) would only make each of the others
    // wait as long again.
    bool done = SetText(key, TEXT("Clock"), settings.Clock) &&
                SetNumber(key, TEXT("Seconds"), settings.Seconds) &&
                SetNumber(key, TEXT("UserDays"), settings.UserDays) &&
                SetColor(key, TEXT("ColorToday"), settings.ColorToday) &&
                SetColor(key, TEXT("ColorWend"), settings.ColorWend) &&
                SetColor(key, TEXT("ColorHol"), settings.ColorHol) &&
                SetColor(key, TEXT("ColorUser"), settings.ColorUser);
    RegCloseKey(key);
    return done ? SettingsDone : SettingsFailed;
}
