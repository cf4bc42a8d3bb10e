// MarkCalendar - see MarkCalendar.h.
//
// Sections: the line-tracked parse; time zones and dates; what each event becomes; export.
#include "MarkCalendar.h"

#include <libical/ical.h>

#include <windows.h>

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
namespace {

// ---------------------------------------------------------------------------------------
// The line-tracked parse. libical unfolds and parses; it is fed one physical line at a time
// so that every logical line, and every error, has the number of the line it began on.

// Where the lines of one entry of the calendar (a direct child of a VCALENDAR) are.
struct EntryLines {
    int begin = 0;
    std::map<std::string, int> property;  // property name -> the line of its first instance
};

struct CalendarLines {
    int begin = 0;
    std::vector<EntryLines> entries;  // in the order of the calendar's children
};

struct LineFeed {
    const char* next;
    const char* end;
    int started = 0;  // physical lines begun so far
    bool atLineStart = true;
    bool done = false;
};

char* FeedLine(char* out, size_t size, void* data) {
    LineFeed& feed = *static_cast<LineFeed*>(data);
    if (feed.next >= feed.end || size < 2) {
        feed.done = true;
        return nullptr;
    }
    const char* nl =
        static_cast<const char*>(memchr(feed.next, '\n', size_t(feed.end - feed.next)));
    size_t n = nl ? size_t(nl - feed.next + 1) : size_t(feed.end - feed.next);
    if (n > size - 1) n = size - 1;
    if (feed.atLineStart) ++feed.started;
    memcpy(out, feed.next, n);
    out[n] = 0;
    feed.next += n;
    feed.atLineStart = out[n - 1] == '\n';
    return out;
}

std::string PropertyName(const char* line) {
    std::string name;
    for (const char* p = line; *p && *p != ':' && *p != ';'; ++p)
        name += char(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    return name;
}

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct ParsedFile {
    std::vector<Component> calendars;
    std::vector<CalendarLines> lines;
};

// The messages of libical's X-LIC-ERROR properties, in and under c.
void CollectErrors(icalcomponent* c, std::vector<std::string>& messages) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY))
        messages.push_back(icalproperty_get_xlicerror(p) ? icalproperty_get_xlicerror(p) : "");
    for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        CollectErrors(s, messages);
}

std::string NoValueMessage(const std::string& line) {
    return "No value for " + PropertyName(line.c_str()) + " property";
}

// libical's message for a line it refused: the one whose quoted text ends the line.
std::string MessageFor(const std::vector<std::string>& messages, const std::string& line) {
    for (const std::string& text : messages) {
        size_t colon = text.rfind(": ");
        std::string tail = colon == std::string::npos ? "" : text.substr(colon + 2);
        if (!tail.empty() && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return text.substr(0, colon);
    }
    return "";
}

// A line as an error message quotes it: at most 80 bytes, cut between whole characters.
std::string Quote(const std::string& line) {
    if (line.size() <= 80) return line;
    size_t n = 77;
    while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
    return line.substr(0, n) + "...";
}

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Refuses what libical would take in silence: NUL bytes and text that is not UTF-8.
bool CheckBytes(const std::string& bytes, std::string& error) {
    int line = 1;
    for (size_t start = 0; start < bytes.size();) {
        size_t nl = bytes.find('\n', start);
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        if (memchr(bytes.data() + start, 0, end - start)) {
            error = LineError(line, "a NUL byte; this is not an iCalendar text file");
            return false;
        }
        if (end > start && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + start,
                                               int(end - start), nullptr, 0) == 0) {
            error = LineError(line, "the text is not UTF-8");
            return false;
        }
        start = end + 1;
        ++line;
    }
    return true;
}

// Lines libical refuses (empty values among them, which are taken) in one entry, at most.
const int kMaxRefusedInEntry = 100;

bool ParseLines(const std::string& bytes, ParsedFile& file, std::string& error) {
    size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    LineFeed feed{bytes.data() + from, bytes.data() + bytes.size()};
    std::unique_ptr<icalparser, void (*)(icalparser*)> parser(icalparser_new(), icalparser_free);
    icalparser_set_gen_data(parser.get(), &feed);
    int lastEnd = 0;  // the last physical line of the previous logical line
    int depth = 0;
    CalendarLines current;
    std::vector<std::pair<int, std::string>> refused;  // the lines libical refused
    int refusedInEntry = 0;
    bool sawContent = false;
    std::vector<std::pair<std::string, int>> open;  // kind and line of each open BEGIN
    for (;;) {
        char* raw = icalparser_get_line(parser.get(), FeedLine);
        // libical has begun reading the line after this one, unless the input has ended.
        int end = feed.done ? feed.started : feed.started - 1;
        int begin = lastEnd + 1;
        lastEnd = end;
        std::string line = raw ? raw : "";
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (raw && line.empty()) {
            free(raw);
            continue;
        }
        if (raw && !sawContent) {
            sawContent = true;
            if (PropertyName(line.c_str()) != "BEGIN" || line.size() < 6 ||
                strcasecmp(line.c_str() + 6, "VCALENDAR") != 0) {
                free(raw);
                error = LineError(begin,
                                  "not iCalendar: the file does not begin with "
                                  "BEGIN:VCALENDAR");
                return false;
            }
        }
        // The entries opened and not yet closed, so that an END names what it fails to close.
        const std::string name = raw ? PropertyName(line.c_str()) : "";
        if (name == "BEGIN" || name == "END") {
            std::string kind = PropertyName(line.c_str() + std::min(line.size(), name.size() + 1));
            while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\t')) kind.pop_back();
            if (name == "BEGIN") {
                open.emplace_back(kind, begin);
            } else if (open.empty() || open.back().first != kind) {
                free(raw);
                error = LineError(
                    begin,
                    "END:" + kind +
                        (open.empty() ? " without its BEGIN"
                                      : " where the " + open.back().first + " begun at line " +
                                            std::to_string(open.back().second) + " is not ended"));
                return false;
            } else {
                open.pop_back();
            }
        }
        icalcomponent* done = icalparser_add_line(parser.get(), raw);
        icalparser_state state = icalparser_get_state(parser.get());
        const bool ended = !raw;
        free(raw);
        if (ended) break;
        if (state == ICALPARSER_ERROR) {
            refused.emplace_back(begin, line);
            // libical takes time in the square of the lines it refuses in one entry (each
            // refused property is searched for in the entry to be removed again).
            if (++refusedInEntry > kMaxRefusedInEntry) {
                error = LineError(begin, "more than " + std::to_string(kMaxRefusedInEntry) +
                                             " lines of one entry that libical refuses");
                return false;
            }
        }
        if (state == ICALPARSER_BEGIN_COMP || state == ICALPARSER_END_COMP || done)
            refusedInEntry = 0;
        if (state == ICALPARSER_BEGIN_COMP) {
            ++depth;
            if (depth == 1) current = CalendarLines{begin, {}};
            if (depth == 2) current.entries.push_back(EntryLines{begin, {}});
        } else if (state == ICALPARSER_END_COMP || done) {
            --depth;
        } else if (depth == 2 && !current.entries.empty()) {
            current.entries.back().property.emplace(PropertyName(line.c_str()), begin);
        }
        if (done) {
            depth = 0;
            if (icalcomponent_isa(done) != ICAL_VCALENDAR_COMPONENT) {
                icalcomponent_free(done);
                error = LineError(current.begin, "not iCalendar: expected a VCALENDAR");
                return false;
            }
            file.calendars.emplace_back(done);
            file.lines.push_back(current);
        }
    }
    if (!sawContent) {
        error = "not iCalendar: the file is empty";
        return false;
    }
    if (!refused.empty()) {
        std::vector<std::string> messages;
        for (const Component& c : file.calendars) CollectErrors(c.get(), messages);
        // A property with an empty value ("DESCRIPTION:", as many calendars write) is taken
        // as a property that is not there: each such message excuses one line of that name.
        std::map<std::string, int> noValue;
        for (const std::string& m : messages)
            if (m.compare(0, 13, "No value for ") == 0) {
                size_t end = m.find(" property");
                if (end != std::string::npos) ++noValue[m.substr(0, end + 9)];
            }
        for (const auto& [at, line] : refused) {
            auto excuse = noValue.find(NoValueMessage(line));
            if (excuse != noValue.end() && excuse->second > 0) {
                --excuse->second;
                continue;
            }
            std::string why = MessageFor(messages, line);
            if (why.empty()) why = "libical cannot parse it";
            error = LineError(at, why + ": " + Quote(line));
            return false;
        }
    }
    if (!open.empty()) {
        error = LineError(lastEnd, "the file ends inside the " + open.back().first +
                                       " begun at line " + std::to_string(open.back().second));
        return false;
    }
    if (depth > 0 || file.calendars.empty()) {
        error = LineError(lastEnd,
                          "the file ends before its END:VCALENDAR (the calendar "
                          "begun at line " +
                              std::to_string(current.begin) + " is cut short)");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Time zones and dates.

bool Before(const CivilDate& a, const CivilDate& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// The zone a TZID names: the calendar's own VTIMEZONE first, then libical's built-in ones.
icaltimezone* FindZone(icalcomponent* calendar, const char* tzid) {
    if (icaltimezone* z = icalcomponent_get_timezone(calendar, tzid)) return z;
    if (icaltimezone* z = icaltimezone_get_builtin_timezone(tzid)) return z;
    return icaltimezone_get_builtin_timezone_from_tzid(tzid);
}

// The first property of the event whose TZID names no zone, or null.
const char* UnknownZone(icalcomponent* calendar, icalcomponent* event, std::string& name) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ANY_PROPERTY)) {
        icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        if (!tz || !icalparameter_get_tzid(tz)) continue;
        if (!FindZone(calendar, icalparameter_get_tzid(tz))) {
            name = icalparameter_get_tzid(tz);
            return icalproperty_get_property_name(p);
        }
    }
    return nullptr;
}

// Rules, RDATEs and EXDATEs of one event, at most.
const int kMaxSeriesParts = 1000;

// libical writes no date after the year 3000.
const int kLastYear = 3000;

// libical takes any digits for a date; a start must be a real one.
bool IsRealTime(const icaltimetype& t) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
                         t.second >= 0 && t.second <= 60);
}

// The first date property of the event whose value is no date of the calendar, or null.
const char* UnrealDate(icalcomponent* event) {
    const icalproperty_kind kinds[] = {ICAL_DTSTART_PROPERTY, ICAL_RECURRENCEID_PROPERTY};
    for (icalproperty_kind kind : kinds) {
        icalproperty* p = icalcomponent_get_first_property(event, kind);
        if (!p) continue;
        icaltimetype t = kind == ICAL_DTSTART_PROPERTY ? icalproperty_get_dtstart(p)
                                                       : icalproperty_get_recurrenceid(p);
        if (!IsRealTime(t)) return icalproperty_get_property_name(p);
    }
    return nullptr;
}

CivilDate DeviceDate(time_t t) {
    struct tm local;
    localtime_r(&t, &local);
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The date a start falls on: its own local date where it has a zone or none (floating, all
// day); the device's local date where it is given in UTC.
CivilDate DateOf(const icaltimetype& t) {
    if (!t.is_date && icaltime_is_utc(t)) return DeviceDate(icaltime_as_timet(t));
    return CivilDate{t.year, t.month, t.day};
}

// The date of an occurrence that libical gives as a span in seconds, for a series starting
// at start.
CivilDate OccurrenceDate(const icaltimetype& start, time_t at) {
    if (!start.is_date && icaltime_is_utc(start)) return DeviceDate(at);
    icaltimezone* zone =
        start.zone ? const_cast<icaltimezone*>(start.zone) : icaltimezone_get_utc_timezone();
    icaltimetype t = icaltime_from_timet_with_zone(at, start.is_date, zone);
    return CivilDate{t.year, t.month, t.day};
}

// ---------------------------------------------------------------------------------------
// What each event becomes.

struct Expansion {
    const icaltimetype* start;
    const std::set<std::tuple<int, int, int>>* excluded;
    CivilDate from, to;
    std::set<std::tuple<int, int, int>> dates;
};

void CollectOccurrence(icalcomponent*, struct icaltime_span* span, void* data) {
    Expansion& e = *static_cast<Expansion*>(data);
    CivilDate d = OccurrenceDate(*e.start, span->start);
    if (Before(d, e.from) || Before(e.to, d)) return;
    auto key = std::make_tuple(d.year, d.month, d.day);
    if (e.excluded && e.excluded->count(key)) return;
    e.dates.insert(key);
}

bool Empty(const short* list) {
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

bool OnlyValue(const short* list, int value) {
    return Empty(list) || (list[0] == value && list[1] == ICAL_RECURRENCE_ARRAY_MAX);
}

// A rule that repeats every year on the start's own day and month, for ever.
bool IsFixedYearly(const icalrecurrencetype& r, const icaltimetype& start) {
    return r.freq == ICAL_YEARLY_RECURRENCE && r.interval <= 1 && r.count == 0 &&
           icaltime_is_null_time(r.until) && Empty(r.by_second) && Empty(r.by_minute) &&
           Empty(r.by_hour) && Empty(r.by_day) && Empty(r.by_year_day) && Empty(r.by_week_no) &&
           Empty(r.by_set_pos) && OnlyValue(r.by_month, start.month) &&
           OnlyValue(r.by_month_day, start.day);
}

int CountProperties(icalcomponent* event, icalproperty_kind kind) {
    return icalcomponent_count_properties(event, kind);
}

struct EventContext {
    icalcomponent* calendar;
    const EntryLines* lines;
    CivilDate today, lastDay;
    bool calendarCancels;
    // Per UID, the dates of occurrences that a RECURRENCE-ID entry replaces or cancels.
    const std::map<std::string, std::set<std::tuple<int, int, int>>>* replaced;
};

void ReadEvent(icalcomponent* event, const EventContext& c, CalendarReading& out) {
    const int line = c.lines ? c.lines->begin : 0;
    const char* summary = icalcomponent_get_summary(event);
    std::string text = summary ? summary : "";
    auto skip = [&](const std::string& why) {
        out.skipped.push_back(CalendarSkip{line, text, why});
    };
    if (c.calendarCancels || icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
        skip(icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)
                 ? "a cancelled occurrence"
                 : "cancelled");
        return;
    }
    icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start)) {
        skip("no start date");
        return;
    }
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    const bool recurs = rule || CountProperties(event, ICAL_RDATE_PROPERTY) > 0;
    const bool isInstance = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    const char* uid = icalcomponent_get_uid(event);
    const std::set<std::tuple<int, int, int>>* excluded = nullptr;
    if (uid && !isInstance) {
        auto it = c.replaced->find(uid);
        if (it != c.replaced->end()) excluded = &it->second;
    }

    if (!recurs) {
        CivilDate d = DateOf(start);
        if (Before(d, c.today)) {
            char when[16];
            std::snprintf(when, sizeof when, "%04d-%02d-%02d", d.year, d.month, d.day);
            skip(std::string("before today (") + when + ")");
            return;
        }
        if (d.year > kLastYear) {
            skip("after the year " + std::to_string(kLastYear));
            return;
        }
        out.entries.push_back(CalendarEntry{line, text, {d}});
        return;
    }
    if (rule) {
        icalrecurrencetype r = icalproperty_get_rrule(rule);
        if (r.freq == ICAL_NO_RECURRENCE) {
            skip("a rule libical cannot read");
            return;
        }
        if (r.freq < ICAL_DAILY_RECURRENCE || !OnlyValue(r.by_hour, r.by_hour[0]) ||
            !OnlyValue(r.by_minute, r.by_minute[0]) || !OnlyValue(r.by_second, r.by_second[0])) {
            skip("repeats more often than daily");
            return;
        }
        bool plain = CountProperties(event, ICAL_RRULE_PROPERTY) == 1 &&
                     CountProperties(event, ICAL_RDATE_PROPERTY) == 0 &&
                     CountProperties(event, ICAL_EXDATE_PROPERTY) == 0 &&
                     CountProperties(event, ICAL_EXRULE_PROPERTY) == 0 && !excluded;
        if (plain && IsFixedYearly(r, start)) {
            CivilDate d = DateOf(start);
            out.entries.push_back(CalendarEntry{line, text, {CivilDate{0, d.month, d.day}}});
            return;
        }
    }
    // libical matches every date of a series against every exception: the time grows with
    // the square of their number.
    const int parts =
        CountProperties(event, ICAL_RRULE_PROPERTY) + CountProperties(event, ICAL_RDATE_PROPERTY) +
        CountProperties(event, ICAL_EXDATE_PROPERTY) + CountProperties(event, ICAL_EXRULE_PROPERTY);
    if (parts > kMaxSeriesParts) {
        skip("more than " + std::to_string(kMaxSeriesParts) + " rules and dates in one series");
        return;
    }
    // Every occurrence from today to the end of next year. The span a day wider on each
    // side lets libical's UTC seconds reach occurrences in any zone; dates are then cut
    // to the range on their own local calendar.
    Expansion e{&start, excluded, c.today, c.lastDay, {}};
    icaltimetype from = icaltime_null_date();
    from.year = c.today.year;
    from.month = c.today.month;
    from.day = c.today.day;
    icaltime_adjust(&from, -1, 0, 0, 0);
    icaltimetype to = icaltime_null_date();
    to.year = c.lastDay.year;
    to.month = c.lastDay.month;
    to.day = c.lastDay.day;
    icaltime_adjust(&to, 2, 0, 0, 0);
    icalcomponent_foreach_recurrence(event, from, to, CollectOccurrence, &e);
    if (e.dates.empty()) {
        skip("no occurrence from today to the end of next year");
        return;
    }
    CalendarEntry entry{line, text, {}};
    for (const auto& [y, m, d] : e.dates) entry.dates.push_back(CivilDate{y, m, d});
    out.entries.push_back(std::move(entry));
}

const char* KindName(icalcomponent_kind kind) {
    const char* name = icalcomponent_kind_to_string(kind);
    return name ? name : "an unknown entry";
}

}  // namespace

namespace {

CalendarReading ReadAll(const std::string& bytes, const CivilDate& today) {
    // A bad value is an error libical reports, never a reason to stop the process.
    icalerror_set_errors_are_fatal(0);
    CalendarReading out;
    if (bytes.size() > MaxCalendarBytes) {
        out.error = "the file has " + std::to_string(bytes.size()) + " bytes; at most " +
                    std::to_string(MaxCalendarBytes) + " are read";
        return out;
    }
    if (!CheckBytes(bytes, out.error)) return out;
    ParsedFile file;
    if (!ParseLines(bytes, file, out.error)) return out;

    const CivilDate lastDay{today.year + 1, 12, 31};
    size_t marks = 0;
    for (size_t k = 0; k < file.calendars.size(); ++k) {
        icalcomponent* calendar = file.calendars[k].get();
        const CalendarLines& lines = file.lines[k];
        // The children in file order, each with its lines.
        std::vector<std::pair<icalcomponent*, const EntryLines*>> children;
        size_t i = 0;
        for (icalcomponent* s = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); s;
             s = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT), ++i)
            children.emplace_back(s, i < lines.entries.size() ? &lines.entries[i] : nullptr);

        // Refuse the whole file on an unknown zone or a date that is none before anything
        // is read from it.
        for (const auto& [s, where] : children) {
            if (icalcomponent_isa(s) != ICAL_VEVENT_COMPONENT) continue;
            auto lineOf = [&, where = where](const char* property) {
                if (where) {
                    auto it = where->property.find(property);
                    if (it != where->property.end()) return it->second;
                }
                return where ? where->begin : lines.begin;
            };
            std::string zone;
            if (const char* property = UnknownZone(calendar, s, zone)) {
                out.error = LineError(lineOf(property), "unknown time zone \"" + zone + "\"");
                return out;
            }
            if (const char* property = UnrealDate(s)) {
                out.error = LineError(lineOf(property),
                                      std::string(property) + " is not a date of the calendar");
                return out;
            }
        }

        icalproperty* method = icalcomponent_get_first_property(calendar, ICAL_METHOD_PROPERTY);
        const bool cancels = method && icalproperty_get_method(method) == ICAL_METHOD_CANCEL;
        std::map<std::string, std::set<std::tuple<int, int, int>>> replaced;
        for (const auto& [s, where] : children) {
            if (icalcomponent_isa(s) != ICAL_VEVENT_COMPONENT) continue;
            icalproperty* rid = icalcomponent_get_first_property(s, ICAL_RECURRENCEID_PROPERTY);
            const char* uid = icalcomponent_get_uid(s);
            if (!rid || !uid) continue;
            CivilDate d = DateOf(icalcomponent_get_recurrenceid(s));
            replaced[uid].insert(std::make_tuple(d.year, d.month, d.day));
        }
        EventContext context{calendar, nullptr, today, lastDay, cancels, &replaced};
        for (const auto& [s, where] : children) {
            icalcomponent_kind kind = icalcomponent_isa(s);
            if (kind == ICAL_VTIMEZONE_COMPONENT) continue;
            if (kind != ICAL_VEVENT_COMPONENT) {
                const char* summary = icalcomponent_get_summary(s);
                out.skipped.push_back(
                    CalendarSkip{where ? where->begin : lines.begin, summary ? summary : "",
                                 std::string("not an event (") + KindName(kind) + ")"});
                continue;
            }
            context.lines = where;
            const size_t before = out.entries.size();
            ReadEvent(s, context, out);
            for (size_t e = before; e < out.entries.size(); ++e)
                marks += out.entries[e].dates.size();
            if (marks > MaxCalendarMarks) {
                out.entries.clear();
                out.skipped.clear();
                out.error = LineError(where ? where->begin : lines.begin,
                                      "the events up to this one give " + std::to_string(marks) +
                                          " marks; at most " + std::to_string(MaxCalendarMarks) +
                                          " are taken from one file");
                return out;
            }
        }
    }
    out.ok = true;
    return out;
}

}  // namespace

CalendarReading ReadCalendar(const std::string& bytes, const CivilDate& today) {
    CalendarReading out = ReadAll(bytes, today);
    // A refused file gives nothing, whatever was read before the line that refuses it.
    if (!out.ok) {
        out.entries.clear();
        out.skipped.clear();
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Export.

std::string OneLineText(const std::string& utf8) {
    std::string text = utf8;
    for (char& c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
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
