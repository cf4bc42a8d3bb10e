// CalendarScan - see CalendarScan.h.
//
// Sections: messages; what is kept; the scan of one logical line; the pass over the bytes.
#include "CalendarScan.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace host {

// ---------------------------------------------------------------------------------------
// Messages.

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

std::string Quote(const std::string& line) {
    // The limit covers the three dots too: a longer line gives at most 77 of its bytes. From byte
    // 77 the cut moves back over UTF-8 continuation bytes (10xxxxxx), so a three-byte character at
    // bytes 76 to 78 is dropped whole and 76 bytes remain.
    if (line.size() <= 80) return line;
    size_t n = 77;
    while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
    return line.substr(0, n) + "...";
}

std::string PropertyName(const std::string& line) {
    std::string name;
    // A line with neither ':' nor ';' comes back whole, so a name alone does not prove the line
    // well formed; Scanner::Line asks ValueColon for that.
    for (char c : line) {
        if (c == ':' || c == ';') break;
        name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return name;
}

std::string LineText(const CalendarText& text, const ScannedLine& line) {
    return text.text.substr(line.offset, line.size);
}

namespace {

// ---------------------------------------------------------------------------------------
// What is kept: the properties the import reads, by where they stand.

enum class Keep { no, once, series };

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// depth is the number of entries open around the property (1: the VCALENDAR's own).
Keep KeepOf(const std::string& name, size_t depth, const std::string& child) {
    // At depth 1 no child is open and child is empty, so this test comes before those that look at
    // the child's kind.
    if (depth == 1) return name == "METHOD" ? Keep::once : Keep::no;
    if (depth == 2 && child == "VEVENT") {
        if (IsOneOf(name, {"UID", "SUMMARY", "DTSTART", "RECURRENCE-ID", "STATUS"}))
            return Keep::once;
        if (IsOneOf(name, {"RRULE", "RDATE", "EXDATE", "EXRULE"})) return Keep::series;
        return Keep::no;
    }
    if (child == "VTIMEZONE") {
        if (depth == 2) return name == "TZID" ? Keep::once : Keep::no;
        if (depth == 3) {
            if (IsOneOf(name, {"DTSTART", "TZOFFSETFROM", "TZOFFSETTO", "TZNAME"}))
                return Keep::once;
            if (IsOneOf(name, {"RRULE", "RDATE"})) return Keep::series;
        }
        return Keep::no;
    }
    // A child of another kind, such as a VTODO, keeps its SUMMARY only. An alarm in an event is at
    // depth 3 and falls through to no, so its own SUMMARY is not taken for the event's.
    if (depth == 2) return name == "SUMMARY" ? Keep::once : Keep::no;
    return Keep::no;
}

// Whether an entry's BEGIN and END at this depth (counting itself) go to libical: the
// calendar, its children, and the parts of a time zone.
bool KeepsEntry(size_t depth, const std::string& child) {
    return depth <= 2 || (depth == 3 && child == "VTIMEZONE");
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Where the value begins: after the first ':' outside a quoted parameter value; npos when
// the line has no name or no such ':'.
size_t ValueColon(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && IsNameCharacter(line[i])) ++i;
    // The name must be followed directly by ':' or ';'. A blank or another character after it
    // makes the line one without a value.
    if (i == 0 || i == line.size() || (line[i] != ':' && line[i] != ';')) return std::string::npos;
    bool quoted = false;
    // In DTSTART;TZID="a:b":2024 the colon between the quotes is passed over and the one before
    // 2024 is returned. A quote that is never closed hides the colons after it, and the result is
    // npos.
    for (; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string::npos;
}

std::string EntryKind(const std::string& value) {
    std::string kind;
    // Upper case and the loss of trailing blanks let "end:vevent " close BEGIN:VEVENT, since Close
    // compares the two kinds exactly.
    for (char c : value) kind += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\t')) kind.pop_back();
    return kind;
}

// ---------------------------------------------------------------------------------------
// The scan of one logical line.

class Scanner {
public:
    Scanner(CalendarText& out, std::string& error) : out_(out), error_(error) {}

    // A logical line that begins on physical line `line`; last when no line follows it.
    bool Line(const std::string& text, int line, bool last);
    bool End();

private:
    // One entry begun and not yet ended; its line is kept so that an error can name where it
    // began.
    struct Open {
        std::string kind;
        int line;
    };

    bool Fail(int line, const std::string& what) {
        error_ = LineError(line, what);
        return false;
    }
    bool Begin(const std::string& text, const std::string& kind, int line);
    bool Close(const std::string& text, const std::string& kind, int line);
    bool Property(const std::string& text, const std::string& name, size_t colon, int line);
    void Store(const std::string& text, int line);
    // The kind of the calendar's direct child around the current position, however deep that is:
    // open_[0] is the VCALENDAR and open_[1] its child. The reference may point into open_, so it
    // must not be held across a push or a pop.
    const std::string& Child() const {
        static const std::string none;
        return open_.size() >= 2 ? open_[1].kind : none;
    }

    CalendarText& out_;
    std::string& error_;
    std::vector<Open> open_;
    bool sawContent_ = false;
    std::vector<std::string> given_;  // the once-only properties of the entry kept last
};

bool Scanner::Line(const std::string& text, int line, bool last) {
    // Blank lines are skipped before the first-content test, so they may stand ahead of
    // BEGIN:VCALENDAR. The conversion below also returns 0 for a length of 0, which would
    // otherwise read as bad UTF-8.
    if (text.empty()) return true;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr,
                            0) == 0)
        return Fail(line, "the text is not UTF-8");
    const std::string name = PropertyName(text);
    const size_t colon = ValueColon(text);
    if (!sawContent_) {
        sawContent_ = true;
        if (name != "BEGIN" || colon == std::string::npos ||
            EntryKind(text.substr(colon + 1)) != "VCALENDAR")
            return Fail(line, "not iCalendar: the file does not begin with BEGIN:VCALENDAR");
    }
    if (colon == std::string::npos) {
        // A line cut short at the end of the file is a truncated file, not a bad line.
        if (last && !open_.empty()) return End();
        return Fail(line,
                    "no property name and ':' before a value (a folded line goes on with a "
                    "space at the start of the next): " +
                        Quote(text));
    }
    // BEGIN and END are taken out before Property, which therefore never sees the lines that
    // change the nesting.
    if (name == "BEGIN") return Begin(text, EntryKind(text.substr(colon + 1)), line);
    if (name == "END") return Close(text, EntryKind(text.substr(colon + 1)), line);
    return Property(text, name, colon, line);
}

bool Scanner::Begin(const std::string& text, const std::string& kind, int line) {
    if (kind.empty()) return Fail(line, "BEGIN without the name of an entry");
    if (open_.empty() && kind != "VCALENDAR")
        return Fail(line, "not iCalendar: expected a VCALENDAR");
    // Tested before the push: with eight entries open, a ninth BEGIN fails. The stack cannot be
    // empty here, so back() is valid.
    if (open_.size() >= size_t(MaxCalendarNesting))
        return Fail(line, "entries nested more than " + std::to_string(MaxCalendarNesting) +
                              " deep (the " + open_.back().kind + " begun at line " +
                              std::to_string(open_.back().line) + " and those around it)");
    // The push comes first because KeepsEntry, Child and Store all count the entry itself. The
    // calendar or child record must likewise exist before Store, which appends to the last one.
    open_.push_back(Open{kind, line});
    if (open_.size() == 1) out_.calendars.push_back(CalendarBlock{line, {}, {}});
    if (open_.size() == 2) {
        CalendarChild child;
        child.kind = kind;
        child.begin = line;
        out_.calendars.back().children.push_back(std::move(child));
    }
    // An entry that is left out does not clear given_: after an alarm, a second SUMMARY of the
    // event is still dropped as a repeat.
    if (KeepsEntry(open_.size(), Child())) {
        given_.clear();
        Store(text, line);
    }
    return true;
}

bool Scanner::Close(const std::string& text, const std::string& kind, int line) {
    if (open_.empty()) return Fail(line, "END:" + kind + " without its BEGIN");
    if (open_.back().kind != kind)
        return Fail(line, "END:" + kind + " where the " + open_.back().kind + " begun at line " +
                              std::to_string(open_.back().line) + " is not ended");
    // Stored before the pop, while the depth still includes this entry, so that an event's END
    // joins the event's lines and not the calendar's.
    if (KeepsEntry(open_.size(), Child())) Store(text, line);
    open_.pop_back();
    return true;
}

bool Scanner::Property(const std::string& text, const std::string& name, size_t colon, int line) {
    if (open_.empty()) return Fail(line, "a property outside the VCALENDAR: " + Quote(text));
    // An empty value is a property that is not there.
    if (colon + 1 == text.size()) return true;
    // The empty value returned above without touching given_, so an empty SUMMARY does not keep a
    // later one with text from being stored.
    const Keep keep = KeepOf(name, open_.size(), Child());
    if (keep == Keep::no) return true;
    if (keep == Keep::once) {
        if (std::find(given_.begin(), given_.end(), name) != given_.end()) return true;
        given_.push_back(name);
    }
    if (open_.size() >= 2) {
        CalendarChild& child = out_.calendars.back().children.back();
        if (keep == Keep::series && ++child.seriesLines > MaxSeriesLines) return true;
        if (name == "UID") child.uid = text.substr(colon + 1);
        if (name == "RECURRENCE-ID") child.replacesOne = true;
    }
    Store(text, line);
    return true;
}

void Scanner::Store(const std::string& text, int line) {
    // The offset is taken before the append: with 20 bytes already kept, END:VEVENT gets offset 20
    // and size 10. Offsets stay valid when the string grows and moves its buffer, which pointers
    // would not.
    ScannedLine kept{line, out_.text.size(), text.size()};
    out_.text += text;
    CalendarBlock& calendar = out_.calendars.back();
    if (open_.size() >= 2)
        calendar.children.back().lines.push_back(kept);
    else
        calendar.lines.push_back(kept);
}

bool Scanner::End() {
    // Also reached by a file that holds nothing but blank lines.
    if (!sawContent_) {
        error_ = "not iCalendar: the file is empty";
        return false;
    }
    // Relies on ScanCalendar having set lastLine before it hands over a line.
    if (!open_.empty())
        return Fail(out_.lastLine, "the file ends inside the " + open_.back().kind +
                                       " begun at line " + std::to_string(open_.back().line));
    return true;
}

// ---------------------------------------------------------------------------------------
// The pass over the bytes.

bool IsUtf16(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    const unsigned char a = bytes[0], b = bytes[1];
    if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) return true;
    // Without a byte order mark: an ASCII character and a NUL, in either order.
    return (a == 0) != (b == 0);
}

// Whether the first line end is a CR alone.
bool EndsLinesWithCrAlone(const std::string& bytes) {
    // Only the first line end is looked at. A CR as the very last byte counts as a CR alone.
    size_t end = bytes.find_first_of("\r\n");
    return end != std::string::npos && bytes[end] == '\r' &&
           (end + 1 == bytes.size() || bytes[end + 1] != '\n');
}

// What the file's first bytes tell of its encoding and line ends.
bool CheckEncoding(const std::string& bytes, std::string& error) {
    // This test must come first: in little-endian UTF-16 a CR is followed by a zero byte and would
    // be reported as a CR alone.
    if (IsUtf16(bytes)) {
        error = LineError(1, "the text is UTF-16; an iCalendar file is UTF-8");
        return false;
    }
    if (EndsLinesWithCrAlone(bytes)) {
        error = LineError(1,
                          "the lines end with a CR alone; the lines of an iCalendar file end with "
                          "CR LF");
        return false;
    }
    return true;
}

}  // namespace

bool ScanCalendar(const std::string& bytes, CalendarText& out, std::string& error) {
    // Clears what an earlier scan left. When the scan fails, out may hold the part read so far.
    out = CalendarText{};
    if (!CheckEncoding(bytes, error)) return false;
    Scanner scanner(out, error);
    const size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string logical;  // the logical line being joined
    int logicalLine = 0;
    int line = 0;
    for (size_t start = from; start < bytes.size();) {
        ++line;
        const char* p = bytes.data() + start;
        const char* nl = static_cast<const char*>(memchr(p, '\n', bytes.size() - start));
        size_t end = nl ? size_t(nl - bytes.data()) : bytes.size();
        // next lies past the LF, or at the end of the bytes, and so is always beyond start; the
        // loop advances even on an empty line. It is set before end gives up a CR.
        const size_t next = nl ? end + 1 : end;
        if (end > start && bytes[end - 1] == '\r') --end;
        if (memchr(p, 0, end - start)) {
            error = LineError(line, "a NUL byte; this is not an iCalendar text file");
            return false;
        }
        if (end > start) out.lastLine = line;
        // The first physical line never continues anything. If it begins with a blank it becomes a
        // logical line of its own and fails the BEGIN:VCALENDAR test.
        const bool continues = end > start && (*p == ' ' || *p == '\t') && logicalLine > 0;
        if (continues) {
            // Exactly one blank is dropped: "SUMMARY:Team" followed by "  lunch" gives
            // "SUMMARY:Team lunch".
            logical.append(p + 1, end - start - 1);
        } else {
            // A logical line is known to be complete only when a line that does not continue it
            // arrives, so scanning runs one line behind reading, and errors carry the line where
            // the logical line began.
            if (logicalLine > 0 && !scanner.Line(logical, logicalLine, false)) return false;
            logical.assign(p, end - start);
            logicalLine = line;
        }
        start = next;
    }
    // The loop leaves the final logical line unscanned; passing last lets a cut-off line be
    // reported as an unended entry.
    if (logicalLine > 0 && !scanner.Line(logical, logicalLine, true)) return false;
    return scanner.End();
}

}  // namespace host
