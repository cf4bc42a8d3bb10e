// OptionsDecisions.h - the options program's texts and decisions, apart from its calls.
//
// Nothing here touches a window, a drawing context or the registry: the window procedure
// asks these functions and then makes the platform calls, and the tests check them as
// tables.
#pragma once

#include <windows.h>

#include "Settings.h"

// Command ids of the options window.
#define CMD_PICK_APPLICATION 401
#define CMD_COLOR_TODAY 402
#define CMD_COLOR_WEND 403
#define CMD_COLOR_HOL 404
#define CMD_COLOR_USER 405
#define CMD_CANCEL 406
#define CMD_SAVE 407
// What CmdSave sends to a top-level item window.
#define SETTINGS_CHANGED_COMMAND 170

// Menu resources of the soft-key bar.
#define MENU_RUSSIAN 500
#define MENU_ENGLISH 501

// Every text of the program in one language.
struct OptionsTexts {
    LPCWSTR windowTitle;
    UINT menuId;
    LPCWSTR setButton;
    LPCWSTR colorButtons[4];  // today, weekend, holiday, user days
    LPCWSTR clockLabel;
    LPCWSTR secondsLabel;
    LPCWSTR userDaysLabel;
    LPCWSTR credit;
    LPCWSTR fileDialogTitle;
    LPCWSTR fileDialogFilter;  // name, pattern, name, pattern, each ended by a NUL, then a NUL
    // The status line, shown only when the registry failed.
    LPCWSTR notReadStatus;   // the settings could not be read: Save will not write them
    LPCWSTR notSavedStatus;  // Save could not write them
};

// The status line: a band across the top of the window, over the title line, in a colour
// of its own, shown when the registry failed.
#define STATUS_BAND_HEIGHT 30
#define STATUS_BAND_COLOUR RGB(255, 204, 204)

// English when the English setting is non-zero, Russian otherwise.
const OptionsTexts& TextsForLanguage(LONG english);

// The two texts of the title line, the same in both languages.
LPCWSTR TitleLineText(BOOL titleToggle);

// A stylus press at lParam (x the low, y the high 16 bits, both unsigned) flips the title
// line when it falls in (5, 10) to (100, 25), right and bottom excluded.
BOOL TitleToggleHit(LPARAM lParam);
// The rectangle that the toggle repaints.
RECT TitleToggleRect(void);

// 0..3 for the colour commands 402..405 (today, weekend, holiday, user days), -1 for any
// other wParam (the whole wParam is compared, as menu choices and clicks carry code 0).
int ColorIndexOfCommand(WPARAM wParam);

// Whether Save may write the settings after ReadSettings gave read: only when every value
// was read or the key is missing (then WriteSettings writes nothing). Settings that could
// not be read are never written back, or Save would put empty and zero values over the
// user's own.
BOOL SaveMayWrite(SettingsResult read);

// Save's first step: the switches from the two check boxes (BM_GETCHECK results: 1 only
// for BST_CHECKED) and the Clock path from the text of the path box, which is what the
// user sees there, whether chosen with the dialog or typed. At most 259 characters are
// kept.
void TakeSaveChoices(ItemSettings& settings, LRESULT secondsCheck, LRESULT userDaysCheck,
                     LPCWSTR pathBoxText);
