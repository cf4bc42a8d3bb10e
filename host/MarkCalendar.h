// MarkCalendar - the device's marks as iCalendar text and back, with libical parsing values,
// iterating rules and writing; the raw lines are scanned first (CalendarScan.h) and series
// expanded by CalendarSeries.h.
//
//   std::string text = host::CalendarFromMarks(marks, nowUtc, leftOut);  // export
//   host::CalendarReading r = host::ReadCalendar(bytes, today);          // import
//   if (!r.ok) error(r.error);  // "line 14: ..."
//
// What an event becomes (ReadCalendar, in CalendarImport.cpp):
// - no recurrence: one dated mark on its start date. A start with a time zone counts on its
//   own local date; a start in UTC counts on the device's local date (the system time zone).
// - a yearly rule on one fixed day and month (no end, no exceptions) that has begun by
//   today: one yearly mark.
// - any other rule, RDATEs (a period's start), or a yearly rule with exceptions or that
//   begins after today: one dated mark per occurrence from today to the last day of next
//   year. The start is always the first occurrence. Rules more frequent than daily, series of
//   more than 1,000 rules and dates, and series past the step bounds of CalendarSeries.h are
//   skipped.
// - a cancelled event (or a calendar sent to cancel) is skipped; a cancelled occurrence
//   (RECURRENCE-ID) takes that date out of its series; a moved occurrence becomes a dated
//   mark; with RANGE=THISANDFUTURE it moves (or cancels) every later occurrence too.
// - an event without a start date, a single event after the year 3000 (libical writes no
//   later date), and entries that are not events (to-dos, journals), are skipped. Every skip is
//   reported with the line of the entry's BEGIN and the reason.
// - properties the import does not read (X- and unknown ones among them) are ignored, whatever
//   they hold; an empty value is taken as absent.
//
// Bad input is refused as a whole, with the line: not iCalendar, UTF-16, lines ending with CR
// alone, truncated, a line without a property name and ':' (a broken fold among them), bytes
// that are not UTF-8, entries nested deeper than MaxCalendarNesting, a value libical cannot
// read, an unknown time zone, a start that is no date, a file over MaxCalendarBytes, events
// that give more than MaxCalendarMarks marks, and running out of memory.
#pragma once

#include <string>
#include <vector>

namespace host {

const size_t MaxCalendarBytes = 10u * 1024u * 1024u;
// The marks one file may give (a daily event alone gives up to 731); past them the file is
// refused.
const size_t MaxCalendarMarks = 10000;

struct CivilDate {
    int year = 0;   // 0 for a yearly mark's day and month
    int month = 0;  // 1-12
    int day = 0;
};

// A mark as the calendar sees it: text in UTF-8.
struct CalendarMark {
    CivilDate date;
    std::string text;
};

// An event turned into marks, in the file's order; dated marks of one event in date order.
struct CalendarEntry {
    int line = 0;  // the line of its BEGIN
    std::string summary;
    std::vector<CivilDate> dates;  // yearly: one date with year 0
};

// An entry that gives no mark, and why.
struct CalendarSkip {
    int line = 0;
    std::string summary;
    std::string why;
};

struct CalendarReading {
    bool ok = false;
    std::string error;  // "line N: ..." when not ok
    std::vector<CalendarEntry> entries;
    std::vector<CalendarSkip> skipped;
};

// Reads an iCalendar file. today is the device's date: recurrences are expanded from it to
// the end of the next year, and a dated event before it is skipped.
CalendarReading ReadCalendar(const std::string& bytes, const CivilDate& today);

// The marks as one VCALENDAR (UTF-8, CRLF, folded lines): each an all-day VEVENT, yearly
// marks with a yearly rule. UIDs come from the mark alone (kind, date and text), so the same
// mark always has the same UID. nowUtc stamps the events (DTSTAMP). Marks that are not a
// date of the calendar (31 February, month 13) are left out and listed in leftOut; marks
// given twice are written once.
std::string CalendarFromMarks(const std::vector<CalendarMark>& marks, long long nowUtc,
                              std::vector<CalendarMark>& leftOut);

// A text as one line of a mark: control characters (line breaks among them, U+2028 and
// U+2029 too) become spaces, and white space at either end goes (U+00A0, U+3000 and the
// other wide spaces as well). Export writes a mark's text so, and import compares so.
std::string OneLineText(const std::string& utf8);

// The first `units` UTF-16 units of text, one fewer where the cut would split a surrogate
// pair.
std::u16string CutText(const std::u16string& text, size_t units);

// The UID that CalendarFromMarks gives a mark.
std::string MarkUid(const CalendarMark& mark);

}  // namespace host
