// OptionsDecisions - the options program's texts and decisions, apart from its calls.
#include "OptionsDecisions.h"

// Holds the program's texts in two constant tables and answers the window's questions from its
// arguments alone. TextsForLanguage hands out a reference to a static table, so callers may keep
// it. TitleToggleHit and TitleToggleRect carry the same bounds and must change together.
static const OptionsTexts kRussian = {
    TEXT("Опции Korbintal"),
    MENU_RUSSIAN,
    TEXT("Назначить"),
    {TEXT("Цвет сегодня"), TEXT("Цвет выходных"), TEXT("Цвет праздников"), TEXT("Цвет своих дней")},
    TEXT("Приложение по тапу на часы"),
    TEXT("включить секунды"),
    TEXT("включить свои дни"),
    TEXT("от команды Korbintal"),
    TEXT("Вызываемое приложение"),
    TEXT("Приложения\0*.exe\0Ярлыки\0*.lnk\0"),
    TEXT("Настройки не прочитаны"),
    TEXT("Изменения не сохранены"),
};

// Initialised by position, so the entries must follow the field order of OptionsTexts. The
// literal's own terminator supplies the filter's final NUL.
static const OptionsTexts kEnglish = {
    TEXT("Korbintal options"),
    MENU_ENGLISH,
    TEXT("Set"),
    {TEXT("Today color"), TEXT("Weekend color"), TEXT("Holiday color"), TEXT("User's  days color")},
    TEXT("Application on clock's tap"),
    TEXT("turn on seconds"),
    TEXT("turn on user's days"),
    TEXT("by the Korbintal team"),
    TEXT("Running application"),
    TEXT("Applications\0*.exe\0Links\0*.lnk\0"),
    TEXT("Settings could not be read"),
    TEXT("Changes not saved"),
};

const OptionsTexts& TextsForLanguage(LONG english) {
    return english != 0 ? kEnglish : kRussian;
}

LPCWSTR TitleLineText(BOOL titleToggle) {
    return titleToggle ? TEXT("Korbintal 3.1") : TEXT("Сборка 3103");
}

BOOL TitleToggleHit(LPARAM lParam) {
    const DWORD x = LOWORD(lParam);
    const DWORD y = HIWORD(lParam);
    // Coordinates are unsigned, so a negative x of -1 arrives as 65535 and misses.
    return x >= 5 && x < 100 && y >= 10 && y < 25;
}

RECT TitleToggleRect(void) {
    RECT rect = {5, 10, 100, 25};
    return rect;
}

int ColorIndexOfCommand(WPARAM wParam) {
    // Relies on the four colour ids being consecutive: 404 gives 2.
    if (wParam >= CMD_COLOR_TODAY && wParam <= CMD_COLOR_USER)
        return (int)(wParam - CMD_COLOR_TODAY);
    return -1;
}

BOOL SaveMayWrite(SettingsResult read) {
    return read != SettingsFailed;
}

void TakeSaveChoices(ItemSettings& settings, LRESULT secondsCheck, LRESULT userDaysCheck,
                     LPCWSTR pathBoxText) {
    settings.Seconds = secondsCheck == BST_CHECKED ? 1 : 0;
    settings.UserDays = userDaysCheck == BST_CHECKED ? 1 : 0;
    // The limit of 260 includes the terminator; a null text becomes an empty path.
    lstrcpynW(settings.Clock, pathBoxText ? pathBoxText : TEXT(""), 260);
}
