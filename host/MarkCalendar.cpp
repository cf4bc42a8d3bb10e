// MarkCalendar - see MarkCalendar.h.
//
// Export, and the texts of marks. Import is in CalendarImport.cpp.
#include "MarkCalendar.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace host {

// ---------------------------------------------------------------------------------------
// Export.

namespace {

// The length of the UTF-8 sequence at i when it is white space beyond ASCII (U+00A0,
// U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000), else 0.
size_t WideSpaceAt(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0; };
    if (at(0) == 0xC2 && at(1) == 0xA0) return 2;
    if (at(0) == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
    if (at(0) == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xAF))
        return 3;
    if (at(0) == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
    if (at(0) == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
    return 0;
}

// The length of the control character or line break at i (C0, DEL, C1 such as U+0085,
// U+2028, U+2029), else 0.
size_t BreakAt(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return i + k < s.size() ? (unsigned char)s[i + k] : 0; };
    if (at(0) < 0x20 || at(0) == 0x7F) return 1;
    if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (at(0) == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) return 3;
    return 0;
}

}  // namespace

std::string OneLineText(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (size_t n = BreakAt(utf8, i)) {
            text += ' ';
            i += n;
        } else {
            text += utf8[i++];
        }
    }
    size_t first = 0;
    while (first < text.size()) {
        size_t n = text[first] == ' ' ? 1 : WideSpaceAt(text, first);
        if (n == 0) break;
        first += n;
    }
    size_t end = text.size();
    while (end > first) {
        if (text[end - 1] == ' ') {
            --end;
        } else if (end - first >= 2 && WideSpaceAt(text, end - 2) == 2) {
            end -= 2;
        } else if (end - first >= 3 && WideSpaceAt(text, end - 3) == 3) {
            end -= 3;
        } else {
            break;
        }
    }
    return text.substr(first, end - first);
}

std::u16string CutText(const std::u16string& text, size_t units) {
    if (text.size() <= units) return text;
    size_t n = units;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

std::string MarkUid(const CalendarMark& mark) {
    char key[40];
    if (mark.date.year == 0)
        std::snprintf(key, sizeof key, "yearly %02d-%02d ", mark.date.month, mark.date.day);
    else
        std::snprintf(key, sizeof key, "dated %04d-%02d-%02d ", mark.date.year, mark.date.month,
                      mark.date.day);
    // 64-bit FNV-1a over the kind, the date and the text.
    uint64_t h = 14695981039346656037ull;
    auto add = [&](const std::string& s) {
        for (unsigned char b : s) {
            h ^= b;
            h *= 1099511628211ull;
        }
    };
    add(key);
    add(mark.text);
    char uid[48];
    std::snprintf(uid, sizeof uid, "%016llx@korbintal", static_cast<unsigned long long>(h));
    return uid;
}

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// libical writes no date after the year 3000.
const int kLastYear = 3000;

// A yearly mark's events start in a leap year, so that 29 February is a date too.
const int kYearlyStartYear = 2000;

bool IsCalendarDate(const CivilDate& d) {
    int year = d.year == 0 ? kYearlyStartYear : d.year;
    return year >= 1 && year <= kLastYear && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= icaltime_days_in_month(d.month, year);
}

}  // namespace

std::string CalendarFromMarks(const std::vector<CalendarMark>& marks, long long nowUtc,
                              std::vector<CalendarMark>& leftOut) {
    icalerror_set_errors_are_fatal(0);
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Ostravel//Korbintal marks//EN"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(time_t(nowUtc), 0, icaltimezone_get_utc_timezone());
    std::set<std::string> written;
    for (const CalendarMark& mark : marks) {
        if (!IsCalendarDate(mark.date)) {
            leftOut.push_back(mark);
            continue;
        }
        // libical would drop a carriage return and keep other control characters.
        const std::string summary = OneLineText(mark.text);
        std::string uid = MarkUid(CalendarMark{mark.date, summary});
        if (!written.insert(uid).second) continue;
        icaltimetype start = icaltime_null_date();
        start.year = mark.date.year == 0 ? kYearlyStartYear : mark.date.year;
        start.month = mark.date.month;
        start.day = mark.date.day;
        icaltimetype end = start;
        icaltime_adjust(&end, 1, 0, 0, 0);
        icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(event, icalproperty_new_dtstart(start));
        icalcomponent_add_property(event, icalproperty_new_dtend(end));
        if (mark.date.year == 0) {
            icalrecurrencetype rule;
            icalrecurrencetype_clear(&rule);
            rule.freq = ICAL_YEARLY_RECURRENCE;
            icalcomponent_add_property(event, icalproperty_new_rrule(rule));
        }
        // libical refuses a property without a value: an empty text has no SUMMARY.
        if (!summary.empty())
            icalcomponent_add_property(event, icalproperty_new_summary(summary.c_str()));
        icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        icalcomponent_add_component(calendar.get(), event);
    }
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    std::string result = text ? text : "";
    free(text);
    return result;
}

}  // namespace host
