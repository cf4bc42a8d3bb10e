// `todayhost marks export|import` from outside: round trips through Days.txt on devices of
// both code pages, the report of an import, the 80 records the item reads, and refused
// files that leave Days.txt as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "HostRun.h"
#include "CaseNames.h"

namespace {

// Runs the marks commands as separate processes and judges them by exit code, output and the bytes
// left in Days.txt. A MarksDevice holds one device folder: a test seeds Days.txt with SetDays or
// starts without the file, calls Import or Export, then reads the bytes back through Days. Two
// parameterized suites repeat a body over code pages and over calendars that must be refused, and
// the other tests each take one rule of the import or export. Every marks run gets the same fixed
// clock, so exports made at different moments can be compared as whole texts.
const char kClock[] = "2026-12-01 09:00:00";

std::string Fixture(const std::string& name) {
    return std::string(KB_MARKS_FIXTURES) + "/" + name;
}

// A device with the settings key and an install folder, and nothing else of the product.
class MarksDevice {
public:
    // The folder made here, the Installation value and DaysPath must name the same place, or the
    // program and the test would look at different Days.txt files. No Days.txt is created, so a
    // test that does not call SetDays starts with the file missing.
    explicit MarksDevice(const std::string& codePage = "utf-8") {
        std::filesystem::create_directories(dir_ / "Program Files/Korbintal");
        kb::test::WriteFile(dir_ / "device.ini",
                            "width=240\nheight=320\ncodepage=" + codePage + "\n");
        kb::test::HostRun r =
            kb::test::Run({"reg", "import", "-", "--root", dir_.path()},
                          "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]\n"
                          "\"Installation\"=\"\\\\Program Files\\\\Korbintal\"\n");
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string& root() const { return dir_.path(); }
    std::string DaysPath() const { return dir_ / "Program Files/Korbintal/Days.txt"; }
    std::string Days() const { return kb::test::ReadFile(DaysPath()); }
    void SetDays(const std::string& bytes) const { kb::test::WriteFile(DaysPath(), bytes); }

    kb::test::HostRun Import(const std::string& file, const std::vector<std::string>& extra = {},
                             const std::string& stdinText = "") const {
        // The argument list is built here, not through Run, so that TZ=UTC can be passed along
        // with it. Times in a fixture then do not depend on the time zone of the machine that runs
        // the test.
        std::vector<std::string> argv = {kb::test::TodayHostPath(),
                                         "marks",
                                         "import",
                                         file,
                                         "--root",
                                         root(),
                                         "--clock",
                                         kClock};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return kb::test::RunProgram(argv, stdinText, {"TZ=UTC"});
    }
    std::string Export() const {
        kb::test::HostRun r =
            kb::test::Run({"marks", "export", "-", "--root", root(), "--clock", kClock});
        // A failed export is reported here but does not stop the test: ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

private:
    // Each MarksDevice has its own directory, so two devices in one test, such as from and to,
    // share no Days.txt.
    kb::test::TempDir dir_{"kb-marks"};
};

// Days.txt in the order an import writes it: yearly marks, then dated marks by date.
const char kDaysUtf8[] =
    "01.01.0000 Новый год\n"
    "29.02.0000 Leap day\n"
    "25.12.0000 Christmas; \"quoted\", with commas\n"
    "05.03.2027 Dentist 10:00\n"
    "31.12.2027 Ёлка и салют до самого утра, с друзьями, соседями и их собаками, котами и "
    "попугаями\n";

struct CodePageCase {
    const char* name;
    const char* codePage;
};

class MarksRoundTrip : public testing::TestWithParam<CodePageCase> {};

// The marks' text in the device's code page (kDaysUtf8 holds only characters both hold).
std::string InCodePage(const std::string& utf8, const std::string& codePage) {
    // Any name other than utf-8 is encoded as CP1251, which covers the two entries of kCodePages.
    if (codePage == "utf-8") return utf8;
    kb::test::TempDir dir;
    kb::test::WriteFile(dir / "in", utf8);
    // iconv is run without an option to drop or replace characters, so a character that CP1251
    // lacks makes it fail, and the check below reports that instead of letting a shortened text
    // through.
    kb::test::HostRun r =
        kb::test::RunProgram({"/usr/bin/iconv", "-f", "UTF-8", "-t", "CP1251", dir / "in"}, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The seeded marks include a semicolon, commas and quotes, a 29 February without a year, and a
// line longer than the 75 octets iCalendar advises, so escaping and long lines have to survive
// both directions.
TEST_P(MarksRoundTrip, ExportThenImportIntoAnEmptyDeviceGivesTheSameMarks) {
    const std::string days = InCodePage(kDaysUtf8, GetParam().codePage);
    MarksDevice from(GetParam().codePage);
    from.SetDays(days);
    const std::string text = from.Export();
    // The export is UTF-8 on both devices: this literal must be found even when Days.txt holds
    // CP1251 bytes.
    EXPECT_NE(text.find("SUMMARY:Новый год\r\n"), std::string::npos) << text;

    kb::test::TempDir dir;
    kb::test::WriteFile(dir / "marks.ics", text);
    MarksDevice to(GetParam().codePage);
    kb::test::HostRun r = to.Import(dir / "marks.ics");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("added 5, already there 0, skipped 0")) << r.out;
    // A byte comparison works only because kDaysUtf8 is already in the order an import writes;
    // marks seeded in another order would come back rearranged.
    EXPECT_EQ(to.Days(), days);
    // The same marks export to the same text, UIDs and all.
    EXPECT_EQ(to.Export(), text);
}

TEST_P(MarksRoundTrip, ImportThenExportThenImportAddsNothing) {
    MarksDevice device(GetParam().codePage);
    kb::test::HostRun first = device.Import(Fixture("holidays.ics"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.Has("added 9, already there 0, skipped 2")) << first.out;
    const std::string days = device.Days();

    kb::test::TempDir dir;
    kb::test::WriteFile(dir / "marks.ics", device.Export());
    kb::test::HostRun again = device.Import(dir / "marks.ics");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The two entries skipped the first time never reached Days.txt, so the export does not hold
    // them and this run skips 0. The fixture itself still holds them, hence the 2 in the last
    // check.
    EXPECT_TRUE(again.Has("added 0, already there 9, skipped 0")) << again.out;
    EXPECT_EQ(device.Days(), days);
    // The original file a second time adds nothing either.
    EXPECT_TRUE(device.Import(Fixture("holidays.ics")).Has("added 0, already there 9, skipped 2"));
}

// The second string serves twice: it is the codepage value in device.ini and the argument that
// selects the encoding in InCodePage.
const CodePageCase kCodePages[] = {{"Utf8", "utf-8"}, {"Cp1251", "1251"}};

INSTANTIATE_TEST_SUITE_P(HostMarks, MarksRoundTrip, testing::ValuesIn(kCodePages),
                         kb::test::CaseName());

TEST(HostMarks, TheSameMarksExportAlikeFromEitherCodePage) {
    MarksDevice utf8("utf-8"), cp1251("1251");
    utf8.SetDays(kDaysUtf8);
    cp1251.SetDays(InCodePage(kDaysUtf8, "1251"));
    const std::string text = utf8.Export();
    // Guards the comparison that follows: two exports without any event would also be equal.
    EXPECT_NE(text.find("BEGIN:VEVENT"), std::string::npos) << text;
    EXPECT_EQ(cp1251.Export(), text);
}

TEST(HostMarks, ImportWritesTheStoresLineFormInTheDevicesCodePageAndSaysWhatItCouldNotKeep) {
    MarksDevice device("1251");
    // The bytes are written as CP1251 escapes because string literals in this file are UTF-8.
    device.SetDays("07.01.0000 \xD0\xEE\xE6\xE4\xE5\xF1\xF2\xE2\xEE\n");  // "Рождество"
    // The first event is yearly, so its year 2000 is stored as 0000 and it matches the seeded
    // 07.01.0000 mark: already there. The second has no rule and keeps its date, 08.01.2027. Its
    // BEGIN:VEVENT is the 11th line of the text, the number the report gives. The doubled
    // backslash puts iCalendar's own escape for a line break into the summary, which is stored as
    // a space.
    const std::string calendar =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20000107\r\n"
        "RRULE:FREQ=YEARLY\r\nSUMMARY:Рождество\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270108\r\n"
        "SUMMARY:Снег ☃\\nи ёлка\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    kb::test::HostRun r = device.Import("-", {}, calendar);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The snowman is not in code page 1251; the line break would end the store's line.
    EXPECT_TRUE(
        r.Has("line 11: \"Снег ☃ и ёлка\" is written as \"Снег ? и ёлка\": the device's "
              "code page cannot hold every character"))
        << r.out;
    EXPECT_TRUE(r.Has("added 1, already there 1, skipped 0")) << r.out;
    EXPECT_EQ(device.Days(),
              "07.01.0000 \xD0\xEE\xE6\xE4\xE5\xF1\xF2\xE2\xEE\n"
              "08.01.2027 \xD1\xED\xE5\xE3 ? \xE8 \xB8\xEB\xEA\xE0\n");
    // What the device holds now is already there: the lossy text compares as stored.
    EXPECT_TRUE(device.Import("-", {}, calendar).Has("added 0, already there 2, skipped 0"));
}

TEST(HostMarks, ACutTextKeepsASurrogatePairWholeOnAUtf8Device) {
    // A summary whose 259th UTF-16 unit is the first half of an emoji's pair.
    MarksDevice device;
    // The emoji takes two UTF-16 units, 259 and 260, after the 258 letters. A plain cut at 259
    // would keep half of it, so the stored text has to stop at 258.
    const std::string summary = std::string(258, 'a') + "\xF0\x9F\x98\x80" + "tail";
    const std::string calendar =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "DTSTART;VALUE=DATE:20270301\r\nSUMMARY:" +
        summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    kb::test::HostRun r = device.Import("-", {}, calendar);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("is cut to 259 characters"), std::string::npos) << r.out;
    // Half a pair has no UTF-8 form, so leaving it in would bring up the code page message on a
    // device that can hold every character.
    EXPECT_EQ(r.out.find("code page cannot hold"), std::string::npos) << r.out;
    EXPECT_EQ(device.Days(), "01.03.2027 " + std::string(258, 'a') + "\n");
}

TEST(HostMarks, MarksOfACrLfDaysTxtExportAsOneLineAndAreAlreadyThereOnImport) {
    MarksDevice device;
    // Written on a desktop: each mark's text ends with the CR of its line end.
    device.SetDays("01.01.0000 New Year\r\n05.03.2027 Dentist\r\n");
    const std::string text = device.Export();
    // The summary must be followed directly by the line end; a CR kept from Days.txt would stand
    // between them and the search would fail.
    EXPECT_NE(text.find("SUMMARY:New Year\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY:Dentist\r\n"), std::string::npos) << text;
    kb::test::HostRun r = device.Import("-", {}, text);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("added 0, already there 2, skipped 0")) << r.out;
    // Since nothing was added, the file keeps its CR LF line ends.
    EXPECT_EQ(device.Days(), "01.01.0000 New Year\r\n05.03.2027 Dentist\r\n");
}

TEST(HostMarks, PastTheEightiethRecordTheImportSaysWhichMarksTheItemDoesNotShow) {
    MarksDevice device;
    // This mark takes the first record, so Event n is record n + 1: Event 79 is the 80th and last
    // one shown, and Events 80 to 85 are the 6 past it.
    device.SetDays("01.01.0000 New Year\n");
    kb::test::HostRun r = device.Import(Fixture("many-events.ics"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("added 85, already there 0, skipped 0")) << r.out;
    EXPECT_TRUE(
        r.Has("Days.txt holds 6 marks past the first 80; the item shows only the first "
              "80. Past them:"))
        << r.out;
    for (const char* line : {"  24.03.2027 Event 80", "  01.04.2027 Event 85"})
        EXPECT_TRUE(r.Has(line)) << line << "\n" << r.out;
    EXPECT_FALSE(r.Has("  23.03.2027 Event 79")) << r.out;

    // Nothing is lost: every mark has its line, and a second import finds them all there.
    const std::string days = device.Days();
    // One seeded mark and 85 added ones give 86 lines.
    EXPECT_EQ(std::count(days.begin(), days.end(), '\n'), 86) << days;
    EXPECT_NE(days.find("\n01.04.2027 Event 85\n"), std::string::npos) << days;
    kb::test::HostRun again = device.Import(Fixture("many-events.ics"));
    EXPECT_TRUE(again.Has("added 0, already there 85, skipped 0")) << again.out;
    EXPECT_EQ(device.Days(), days);
    // The export holds the marks past the 80th too.
    const std::string text = device.Export();
    EXPECT_NE(text.find("SUMMARY:Event 85\r\n"), std::string::npos);
}

TEST(HostMarks, TheReportNamesEachEntryThatGaveNoMarkAndADryRunWritesNothing) {
    MarksDevice device;
    device.SetDays("24.12.2026 Shopping\n");
    const std::string before = device.Days();
    kb::test::HostRun dry = device.Import(Fixture("cancelled.ics"), {"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const std::vector<std::string> report = {
        "line 4: skipped \"Called off\": cancelled",
        "line 18: skipped \"Choir\": a cancelled occurrence",
        "added 4, already there 0, skipped 2 (dry run: nothing written)",
    };
    // The whole output is compared, so a dry run may print no line beyond these three.
    EXPECT_EQ(dry.lines, report);
    EXPECT_EQ(device.Days(), before);

    kb::test::HostRun real = device.Import(Fixture("cancelled.ics"));
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(real.lines[0], report[0]);
    EXPECT_EQ(real.lines[1], report[1]);
    EXPECT_EQ(real.lines[2], "added 4, already there 0, skipped 2");
    // The new marks stand in date order after the earlier Shopping mark; the four added are Still
    // on and three Choir dates.
    EXPECT_EQ(device.Days(),
              "24.12.2026 Shopping\n02.04.2027 Still on\n05.04.2027 Choir\n20.04.2027 Choir\n"
              "26.04.2027 Choir\n");
}

TEST(HostMarks, ADryRunOnADeviceWithoutDaysTxtLeavesItMissing) {
    MarksDevice device;
    kb::test::HostRun r = device.Import(Fixture("holidays.ics"), {"--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.Has("added 9, already there 0, skipped 2 (dry run: nothing written)")) << r.out;
    // Even an empty Days.txt would count as a write.
    EXPECT_FALSE(kb::test::FileExists(device.DaysPath()));
}

// bytes is a std::string because one case contains NUL bytes, and error is the text expected right
// after the "<stdin>: " prefix; it may be only the start of the message.
struct RefusedFile {
    const char* name;
    std::string bytes;
    std::string error;
};

using kb::test::PrintTo;

class MarksRefused : public testing::TestWithParam<RefusedFile> {};

TEST_P(MarksRefused, NamesTheLineAndLeavesDaysTxtAsItWas) {
    MarksDevice device;
    device.SetDays("01.01.0000 New Year\n15.03.2027 Kept\n");
    const std::string before = device.Days();
    kb::test::HostRun r = device.Import("-", {}, GetParam().bytes);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("<stdin>: " + GetParam().error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Days.txt is unchanged"), std::string::npos) << r.err;
    // A refused file gives no report at all: the reason goes to standard error only.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(device.Days(), before);
}

const std::string kGood =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
    "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20270301\r\nSUMMARY:Fine\r\nEND:VEVENT\r\n";

// Line numbers follow from the nine lines of kGood: in BrokenFold the appended lines are 10 to 13,
// and the 13th neither starts with a space nor has a property form. OverTheBound adds 11 MiB
// against a bound of 10 MiB. Utf16 passes its length, 2 bytes of mark and 10 of text, because the
// string would otherwise end at the first NUL; its literal is split so that the B is not read as
// part of the hex escape.
const RefusedFile kRefusedFiles[] = {
    {"NotICalendar", "01.05.2027 Party\n", "line 1: not iCalendar"},
    {"Truncated", kGood, "line 9: the file ends inside the VCALENDAR begun at line 1"},
    // A good event first: nothing of the file is added when a later line is bad.
    {"BrokenFold",
     kGood + "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Folded\r\nwithout a space\r\n"
             "END:VEVENT\r\nEND:VCALENDAR\r\n",
     "line 13:"},
    {"UnknownTimeZone",
     kGood + "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;TZID=Nowhere/Atlantis:20270301T100000\r\n"
             "END:VEVENT\r\nEND:VCALENDAR\r\n",
     "line 12: unknown time zone \"Nowhere/Atlantis\""},
    {"OverTheBound", kGood + std::string(11 * 1024 * 1024, 'x'), "more than 10485760 bytes"},
    {"NestedTooDeep",
     kGood + "BEGIN:VEVENT\r\nUID:b\r\n" +
         [] {
             std::string nested;
             for (int i = 0; i < 100000; ++i) nested += "BEGIN:X\r\n";
             return nested;
         }(),
     "line 18: entries nested more than 8 deep"},
    {"Utf16",
     std::string("\xFF\xFE"
                 "B\0E\0G\0I\0N\0",
                 12),
     "line 1: the text is UTF-16"},
};

INSTANTIATE_TEST_SUITE_P(HostMarks, MarksRefused, testing::ValuesIn(kRefusedFiles),
                         kb::test::CaseName());

TEST(HostMarks, ADaysTxtTheStoreDoesNotReadIsNeitherExportedEmptyNorReplaced) {
    MarksDevice device;
    // Past the store's bound: a sparse file of 129 MiB.
    device.SetDays("01.01.0000 New Year\n");
    ASSERT_EQ(truncate(device.DaysPath().c_str(), 129L * 1024 * 1024), 0);
    // Run is called directly because Export expects exit code 0.
    kb::test::HostRun exported =
        kb::test::Run({"marks", "export", "-", "--root", device.root(), "--clock", kClock});
    EXPECT_EQ(exported.exitCode, 1);
    // An empty calendar here would look like a device that has no marks.
    EXPECT_TRUE(exported.out.empty());
    EXPECT_NE(exported.err.find("Days.txt cannot be read whole"), std::string::npos)
        << exported.err;
    kb::test::HostRun imported = device.Import(Fixture("holidays.ics"));
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_NE(imported.err.find("Days.txt cannot be read whole"), std::string::npos)
        << imported.err;
    // The size alone shows that the file was not replaced, without reading 129 MiB back.
    struct stat st;
    ASSERT_EQ(stat(device.DaysPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 129L * 1024 * 1024);
}

TEST(HostMarks, AHundredMegabyteFileIsRefusedUnread) {
    MarksDevice device;
    device.SetDays("01.01.0000 New Year\n");
    kb::test::TempDir dir;
    const std::string path = dir / "huge.ics";
    kb::test::WriteFile(path, kGood);
    // Extends the short calendar to 104857600 bytes without writing them. The message gives this
    // exact size, which can be known beforehand for a named file; the OverTheBound case comes
    // through standard input and reports only that the bound was passed.
    ASSERT_EQ(truncate(path.c_str(), 100 * 1024 * 1024), 0);
    kb::test::HostRun r = device.Import(path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the file has 104857600 bytes; at most 10485760 are read"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(device.Days(), "01.01.0000 New Year\n");
}

}  // namespace
