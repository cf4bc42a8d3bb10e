// Fuzz target: the iCalendar reader on any bytes.
//
// A refused file names a line (or says why it was not read at all) and gives no marks. A
// taken file gives only real dates: yearly marks of a day and month, dated marks from today
// to the end of next year (a single event on today or later). Its marks export to a text
// that is taken again and gives the same marks back (texts as one line).
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzDevice.h"
#include "MarkCalendar.h"

namespace {

const host::CivilDate kToday{2027, 1, 10};

bool Before(const host::CivilDate& a, const host::CivilDate& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

bool IsDayOfMonth(const host::CivilDate& d) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days[d.month - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    host::CalendarReading r = host::ReadCalendar(bytes, kToday);
    if (!r.ok) {
        KB_FUZZ_CHECK(!r.error.empty());
        KB_FUZZ_CHECK(r.entries.empty());
        return 0;
    }
    const host::CivilDate last{kToday.year + 1, 12, 31};
    std::vector<host::CalendarMark> marks;
    for (const host::CalendarEntry& e : r.entries) {
        KB_FUZZ_CHECK(!e.dates.empty());
        for (const host::CivilDate& d : e.dates) {
            KB_FUZZ_CHECK(IsDayOfMonth(d));
            if (d.year != 0 && e.dates.size() > 1)
                KB_FUZZ_CHECK(!Before(d, kToday) && !Before(last, d));
            if (d.year != 0) KB_FUZZ_CHECK(!Before(d, kToday));
            marks.push_back(host::CalendarMark{d, e.summary});
        }
    }
    std::vector<host::CalendarMark> leftOut;
    const std::string text = host::CalendarFromMarks(marks, 1798761600, leftOut);
    host::CalendarReading back = host::ReadCalendar(text, kToday);
    KB_FUZZ_CHECK(back.ok);
    KB_FUZZ_CHECK(back.skipped.empty());
    using Key = std::tuple<int, int, int, std::string>;
    auto key = [](const host::CivilDate& d, const std::string& text) {
        return Key{d.year, d.month, d.day, text};
    };
    std::set<Key> written, read;
    for (const host::CalendarMark& m : marks)
        written.insert(key(m.date, host::OneLineText(m.text)));
    for (const host::CalendarMark& m : leftOut)
        written.erase(key(m.date, host::OneLineText(m.text)));
    for (const host::CalendarEntry& e : back.entries)
        for (const host::CivilDate& d : e.dates) read.insert(key(d, e.summary));
    KB_FUZZ_CHECK(read == written);
    return 0;
}
