// iCalendar text to marks and back (libical underneath): what each kind of event becomes,
// the bad inputs that are refused with their line, and the exported text's form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CalendarSeries.h"
#include "MarkCalendar.h"
#include "TimeZone.h"
#include "CaseNames.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_HAS_FEATURE_ASAN 1
#endif
#endif
#ifndef KB_HAS_FEATURE_ASAN
#define KB_HAS_FEATURE_ASAN 0
#endif

namespace {

// Reads in binary mode so that the CRLF line ends of a fixture reach the reader as they stand. A
// file that does not open is reported by EXPECT_TRUE, which does not stop the test: the caller
// then goes on with an empty text. KB_MARKS_FIXTURES has to be defined by the build as the
// folder's path.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KB_MARKS_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using kb::test::ScopedTimeZone;

// Pads the year to four digits, so the year 0 of a yearly mark shows as "0000": {0, 7, 4} gives
// "0000-07-04". Ten characters and the NUL fit the buffer for years up to 9999, and snprintf would
// cut a longer text rather than overrun.
std::string DateText(const host::CivilDate& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// summary -> its dates ("0000-MM-DD" for a yearly mark), over every entry of that summary.
std::map<std::string, std::vector<std::string>> DatesBySummary(const host::CalendarReading& r) {
    // Entries that share a summary are appended in the order of r.entries, so a comparison also
    // checks that order within one summary, while the order between summaries is lost in the map.
    // An entry without dates leaves no key at all.
    std::map<std::string, std::vector<std::string>> out;
    for (const host::CalendarEntry& e : r.entries)
        for (const host::CivilDate& d : e.dates) out[e.summary].push_back(DateText(d));
    return out;
}

// Joins line and reason into one text so that a test can compare all skips at once. A later skip
// with the same summary replaces the earlier one, so this suits only readings whose skipped
// summaries differ.
std::map<std::string, std::string> SkipsBySummary(const host::CalendarReading& r) {
    std::map<std::string, std::string> out;
    for (const host::CalendarSkip& s : r.skipped)
        out[s.summary] = "line " + std::to_string(s.line) + ": " + s.why;
    return out;
}

// The expected dates all hang on this day. It opens a window that runs to 31 December 2028, the
// end of next year: 356 days left of 2027 and the 366 of 2028 make 722 days. Moving it changes
// which occurrences are listed and which entries are skipped as past.
const host::CivilDate kToday{2027, 1, 10};

// Checks both halves of a reading, the marks and the skips, as whole maps, so a mark too many
// fails just as a missing one does. Entries that give no mark are listed with a reason and leave
// r.ok true.
TEST(MarkCalendar, HolidaysOnAFixedDayAreYearlyAndWeekdayRulesAreDatedOccurrences) {
    host::CalendarReading r = host::ReadCalendar(Fixture("holidays.ics"), kToday);
    // A refused reading has no entries, so the test stops here and shows the reader's own message
    // instead of a long map difference.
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
    // The two past holidays get different reasons. One is a single date, sixteen days before
    // kToday, and the message names it; the other has no occurrence inside the window, so there is
    // no one date to name.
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
    // The zone has to be set before this call, because the date of a UTC start depends on it: with
    // the device on UTC, the 22:30 call would fall on 1 March instead of 2 March. Starts that
    // carry a zone of their own must not move with the device's.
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

// Cancelling takes three forms here: a whole event, one occurrence of a series, and an occurrence
// moved to another day, which loses its old date and gains the new one.
TEST(MarkCalendar, CancelledEventsAndOccurrencesGiveNoMark) {
    host::CalendarReading r = host::ReadCalendar(Fixture("cancelled.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        // The weekly series loses its cancelled 12 April and its 19 April, moved to the 20th.
        {"Choir", {"2027-04-05", "2027-04-26", "2027-04-20"}},
        {"Still on", {"2027-04-02"}},
    };
    // The moved 20 April stands after 26 April because the dates are in the order the reader gives
    // them, not sorted by day. Sorting happens only later, when an import writes Days.txt.
    EXPECT_EQ(DatesBySummary(r), expected);
    // The size is asserted before the entries are indexed, since reading past the end of the
    // vector would be undefined behaviour and not a plain test failure.
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_EQ(r.skipped[0].summary, "Called off");
    EXPECT_EQ(r.skipped[0].why, "cancelled");
    EXPECT_EQ(r.skipped[1].why, "a cancelled occurrence");
}

// METHOD:CANCEL stands on the calendar, and the event itself carries no STATUS line, so the reader
// has to apply the calendar's method to the events inside it. The text is well formed, so the
// event is skipped and the file is not refused.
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

// 4 June 4054 is a real date, so the reader must not treat it as a syntax error: the event is
// skipped with its reason and the file is still taken. The export keeps the same limit and leaves
// out a mark of the year 3001.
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

// The number of events is chosen to pass the bound with the last one: thirteen give 13 x 722 =
// 9386 marks, which is still within 10000, and the fourteenth brings 10108. The start in 1900
// shows that days before today do not count.
TEST(MarkCalendar, AFileThatGivesTooManyMarksIsRefusedAtTheEventThatPassesTheBound) {
    // Fourteen daily events give 14 x 722 marks from 10 January to the end of next year.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
    // Each event has to stay seven lines long, BEGIN and END included, because the line number in
    // the expected message is worked out from that.
    for (int i = 0; i < 14; ++i)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
                "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:19000101\r\n"
                "RRULE:FREQ=DAILY\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    EXPECT_FALSE(r.ok);
    // The thirteen events that were within the bound are dropped too. A refused file gives no
    // entries, so a caller can't add half of it by mistake.
    EXPECT_TRUE(r.entries.empty());
    // The 14th event begins on line 4 + 13 x 7.
    EXPECT_EQ(r.error,
              "line 95: the events up to this one give 10108 marks; at most 10000 are "
              "taken from one file");
}

// The second event says FREQ=DAILY but names three hours, which makes three occurrences a day, so
// the frequency alone does not decide. Expanding the first one would mean stepping through about
// 1.8 billion seconds between 1970 and kToday before the first mark.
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

// An empty value must neither refuse the file nor lose the event. The second event has an empty
// SUMMARY and still gives its mark, filed under the empty text; the LOCATION line shows that a
// parameter before the empty value changes nothing.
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

TEST(MarkCalendar, AnEntryOfManyEmptyLinesIsTakenWhole) {
    // libical took time in the square of the lines it refused in one entry; empty values
    // now never reach it.
    std::string event =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\nSUMMARY:Many\r\n";
    for (int i = 0; i < 20000; ++i) event += "DESCRIPTION:\r\n";
    host::CalendarReading r = host::ReadCalendar(event + "END:VEVENT\r\nEND:VCALENDAR\r\n", kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {{"Many", {"2027-03-01"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
}

TEST(MarkCalendar, ASeriesOfMoreThanAThousandRulesAndDatesIsSkipped) {
    // Builds one event with the given number of extra date lines: even steps write an RDATE, odd
    // ones an EXDATE. Both kinds therefore count towards the bound, as 1000 lines are 500 of each.
    auto series = [](int dates) {
        std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            "DTSTART;VALUE=DATE:20270101\r\nSUMMARY:Many\r\n";
        // Every day from 1 February 2027 on, and every other one taken out again.
        for (int i = 0; i < dates; ++i) {
            // The longest line is an EXDATE with 28 characters, CRLF included, so it fits together
            // with its NUL.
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
    // One line more and the whole series is skipped, with no mark from the part below the bound.
    // Unlike too many marks in one file, this costs only the one event: r.ok stays true and other
    // events would still count.
    r = host::ReadCalendar(series(1001), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.entries.empty());
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].why, "more than 1000 rules and dates in one series");
}

// Files that real calendars write.

TEST(MarkCalendar, EmptyValuesAndPropertiesItDoesNotReadAreIgnored) {
    // A wiki's export: empty X- properties of the calendar, an empty X-ALT-DESC with a
    // parameter, and a property of its own with a ':' in a quoted parameter.
    host::CalendarReading r = host::ReadCalendar(Fixture("empty-values.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Team wiki day", {"2027-03-01"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
    EXPECT_TRUE(r.skipped.empty());
}

TEST(MarkCalendar, APeriodsStartIsAnOccurrence) {
    ScopedTimeZone berlin("Europe/Berlin");
    host::CalendarReading r = host::ReadCalendar(Fixture("rdate-period.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    // The start (6 January) is before today; one period ends at a time, one has a length.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Office hours", {"2027-01-13", "2027-01-20"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
}

TEST(MarkCalendar, AFoldInsideACharacterJoinsItsBytesBeforeTheyAreDecoded) {
    host::CalendarReading r = host::ReadCalendar(Fixture("fold-in-character.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {{"Праздник", {"2027-02-23"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
}

TEST(MarkCalendar, ThisAndFutureMovesEveryLaterOccurrence) {
    // Six Mondays from 1 March; from the third on they move to Wednesdays, with a new name.
    host::CalendarReading r = host::ReadCalendar(Fixture("this-and-future.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Choir", {"2027-03-01", "2027-03-08"}},
        {"Choir on Wednesdays", {"2027-03-17", "2027-03-24", "2027-03-31", "2027-04-07"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
    EXPECT_TRUE(r.skipped.empty());

    // The same entries with the move before its series, and the move cancelled.
    std::string text = Fixture("this-and-future.ics");
    const size_t series = text.find("BEGIN:VEVENT");
    const size_t move = text.find("BEGIN:VEVENT", series + 1);
    const size_t end = text.find("END:VCALENDAR");
    std::string moveFirst = text.substr(0, series) + text.substr(move, end - move) +
                            text.substr(series, move - series) + text.substr(end);
    r = host::ReadCalendar(moveFirst, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(DatesBySummary(r), expected);
    std::string cancelled = text;
    cancelled.insert(text.find("SUMMARY:Choir on"), "STATUS:CANCELLED\r\n");
    r = host::ReadCalendar(cancelled, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> cut = {
        {"Choir", {"2027-03-01", "2027-03-08"}}};
    EXPECT_EQ(DatesBySummary(r), cut);
    const std::map<std::string, std::string> skips = {
        {"Choir on Wednesdays", "line 11: cancelled from this occurrence on"}};
    EXPECT_EQ(SkipsBySummary(r), skips);
}

TEST(MarkCalendar, TheStartIsTheFirstOccurrenceWhateverTheRuleSays) {
    // Tuesday 5 January with a rule of three Mondays: the Tuesday is one of the three. A
    // rule that ended before the start leaves the start.
    host::CalendarReading r =
        host::ReadCalendar(Fixture("first-occurrence.ics"), host::CivilDate{2027, 1, 1});
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Tuesday then Mondays", {"2027-01-05", "2027-01-11", "2027-01-18"}},
        {"Ended before it began", {"2027-03-01"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
}

TEST(MarkCalendar, AYearlyRuleIsAYearlyMarkOnlyOnceItHasBegun) {
    host::CalendarReading r = host::ReadCalendar(Fixture("future-yearly.ics"), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Begun", {"0000-07-04"}}, {"From next year", {"2028-09-15"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
    const std::map<std::string, std::string> skips = {
        {"From 2030", "line 18: no occurrence from today to the end of next year"}};
    EXPECT_EQ(SkipsBySummary(r), skips);
}

struct TextCase {
    const char* name;
    std::string in, out;
};

class OneLineText : public testing::TestWithParam<TextCase> {};

TEST_P(OneLineText, IsOneLineWithoutWhiteSpaceAtItsEnds) {
    EXPECT_EQ(host::OneLineText(GetParam().in), GetParam().out);
}

const TextCase kTexts[] = {
    {"NoBreakSpacesAtTheEnds", "\u00A0 Meeting \u00A0", "Meeting"},
    {"IdeographicSpacesAtTheEnds", "\u3000会議\u3000\u3000", "会議"},
    {"ThinAndNarrowSpaces", "\u2009\u202FTea\u205F", "Tea"},
    {"ANoBreakSpaceInsideStays", "10\u00A0km", "10\u00A0km"},
    {"LineAndParagraphSeparatorsAreBreaks", "a\u2028b\u2029c", "a b c"},
    {"ANextLineIsABreak", "a\u0085b", "a b"},
    {"AsciiControlsAndSpaces", "\tx\r\ny \n", "x  y"},
    {"OnlyWhiteSpace", "\u00A0\u3000 ", ""},
};

INSTANTIATE_TEST_SUITE_P(MarkCalendar, OneLineText, testing::ValuesIn(kTexts),
                         kb::test::CaseName());

TEST(MarkCalendar, ACutThatWouldSplitASurrogatePairFallsBeforeIt) {
    std::u16string text(258, u'a');
    text += u"\U0001F600bc";  // a pair in units 258 and 259
    EXPECT_EQ(host::CutText(text, 259), text.substr(0, 258));
    EXPECT_EQ(host::CutText(text, 260), text.substr(0, 260));
    EXPECT_EQ(host::CutText(text, 261), text.substr(0, 261));
    EXPECT_EQ(host::CutText(u"short", 259), u"short");
}

// Hostile files: their time and memory grow with their bytes, not with what they ask for.

std::string Event(int uid, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + std::to_string(uid) + "\r\n" + lines + "END:VEVENT\r\n";
}

TEST(MarkCalendar, ACountedDailyRuleFromTheYearOneSkipsToTodayWithTheRightCount) {
    // 740,001 days from 1 January of the year 1 end on 20 January 2027.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" +
        Event(1,
              "DTSTART;VALUE=DATE:00010101\r\nRRULE:FREQ=DAILY;COUNT=740001\r\nSUMMARY:Old\r\n") +
        Event(2,
              "DTSTART;VALUE=DATE:00010101\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=52858\r\n"
              "SUMMARY:Fortnightly\r\n") +
        "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> days;
    for (int d = 10; d <= 20; ++d) days.push_back("2027-01-" + std::to_string(d));
    // Monday 1 January 0001 (proleptic Gregorian) and every second week: the 52,858th is
    // Monday 18 January 2027.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Old", days}, {"Fortnightly", {"2027-01-18"}}};
    EXPECT_EQ(DatesBySummary(r), expected) << testing::PrintToString(SkipsBySummary(r));
}

TEST(MarkCalendar, ARuleThatStepsPastTheBoundIsSkippedAndTheFilesBoundStopsTheRest) {
    // Two days a week from the year 1, counted: every step from the start has to be taken.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
    const int events = int(host::MaxStepsPerFile / host::MaxStepsPerEvent) + 1;
    for (int i = 0; i < events; ++i)
        text += Event(i,
                      "DTSTART;VALUE=DATE:00010104\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH;"
                      "COUNT=200000\r\nSUMMARY:Ancient " +
                          std::to_string(i) + "\r\n");
    text += Event(events, "DTSTART;VALUE=DATE:20270301\r\nSUMMARY:Plain\r\n");
    text += "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    const std::map<std::string, std::vector<std::string>> expected = {{"Plain", {"2027-03-01"}}};
    EXPECT_EQ(DatesBySummary(r), expected);
    ASSERT_EQ(r.skipped.size(), size_t(events));
    EXPECT_EQ(r.skipped[0].why,
              "its rules take more than 20000 steps to reach the end of next year");
    EXPECT_EQ(r.skipped[0].line, 4);
    EXPECT_EQ(r.skipped[events - 2].why, r.skipped[0].why);
    EXPECT_EQ(r.skipped[events - 1].why,
              "the file's rules have taken 1000000 steps; no more are taken");
}

struct RuleCase {
    const char* name;
    const char* rule;
    std::vector<std::string> dates;  // from today to the end of next year
};

class RuleDays : public testing::TestWithParam<RuleCase> {};

// Rules that can never give a day are not handed to libical's iterator (it would search up
// to the year 2582); those that can, near them, still give theirs.
TEST_P(RuleDays, AreTheRulesOwnFromAStartOnTheFirstOfMarch) {
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" +
                             Event(1, std::string("DTSTART;VALUE=DATE:20270301\r\nRRULE:") +
                                          GetParam().rule + "\r\nSUMMARY:r\r\n") +
                             "END:VCALENDAR\r\n";
    host::CalendarReading r = host::ReadCalendar(text, kToday);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> expected = {"2027-03-01"};
    expected.insert(expected.end(), GetParam().dates.begin(), GetParam().dates.end());
    EXPECT_EQ(DatesBySummary(r)["r"], expected);
}

const RuleCase kRules[] = {
    {"TheThirtyFirstOfFebruary", "FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=2", {}},
    {"ASixthMonday", "FREQ=MONTHLY;BYDAY=6MO", {}},
    {"TheSecondOfASetOfOne", "FREQ=MONTHLY;BYMONTHDAY=13;BYDAY=FR;BYMONTH=2;BYSETPOS=2", {}},
    {"TheSixtiethMondayOfAYear", "FREQ=YEARLY;BYSETPOS=60;BYDAY=MO", {}},
    {"AFifthMondayOnTheFirst", "FREQ=MONTHLY;BYDAY=5MO;BYMONTH=2;BYMONTHDAY=1", {}},
    {"TheLeapDay", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", {"2028-02-29"}},
    {"TheLastDayOfApril", "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=-1", {"2027-04-30", "2028-04-30"}},
    {"AFifthFridayInMarch", "FREQ=YEARLY;BYMONTH=3;BYDAY=5FR", {"2028-03-31"}},
    {"TheLastWeekdayOfTheMonthTwice",
     "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=3",
     {"2027-03-31", "2027-04-30"}},
};

INSTANTIATE_TEST_SUITE_P(MarkCalendar, RuleDays, testing::ValuesIn(kRules), kb::test::CaseName());

TEST(MarkCalendar, EntriesNestedTooDeepAreRefusedBeforeLibicalSeesThem) {
    const std::string head =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\n";
    auto nested = [&](int depth) {
        std::string text = head;
        for (int i = 0; i < depth; ++i) text += "BEGIN:X\r\n";
        for (int i = 0; i < depth; ++i) text += "END:X\r\n";
        return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // The calendar, the event and six more: eight.
    host::CalendarReading r = host::ReadCalendar(nested(6), kToday);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.entries.size(), 1u);
    const std::string refused =
        "line 13: entries nested more than 8 deep (the X begun at line 12 and those around it)";
    r = host::ReadCalendar(nested(7), kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, refused);
    // 300,000 deep (4.8 MB): libical's recursive free would run out of stack.
    r = host::ReadCalendar(nested(300000), kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, refused);
}

#if !defined(__SANITIZE_ADDRESS__) && !KB_HAS_FEATURE_ASAN
// The process's address space now, in bytes.
size_t AddressSpace() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Reads text in a child process whose address space is bounded, so that the bound holds
// for the read alone; the child ends with 0 where check holds for what the read gave.
template <typename Check>
void ExpectReadWithin(const std::string& text, size_t bound, Check check) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {bound, bound};
        setrlimit(RLIMIT_AS, &limit);
        _exit(check(host::ReadCalendar(text, kToday)) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MarkCalendar, ManySummaryLinesAreReadInAFewTimesTheFilesMemory) {
    // 5.5 MB of SUMMARY lines in one event took 182 MB in libical. With 60 MB more address
    // space than the process has now, the import must finish (a child process, so that the
    // bound holds for it alone).
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\n";
    while (text.size() < 5500000) text += "SUMMARY:Summary\r\n";
    text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ExpectReadWithin(text, AddressSpace() + 60u * 1024u * 1024u,
                     [](const host::CalendarReading& r) {
                         return r.ok && r.entries.size() == 1 && r.entries[0].summary == "Summary";
                     });
}

TEST(MarkCalendar, RunningOutOfMemoryIsAnErrorNotACrash) {
    // One SUMMARY line of 8 MB with 4 MB of address space to spare: the read cannot hold
    // its line.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\nSUMMARY:" +
        std::string(8u << 20, 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ExpectReadWithin(text, AddressSpace() + 4u * 1024u * 1024u, [](const host::CalendarReading& r) {
        return !r.ok && r.entries.empty() && r.error == "out of memory while reading the file";
    });
}
#endif

// One refused text. The name becomes part of the test's name, so it may hold only letters, digits
// and underscores and has to be unique in the list.
struct BadInput {
    const char* name;
    // A std::string and not a C string, because some cases hold NUL bytes that would end a C
    // string early.
    std::string bytes;
    std::string error;  // the start of the expected message
};

using kb::test::PrintTo;

class RefusedCalendar : public testing::TestWithParam<BadInput> {};

TEST_P(RefusedCalendar, NamesTheLine) {
    host::CalendarReading r = host::ReadCalendar(GetParam().bytes, kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.error.substr(0, GetParam().error.size()), GetParam().error);
}

// These strings are built at start-up in the order they stand, and kBadInputs joins them, so they
// have to be defined above it.
const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
const std::string kEventHead = kHead + "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\n";
const std::string kTail = "END:VEVENT\r\nEND:VCALENDAR\r\n";

const BadInput kBadInputs[] = {
    {"Empty", "", "not iCalendar"},
    {"PlainText", "Christmas 25.12.\n", "line 1: not iCalendar"},
    {"ALeadingLineThatIsNotACalendar", "\r\nhello\r\n" + kHead, "line 2: not iCalendar"},
    {"TruncatedInsideAnEvent", kEventHead + "DTSTART;VALUE=DATE:20270301\r\n",
     "line 7: the file ends inside the VEVENT begun at line 4"},
    {"CutInsideAProperty", kEventHead + "DTSTART;VALUE=DATE:20270301\r\nDTEND;VALUE=DATE",
     "line 8: the file ends inside the VEVENT begun at line 4"},
    {"CrAloneEndsTheLines", "BEGIN:VCALENDAR\rVERSION:2.0\rPRODID:x\rEND:VCALENDAR\r",
     "line 1: the lines end with a CR alone; the lines of an iCalendar file end with CR LF"},
    {"Utf16WithItsByteOrderMark",
     std::string("\xFF\xFE"
                 "B\0E\0G\0I\0N\0:\0",
                 14),
     "line 1: the text is UTF-16; an iCalendar file is UTF-8"},
    {"Utf16BigEndianWithoutAMark", std::string("\0B\0E\0G\0I\0N\0:", 12),
     "line 1: the text is UTF-16; an iCalendar file is UTF-8"},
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
     "line 8: no property name and ':' before a value (a folded line goes on with a space at "
     "the start of the next): summary"},
    {"BadDate", kEventHead + "DTSTART;VALUE=DATE:20271345\r\n" + kTail,
     "line 7: DTSTART is not a date of the calendar"},
    {"DateOfLetters", kEventHead + "DTSTART:tomorrow\r\n" + kTail,
     "line 7: the value of DTSTART cannot be read: DTSTART:tomorrow"},
    {"BadRule", kEventHead + "DTSTART;VALUE=DATE:20270301\r\nRRULE:FREQ=YEARLI\r\n" + kTail,
     "line 8: the value of RRULE cannot be read: RRULE:FREQ=YEARLI"},
    {"PropertyAfterTheCalendar",
     kEventHead + "DTSTART;VALUE=DATE:20270301\r\n" + kTail + "SUMMARY:stray\r\n",
     "line 10: a property outside the VCALENDAR: SUMMARY:stray"},
    {"UnknownTimeZone",
     kEventHead + "SUMMARY:x\r\nDTSTART;TZID=Mars/Olympus:20270301T100000\r\n" + kTail,
     "line 8: unknown time zone \"Mars/Olympus\""},
    {"NotUtf8", kEventHead + "SUMMARY:caf\xE9\r\nDTSTART;VALUE=DATE:20270301\r\n" + kTail,
     "line 7: the text is not UTF-8"},
    {"NulByte", kEventHead + std::string("SUMMARY:a\0b\r\n", 13) + kTail,
     "line 7: a NUL byte; this is not an iCalendar text file"},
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

// Checks the text in two ways: line by line for its form, then by reading it back. The first finds
// what a lenient reader would forgive, the second finds text that looks right but has lost
// something.
TEST(MarkCalendarExport, IsFoldedCrlfTextThatReadsBackAsTheSameMarks) {
    std::vector<host::CalendarMark> leftOut;
    const std::string text = host::CalendarFromMarks(kMarks, 1798761600, leftOut);
    EXPECT_TRUE(leftOut.empty());
    // Every line ends with CRLF and holds at most 75 bytes, folded between whole characters.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t start = 0;
    int folds = 0;
    // Walks from one CRLF to the next. A last line without its CRLF fails at the ASSERT, which
    // also keeps npos from being used as a length.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        // The size counts bytes, not characters: a Cyrillic letter takes two in UTF-8 and the
        // snowman three, so such a line holds far fewer than 75 letters.
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        if (!line.empty() && (line[0] & 0xC0) == 0x80) ADD_FAILURE() << "split character: " << line;
        if (!line.empty() && line[0] == ' ') ++folds;
        start = end + 2;
    }
    // Makes sure that the long mark really was folded; otherwise the length check would prove
    // nothing about folding.
    EXPECT_GT(folds, 0) << text;
    EXPECT_NE(text.find("RRULE:FREQ=YEARLY\r\n"), std::string::npos);
    EXPECT_NE(text.find("DTSTART;VALUE=DATE:20270305\r\n"), std::string::npos);
    // Commas and semicolons separate values in iCalendar, so they need a backslash within a text;
    // the colon in 10:00 stays as it is.
    EXPECT_NE(text.find("SUMMARY:Dentist\\, 10:00\\; bring the card\r\n"), std::string::npos)
        << text;

    // The day lies before both dated marks, so neither is skipped as past, and the window reaches
    // beyond them.
    host::CalendarReading back = host::ReadCalendar(text, host::CivilDate{2027, 1, 10});
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.entries.size(), kMarks.size());
    // Compares by index, so the export has to keep the order of kMarks and the reader has to keep
    // that of the file. The two yearly marks come back with year 0, one of them as 29 February.
    for (size_t i = 0; i < kMarks.size(); ++i) {
        EXPECT_EQ(back.entries[i].summary, kMarks[i].text);
        ASSERT_EQ(back.entries[i].dates.size(), 1u);
        EXPECT_EQ(DateText(back.entries[i].dates[0]), DateText(kMarks[i].date));
    }
}

// The second export gets the marks in reverse order, so an identifier made from a mark's position
// would differ and fail.
TEST(MarkCalendarExport, TheSameMarkAlwaysHasTheSameUid) {
    std::vector<host::CalendarMark> leftOut;
    const std::string once = host::CalendarFromMarks(kMarks, 1798761600, leftOut);
    std::vector<host::CalendarMark> reversed(kMarks.rbegin(), kMarks.rend());
    const std::string again = host::CalendarFromMarks(reversed, 1798761600, leftOut);
    for (const host::CalendarMark& m : kMarks) {
        // The line end is part of the search, so a longer UID that merely starts with this one
        // does not count. It also means that the UID line must be short enough not to be folded.
        const std::string uid = "UID:" + host::MarkUid(m) + "\r\n";
        EXPECT_NE(once.find(uid), std::string::npos) << uid;
        EXPECT_NE(again.find(uid), std::string::npos) << uid;
    }
    // Kind, date and text each make a mark another.
    const host::CalendarMark base{{2027, 3, 5}, "Dentist"};
    // Each of these differs from the base in one part only: yearly instead of dated, year, day,
    // text. A UID that ignored one of the parts would match the base in that row.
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
    // The impossible dates and the year 3001 are handed back in the order given; the third, not
    // checked by text, is the one with month 13. The second "Twice" is not among them, because a
    // repeated mark is not lost. 29 February counts as no date in 2027, though a yearly mark may
    // have it.
    ASSERT_EQ(leftOut.size(), 4u);
    EXPECT_EQ(leftOut[0].text, "No such day");
    EXPECT_EQ(leftOut[1].text, "After what libical writes");
    EXPECT_EQ(leftOut[3].text, "Not a leap year");
    host::CalendarReading back = host::ReadCalendar(text, host::CivilDate{2027, 1, 10});
    ASSERT_TRUE(back.ok) << back.error;
    // A mark without text is an event without summary.
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].summary, "");
    // at() throws on an empty list, so an entry without dates ends as a reported failure and not
    // as an invalid read.
    EXPECT_EQ(DateText(back.entries[0].dates.at(0)), "2027-05-01");
    EXPECT_EQ(back.entries[1].summary, "Twice");
}

}  // namespace
