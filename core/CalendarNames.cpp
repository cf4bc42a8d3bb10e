// CalendarNames - the name tables of both languages and the rule that picks an entry.
#include "CalendarNames.h"

// Four tables laid end to end, each with its Russian half before its English half. They start at
// 0, 24, 48 and 62, and CalendarName relies on those offsets, so adding, removing or moving an
// entry means changing kBase and kLength too. Weeks start on Monday, at index 0.
const WCHAR* const CalendarNames[CalendarNameCount] = {
    // MonthNames, Russian (genitive, the form after a day number)
    TEXT("января"),
    TEXT("февраля"),
    TEXT("марта"),
    TEXT("апреля"),
    TEXT("мая"),
    TEXT("июня"),
    TEXT("июля"),
    TEXT("августа"),
    TEXT("сентября"),
    TEXT("октября"),
    TEXT("ноября"),
    TEXT("декабря"),
    // MonthNames, English
    TEXT("january"),
    TEXT("february"),
    TEXT("march"),
    TEXT("april"),
    TEXT("may"),
    TEXT("june"),
    TEXT("july"),
    TEXT("august"),
    TEXT("september"),
    TEXT("october"),
    TEXT("november"),
    TEXT("december"),
    // MonthShortNames, Russian
    TEXT("Янв"),
    TEXT("Фев"),
    TEXT("Март"),
    TEXT("Апр"),
    TEXT("Май"),
    TEXT("Июнь"),
    TEXT("Июль"),
    TEXT("Авг"),
    TEXT("Сен"),
    TEXT("Окт"),
    TEXT("Нояб"),
    TEXT("Дек"),
    // MonthShortNames, English
    TEXT("Jan"),
    TEXT("Feb"),
    TEXT("Mar"),
    TEXT("Apr"),
    TEXT("May"),
    TEXT("Jun"),
    TEXT("Jul"),
    TEXT("Aug"),
    TEXT("Sep"),
    TEXT("Oct"),
    TEXT("Nov"),
    TEXT("Dec"),
    // WeekdayNames, Russian
    TEXT("Понедельник"),
    TEXT("Вторник"),
    TEXT("Среда"),
    TEXT("Четверг"),
    TEXT("Пятница"),
    TEXT("Суббота"),
    TEXT("Воскресенье"),
    // WeekdayNames, English
    TEXT("Monday"),
    TEXT("Tuesday"),
    TEXT("Wednesday"),
    TEXT("Thursday"),
    TEXT("Friday"),
    TEXT("Saturday"),
    TEXT("Sunday"),
    // WeekdayShortNames, Russian
    TEXT("Пн"),
    TEXT("Вт"),
    TEXT("Ср"),
    TEXT("Чт"),
    TEXT("Пт"),
    TEXT("Сб"),
    TEXT("Вс"),
    // WeekdayShortNames, English
    TEXT("Mo"),
    TEXT("Tu"),
    TEXT("We"),
    TEXT("Th"),
    TEXT("Fr"),
    TEXT("Sa"),
    TEXT("Su"),
};

// Zero selects Russian; every other value, negative ones included, selects English.
Language LanguageFromSetting(int englishSetting) {
    return englishSetting != 0 ? Language::English : Language::Russian;
}

// Adds the table's start, one half's length for English, and the zero-based index. With table 3,
// English and index 6 this gives 62 + 7 + 6 = 75, "Su", the last entry. The index is not checked:
// it must stay within 0 to 11 for months and 0 to 6 for weekdays, since 12 in the Russian months
// would yield "january". The result points to a string literal, so callers must not free it.
const WCHAR* CalendarName(NameTable table, Language language, int index) {
    static const int kBase[4] = {0, 24, 48, 62};
    static const int kLength[4] = {12, 12, 7, 7};
    int base = kBase[table];
    int length = kLength[table];
    return CalendarNames[base + (language == Language::English ? length : 0) + index];
}
