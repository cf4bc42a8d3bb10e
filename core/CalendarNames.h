// CalendarNames - the month and weekday names of both languages, and the rule that picks
// a name.
//
// One constant array of 76 texts holds eight tables, the Russian table of each kind first:
//   0-11 MonthNames (ru, genitive)      12-23 MonthNames (en, lowercase)
//  24-35 MonthShortNames (ru)           36-47 MonthShortNames (en)
//  48-54 WeekdayNames (ru)              55-61 WeekdayNames (en)
//  62-68 WeekdayShortNames (ru)         69-75 WeekdayShortNames (en)
// A name is CalendarNames[base + (English ? length : 0) + index]; months are 0-11 and
// weekdays 0 = Monday .. 6 = Sunday.
#pragma once

#include <windows.h>

enum class Language { Russian = 0, English = 1 };

// English for any non-zero `English` setting, Russian otherwise.
Language LanguageFromSetting(int englishSetting);

const int CalendarNameCount = 76;
extern const WCHAR* const CalendarNames[CalendarNameCount];

// The tables: base position in CalendarNames and the number of entries per language.
enum NameTable { MonthNames, MonthShortNames, WeekdayNames, WeekdayShortNames };

// The name at index of table in language; index must lie in the table's range.
const WCHAR* CalendarName(NameTable table, Language language, int index);

inline const WCHAR* MonthName(Language language, int month) {
    return CalendarName(MonthNames, language, month);
}
inline const WCHAR* MonthShortName(Language language, int month) {
    return CalendarName(MonthShortNames, language, month);
}
inline const WCHAR* WeekdayName(Language language, int weekday) {
    return CalendarName(WeekdayNames, language, weekday);
}
inline const WCHAR* WeekdayShortName(Language language, int weekday) {
    return CalendarName(WeekdayShortNames, language, weekday);
}
