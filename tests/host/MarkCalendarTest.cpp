// iCalendar text to marks and back (libical underneath): what each kind of event becomes,
// the bad inputs that are refused with their line, and the exported text's form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "MarkCalendar.h"
#include "TimeZone.h"
#include "CaseNames.h"

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KB_MARKS_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using kb::test::ScopedTimeZone;

std::string DateText(const host::CivilDate& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// summary -> its dates ("0000-MM-DD" for a yearly mark), over every entry of that summary.
std::map<std::string, std::vector<std::string>> DatesBySummary(const host::CalendarReading& r) {
    std::map<std::string, std::vector<std::string>> out;
    for (const host::CalendarEntry& e : r.entries)
        for (const host::CivilDate& d : e.dates) out[e.summary].push_back(DateText(d));
    return out;
}

std::map<std::string, std::string> SkipsBySummary(const host::CalendarReading& r) {
    std::map<std::string, std::string> out;
    for (const host::CalendarSkip& s : r.skipped)
        out[s.summary] = "line " + std::to_string(s.line) + ": " + s.why;
    return out;
}

const host::CivilDate kToday{2027, 1, 10};

TEST(MarkCalendar, HolidaysOnAFixedDayAreYearlyAndWeekdayRulesAreDatedOccurrences) {
    host::CalendarReading r = host::ReadCalendar(Fixture("holidays.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"New Year's Day", {"0000-01-01"}},
        {"Independence Day", {"0000-07-04"}},
        // A weekday rule falls on another date each year: each occurrence up to the end of
        // next year.
        {"Memorial Day", {"2027-05-31", "2028-05-29"}},
        {"Labor Day", {"2027-09-06", "2028-09-04"}},
        {"Thanksgiving", {"2027-11-25", "2028-11-23"}},
        // Dates given one by one; 2029 is past the end of next year.
        {"Easter Sunday", {"2027-03-28", "2028-04-16"}},
        {"Bridge day", {"2027-06-18"}},
        // A yearly rule with an exception is no longer the same every year.
        {"Valentine's Day", {"2027-02-14"}},
    };
    EXPECT_EQ(DatesBySummary(r), expected);
    const std::map<std::string, std::string> skips = {
        {"Old holiday", "line 54: no occurrence from today to the end of next year"},
        {"Last Christmas", "line 61: before today (2026-12-25)"},
        {"Buy a calendar", "line 75: not an event (VTODO)"},
    };
    EXPECT_EQ(SkipsBySummary(r), skips);
}

TEST(MarkCalendar, AStartCountsOnItsOwnLocalDateAndUtcOnTheDevicesDate) {
    // The device's clock runs nine hours ahead of UTC.
    ScopedTimeZone tokyo("Asia/Tokyo");
    host::CalendarReading r = host::ReadCalendar(Fixture("timezones.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        // 00:30 in Tokyo is the day before in UTC, 23:30 in New York the day after.
        {"Tokyo breakfast", {"2027-03-01"}},
        {"New York late show", {"2027-03-01"}},
        // 22:30 UTC is 07:30 the next morning on the device.
        {"Call at 22:30 UTC", {"2027-03-02"}},
        // A zone that the file defines itself, fourteen hours ahead of UTC.
        {"Line Islands sunrise", {"2027-03-02"}},
        {"Tokyo weekly", {"2027-03-01", "2027-03-08", "2027-03-15"}},
        // Across the change to summer time (14 March 2027) the local date stays.
        {"New York weekly", {"2027-03-07", "2027-03-14", "2027-03-21"}},
    };
    EXPECT_EQ(DatesBySummary(r), expected);
    EXPECT_TRUE(r.skipped.empty());
}

TEST(MarkCalendar, CancelledEventsAndOccurrencesGiveNoMark) {
    host::CalendarReading r = host::ReadCalendar(Fixture("cancelled.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        // The weekly series loses its cancelled 12 April and its 19 April, moved to the 20th.
        {"Choir", {"2027-04-05", "2027-04-26", "2027-04-20"}},
        {"Still on", {"2027-04-02"}},
    };
    EXPECT_EQ(DatesBySummary(r), expected);
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_EQ(r.skipped[0].summary, "Called off");
    EXPECT_EQ(r.skipped[0].why, "cancelled");
    EXPECT_EQ(r.skipped[1].why, "a cancelled occurrence");
}

TEST(MarkCalendar, ACalendarSentToCancelMarksNothing) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nMETHOD:CANCEL\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270301\r\nSUMMARY:Off\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.entries.empty());
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].line, 5);
}

TEST(MarkCalendar, AnEventAfterTheYear3000IsSkipped) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:40540604\r\nSUMMARY:Far\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.entries.empty());
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].why, "after the year 3000");
}

TEST(MarkCalendar, AFileThatGivesTooManyMarksIsRefusedAtTheEventThatPassesTheBound) {
    // Fourteen daily events give 14 x 722 marks from 10 January to the end of next year.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
    for (int i = 0; i < 14; ++i)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
                "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:19000101\r\n"
                "RRULE:FREQ=DAILY\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.entries.empty());
    // The 14th event begins on line 4 + 13 x 7.
    EXPECT_EQ(r.error,
              "line 95: the events up to this one give 10108 marks; at most 10000 are "
              "taken from one file");
}

TEST(MarkCalendar, RulesFasterThanDailyAreSkippedNotExpanded) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY\r\n"
        "SUMMARY:Tick\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART:19700101T000000Z\r\nRRULE:FREQ=DAILY;BYHOUR=1,2,3\r\nSUMMARY:Hours\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.entries.empty());
    const std::map<std::string, std::string> skips = {
        {"Tick", "line 4: repeats more often than daily"},
        {"Hours", "line 11: repeats more often than daily"},
    };
    EXPECT_EQ(SkipsBySummary(r), skips);
}

TEST(MarkCalendar, APropertyWithAnEmptyValueIsTakenAsAbsent) {
    // Calendars often write empty DESCRIPTION and LOCATION lines; libical drops them.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270301\r\nDESCRIPTION:\r\n"
        "LOCATION;LANGUAGE=en:\r\nSUMMARY:Dinner\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270302\r\nSUMMARY:\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {{"Dinner", {"2027-03-01"}},
                                                                      {"", {"2027-03-02"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
}

TEST(MarkCalendar, AnEntryOfManyLinesThatLibicalRefusesIsRefusedAtTheFirstPastTheBound) {
    // A hundred empty values in one event are taken; the 101st refuses the file.
    std::string event =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\n";
    for (int i = 0; i < 100; ++i) event += "DESCRIPTION:\r\n";
    host::CalendarReading r = host::ReadCalendar(event + "END:VEVENT\r\nEND:VCALENDAR\r\n", kToday);
    EXPECT_TRUE(r.ok) << r.error;
    r = host::ReadCalendar(event + "DESCRIPTION:\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "line 107: more than 100 lines of one entry that libical refuses");
}

TEST(MarkCalendar, ASeriesOfMoreThanAThousandRulesAndDatesIsSkipped) {
    auto series = [](int dates) {
        std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            "DTSTART;VALUE=DATE:20270101\r\nSUMMARY:Many\r\n";
        // Every day from 1 February 2027 on, and every other one taken out again.
        for (int i = 0; i < dates; ++i) {
            char line[48];
            std::snprintf(line, sizeof line, "%s;VALUE=DATE:%04d%02d%02d\r\n",
                          i % 2 ? "EXDATE" : "RDATE", 2027 + i / 336, 2 + i / 28 % 12, 1 + i % 28);
            text += line;
        }
        return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    host::CalendarReading r = host::ReadCalendar(series(1000), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.entries.size(), 1u);
    r = host::ReadCalendar(series(1001), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.entries.empty());
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].why, "more than 1000 rules and dates in one series");
}

struct BadInput {
    const char* name;
    std::string bytes;
    std::string error;  // the start of the expected message
};

using kb::test::PrintTo;

class RefusedCalendar : public testing::TestWithParam<BadInput> {};

TEST_P(RefusedCalendar, NamesTheLine) {
    host::CalendarReading r = host::ReadCalendar(GetParam().bytes, kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.error.compare(0, GetParam().error.size(), GetParam().error), 0) << r.error;
}

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
const std::string kEventHead = kHead + "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\n";
const std::string kTail = "END:VEVENT\r\nEND:VCALENDAR\r\n";

const BadInput kBadInputs[] = {
    {"Empty", "", "not iCalendar"},
    {"PlainText", "Christmas 25.12.\n", "line 1: not iCalendar"},
    {"ALeadingLineThatIsNotACalendar", "\r\nhello\r\n" + kHead, "line 2: not iCalendar"},
    {"TruncatedInsideAnEvent", kEventHead + "DTSTART;VALUE=DATE:20270301\r\n",
     "line 7: the file ends inside the VEVENT begun at line 4"},
    {"TruncatedAtTheCalendarsEnd", kEventHead + "DTSTART;VALUE=DATE:20270301\r\nEND:VEVENT\r\n",
     "line 8: the file ends inside the VCALENDAR begun at line 1"},
    {"EndInsideTheCalendar", kHead + "END:VEVENT\r\nEND:VCALENDAR\r\n",
     "line 4: END:VEVENT where the VCALENDAR begun at line 1 is not ended"},
    {"EndAfterTheCalendar", kHead + "END:VCALENDAR\r\nEND:VEVENT\r\n",
     "line 5: END:VEVENT without its BEGIN"},
    {"EndOfAnotherEntry", kEventHead + "DTSTART;VALUE=DATE:20270301\r\nEND:VTODO\r\n" + kTail,
     "line 8: END:VTODO where the VEVENT begun at line 4 is not ended"},
    // The second half of a folded line without its leading space.
    {"BrokenFold",
     kEventHead + "SUMMARY:A long\r\nsummary\r\nDTSTART;VALUE=DATE:20270301\r\n" + kTail,
     "line 8:"},
    {"BadDate", kEventHead + "DTSTART;VALUE=DATE:20271345\r\n" + kTail, "line 7:"},
    {"BadRule", kEventHead + "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLI\r\n" + kTail,
     "line 8:"},
    {"UnknownTimeZone",
     kEventHead + "SUMMARY:x\r\nDTSTART;TZID=Mars/Olympus:20270301T100000\r\n" + kTail,
     "line 8: unknown time zone \"Mars/Olympus\""},
    {"NotUtf8", kEventHead + "SUMMARY:caf\xE9\r\nDTSTART;VALUE=DATE:20270301\r\n" + kTail,
     "line 7: the text is not UTF-8"},
    {"NulByte", kEventHead + std::string("SUMMARY:a\0b\r\n", 13) + kTail, "line 7: a NUL byte"},
    {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line 1: "},
    // A second calendar in the same file that is refused refuses the first one's events too.
    {"SecondCalendarRefused",
     kEventHead + "DTSTART;VALUE=DATE:20270301\r\n" + kTail + kEventHead +
         "DTSTART;TZID=Mars/Olympus:20270301T100000\r\n" + kTail,
     "line 16: unknown time zone"},
    {"OverTheSizeBound", kHead + std::string(host::MaxCalendarBytes, ' '), "the file has"},
};

INSTANTIATE_TEST_SUITE_P(MarkCalendar, RefusedCalendar, testing::ValuesIn(kBadInputs),
                         kb::test::CaseName());

// Export.

const std::vector<host::CalendarMark> kMarks = {
    {{0, 1, 1}, "Новый год"},
    {{0, 2, 29}, "Leap day"},
    {{2027, 3, 5}, "Dentist, 10:00; bring the card"},
    {{2027, 12, 24},
     "A long text that has to be folded: Рождественский вечер у бабушки с пирогами и ёлкой, "
     "снегом ☃ и песнями до полуночи"},
};

TEST(MarkCalendarExport, IsFoldedCrlfTextThatReadsBackAsTheSameMarks) {
    std::vector<host::CalendarMark> leftOut;
    const std::string text = host::CalendarFromMarks(kMarks, 1798761600, leftOut);
    EXPECT_TRUE(leftOut.empty());
    // Every line ends with CRLF and holds at most 75 bytes, folded between whole characters.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t start = 0;
    int folds = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        if (!line.empty() && (line[0] & 0xC0) == 0x80) ADD_FAILURE() << "split character: " << line;
        if (!line.empty() && line[0] == ' ') ++folds;
        start = end + 2;
    }
    EXPECT_GT(folds, 0) << text;
    EXPECT_NE(text.find("RRULE:FREQ=YEARLY\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:20270305\r\n"), std::string::npos);
    EXPECT_NE(text.find("SUMMARY:Dentist\\, 10:00\\; bring the card\r\n"), std::string::npos)
        << text;

    host::CalendarReading back = host::ReadCalendar(text, host::CivilDate{2027, 1, 10});
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.entries.size(), kMarks.size());
    for (size_t i = 0; i < kMarks.size(); ++i) {
        EXPECT_EQ(back.entries[i].summary, kMarks[i].text);
        ASSERT_EQ(back.entries[i].dates.size(), 1u);
        EXPECT_EQ(DateText(back.entries[i].dates[0]), DateText(kMarks[i].date));
    }
}

TEST(MarkCalendarExport, TheSameMarkAlwaysHasTheSameUid) {
    std::vector<host::CalendarMark> leftOut;
    const std::string once = host::CalendarFromMarks(kMarks, 1798761600, leftOut);
    std::vector<host::CalendarMark> reversed(kMarks.rbegin(), kMarks.rend());
    const std::string again = host::CalendarFromMarks(reversed, 1798761600, leftOut);
    for (const host::CalendarMark& m : kMarks) {
        const std::string uid = "UID:" + host::MarkUid(m) + "\r\n";
        EXPECT_NE(once.find(uid), std::string::npos) << uid;
        EXPECT_NE(again.find(uid), std::string::npos) << uid;
    }
    // Kind, date and text each make a mark another.
    const host::CalendarMark base{{2027, 3, 5}, "Dentist"};
    const host::CalendarMark others[] = {{{0, 3, 5}, "Dentist"},
                                         {{2028, 3, 5}, "Dentist"},
                                         {{2027, 3, 6}, "Dentist"},
                                         {{2027, 3, 5}, "Dentist!"}};
    for (const host::CalendarMark& other : others)
        EXPECT_NE(host::MarkUid(other), host::MarkUid(base)) << other.text;
}

TEST(MarkCalendarExport, LeavesOutWhatIsNoDateAndWritesATwiceGivenMarkOnce) {
    const std::vector<host::CalendarMark> marks = {
        {{2027, 2, 31}, "No such day"},
        {{2027, 5, 1}, ""},
        {{3001, 1, 1}, "After what libical writes"},
        {{0, 13, 1}, "No such month"},
        {{2027, 2, 29}, "Not a leap year"},
        {{2027, 4, 1}, "Twice"},
        {{2027, 4, 1}, "Twice"},
    };
    std::vector<host::CalendarMark> leftOut;
    const std::string text = host::CalendarFromMarks(marks, 1798761600, leftOut);
    ASSERT_EQ(leftOut.size(), 4u);
    EXPECT_EQ(leftOut[0].text, "No such day");
    EXPECT_EQ(leftOut[1].text, "After what libical writes");
    EXPECT_EQ(leftOut[3].text, "Not a leap year");
    host::CalendarReading back = host::ReadCalendar(text, host::CivilDate{2027, 1, 10});
    ASSERT_TRUE(back.ok) << back.error;
    // A mark without text is an event without summary.
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].summary, "");
    EXPECT_EQ(DateText(back.entries[0].dates.at(0)), "2027-05-01");
    EXPECT_EQ(back.entries[1].summary, "Twice");
}

}  // namespace
