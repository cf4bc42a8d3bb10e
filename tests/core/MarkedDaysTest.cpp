// Tests of reading and writing Days.txt: the scan, both code pages, lookups, the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MarkedDays.h"
#include "ScratchDevice.h"
#include "TestText.h"

namespace {

using namespace kb::test;

// A record copied out of a table, so expectations can compare it with == after the table has
// changed. Months count from zero and days from one: 25 December is month 11, day 25. Year 0 marks
// the day in every year.
struct Mark {
    int year, month, day;
    std::u16string text;
    bool operator==(const Mark&) const = default;
};

// GoogleTest finds this by argument lookup when a comparison fails; without it a Mark would be
// shown as raw bytes.
void PrintTo(const Mark& m, std::ostream* os) {
    *os << "(" << m.year << ", " << m.month << ", " << m.day << ", \"" << Utf8(m.text) << "\")";
}

std::unique_ptr<MarkedDayTable> NewTable() {
    auto table = std::make_unique<MarkedDayTable>();
    *table = MarkedDayTable{};
    return table;
}

// Goes through Record with indices below the count, so whatever lies in later slots is not seen
// here; the tests look at those with SlotClear. Each text is copied up to its first NUL.
std::vector<Mark> Marks(const MarkedDayTable& table) {
    std::vector<Mark> out;
    for (int i = 0; i < MarkedDayCount(table); ++i) {
        const MarkedDay& r = Record(table, i);
        out.push_back({r.year, r.month, r.day, std::u16string(r.text)});
    }
    return out;
}

// Only the first character of the text is checked, which is enough to make it an empty string.
bool SlotClear(const MarkedDay& r) {
    return r.year == 0 && r.month == 0 && r.day == 0 && r.text[0] == 0;
}

// Binary mode keeps carriage returns and single-byte letters as they are. A file that cannot be
// opened gives an empty string, so a test using it fails at its comparison.
std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(KB_CORE_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The month counts from 1 here, as in SYSTEMTIME, but from 0 in a mark: Today(2009, 6, 15) is the
// day of the mark {2009, 5, 15}.
SYSTEMTIME Today(int year, int month1, int day) {
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month1);
    t.wDay = WORD(day);
    return t;
}

// The same folder in two spellings: this one is passed to the store, while kDaysFile is relative
// to the scratch device's root. They must change together, or the tests would look at a file the
// store never touches.
const WCHAR kInstallation[] = TEXT("\\Program Files\\Korbintal");
const char kDaysFile[] = "Program Files/Korbintal/Days.txt";

// The names of this process's new file: Days.txt.<id>.new, then Days.txt.<id>.<k>.new.
std::string NewFileName(int k) {
    // The id is that of the calling process, so these names match only writes made in the test
    // process itself, not those of a forked child.
    std::string name = std::string(kDaysFile) + "." + std::to_string(getpid());
    if (k > 0) name += "." + std::to_string(k);
    return name + ".new";
}

// A device with an install folder, and one table.
class MarksOnDevice : public testing::Test {
protected:
    explicit MarksOnDevice(ce::CodePage page = ce::CodePage::Utf8)
        : device_({.codePage = page, .installFolder = true}), table_(NewTable()) {}
    // The destructor body runs before the members are destroyed, so the table is still there when
    // its remembered lines are released.
    ~MarksOnDevice() override { FreeMarkedDayRest(*table_); }

    // Replaces the file first and then reads it through the store, so each call is a fresh read
    // into the same table.
    void ReadFrom(const std::string& bytes) {
        device_.WriteFile(kDaysFile, bytes);
        ReadMarkedDays(*table_, kInstallation);
    }
    // Drops the result and passes no repaint callback; tests that need either call WriteMarkedDays
    // themselves.
    void Write(const SYSTEMTIME& today) { WriteMarkedDays(*table_, kInstallation, today, nullptr); }
    std::string FileBytes() const { return device_.ReadFile(kDaysFile); }

    ScratchDevice device_;
    std::unique_ptr<MarkedDayTable> table_;
};

struct ReadCase {
    const char* label;
    // May hold a NUL if the length is given. In the NUL case below 26 is 12 bytes of the first
    // line, the NUL and 13 bytes of the second line; the literal is split there because \002 would
    // be read as one octal escape.
    std::string bytes;
    std::vector<Mark> marks;
};

// The 41 characters past the 259 that fit must be passed over without spoiling the record on the
// next line.
std::string LongLine() {
    return "01.02.2003 " + std::string(300, 'x') + "\n04.05.2006 after\n";
}

// A record starts at a digit with a full stop two places on, so 1.1.2009 holds none, while "Meet
// at 10.30" gives day 10 and month 30, stored as 29. A number that cannot be read counts as 0, and
// so an unread month is stored as -1: "05.xx.2009 t" gives {0, -1, 5} and no text. Once a record
// has started, the rest of its line is its text or is skipped.
const ReadCase kReadCases[] = {
    {"Example",
     "25.12.0000 Christmas\n09.05.2009 Victory\n",
     {{0, 11, 25, u"Christmas"}, {2009, 4, 9, u"Victory"}}},
    {"LastLineWithoutLineFeed", "01.02.2003 end", {{2003, 1, 1, u"end"}}},
    {"OneDigitDaysAreNoMarks", "1.1.2009 a\n2.3.2010 b\n", {}},
    {"TimeInsideALine", "Meet at 10.30\n", {{0, 29, 10, u""}}},
    {"MonthNotRead", "05.xx.2009 t\n", {{0, -1, 5, u""}}},
    {"SignsAndSpaces", "01.+2. -3 t\n", {{-3, 1, 1, u"t"}}},
    {"LeadingSpacesLostCarriageReturnKept", "01.01.2000    text \r\n", {{2000, 0, 1, u"text \r"}}},
    {"CrLfLines", "01.01.2000 a\r\n02.02.2000 b\r\n", {{2000, 0, 1, u"a\r"}, {2000, 1, 2, u"b\r"}}},
    {"NulEndsALineAndTheScanGoesOn",
     std::string("01.01.2000 a\0"
                 "02.02.2000 b\n",
                 26),
     {{2000, 0, 1, u"a"}, {2000, 1, 2, u"b"}}},
    {"ByteOrderMarkPassedOver",
     "\xEF\xBB\xBF"
     "01.01.2000 a\n",
     {{2000, 0, 1, u"a"}}},
    {"BadByteSpoilsOneCharacter",
     "01.01.2000 a\xFF"
     "b\n02.02.2000 ok\n",
     {{2000, 0, 1, u"a\uFFFDb"}, {2000, 1, 2, u"ok"}}},
    // The record starts at the "0" (a full stop two places on) and only its day is read.
    {"BadByteInANumberLine",
     "0\xFF.01.2000 a\n02.02.2000 ok\n",
     {{0, -1, 0, u""}, {2000, 1, 2, u"ok"}}},
    {"NoText", "03.04.2005\n03.04.2006   \n", {{2005, 3, 3, u""}, {2006, 3, 3, u""}}},
    {"RecordInsideJunk", "xx12.05.2009 y\n", {{2009, 4, 12, u"y"}}},
    {"YearOfFiveDigits", "01.01.12345 big\n", {{12345, 0, 1, u"big"}}},
    {"Cyrillic", "07.01.0000 Рождество\n", {{0, 0, 7, u"Рождество"}}},
    {"LongLineKeeps259",
     LongLine(),
     {{2003, 1, 1, std::u16string(259, u'x')}, {2006, 4, 4, u"after"}}},
    {"Empty", "", {}},
};

// MarksOnDevice is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class ReadMarks : public MarksOnDevice, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadMarks, ScanLikeTheFormattedScan) {
    const ReadCase& c = GetParam();
    ReadFrom(c.bytes);
    EXPECT_EQ(Marks(*table_), c.marks);
    // Slots past the count must be zero, not just out of reach.
    for (int i = MarkedDayCount(*table_); i < MaxMarkedDays; ++i)
        EXPECT_TRUE(SlotClear(table_->days[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadMarks, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             // The label becomes part of the test name, so it must be unique and
                             // made of letters, digits and underscores.
                             return std::string(info.param.label);
                         });

// What both device fixture files must read as. The 10.00 in the third text starts no record, since
// the text runs to the end of its line, and the fourth keeps the carriage return of a CR LF line
// end.
const std::vector<Mark> kFixtureMarks = {
    {0, 0, 1, u"Новый год"},
    {0, 2, 8, u"Международный женский день"},
    {2009, 4, 9, u"День Победы — парад в 10.00"},
    {2010, 5, 12, u"День России «выходной» №1\r"},
    {2030, 11, 31, u"Ёлка"},
};

class Cp1251Device : public MarksOnDevice {
protected:
    Cp1251Device() : MarksOnDevice(ce::CodePage::Cp1251) {}
};

TEST_F(Cp1251Device, ReadsADeviceFile) {
    ReadFrom(FixtureBytes("device-cp1251.txt"));
    EXPECT_EQ(Marks(*table_), kFixtureMarks);
}

TEST_F(Cp1251Device, WritesCyrillicAsSingleBytesAndUnencodableAsQuestionMarks) {
    // Year 0 is written as 0000 and is not purged, whatever today is.
    AppendMark(*table_, 0, 0, 7, u"Рождество");
    // Neither the accented e nor the two symbols exist in code page 1251. The last one is a
    // surrogate pair in UTF-16 but must give one question mark, not two.
    AppendMark(*table_, 2030, 0, 1, u"Café ☺ \U0001F600");
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(),
              "07.01.0000 \xD0\xEE\xE6\xE4\xE5\xF1\xF2\xE2\xEE\n01.01.2030 Caf? ? ?\n");
    // Reading back shows that the loss is in the file: the table now holds the question marks too.
    ReadMarkedDays(*table_, kInstallation);
    EXPECT_EQ(Marks(*table_),
              (std::vector<Mark>{{0, 0, 7, u"Рождество"}, {2030, 0, 1, u"Caf? ? ?"}}));
}

TEST_F(MarksOnDevice, ReadsTheUtf8FileAsTheCp1251OneOnItsDevice) {
    ReadFrom(FixtureBytes("device-utf8.txt"));
    EXPECT_EQ(Marks(*table_), kFixtureMarks);
}

TEST_F(MarksOnDevice, ACp1251FileOnAUtf8DeviceKeepsEveryDate) {
    // Every Cyrillic byte is invalid UTF-8: the texts are spoilt, the marks are not lost.
    ReadFrom(FixtureBytes("device-cp1251.txt"));
    std::vector<Mark> marks = Marks(*table_);
    // Must stop the test on a mismatch, because the loop indexes both vectors by the same i.
    ASSERT_EQ(marks.size(), kFixtureMarks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].year, kFixtureMarks[i].year);
        EXPECT_EQ(marks[i].month, kFixtureMarks[i].month);
        EXPECT_EQ(marks[i].day, kFixtureMarks[i].day);
        EXPECT_FALSE(marks[i].text.empty()) << i;
    }
    // "Новый год" is five letters, a space and three letters, each letter one byte in code page
    // 1251, so every letter turns into one U+FFFD and the space survives.
    EXPECT_EQ(Utf8(marks[0].text), "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD");
}

std::string NumberedLines(int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
        char line[64];
        snprintf(line, sizeof line, "%02d.%02d.%04d mark %d\n", 1 + i % 28, 1 + i % 12, 2030 + i,
                 i);
        out += line;
    }
    return out;
}

TEST_F(MarksOnDevice, LinesAfterThe80thRecordAreKeptAndWrittenBackUnchanged) {
    // One line that is a record, one that is not and ends in CR LF, and one without a line feed:
    // all three must come back byte for byte.
    const std::string rest = "05.05.2100 eighty-one\njunk 1.1.2009 line\r\n06.06.2100 no line feed";
    ReadFrom(NumberedLines(0, 80) + rest);
    ASSERT_EQ(MarkedDayCount(*table_), MaxMarkedDays);
    EXPECT_EQ(Utf8(Record(*table_, 79).text), "mark 79");

    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), NumberedLines(0, 80) + rest);

    // With a record gone, the next read takes the first remembered line into the table.
    ClearMarkDate(*table_, 0);
    // The write drops the cleared record and leaves 79 in the table, but it does not fill the gap:
    // the remembered lines stay behind them as they were until the next read.
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), NumberedLines(1, 79) + rest);
    ReadMarkedDays(*table_, kInstallation);
    ASSERT_EQ(MarkedDayCount(*table_), MaxMarkedDays);
    EXPECT_EQ(Utf8(Record(*table_, 79).text), "eighty-one");
    // The file's bytes do not change, though "eighty-one" is now written from the table and only
    // the last two lines from the remembered rest.
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), NumberedLines(1, 79) + "05.05.2100 eighty-one\n" +
                               "junk 1.1.2009 line\r\n06.06.2100 no line feed");
}

// Context must point to a std::vector<Mark>, as RestMarks passes it. The text is copied, so
// nothing refers to the mark after the call.
void CollectMark(const MarkedDay& mark, void* context) {
    static_cast<std::vector<Mark>*>(context)->push_back(
        {mark.year, mark.month, mark.day, std::u16string(mark.text)});
}

std::vector<Mark> RestMarks(const MarkedDayTable& table) {
    std::vector<Mark> marks;
    ForEachRestMark(table, CollectMark, &marks);
    return marks;
}

TEST_F(MarksOnDevice, TheRestReadsAsTheTableWouldAndTakesNewMarksAfterIt) {
    const std::string rest =
        "05.05.2100 eighty-one\njunk 1.1.2009 line\r\nxx12.05.2009 y\n\n06.06.2100 no line feed";
    ReadFrom(NumberedLines(0, 80) + rest);
    // Three marks from five lines: the junk line and the empty one give none, and xx12.05.2009 is
    // found inside its line just as in a table read.
    EXPECT_EQ(RestMarks(*table_), (std::vector<Mark>{{2100, 4, 5, u"eighty-one"},
                                                     {2009, 4, 12, u"y"},
                                                     {2100, 5, 6, u"no line feed"}}));
    // The last line had no line feed: the new mark gets a line of its own.
    ASSERT_TRUE(AppendRestMark(*table_, 2101, 0, 1, u"new"));
    ASSERT_TRUE(AppendRestMark(*table_, 0, 11, 25, u"newer"));
    Write(Today(2025, 1, 1));
    // Only the first new mark needs an added line feed; its own line ends in one, so the second
    // follows directly.
    EXPECT_EQ(FileBytes(), NumberedLines(0, 80) + rest + "\n01.01.2101 new\n25.12.0000 newer\n");
    ReadMarkedDays(*table_, kInstallation);
    const std::vector<Mark> after = RestMarks(*table_);
    // The three marks read from the old rest and the two added ones, in file order.
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[4], (Mark{0, 11, 25, u"newer"}));
}

TEST_F(Cp1251Device, AMarkAddedAfterTheRestIsInTheCodePage) {
    ReadFrom(NumberedLines(0, 80) + "05.05.2100 \xC5\xEB\xEA\xE0\n");  // "Елка"
    EXPECT_EQ(RestMarks(*table_), (std::vector<Mark>{{2100, 4, 5, u"Елка"}}));
    // The snowman is not in the code page and becomes a question mark, while the remembered line
    // before it keeps its bytes.
    ASSERT_TRUE(AppendRestMark(*table_, 2101, 0, 7, u"Рождество ☃"));
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), NumberedLines(0, 80) +
                               "05.05.2100 \xC5\xEB\xEA\xE0\n"
                               "07.01.2101 \xD0\xEE\xE6\xE4\xE5\xF1\xF2\xE2\xEE ?\n");
}

TEST_F(MarksOnDevice, EightyFiveLinesGiveEighty) {
    ReadFrom(NumberedLines(0, 85));
    EXPECT_EQ(MarkedDayCount(*table_), MaxMarkedDays);
    EXPECT_EQ(Utf8(Record(*table_, 0).text), "mark 0");
    // Appending to a full table changes nothing; the five lines past the 80th do not count as
    // marks in it.
    AppendMark(*table_, 2030, 0, 1, u"one more");
    EXPECT_EQ(MarkedDayCount(*table_), MaxMarkedDays);
}

TEST_F(MarksOnDevice, ReadingAgainReplacesTheTable) {
    ReadFrom(NumberedLines(0, 5));
    std::vector<Mark> first = Marks(*table_);
    // A second read of the same file must not add its records to those already there.
    ReadMarkedDays(*table_, kInstallation);
    EXPECT_EQ(Marks(*table_), first);
    // Three records after five: slots 3 and 4 held marks and must be cleared.
    ReadFrom(NumberedLines(0, 3));
    EXPECT_EQ(MarkedDayCount(*table_), 3);
    EXPECT_TRUE(SlotClear(table_->days[3]));
    EXPECT_TRUE(SlotClear(table_->days[4]));
}

TEST_F(MarksOnDevice, MissingFileIsCreatedEmpty) {
    // Fills the table first, so the count of 0 below shows that reading a missing file empties it.
    ReadFrom("01.01.2000 a\n");
    std::filesystem::remove(device_.Path(kDaysFile));
    ReadMarkedDays(*table_, kInstallation);
    EXPECT_EQ(MarkedDayCount(*table_), 0);
    ASSERT_TRUE(device_.Exists(kDaysFile));
    EXPECT_EQ(FileBytes(), "");
}

TEST_F(MarksOnDevice, MissingFolderCreatesNothing) {
    // This mark must be gone after the read, although no file could be opened or made.
    AppendMark(*table_, 2030, 0, 1, u"x");
    ReadMarkedDays(*table_, TEXT("\\No Such Folder"));
    EXPECT_EQ(MarkedDayCount(*table_), 0);
    EXPECT_FALSE(device_.Exists("No Such Folder"));
    int repaints = 0;
    // The repaint callback here is a lambda without captures, so it reaches the local count
    // through a static pointer that is set on each run.
    static int* counter;
    counter = &repaints;
    AppendMark(*table_, 2030, 0, 1, u"x");
    WriteMarkedDays(*table_, TEXT("\\No Such Folder"), Today(2025, 1, 1), [] { ++*counter; });
    // The repaint runs even though nothing could be saved, and the unsaved mark stays in the
    // table.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(MarkedDayCount(*table_), 1);
    EXPECT_FALSE(device_.Exists("No Such Folder"));
}

TEST_F(MarksOnDevice, EmptyInstallationMeansTheRoot) {
    // Lies directly in the device's root, with no installation folder in its path.
    device_.WriteFile("Days.txt", "01.01.2000 at the root\n");
    ReadMarkedDays(*table_, TEXT(""));
    EXPECT_EQ(Marks(*table_), (std::vector<Mark>{{2000, 0, 1, u"at the root"}}));
}

TEST_F(MarksOnDevice, WritesTheLineForms) {
    AppendMark(*table_, 0, 11, 25, u"Christmas");
    AppendMark(*table_, 2009, 4, 9, u"Victory");
    AppendMark(*table_, 12345, 0, 1, u"");
    // Today is before 9 May 2009, so the dated mark is not purged.
    Write(Today(2009, 1, 1));
    // An empty text still leaves the space after the year, and a year of more than four digits is
    // written in full.
    EXPECT_EQ(FileBytes(), "25.12.0000 Christmas\n09.05.2009 Victory\n01.01.12345 \n");
}

TEST_F(MarksOnDevice, EmptyTableGivesAnEmptyFile) {
    ReadFrom("01.01.2000 old\n");
    // Only the date is cleared; the record is dropped by the write that follows.
    ClearMarkDate(*table_, 0);
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), "");
    EXPECT_FALSE(device_.Exists(NewFileName(0)));
}

TEST_F(MarksOnDevice, PurgeComparesFieldByField) {
    // Today 15 June 2009.
    AppendMark(*table_, 2009, 5, 15, u"today");
    // Dropped: the year and month are equal to today's and the day is smaller.
    AppendMark(*table_, 2009, 5, 14, u"yesterday");
    // Kept although the date is past: its month, 11, is greater than today's 5, and one greater
    // field is enough.
    AppendMark(*table_, 2008, 11, 1, u"december last year");
    // Kept in the same way by its day, 20 against 15.
    AppendMark(*table_, 2009, 0, 20, u"twentieth of january");
    // Dropped: year, month and day are all smaller than today's.
    AppendMark(*table_, 2008, 4, 1, u"may last year");
    AppendMark(*table_, 0, 0, 1, u"yearly");
    // Dropped in spite of its later year, because day 0 is no date.
    AppendMark(*table_, 2010, 0, 0, u"no day");
    AppendMark(*table_, 2010, 1, 1, u"next year");
    WriteMarkedDays(*table_, kInstallation, Today(2009, 6, 15), nullptr);
    EXPECT_EQ(Marks(*table_), (std::vector<Mark>{{2009, 5, 15, u"today"},
                                                 {2008, 11, 1, u"december last year"},
                                                 {2009, 0, 20, u"twentieth of january"},
                                                 {0, 0, 1, u"yearly"},
                                                 {2010, 1, 1, u"next year"}}));
    // Three of the eight records are gone; the other five move up in their old order and the slots
    // behind them are cleared.
    for (int i = 5; i < MaxMarkedDays; ++i) EXPECT_TRUE(SlotClear(table_->days[i])) << i;
    EXPECT_EQ(FileBytes(),
              "15.06.2009 today\n01.12.2008 december last year\n20.01.2009 twentieth of january\n"
              "01.01.0000 yearly\n01.02.2010 next year\n");
}

TEST_F(MarksOnDevice, RepaintRunsAfterTheFileIsInPlace) {
    // Both are static because the callback has no captures.
    static std::string seen;
    static ScratchDevice* device;
    device = &device_;
    // Tells a callback that never ran from one that found an empty file.
    seen = "not called";
    AppendMark(*table_, 2030, 0, 1, u"new");
    WriteMarkedDays(*table_, kInstallation, Today(2025, 1, 1),
                    [] { seen = device->ReadFile(kDaysFile); });
    EXPECT_EQ(seen, "01.01.2030 new\n");
}

TEST_F(MarksOnDevice, EveryWrittenLineReadsBack) {
    // Trailing spaces, a tab and a time at the start of the text must all survive. The last text
    // is 259 characters but 518 bytes of UTF-8, so the limit has to count characters, not bytes.
    std::vector<std::u16string> texts = {u"",
                                         u"a",
                                         u"trailing spaces  ",
                                         u"Пятница, 13-е",
                                         u"emoji \U0001F600",
                                         u"tab\tinside",
                                         u"10.30 a time",
                                         std::u16string(259, u'ж')};
    // Every text gets a different date after 2025, so nothing is purged and a lost or swapped
    // record would show.
    for (size_t i = 0; i < texts.size(); ++i)
        AppendMark(*table_, int(2030 + i), int(i % 12), int(1 + i), texts[i].c_str());
    AppendMark(*table_, 0, 11, 31, u"yearly");
    std::vector<Mark> written = Marks(*table_);
    Write(Today(2025, 1, 1));
    ReadMarkedDays(*table_, kInstallation);
    EXPECT_EQ(Marks(*table_), written);
}

TEST_F(MarksOnDevice, LeadingWhiteSpaceOfATextIsLost) {
    // The reader skips white space between the year and the text, so the two spaces are written
    // but do not come back.
    AppendMark(*table_, 2030, 0, 1, u"  indented");
    Write(Today(2025, 1, 1));
    ReadMarkedDays(*table_, kInstallation);
    EXPECT_EQ(Utf8(Record(*table_, 0).text), "indented");
}

// A write that fails leaves the old file whole: the new content goes to a file beside it.
class FailedWrite : public MarksOnDevice {
protected:
    // The third mark is only in the table, so a write that went through would change the file, and
    // the comparison with kOld tells failure from success.
    void SetUp() override {
        ReadFrom(kOld);
        ASSERT_EQ(MarkedDayCount(*table_), 2);
        AppendMark(*table_, 2040, 0, 1, std::u16string(200, u'n').c_str());
    }
    static constexpr const char* kOld = "01.01.2030 first\n02.02.2030 second\n";
};

TEST_F(FailedWrite, EveryNameForTheNewFileTaken) {
    // Folders cannot be deleted to make room, so every name of this process stays taken.
    for (int k = 0; k < 16; ++k) std::filesystem::create_directories(device_.Path(NewFileName(k)));
    // Static so the captureless callback can reach it, and set to zero here so that a repeated run
    // starts afresh.
    static int repaints;
    repaints = 0;
    EXPECT_FALSE(WriteMarkedDays(*table_, kInstallation, Today(2025, 1, 1), [] { ++repaints; }));
    EXPECT_EQ(FileBytes(), kOld);
    EXPECT_EQ(repaints, 1);
    // The mark that could not be saved is still in the table, so a later write can save it.
    EXPECT_EQ(MarkedDayCount(*table_), 3);
}

// The new file is made for this write, never opened through what has its name: a file left
// by an earlier process of the same id is replaced, a link is removed as a link (what it
// points to, outside the device, is left as it was), and a folder is passed by.
TEST_F(MarksOnDevice, WhatHasTheNewFilesNameIsNeverWrittenThrough) {
    ReadFrom("01.01.2030 first\n");
    // Next to the device's root, not inside it, so a write through the link would show up here.
    const std::string outside = device_.Root() + "-outside.txt";
    { std::ofstream(outside) << "outside\n"; }
    struct Left {
        const char* name;
        std::function<void()> make;
    };
    // The folder comes last because it is not removed: it keeps the first name taken until the end
    // of the test.
    const std::vector<Left> cases = {
        {"a cut-off write's file", [&] { device_.WriteFile(NewFileName(0), "half a wri"); }},
        {"a link out of the device",
         [&] { std::filesystem::create_symlink(outside, device_.Path(NewFileName(0))); }},
        {"a folder", [&] { std::filesystem::create_directories(device_.Path(NewFileName(0))); }},
    };
    // A new year each round, so the line found in the file must come from that round's write.
    int year = 2031;
    for (const Left& left : cases) {
        left.make();
        AppendMark(*table_, year, 0, 2, u"added");
        EXPECT_TRUE(WriteMarkedDays(*table_, kInstallation, Today(2025, 1, 1), nullptr))
            << left.name;
        EXPECT_NE(FileBytes().find("02.01." + std::to_string(year) + " added\n"), std::string::npos)
            << left.name;
        // Had the new file been opened through the link, the rename would have put the link in the
        // place of Days.txt.
        EXPECT_FALSE(std::filesystem::is_symlink(device_.Path(kDaysFile))) << left.name;
        ++year;
    }
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside\n");
    EXPECT_TRUE(std::filesystem::is_directory(device_.Path(NewFileName(0))));
    // With the folder on the first name the save takes the next one, and its rename leaves nothing
    // under that name.
    EXPECT_FALSE(device_.Exists(NewFileName(1)));
    std::filesystem::remove(outside);
}

// Two processes that save at the same moment each get their own new file: every save of
// both succeeds and Days.txt is always one of the two tables, whole.
TEST_F(MarksOnDevice, TwoProcessesSavingAtOnceBothSucceed) {
    const std::string lines[2] = {"01.01.2030 from the first process\n",
                                  "02.02.2030 from the second process\n"};
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        children[who] = fork();
        if (children[who] == 0) {
            auto table = NewTable();
            // Child 0 appends 01.01.2030 and child 1 appends 02.02.2030, matching lines[0] and
            // lines[1].
            AppendMark(*table, 2030, who, who + 1,
                       who ? u"from the second process" : u"from the first process");
            for (int i = 0; i < 300; ++i)
                if (!WriteMarkedDays(*table, kInstallation, Today(2025, 1, 1), nullptr)) _exit(1);
            // _exit leaves at once, so the child neither runs the fixture's teardown nor goes on
            // with the rest of the tests.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        // Both children must have ended before the file is read, or a save could still be under
        // way.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    // Which table ends up in the file depends on the last rename, so either one is right, but a
    // mixture or a part is not.
    const std::string bytes = FileBytes();
    EXPECT_TRUE(bytes == lines[0] || bytes == lines[1]) << bytes;
    // No new file is left behind.
    for (const auto& entry :
         std::filesystem::directory_iterator(device_.Path("Program Files/Korbintal")))
        EXPECT_EQ(entry.path().filename(), "Days.txt");
}

// A Days.txt past the bound is not read, and so never written over: the sizes are made
// with ftruncate, so the files cost no storage. 2 GiB and more once overflowed a count.
TEST_F(MarksOnDevice, FileOverTheBoundIsNeitherReadNorReplaced) {
    // One byte over the bound, and 3 GiB, which does not fit in a signed 32-bit count.
    for (off_t size : {off_t(MaxDaysFileBytes) + 1, off_t(3) << 30}) {
        device_.WriteFile(kDaysFile, "01.01.2030 first\n");
        // Makes the file longer without changing its start, so the first line can still be
        // compared afterwards.
        ASSERT_EQ(truncate(device_.Path(kDaysFile).c_str(), size), 0);
        ReadMarkedDays(*table_, kInstallation);
        EXPECT_EQ(MarkedDayCount(*table_), 0) << size;
        // Gives the write something to save, so an unchanged file means that the write refused.
        AppendMark(*table_, 2031, 0, 2, u"added");
        static int repaints;
        repaints = 0;
        EXPECT_FALSE(
            WriteMarkedDays(*table_, kInstallation, Today(2025, 1, 1), [] { ++repaints; }));
        EXPECT_EQ(repaints, 1);
        EXPECT_EQ(std::filesystem::file_size(device_.Path(kDaysFile)), uintmax_t(size));
        std::ifstream in(device_.Path(kDaysFile), std::ios::binary);
        // Sixteen characters, the length of "01.01.2030 first", and a zero to end the string.
        char head[17] = {};
        in.read(head, 16);
        EXPECT_STREQ(head, "01.01.2030 first");
    }
    // Once the file is back under the bound it is read and written again.
    device_.WriteFile(kDaysFile, "01.01.2030 first\n");
    ReadMarkedDays(*table_, kInstallation);
    ASSERT_EQ(MarkedDayCount(*table_), 1);
    EXPECT_TRUE(WriteMarkedDays(*table_, kInstallation, Today(2025, 1, 1), nullptr));
}

TEST_F(FailedWrite, StorageFullPartWay) {
    // The file size limit stands in for full storage: the new file cannot grow past 40
    // bytes, so the write fails in the middle.
    struct sigaction ignore {
    }, old{};
    // By default this signal ends the process; ignored, it lets the write that meets the limit
    // fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The two old lines take 35 bytes and the third 212, so the limit falls inside the third line.
    // Only the soft limit is lowered, which lets the process raise it again.
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Write(Today(2025, 1, 1));
    // Restored before the first expectation, because the limit also applies to a log file that a
    // failure message might go to.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(FileBytes(), kOld);
    // The part that was written must be removed, not left beside Days.txt.
    EXPECT_FALSE(device_.Exists(NewFileName(0)));
    // Once there is room, the same table is written whole.
    Write(Today(2025, 1, 1));
    EXPECT_EQ(FileBytes(), std::string(kOld) + "01.01.2040 " + std::string(200, 'n') + "\n");
}

// Permissions do not bind the superuser, so as root the write runs in a child process that
// has given up its rights (the user nobody); the write's result comes back as its exit code.
int WriteWithoutPrivileges(MarkedDayTable& table, const ScratchDevice& device) {
    const SYSTEMTIME today = Today(2025, 1, 1);
    // 1 means saved and 0 means refused, the reverse of the usual exit code, so that 125 (rights
    // not given up) and -1 (child did not exit normally) cannot pass for a refusal.
    if (geteuid() != 0) return WriteMarkedDays(table, kInstallation, today, nullptr) ? 1 : 0;
    // The user nobody must be able to enter the device's root; otherwise the write would fail
    // there and not at the permission being tested.
    std::filesystem::permissions(device.Root(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
        // The child works on its own copy of the table; the parent's table stays as it was.
        _exit(WriteMarkedDays(table, kInstallation, today, nullptr) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FailedWrite, ReadOnlyFolder) {
    using std::filesystem::perms;
    // Days.txt itself may be written; the folder that the new file would go into may not.
    std::filesystem::permissions(device_.Path(kDaysFile),
                                 perms::owner_read | perms::owner_write | perms::group_read |
                                     perms::group_write | perms::others_read | perms::others_write);
    const std::string folder = device_.Path("Program Files/Korbintal");
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read |
                                             perms::group_exec | perms::others_read |
                                             perms::others_exec);
    const int written = WriteWithoutPrivileges(*table_, device_);
    // Write access comes back before the expectations, so the folder can be cleaned up whatever
    // they give.
    std::filesystem::permissions(folder, perms::owner_all);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(FileBytes(), kOld);
}

TEST_F(FailedWrite, ReadOnlyFileIsNotReplaced) {
    using std::filesystem::perms;
    // The folder is open to everyone, so the rename could replace the file: it must not.
    std::filesystem::permissions(device_.Path("Program Files/Korbintal"), perms::all);
    // With the folder open, the file's own missing write permission is the only thing left that
    // can stop the save.
    std::filesystem::permissions(device_.Path(kDaysFile),
                                 perms::owner_read | perms::group_read | perms::others_read);
    EXPECT_EQ(WriteWithoutPrivileges(*table_, device_), 0);
    EXPECT_EQ(FileBytes(), kOld);
}

// AppendMark gives -1 for a full table, which becomes a refusal of the change. Month 5 is June, so
// the line written is "01.06.2030 mine".
bool AppendLater(MarkedDayTable& table, void* /*context*/) {
    return AppendMark(table, 2030, 5, 1, u"mine") >= 0;
}

// The table was read before another writer changed the file: the change goes into the file
// as it is now, and the table follows the file.
TEST_F(MarksOnDevice, AChangeIsAppliedToTheFileAsItIsNow) {
    ReadFrom("01.01.2030 read before\n");
    // Changes the file without reading it, so the table still holds one mark.
    device_.WriteFile(kDaysFile, "01.01.2030 read before\n02.02.2030 added by another\n");
    EXPECT_TRUE(ChangeMarkedDays(*table_, kInstallation, Today(2024, 3, 14), AppendLater, nullptr,
                                 nullptr));
    EXPECT_EQ(FileBytes(),
              "01.01.2030 read before\n02.02.2030 added by another\n01.06.2030 mine\n");
    // The two marks now in the file and the appended one; the stale table alone would have given
    // two.
    EXPECT_EQ(MarkedDayCount(*table_), 3);
    // The lock file stays beside Days.txt, empty.
    EXPECT_EQ(device_.ReadFile("Program Files/Korbintal/Days.txt.lock"), "");
}

bool Refuse(MarkedDayTable&, void*) {
    return false;
}

// A change that cannot be made writes nothing; a change where the lock cannot be had (no
// folder to make it in) is kept in the table and reported as not saved.
TEST_F(MarksOnDevice, AChangeThatIsRefusedOrCannotBeLockedWritesNothing) {
    ReadFrom("01.01.2030 there\n");
    // False stands both for a change that was refused and for one that was made but not saved, so
    // the file and the table are checked as well.
    EXPECT_FALSE(
        ChangeMarkedDays(*table_, kInstallation, Today(2024, 3, 14), Refuse, nullptr, nullptr));
    EXPECT_EQ(FileBytes(), "01.01.2030 there\n");
    EXPECT_FALSE(ChangeMarkedDays(*table_, TEXT("\\Nowhere"), Today(2024, 3, 14), AppendLater,
                                  nullptr, nullptr));
    // The mark "there" is gone: the table was emptied for the folder that does not exist, and then
    // the change was made in it.
    EXPECT_EQ(Marks(*table_), (std::vector<Mark>{{2030, 5, 1, u"mine"}}));
    EXPECT_FALSE(device_.Exists("Nowhere"));
}

// The id of a process that has ended and been reaped.
DWORD EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie and its id still counts as a
    // process.
    waitpid(child, &status, 0);
    return DWORD(child);
}

// A save cut off between making its new file and the rename leaves Days.txt.<id>.new (or
// .<id>.<n>.new) behind. The next save removes those of ended processes; one of a running
// process may be that process's save under way, and names of another form are not the
// store's.
TEST_F(MarksOnDevice, ASaveRemovesTheNewFilesThatEndedProcessesLeft) {
    ReadFrom("01.01.2030 there\n");
    const std::string dead = std::to_string(EndedProcess());
    // The parent is sure to be another process and still running. The test's own id would not do,
    // as the save below uses those names itself.
    const std::string running = std::to_string(getppid());
    const std::string folder = "Program Files/Korbintal/";
    // The second name shows that letter case does not matter and that the numbered form is
    // recognised too.
    const std::vector<std::string> removed = {"Days.txt." + dead + ".new",
                                              "DAYS.TXT." + dead + ".3.new"};
    // In order: a process that is running, no process id at all, something after .new, and a
    // different file's name.
    const std::vector<std::string> kept = {"Days.txt." + running + ".new", "Days.txt.notes.new",
                                           "Days.txt." + dead + ".new.bak",
                                           "Other.txt." + dead + ".new"};
    for (const auto& name : removed) device_.WriteFile(folder + name, "cut off");
    for (const auto& name : kept) device_.WriteFile(folder + name, "keep");
    // Its name has the right form and an ended process's id, but it is a folder, and folders are
    // left alone.
    std::filesystem::create_directory(device_.Path(folder + "Days.txt." + dead + ".1.new"));
    Write(Today(2024, 3, 14));
    EXPECT_EQ(FileBytes(), "01.01.2030 there\n");
    for (const auto& name : removed) EXPECT_FALSE(device_.Exists(folder + name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(device_.Exists(folder + name)) << name;
    EXPECT_TRUE(
        std::filesystem::is_directory(device_.Path(folder + "Days.txt." + dead + ".1.new")));
}

// Indices out of the table are programming errors: the check stops the program there.
TEST(MarkedDayTableDeathTest, AnIndexOutsideTheTableBreaksAnInvariant) {
    // EXPECT_DEATH runs its statement in a child process, so all three checks see the same table
    // with one record.
    auto table = NewTable();
    AppendMark(*table, 2030, 0, 1, u"one");
    // Index 1 equals the count, the first index outside; the check is against the count, not the
    // 80 slots.
    EXPECT_DEATH(Record(*table, 1), "invariant broken: index >= 0 && index < table.count");
    EXPECT_DEATH(SetMarkText(*table, -1, u"x"), "invariant broken");
    EXPECT_DEATH(ClearMarkDate(*table, 1), "invariant broken");
}

TEST(MarkedDayTable, LookupTakesTheFirstMatch) {
    auto table = NewTable();
    AppendMark(*table, 0, 4, 9, u"yearly first");
    AppendMark(*table, 2009, 4, 9, u"dated");
    AppendMark(*table, 2010, 6, 1, u"dated first");
    AppendMark(*table, 0, 6, 1, u"yearly");
    // Both records for 9 May match, and the yearly one comes first in the table; being dated gives
    // no precedence.
    EXPECT_EQ(LookupMarkedDay(*table, 2009, 4, 9), MarkYearly);
    EXPECT_EQ(LookupMarkedDay(*table, 2010, 6, 1), MarkDated);
    // The dated mark is for 2010 only, so the search goes on to the yearly one.
    EXPECT_EQ(LookupMarkedDay(*table, 2011, 6, 1), MarkYearly);
    EXPECT_EQ(LookupMarkedDay(*table, 2010, 4, 10), MarkNone);
    EXPECT_EQ(LookupMarkedDay(*table, 2010, 5, 9), MarkNone);
    // Records past the count do not exist for the lookup.
    table->days[10] = MarkedDay{2020, 1, 1, {}};
    EXPECT_EQ(LookupMarkedDay(*table, 2020, 1, 1), MarkNone);
}

TEST(MarkedDayTable, FindDatedMarkFirstOrLastExactly) {
    auto table = NewTable();
    AppendMark(*table, 2030, 2, 3, u"a");
    AppendMark(*table, 0, 2, 3, u"yearly");
    AppendMark(*table, 2030, 2, 3, u"b");
    AppendMark(*table, 2031, 2, 3, u"c");
    EXPECT_EQ(FindDatedMark(*table, 2030, 2, 3, FindFirst), 0);
    EXPECT_EQ(FindDatedMark(*table, 2030, 2, 3, FindLast), 2);
    // Year 0 is compared like any other year here, so it finds the yearly mark, and a search for
    // 2030 does not.
    EXPECT_EQ(FindDatedMark(*table, 0, 2, 3, FindFirst), 1);
    EXPECT_EQ(FindDatedMark(*table, 2032, 2, 3, FindLast), -1);
    // Clears the date but keeps the slot and its text, so the indices of the later records stay
    // valid until a write compacts the table.
    ClearMarkDate(*table, 0);
    EXPECT_EQ(FindDatedMark(*table, 2030, 2, 3, FindFirst), 2);
    EXPECT_EQ(Utf8(Record(*table, 0).text), "a");
    // The yearly mark in slot 1 now comes before the remaining dated one in slot 2.
    EXPECT_EQ(LookupMarkedDay(*table, 2030, 2, 3), MarkYearly);
}

TEST(MarkedDayTable, AppendAndSetTextCutTo259AndStopAt80) {
    auto table = NewTable();
    const std::u16string longText(400, u'q');
    EXPECT_EQ(AppendMark(*table, 2030, 0, 1, longText.c_str()), 0);
    // The text buffer's last place is for the ending zero, so 259 of the 400 characters stay.
    EXPECT_EQ(lstrlenW(Record(*table, 0).text), 259);
    SetMarkText(*table, 0, u"short");
    EXPECT_EQ(Utf8(Record(*table, 0).text), "short");
    SetMarkText(*table, 0, longText.c_str());
    EXPECT_EQ(lstrlenW(Record(*table, 0).text), 259);
    // Slot 0 is already taken, so each append must return its own i, up to 79.
    for (int i = 1; i < MaxMarkedDays; ++i)
        EXPECT_EQ(AppendMark(*table, 2030, 0, i % 28 + 1, u"x"), i);
    EXPECT_EQ(AppendMark(*table, 2031, 0, 1, u"full"), -1);
    EXPECT_EQ(MarkedDayCount(*table), MaxMarkedDays);
    // The refused append must not have written over the last record with its year 2031.
    EXPECT_EQ(Record(*table, MaxMarkedDays - 1).year, 2030);
}

}  // namespace
