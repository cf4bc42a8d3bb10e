// MarksCommand - see MarksCommand.h.
#include "MarksCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "MarkCalendar.h"
#include "MarkedDays.h"
#include "Settings.h"
#include "cehost.h"
#include "common/Utf8.h"

namespace host {
namespace {

// Carries marks between the device's marked days store and iCalendar text. Export gathers the
// table's records and the rest marks after them, has CalendarFromMarks write the text and sends it
// to a file or to standard output. Import parses the whole input before it opens the store, passes
// over marks already there, appends the others to the table in memory and writes them with one
// call near the end, so bad input or lack of memory stops it before that write. Months count from
// 0 in the store and from 1 in the calendar types, and both directions convert where the two meet.
const char kUnread[] =
    "Days.txt cannot be read whole (it may be larger than the store reads, 128 MiB)";

int Fail(const std::string& message) {
    std::fprintf(stderr, "todayhost: %s\n", message.c_str());
    return 1;
}

// A text in quotes for the report; a summary far longer than any mark is shortened.
std::string Quoted(const std::string& text) {
    const size_t most = 600;
    if (text.size() <= most) return "\"" + text + "\"";
    // Steps back over UTF-8 continuation bytes so that the cut never splits a character: if a
    // two-byte character fills bytes 599 and 600, n goes from 600 to 599 and the whole character
    // is left out.
    size_t n = most;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return "\"" + text.substr(0, n) + "...\"";
}

// The install folder as the item finds it: the settings key's Installation value.
bool Installation(std::u16string& folder, std::string& error) {
    ItemSettings settings{};
    if (ReadSettings(settings, true) == SettingsFailed) {
        // The registry failed (a full disk, too many open files, no permission, a damaged
        // file): say so, not that the value is missing.
        std::string why;
        ce::registry::CheckOpen(why);
        error = why.empty() ? "the device registry cannot be read" : why;
        return false;
    }
    folder = settings.Installation;
    if (folder.empty()) {
        error = "the device has no Installation value (run `todayhost install` first)";
        return false;
    }
    return true;
}

// A path that cannot be built counts as no file, so callers need no separate error for it.
bool DaysFileExists(const std::u16string& folder) {
    WCHAR path[MAX_PATH];
    return BuildDaysFilePath(folder.c_str(), path) &&
           GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The rest marks belong to the table, so they are released first, while *t is still alive.
struct TableFree {
    void operator()(MarkedDayTable* t) const {
        FreeMarkedDayRest(*t);
        delete t;
    }
};
using Table = std::unique_ptr<MarkedDayTable, TableFree>;

Table NewTable() {
    return Table(new MarkedDayTable{});
}

// A mark's identity: year (0 yearly), month 0-11, day, text as the store reads it back.
using MarkKey = std::tuple<int, int, int, std::u16string>;

// The cast must match what RestMarks passes: ForEachRestMark takes a plain function, so the vector
// travels through the context pointer.
void AddRestKey(const MarkedDay& mark, void* context) {
    static_cast<std::vector<MarkedDay>*>(context)->push_back(mark);
}

std::vector<MarkedDay> RestMarks(const MarkedDayTable& table) {
    std::vector<MarkedDay> marks;
    ForEachRestMark(table, AddRestKey, &marks);
    return marks;
}

std::string LineForm(int year, int month0, int day, const std::u16string& text) {
    char date[40];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d ", day, month0 + 1, year);
    return date + kb::Utf8FromUtf16(text.c_str());
}

// An event's summary as the text of a mark: one line (a line break would start a new line
// of Days.txt, and the store's scan skips white space before the text).
std::u16string MarkText(const std::string& summary) {
    return kb::Utf16FromUtf8(OneLineText(summary));
}

// A mark's text as import compares it: a text of Days.txt may end with the CR of a CR LF
// line end.
std::u16string ComparedText(const WCHAR* text) {
    return MarkText(kb::Utf8FromUtf16(text));
}

// The text as the store will read it back: through the device's code page, and whether a
// character was lost on the way.
std::u16string StoredText(const std::u16string& text, bool& lost) {
    lost = false;
    if (text.empty()) return text;
    BOOL usedDefault = FALSE;
    // With no output buffer this call only measures the encoded length and reports whether the
    // default character had to stand in for something.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr,
                                    &usedDefault);
    // When the conversion fails, the text is returned unchanged and lost stays false.
    if (bytes <= 0) return text;
    std::string encoded(size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), encoded.data(), bytes, nullptr,
                        nullptr);
    std::u16string back(encoded.size(), u'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, encoded.data(), int(encoded.size()), back.data(),
                                int(back.size()));
    back.resize(size_t(std::max(n, 0)));
    // The comparison also catches a character that was quietly turned into a similar one, which
    // usedDefault does not report.
    lost = usedDefault || back != text;
    return back;
}

bool ReadInput(const std::string& file, std::string& bytes, std::string& error) {
    const size_t limit = MaxCalendarBytes;
    if (file == "-") {
        std::vector<char> buffer(64 * 1024);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
            bytes.append(buffer.data(), n);
            // Stops soon after the limit, so an endless pipe is never held whole; the excess is at
            // most one 64 KiB buffer. The check at the end turns it into an error.
            if (bytes.size() > limit) break;
        }
    } else {
        struct stat st;
        // Only regular files pass, because the size check below relies on st_size, which says
        // nothing useful for a pipe or a device.
        if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = "cannot read " + file;
            return false;
        }
        if (size_t(st.st_size) > limit) {
            error = file + ": the file has " + std::to_string(st.st_size) + " bytes; at most " +
                    std::to_string(limit) + " are read";
            return false;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            error = "cannot read " + file;
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    // Needed for standard input, and for a file that grew between the size check and the read.
    if (bytes.size() > limit) {
        error = (file == "-" ? std::string("<stdin>") : file) + ": more than " +
                std::to_string(limit) + " bytes; at most that many are read";
        return false;
    }
    return true;
}

// What to say of a Days.txt that the store did not read: the file by its path, and why.
std::string UnreadMessage(const std::u16string& folder, const MarkedDayTable& table) {
    if (!table.openError) return kUnread;
    WCHAR devicePath[MAX_PATH];
    std::string path = "Days.txt";
    if (BuildDaysFilePath(folder.c_str(), devicePath)) {
        std::string linuxPath;
        path = ce::MapDevicePath(devicePath, linuxPath) ? linuxPath : kb::Utf8FromUtf16(devicePath);
    }
    struct stat st;
    std::string why = "it cannot be opened";
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (table.openError == ERROR_ACCESS_DENIED)
        why = "permission denied";
    return "cannot read " + path + ": " + why;
}

// mktime reads the fields as local time in the process's time zone. Years count from 1900 and
// months from 0, so 2024 becomes 124, and tm_isdst = -1 leaves it to the library to find out
// whether summer time applies.
long long UtcSeconds(const SYSTEMTIME& local) {
    struct tm t = {};
    t.tm_year = local.wYear - 1900;
    t.tm_mon = local.wMonth - 1;
    t.tm_mday = local.wDay;
    t.tm_hour = local.wHour;
    t.tm_min = local.wMinute;
    t.tm_sec = local.wSecond;
    t.tm_isdst = -1;
    return static_cast<long long>(mktime(&t));
}

}  // namespace

int ExportMarks(const Options& o) {
    std::u16string folder;
    std::string error;
    if (!Installation(folder, error)) return Fail(error);
    std::vector<CalendarMark> marks;
    Table table = NewTable();
    if (DaysFileExists(folder)) {
        ReadMarkedDays(*table, folder.c_str());
        if (table->unread) return Fail(UnreadMessage(folder, *table));
        auto add = [&](const MarkedDay& r) {
            marks.push_back(
                CalendarMark{CivilDate{r.year, r.month + 1, r.day}, kb::Utf8FromUtf16(r.text)});
        };
        for (int i = 0; i < MarkedDayCount(*table); ++i) add(Record(*table, i));
        for (const MarkedDay& r : RestMarks(*table)) add(r);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::vector<CalendarMark> leftOut;
    std::string text = CalendarFromMarks(marks, UtcSeconds(now), leftOut);
    for (const CalendarMark& m : leftOut) {
        char date[40];
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", m.date.day, m.date.month, m.date.year);
        std::fprintf(stderr, "todayhost: left out %s %s: not a calendar date up to the year 3000\n",
                     date, Quoted(m.text).c_str());
    }
    if (o.file == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the standard output");
    }
    std::ofstream out(o.file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out ? 0 : Fail("cannot write " + o.file);
}

namespace {

struct NewMark {
    int year, month, day;  // month 0-11
    std::u16string text;
};

// The report's lines with the line of the calendar they speak of, printed in that order.
using Notes = std::vector<std::pair<int, std::string>>;

// The calendar's entries as the marks they give, each text as the store will keep it; a
// text that is cut or that the code page changes gets a note.
std::vector<NewMark> MarksOfEntries(const CalendarReading& reading, Notes& notes) {
    std::vector<NewMark> marks;
    for (const CalendarEntry& e : reading.entries) {
        std::u16string text = MarkText(e.summary);
        const std::string where = "line " + std::to_string(e.line) + ": ";
        if (text.size() > size_t(MarkTextCapacity - 1)) {
            text = CutText(text, size_t(MarkTextCapacity - 1));
            notes.emplace_back(e.line, where + "the text of " + Quoted(e.summary) + " is cut to " +
                                           std::to_string(MarkTextCapacity - 1) + " characters");
        }
        bool lost = false;
        std::u16string stored = StoredText(text, lost);
        if (lost)
            notes.emplace_back(e.line, where + Quoted(kb::Utf8FromUtf16(text.c_str())) +
                                           " is written as " +
                                           Quoted(kb::Utf8FromUtf16(stored.c_str())) +
                                           ": the device's code page cannot hold every character");
        for (const CivilDate& d : e.dates)
            marks.push_back(NewMark{d.year, d.month - 1, d.day, stored});
    }
    // Yearly marks first, then dated marks by date: when the 80 records fill up, the nearest
    // dates are the ones the item shows.
    std::stable_sort(marks.begin(), marks.end(), [](const NewMark& a, const NewMark& b) {
        return std::make_tuple(a.year, a.month, a.day) < std::make_tuple(b.year, b.month, b.day);
    });
    return marks;
}

// What an import did to the table.
struct Merge {
    int added = 0, already = 0;
    bool memoryFailed = false;
    // The marks of Days.txt past the 80 records the item shows, once the file is read again.
    std::vector<std::string> pastTable;
};

// Adds the marks that are not there yet to the table (past its 80 records: to its rest).
Merge AddNewMarks(MarkedDayTable& table, const std::vector<NewMark>& marks) {
    std::set<MarkKey> there;
    for (int i = 0; i < MarkedDayCount(table); ++i) {
        const MarkedDay& r = Record(table, i);
        there.emplace(r.year, r.month, r.day, ComparedText(r.text));
    }
    std::vector<std::string> restLines;  // the marks after the table's records, in file order
    for (const MarkedDay& r : RestMarks(table)) {
        there.emplace(r.year, r.month, r.day, ComparedText(r.text));
        restLines.push_back(LineForm(r.year, r.month, r.day, r.text));
    }
    Merge merge;
    for (const NewMark& m : marks) {
        MarkKey key{m.year, m.month, m.day, m.text};
        if (there.count(key) || (m.year != 0 && there.count(MarkKey{0, m.month, m.day, m.text}))) {
            ++merge.already;
            continue;
        }
        there.insert(key);
        if (AppendMark(table, m.year, m.month, m.day, m.text.c_str()) < 0) {
            if (!AppendRestMark(table, m.year, m.month, m.day, m.text.c_str())) {
                merge.memoryFailed = true;
                return merge;
            }
            restLines.push_back(LineForm(m.year, m.month, m.day, m.text));
        }
        ++merge.added;
    }
    // The next read fills the records that the purge freed from the first marks after them.
    size_t free = size_t(MaxMarkedDays - MarkedDayCount(table));
    merge.pastTable.assign(restLines.begin() + std::min(free, restLines.size()), restLines.end());
    return merge;
}

void PrintNotes(Notes& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& note : notes) std::printf("%s\n", note.second.c_str());
}

void PrintSummary(const Merge& merge, size_t skipped, bool dryRun) {
    if (!merge.pastTable.empty()) {
        std::printf(
            "Days.txt holds %d marks past the first %d; the item shows only the first %d. "
            "Past them:\n",
            int(merge.pastTable.size()), MaxMarkedDays, MaxMarkedDays);
        for (const std::string& line : merge.pastTable) std::printf("  %s\n", line.c_str());
    }
    std::printf("added %d, already there %d, skipped %d%s\n", merge.added, merge.already,
                int(skipped), dryRun ? " (dry run: nothing written)" : "");
    std::fflush(stdout);
}

// The merge as a change of the store: it runs on Days.txt as read under the writers' lock.
struct MergeChange {
    const std::vector<NewMark>* marks;
    Merge merge;
    bool unread = false;
};

bool ApplyMerge(MarkedDayTable& table, void* context) {
    auto* change = static_cast<MergeChange*>(context);
    change->unread = table.unread != 0;
    if (change->unread) return false;
    change->merge = AddNewMarks(table, *change->marks);
    // Nothing new: the file is left as it is.
    return !change->merge.memoryFailed && change->merge.added > 0;
}

// Merges the marks into Days.txt: under the writers' lock, on the file as it is then, so
// that marks another writer adds meanwhile are kept; a dry run only reads. Whether the file
// holds the merge (true when there was nothing to add).
bool MergeIntoDaysFile(MarkedDayTable& table, const std::u16string& folder, const SYSTEMTIME& now,
                       bool dryRun, MergeChange& change) {
    if (!dryRun) {
        bool written = ChangeMarkedDays(table, folder.c_str(), now, ApplyMerge, &change, nullptr);
        return written || change.merge.added == 0;
    }
    // A dry run leaves even a missing Days.txt missing (the store's read would create it).
    if (DaysFileExists(folder)) ReadMarkedDays(table, folder.c_str());
    PurgeMarkedDays(table, now);
    ApplyMerge(table, &change);
    return true;
}

}  // namespace

int ImportMarks(const Options& o) {
    std::string error;
    std::string bytes;
    if (!ReadInput(o.file, bytes, error)) return Fail(error + "; Days.txt is unchanged");
    const std::string name = o.file == "-" ? "<stdin>" : o.file;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const CivilDate today{now.wYear, now.wMonth, now.wDay};
    CalendarReading reading = ReadCalendar(bytes, today);
    if (!reading.ok) return Fail(name + ": " + reading.error + "; Days.txt is unchanged");

    std::u16string folder;
    if (!Installation(folder, error)) return Fail(error);
    Notes notes;
    for (const CalendarSkip& s : reading.skipped)
        notes.emplace_back(s.line, "line " + std::to_string(s.line) + ": skipped " +
                                       Quoted(s.summary) + ": " + s.why);
    const std::vector<NewMark> marks = MarksOfEntries(reading, notes);

    Table table = NewTable();
    MergeChange change{&marks, {}, false};
    const bool written = MergeIntoDaysFile(*table, folder, now, o.dryRun, change);
    if (change.unread) return Fail(UnreadMessage(folder, *table) + "; it is unchanged");
    if (change.merge.memoryFailed) return Fail("out of memory; Days.txt is unchanged");
    PrintNotes(notes);
    if (!written) {
        std::fflush(stdout);
        return Fail("cannot write Days.txt; it is unchanged and none of the " +
                    std::to_string(change.merge.added) + " marks is added");
    }
    PrintSummary(change.merge, reading.skipped.size(), o.dryRun);
    return 0;
}

}  // namespace host
