// CalendarScan - the raw lines of an iCalendar file, checked and sorted before libical
// parses any of them.
//
//   host::CalendarText text;
//   if (!host::ScanCalendar(bytes, text, error)) ...;  // error: "line 7: ..."
//   for (const host::CalendarBlock& calendar : text.calendars)
//       for (const host::CalendarChild& child : calendar.children) ...
//
// The scan reads the bytes once, in time linear in their number:
// - the encoding: UTF-16 and NUL bytes are refused; lines ending with CR alone are refused;
//   a UTF-8 byte order mark is skipped.
// - line unfolding: a line that begins with a space or a tab continues the line before it.
//   The octets are joined first and the joined line is then checked to be UTF-8, so that a
//   fold may fall inside a character.
// - the structure: the first line is BEGIN:VCALENDAR, every END closes the entry open, the
//   file does not end inside an entry, entries nest at most MaxCalendarNesting deep, every
//   line has a property name and a ':'.
// - what is kept for libical: only the properties that the import reads (an event's start,
//   rules, dates, UID, summary, status and the occurrence it replaces; the calendar's METHOD;
//   a time zone's definition), the first of each that may be given once, and at most
//   MaxSeriesLines of an event's rules and dates (the rest counted). Any other property (X-
//   and unknown ones, whatever they hold) and an empty value are taken as absent; entries
//   nested in an event (alarms) are left out. libical then sees only a small part of a
//   large file, one entry at a time.
#pragma once

#include <string>
#include <vector>

namespace host {

// Entries (VCALENDAR, VTIMEZONE, STANDARD, ...) open at once, at most.
const int MaxCalendarNesting = 8;
// An event's RRULE, RDATE, EXDATE and EXRULE lines kept for libical; past them the event is
// skipped (libical's expansion takes square time in them).
const int MaxSeriesLines = 1000;

// One logical line (folds joined), kept for libical.
struct ScannedLine {
    int line = 0;                 // the physical line it begins on
    size_t offset = 0, size = 0;  // in CalendarText::text
};

// A direct child of a VCALENDAR: its BEGIN, its kept lines and its END.
struct CalendarChild {
    std::string kind;  // upper case: "VEVENT", "VTIMEZONE", "VTODO", ...
    int begin = 0;
    std::vector<ScannedLine> lines;
    std::string uid;           // the value of its UID as written, or empty
    bool replacesOne = false;  // it has a RECURRENCE-ID
    int seriesLines = 0;       // its RRULE, RDATE, EXDATE and EXRULE lines, all counted
};

struct CalendarBlock {
    int begin = 0;
    std::vector<ScannedLine> lines;  // BEGIN:VCALENDAR, its own kept properties, END
    std::vector<CalendarChild> children;
};

struct CalendarText {
    std::string text;  // the kept logical lines, one after another
    std::vector<CalendarBlock> calendars;
    int lastLine = 0;  // the file's last physical line
};

bool ScanCalendar(const std::string& bytes, CalendarText& out, std::string& error);

// A kept line's text, without its line end.
std::string LineText(const CalendarText& text, const ScannedLine& line);

// The property name of a line, in upper case ("DTSTART" for "dtstart;VALUE=DATE:...").
std::string PropertyName(const std::string& line);

// "line N: what".
std::string LineError(int line, const std::string& what);

// A line as an error message quotes it: at most 80 bytes, cut between whole characters.
std::string Quote(const std::string& line);

}  // namespace host
