// CalendarImport - ReadCalendar (MarkCalendar.h): what each entry of a scanned file becomes.
//
// Sections: one entry through libical; the checks that refuse a file; replaced occurrences;
// what one event becomes; the file.
//
// The file is scanned first (CalendarScan.h). libical then parses one entry at a time: the
// calendar's own properties and time zones once, each event when its turn comes, freed
// before the next, so that memory stays with the largest entry, not the file.
#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <tuple>

#include "CalendarScan.h"
#include "CalendarSeries.h"
#include "MarkCalendar.h"

namespace host {
namespace {

// libical writes no date after the year 3000.
const int kLastYear = 3000;

// ---------------------------------------------------------------------------------------
// One entry through libical.

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// Parses the kept lines of one entry (BEGIN to END); a line libical refuses refuses it.
bool ParseEntry(const CalendarText& text, const std::vector<ScannedLine>& lines, Component& out,
                std::string& error) {
    std::unique_ptr<icalparser, void (*)(icalparser*)> parser(icalparser_new(), icalparser_free);
    icalcomponent* done = nullptr;
    std::string line;
    for (const ScannedLine& at : lines) {
        line = LineText(text, at);
        if (done) {  // libical ended the entry before its END (never with scanned lines)
            icalcomponent_free(done);
            error = LineError(at.line, "the entry cannot be read past this line");
            return false;
        }
        done = icalparser_add_line(parser.get(), line.data());
        if (icalparser_get_state(parser.get()) == ICALPARSER_ERROR) {
            if (done) icalcomponent_free(done);
            error = LineError(
                at.line, "the value of " + PropertyName(line) + " cannot be read: " + Quote(line));
            return false;
        }
    }
    if (!done) {
        error = LineError(lines.empty() ? 0 : lines.front().line, "the entry cannot be read");
        return false;
    }
    out.reset(done);
    return true;
}

// An event parsed in its calendar (so that its TZIDs find the calendar's zones), taken out
// and freed with it.
class EventInCalendar {
public:
    EventInCalendar(icalcomponent* calendar, Component event)
        : calendar_(calendar), event_(std::move(event)) {
        icalcomponent_add_component(calendar_, event_.get());
    }
    ~EventInCalendar() { icalcomponent_remove_component(calendar_, event_.get()); }
    icalcomponent* get() const { return event_.get(); }

private:
    icalcomponent* calendar_;
    Component event_;
};

// The line of an entry's first property of that name, else its BEGIN.
int LineOf(const CalendarText& text, const CalendarChild& child, const char* property) {
    for (const ScannedLine& at : child.lines)
        if (PropertyName(LineText(text, at)) == property) return at.line;
    return child.begin;
}

// ---------------------------------------------------------------------------------------
// The checks that refuse a file.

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

bool CheckEvent(const CalendarText& text, const CalendarChild& child, icalcomponent* calendar,
                icalcomponent* event, std::string& error) {
    std::string zone;
    if (const char* property = UnknownZone(calendar, event, zone)) {
        error = LineError(LineOf(text, child, property), "unknown time zone \"" + zone + "\"");
        return false;
    }
    if (const char* property = UnrealDate(event)) {
        error = LineError(LineOf(text, child, property),
                          std::string(property) + " is not a date of the calendar");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Replaced occurrences: events with a RECURRENCE-ID.

// An occurrence that this and every later one are moved (or cancelled) from.
struct FutureMove {
    DayNumber from = 0;
    long shift = 0;    // days
    size_t child = 0;  // the moving entry's index among the calendar's children
};

struct SeriesChanges {
    std::set<DayNumber> replaced;   // occurrences replaced one by one
    std::vector<FutureMove> moves;  // in the order of their days
};

// A move's shift widens the days a series is expanded over; a larger one is taken as this.
const long kMaxShift = 800;

// Per UID, what the calendar's RECURRENCE-ID entries change in that series.
using Changes = std::map<std::string, SeriesChanges>;

bool IsFutureRange(icalproperty* rid) {
    icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
    return range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
}

DayNumber DayOfTime(const icaltimetype& t) {
    return DayNumberOf(LocalDate(t));
}

// ---------------------------------------------------------------------------------------
// What one event becomes.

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

bool FasterThanDaily(const icalrecurrencetype& r) {
    return r.freq < ICAL_DAILY_RECURRENCE || !OnlyValue(r.by_hour, r.by_hour[0]) ||
           !OnlyValue(r.by_minute, r.by_minute[0]) || !OnlyValue(r.by_second, r.by_second[0]);
}

int Count(icalcomponent* event, icalproperty_kind kind) {
    return icalcomponent_count_properties(event, kind);
}

bool Before(const CivilDate& a, const CivilDate& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::string DateText(const CivilDate& d) {
    char when[16];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d", d.year, d.month, d.day);
    return when;
}

struct Outcome {
    std::vector<CivilDate> dates;  // none: skipped for `why`
    std::string why;
};

Outcome Skip(const std::string& why) {
    return Outcome{{}, why};
}

class EventReader {
public:
    EventReader(const CivilDate& today, SeriesSteps& steps)
        : today_(today), lastDay_{today.year + 1, 12, 31}, steps_(steps) {}

    // The days of the series from first to last, with the file's steps.
    SeriesEnd Days(icalcomponent* event, DayNumber first, DayNumber last,
                   std::vector<DayNumber>& days) {
        return SeriesDays(event, first, last, steps_, days);
    }

    Outcome Read(icalcomponent* event, const CalendarChild& child, bool calendarCancels,
                 const SeriesChanges* changes,
                 const std::map<size_t, std::vector<DayNumber>>& moved, size_t index);

    DayNumber First() const { return DayNumberOf(today_); }
    DayNumber Last() const { return DayNumberOf(lastDay_); }

private:
    Outcome Single(const icaltimetype& start);
    Outcome Series(icalcomponent* event, const SeriesChanges* changes);
    Outcome Dates(const std::vector<DayNumber>& days) {
        if (days.empty()) return Skip("no occurrence from today to the end of next year");
        Outcome o;
        for (DayNumber d : days) o.dates.push_back(DateOfDay(d));
        return o;
    }

    CivilDate today_, lastDay_;
    SeriesSteps& steps_;
};

Outcome EventReader::Read(icalcomponent* event, const CalendarChild& child, bool calendarCancels,
                          const SeriesChanges* changes,
                          const std::map<size_t, std::vector<DayNumber>>& moved, size_t index) {
    icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    if (calendarCancels || icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
        if (!rid) return Skip("cancelled");
        return Skip(IsFutureRange(rid) ? "cancelled from this occurrence on"
                                       : "a cancelled occurrence");
    }
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start)) return Skip("no start date");
    if (rid && IsFutureRange(rid) && moved.count(index)) return Dates(moved.at(index));
    if (Count(event, ICAL_RRULE_PROPERTY) + Count(event, ICAL_RDATE_PROPERTY) == 0)
        return Single(start);
    if (child.seriesLines > MaxSeriesLines)
        return Skip("more than " + std::to_string(MaxSeriesLines) +
                    " rules and dates in one series");
    return Series(event, rid ? nullptr : changes);
}

Outcome EventReader::Single(const icaltimetype& start) {
    const CivilDate d = LocalDate(start);
    if (Before(d, today_)) return Skip("before today (" + DateText(d) + ")");
    if (d.year > kLastYear) return Skip("after the year " + std::to_string(kLastYear));
    return Outcome{{d}, ""};
}

// Why the event's rules are not expanded, or empty.
std::string RulesRefused(icalcomponent* event) {
    const icalproperty_kind rules[] = {ICAL_RRULE_PROPERTY, ICAL_EXRULE_PROPERTY};
    for (icalproperty_kind kind : rules)
        for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
             p = icalcomponent_get_next_property(event, kind)) {
            const icalrecurrencetype r = kind == ICAL_RRULE_PROPERTY ? icalproperty_get_rrule(p)
                                                                     : icalproperty_get_exrule(p);
            if (r.freq == ICAL_NO_RECURRENCE) return "a rule libical cannot read";
            if (FasterThanDaily(r)) return "repeats more often than daily";
        }
    return "";
}

Outcome EventReader::Series(icalcomponent* event, const SeriesChanges* changes) {
    const icaltimetype start = icalcomponent_get_dtstart(event);
    const std::string refused = RulesRefused(event);
    if (!refused.empty()) return Skip(refused);
    // A yearly rule on the start's day and month is a yearly mark once it has begun; one
    // that begins later has only the occurrences in the window (it would show before its
    // start otherwise).
    icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    const bool plain = Count(event, ICAL_RRULE_PROPERTY) == 1 &&
                       Count(event, ICAL_RDATE_PROPERTY) == 0 &&
                       Count(event, ICAL_EXDATE_PROPERTY) == 0 &&
                       Count(event, ICAL_EXRULE_PROPERTY) == 0 && !changes;
    const CivilDate first = LocalDate(start);
    if (plain && IsFixedYearly(icalproperty_get_rrule(rule), start) && !Before(today_, first))
        return Outcome{{CivilDate{0, first.month, first.day}}, ""};

    std::vector<DayNumber> days;
    switch (Days(event, First(), Last(), days)) {
        case SeriesEnd::pastEventBound:
            return Skip("its rules take more than " + std::to_string(MaxStepsPerEvent) +
                        " steps to reach the end of next year");
        case SeriesEnd::pastFileBound:
            return Skip("the file's rules have taken " + std::to_string(MaxStepsPerFile) +
                        " steps; no more are taken");
        case SeriesEnd::complete: break;
    }
    if (changes) {
        const DayNumber cut = changes->moves.empty() ? Last() + 1 : changes->moves.front().from;
        days.erase(std::remove_if(
                       days.begin(), days.end(),
                       [&](DayNumber d) { return d >= cut || changes->replaced.count(d) != 0; }),
                   days.end());
    }
    return Dates(days);
}

// ---------------------------------------------------------------------------------------
// The file.

const char* KindName(icalcomponent_kind kind) {
    const char* name = icalcomponent_kind_to_string(kind);
    return name ? name : "an unknown entry";
}

class FileReader {
public:
    FileReader(const CalendarText& text, const CivilDate& today, CalendarReading& out)
        : text_(text), out_(out), events_(today, steps_) {}

    bool Read(const CalendarBlock& block);
    std::string error;

private:
    bool ParseCalendar(const CalendarBlock& block);
    bool ParseEvent(const CalendarChild& child, Component& event);
    bool CollectChanges(const CalendarBlock& block);
    bool MoveFutures(const CalendarBlock& block);
    bool ReadChild(const CalendarChild& child, size_t index);
    bool Note(const CalendarChild& child, const std::string& summary, const Outcome& outcome);

    const CalendarText& text_;
    CalendarReading& out_;
    SeriesSteps steps_;
    EventReader events_;
    Component calendar_;
    bool cancels_ = false;
    Changes changes_;
    std::map<size_t, std::vector<DayNumber>> moved_;  // per child moved from on, its days
    std::set<std::string> movedSeries_;               // the UIDs whose moves are done
    size_t marks_ = 0;
};

bool FileReader::Read(const CalendarBlock& block) {
    if (!ParseCalendar(block) || !CollectChanges(block) || !MoveFutures(block)) return false;
    for (size_t i = 0; i < block.children.size(); ++i)
        if (!ReadChild(block.children[i], i)) return false;
    return true;
}

// The calendar's own properties and its time zones.
bool FileReader::ParseCalendar(const CalendarBlock& block) {
    changes_.clear();
    moved_.clear();
    movedSeries_.clear();
    if (!ParseEntry(text_, block.lines, calendar_, error)) return false;
    icalproperty* method = icalcomponent_get_first_property(calendar_.get(), ICAL_METHOD_PROPERTY);
    cancels_ = method && icalproperty_get_method(method) == ICAL_METHOD_CANCEL;
    for (const CalendarChild& child : block.children) {
        if (child.kind != "VTIMEZONE") continue;
        Component zone;
        if (!ParseEntry(text_, child.lines, zone, error)) return false;
        icalcomponent_add_component(calendar_.get(), zone.release());
    }
    return true;
}

bool FileReader::ParseEvent(const CalendarChild& child, Component& event) {
    return ParseEntry(text_, child.lines, event, error);
}

// Every RECURRENCE-ID of the calendar, before any series is read.
bool FileReader::CollectChanges(const CalendarBlock& block) {
    for (size_t i = 0; i < block.children.size(); ++i) {
        const CalendarChild& child = block.children[i];
        if (child.kind != "VEVENT" || !child.replacesOne || child.uid.empty()) continue;
        Component parsed;
        if (!ParseEvent(child, parsed)) return false;
        EventInCalendar event(calendar_.get(), std::move(parsed));
        if (!CheckEvent(text_, child, calendar_.get(), event.get(), error)) return false;
        icalproperty* rid =
            icalcomponent_get_first_property(event.get(), ICAL_RECURRENCEID_PROPERTY);
        const DayNumber day = DayOfTime(icalcomponent_get_recurrenceid(event.get()));
        SeriesChanges& changes = changes_[child.uid];
        if (!IsFutureRange(rid)) {
            changes.replaced.insert(day);
            continue;
        }
        const icaltimetype start = icalcomponent_get_dtstart(event.get());
        FutureMove move{day, 0, i};
        if (!icaltime_is_null_time(start))
            move.shift = std::clamp(DayOfTime(start) - day, -kMaxShift, kMaxShift);
        changes.moves.push_back(move);
    }
    for (auto& [uid, changes] : changes_)
        std::sort(changes.moves.begin(), changes.moves.end(),
                  [](const FutureMove& a, const FutureMove& b) { return a.from < b.from; });
    return true;
}

// The days that each RANGE=THISANDFUTURE entry takes from its series, moved by its shift.
bool FileReader::MoveFutures(const CalendarBlock& block) {
    for (size_t i = 0; i < block.children.size(); ++i) {
        const CalendarChild& child = block.children[i];
        if (child.kind != "VEVENT" || child.replacesOne || child.uid.empty()) continue;
        auto found = changes_.find(child.uid);
        if (found == changes_.end() || found->second.moves.empty() || movedSeries_.count(child.uid))
            continue;
        const SeriesChanges& changes = found->second;
        Component parsed;
        if (!ParseEvent(child, parsed)) return false;
        EventInCalendar event(calendar_.get(), std::move(parsed));
        if (!CheckEvent(text_, child, calendar_.get(), event.get(), error)) return false;
        std::vector<DayNumber> days;
        if (events_.Days(event.get(), events_.First() - kMaxShift, events_.Last() + kMaxShift,
                         days) != SeriesEnd::complete)
            continue;
        for (size_t m = 0; m < changes.moves.size(); ++m) {
            const FutureMove& move = changes.moves[m];
            const DayNumber until = m + 1 < changes.moves.size() ? changes.moves[m + 1].from
                                                                 : events_.Last() + kMaxShift + 1;
            std::vector<DayNumber>& to = moved_[move.child];
            for (DayNumber d : days) {
                if (d < move.from || d >= until || changes.replaced.count(d)) continue;
                const DayNumber shifted = d + move.shift;
                if (shifted >= events_.First() && shifted <= events_.Last()) to.push_back(shifted);
            }
            std::sort(to.begin(), to.end());
        }
        // Only the first series of that UID is moved.
        movedSeries_.insert(child.uid);
    }
    return true;
}

bool FileReader::ReadChild(const CalendarChild& child, size_t index) {
    if (child.kind == "VTIMEZONE") return true;
    if (child.kind != "VEVENT") {
        Component other;
        if (!ParseEntry(text_, child.lines, other, error)) return false;
        const char* summary = icalcomponent_get_summary(other.get());
        out_.skipped.push_back(CalendarSkip{
            child.begin, summary ? summary : "",
            std::string("not an event (") + KindName(icalcomponent_isa(other.get())) + ")"});
        return true;
    }
    Component parsed;
    if (!ParseEvent(child, parsed)) return false;
    EventInCalendar event(calendar_.get(), std::move(parsed));
    if (!CheckEvent(text_, child, calendar_.get(), event.get(), error)) return false;
    const char* summary = icalcomponent_get_summary(event.get());
    auto found = child.uid.empty() ? changes_.end() : changes_.find(child.uid);
    const Outcome outcome =
        events_.Read(event.get(), child, cancels_,
                     found == changes_.end() ? nullptr : &found->second, moved_, index);
    return Note(child, summary ? summary : "", outcome);
}

bool FileReader::Note(const CalendarChild& child, const std::string& summary,
                      const Outcome& outcome) {
    if (outcome.dates.empty()) {
        out_.skipped.push_back(CalendarSkip{child.begin, summary, outcome.why});
        return true;
    }
    out_.entries.push_back(CalendarEntry{child.begin, summary, outcome.dates});
    marks_ += outcome.dates.size();
    if (marks_ > MaxCalendarMarks) {
        error = LineError(child.begin, "the events up to this one give " + std::to_string(marks_) +
                                           " marks; at most " + std::to_string(MaxCalendarMarks) +
                                           " are taken from one file");
        return false;
    }
    return true;
}

CalendarReading ReadAll(const std::string& bytes, const CivilDate& today) {
    CalendarReading out;
    if (bytes.size() > MaxCalendarBytes) {
        out.error = "the file has " + std::to_string(bytes.size()) + " bytes; at most " +
                    std::to_string(MaxCalendarBytes) + " are read";
        return out;
    }
    CalendarText text;
    if (!ScanCalendar(bytes, text, out.error)) return out;
    FileReader reader(text, today, out);
    for (const CalendarBlock& block : text.calendars)
        if (!reader.Read(block)) {
            out.error = reader.error;
            return out;
        }
    out.ok = true;
    return out;
}

}  // namespace

CalendarReading ReadCalendar(const std::string& bytes, const CivilDate& today) {
    // A bad value is an error libical reports, never a reason to stop the process.
    icalerror_set_errors_are_fatal(0);
    CalendarReading out;
    try {
        out = ReadAll(bytes, today);
    } catch (const std::bad_alloc&) {
        out = CalendarReading{};
        out.error = "out of memory while reading the file";
    }
    // A refused file gives nothing, whatever was read before the line that refuses it.
    if (!out.ok) {
        out.entries.clear();
        out.skipped.clear();
    }
    return out;
}

}  // namespace host
