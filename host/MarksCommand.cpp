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
    size_t n = most;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return "\"" + text.substr(0, n) + "...\"";
}

// The install folder as the item finds it: the settings key's Installation value.
bool Installation(std::u16string& folder, std::string& error) {
    ItemSettings settings{};
    ReadSettings(settings, true);
    folder = settings.Installation;
    if (folder.empty()) {
        error = "the device has no Installation value (run `todayhost install` first)";
        return false;
    }
    return true;
}

bool DaysFileExists(const std::u16string& folder) {
    WCHAR path[MAX_PATH];
    return BuildDaysFilePath(folder.c_str(), path) &&
           GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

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
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr,
                                    &usedDefault);
    if (bytes <= 0) return text;
    std::string encoded(size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), encoded.data(), bytes, nullptr,
                        nullptr);
    std::u16string back(encoded.size(), u'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, encoded.data(), int(encoded.size()), back.data(),
                                int(back.size()));
    back.resize(size_t(std::max(n, 0)));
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
            if (bytes.size() > limit) break;
        }
    } else {
        struct stat st;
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
    if (bytes.size() > limit) {
        error = (file == "-" ? std::string("<stdin>") : file) + ": more than " +
                std::to_string(limit) + " bytes; at most that many are read";
        return false;
    }
    return true;
}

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
        if (table->unread) return Fail(kUnread);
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
    Table table = NewTable();
    // A dry run leaves even a missing Days.txt missing (the store's read would create it).
    if (!o.dryRun || DaysFileExists(folder)) ReadMarkedDays(*table, folder.c_str());
    if (table->unread) return Fail(std::string(kUnread) + "; it is unchanged");
    PurgeMarkedDays(*table, now);

    std::set<MarkKey> there;
    for (int i = 0; i < MarkedDayCount(*table); ++i) {
        const MarkedDay& r = Record(*table, i);
        there.emplace(r.year, r.month, r.day, ComparedText(r.text));
    }
    const std::vector<MarkedDay> rest = RestMarks(*table);
    for (const MarkedDay& r : rest) there.emplace(r.year, r.month, r.day, ComparedText(r.text));

    // The report, in the file's line order.
    std::vector<std::pair<int, std::string>> notes;
    for (const CalendarSkip& s : reading.skipped)
        notes.emplace_back(s.line, "line " + std::to_string(s.line) + ": skipped " +
                                       Quoted(s.summary) + ": " + s.why);

    struct NewMark {
        int year, month, day;  // month 0-11
        std::u16string text;
    };
    std::vector<NewMark> candidates;
    for (const CalendarEntry& e : reading.entries) {
        std::u16string text = MarkText(e.summary);
        const std::string where = "line " + std::to_string(e.line) + ": ";
        if (text.size() > size_t(MarkTextCapacity - 1)) {
            text.resize(size_t(MarkTextCapacity - 1));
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
            candidates.push_back(NewMark{d.year, d.month - 1, d.day, stored});
    }
    // Yearly marks first, then dated marks by date: when the 80 records fill up, the nearest
    // dates are the ones the item shows.
    std::stable_sort(candidates.begin(), candidates.end(), [](const NewMark& a, const NewMark& b) {
        return std::make_tuple(a.year, a.month, a.day) < std::make_tuple(b.year, b.month, b.day);
    });

    int added = 0, already = 0;
    std::vector<std::string> restLines;  // the marks after the table's records, in file order
    for (const MarkedDay& r : rest) restLines.push_back(LineForm(r.year, r.month, r.day, r.text));
    bool memoryFailed = false;
    for (const NewMark& m : candidates) {
        MarkKey key{m.year, m.month, m.day, m.text};
        if (there.count(key) || (m.year != 0 && there.count(MarkKey{0, m.month, m.day, m.text}))) {
            ++already;
            continue;
        }
        there.insert(key);
        if (AppendMark(*table, m.year, m.month, m.day, m.text.c_str()) < 0) {
            if (!AppendRestMark(*table, m.year, m.month, m.day, m.text.c_str())) {
                memoryFailed = true;
                break;
            }
            restLines.push_back(LineForm(m.year, m.month, m.day, m.text));
        }
        ++added;
    }
    if (memoryFailed) return Fail("out of memory; Days.txt is unchanged");
    // The next read fills the records that the purge freed from the first marks after them.
    size_t free = size_t(MaxMarkedDays - MarkedDayCount(*table));
    std::vector<std::string> pastTable(restLines.begin() + std::min(free, restLines.size()),
                                       restLines.end());

    // The file is written before the report is printed, so that the report never counts
    // as added what did not reach the file.
    const bool written =
        o.dryRun || added == 0 || WriteMarkedDays(*table, folder.c_str(), now, nullptr);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& note : notes) std::printf("%s\n", note.second.c_str());
    if (!written) {
        std::fflush(stdout);
        return Fail("cannot write Days.txt; it is unchanged and none of the " +
                    std::to_string(added) + " marks is added");
    }
    if (!pastTable.empty()) {
        std::printf(
            "Days.txt holds %d marks past the first %d; the item shows only the first %d. "
            "Past them:\n",
            int(pastTable.size()), MaxMarkedDays, MaxMarkedDays);
        for (const std::string& line : pastTable) std::printf("  %s\n", line.c_str());
    }
    std::printf("added %d, already there %d, skipped %d%s\n", added, already,
                int(reading.skipped.size()), o.dryRun ? " (dry run: nothing written)" : "");
    std::fflush(stdout);
    return 0;
}

}  // namespace host
