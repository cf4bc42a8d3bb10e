// Settings - the settings key shared by the item and the options program, its in-memory
// copy ItemSettings, and the colour texts "%03d %03d %03d".
//
// The key is HKEY_LOCAL_MACHINE "Software\Ostravel\Korbintal"; it is made by the installer
// and never created here. Texts are stored as their UTF-16 characters without terminator;
// readers take them with or without one. Every text query offers 520 bytes: a longer value
// is not read and its field keeps what it held; a value read keeps at most 259 characters.
// A missing key or value leaves the fields as they were. Both calls say what they did, so
// that a program can tell a key that is not there from a registry that failed: a program
// must not save settings that it could not read.
#pragma once

#include <windows.h>

const int SettingsTextCapacity = 260;      // wide characters, terminator included
const DWORD SettingsTextQueryBytes = 520;  // what every text query offers
extern const WCHAR SettingsKeyPath[];      // under HKEY_LOCAL_MACHINE

// Colour components as parsed from a colour text: -111..999 after ParseColorText, 0..255
// after UnpackColor; reduced to 8 bits only by PackColor and FormatColorText.
struct ColorTriple {
    int Red;
    int Green;
    int Blue;
};

struct ItemSettings {
    WCHAR Installation[SettingsTextCapacity];
    WCHAR Clock[SettingsTextCapacity];
    int Seconds;
    int UserDays;
    ColorTriple ColorToday;
    ColorTriple ColorWend;
    ColorTriple ColorHol;
    ColorTriple ColorUser;
    int English;  // non-zero: English
};

// c - '0' for '0'..'9', else -1.
int DigitValue(WCHAR c);
// Component k is 100, 10 and 1 times the DigitValue of characters 4k, 4k+1, 4k+2; a place
// at or past the end of text counts as a non-digit (-1). Nothing else is examined.
ColorTriple ParseColorText(const WCHAR* text);
COLORREF PackColor(const ColorTriple& triple);
ColorTriple UnpackColor(COLORREF color);
// "%03d %03d %03d" of each component's low 8 bits; out holds at least 12 characters.
void FormatColorText(const ColorTriple& triple, WCHAR* out);

// What ReadSettings or WriteSettings did.
enum SettingsResult {
    SettingsDone,        // the key was opened and every value read (or written)
    SettingsKeyMissing,  // there is no key: nothing was read or written
    SettingsFailed,      // the registry failed: some values may be unread (or unwritten)
};

// Fills settings from the key (Installation only when withInstallation). A value that is
// missing or larger than its buffer still counts as read (its field keeps what it held).
SettingsResult ReadSettings(ItemSettings& settings, bool withInstallation);
// Writes Clock, Seconds, UserDays and the four colours, in that order, stopping at the
// first write that fails.
SettingsResult WriteSettings(const ItemSettings& settings);
