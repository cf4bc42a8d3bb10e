// Several writers of Days.txt at once: the item's editor, `marks import` processes and an
// outside editor's change. Every change that a writer reports as saved or added must be in
// the file at the end, whatever order the writers took. And the commands that read Days.txt
// for the user fail, naming the file, where it cannot be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Child.h"
#include "Device.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

const char kClock[] = "2024-03-14 10:00:00";

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A calendar of one all-day event on 2024-04-<day> with the given summary.
std::string OneEvent(int day, const std::string& summary) {
    char date[16];
    std::snprintf(date, sizeof date, "202404%02d", day);
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Writers//EN\r\n") +
           "BEGIN:VEVENT\r\nUID:event-" + std::to_string(day) +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class DaysWriters : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(InstallDevice(root(), "", error)) << error;
    }
    const std::string& root() const { return dir.path(); }
    std::string Days() const { return ReadFile(DaysFile(root())); }

    // Starts `marks import` of one event; its output goes to files beside the device.
    pid_t StartImport(int day, const std::string& summary) {
        const std::string name = root() + "/import" + std::to_string(day);
        WriteFile(name + ".ics", OneEvent(day, summary));
        return Spawn(
            {TodayHost(), "marks", "import", name + ".ics", "--root", root(), "--clock", kClock},
            name + ".out", name + ".err");
    }
    std::string ImportOutput(int day) const {
        return ReadFile(root() + "/import" + std::to_string(day) + ".out") +
               ReadFile(root() + "/import" + std::to_string(day) + ".err");
    }

    TempDir dir{"writers"};
};

// Eight imports started at once, each adding its own event: before, they read the same file
// and each wrote it back with only its own mark added, so most marks were lost while every
// import said "added 1".
TEST_F(DaysWriters, EightImportsAtOnceKeepEveryMark) {
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> imports;
        for (int i = 1; i <= 8; ++i) imports.push_back(StartImport(round * 8 + i, "event"));
        for (size_t i = 0; i < imports.size(); ++i) {
            const int day = round * 8 + int(i) + 1;
            EXPECT_EQ(Wait(imports[i]), 0) << ImportOutput(day);
            EXPECT_EQ(Count(ImportOutput(day), "added 1,"), 1u) << ImportOutput(day);
        }
    }
    const std::string days = Days();
    for (int day = 1; day <= 24; ++day) {
        char line[32];
        std::snprintf(line, sizeof line, "%02d.04.2024 event\n", day);
        EXPECT_EQ(Count(days, line), 1u) << line << "missing from\n" << days;
    }
}

// The item reads Days.txt, the editor is opened on 15 March, an outside editor adds a line
// (write-file, without any lock) and three imports run while the editor's Ok saves. The test
// holds the writers' lock until the item has closed its editor, so that the item's save and
// the imports wait for it together and then take it in any order. Before, the item's save
// wrote the table it had read before the outside change and the imports, and lost them.
TEST_F(DaysWriters, TheItemImportsAndAnOutsideEditorLoseNothingOfEachOther) {
    const std::string before = "20.03.2024 there before\n";
    WriteFile(DaysFile(root()), before);
    const Point day = DayCellPoint(2024, 3, 15);
    std::ostringstream script;
    script << "wait 2s\n"
           << "hold " << day.x << " " << day.y << " 2\n"
           << "type from the editor\n"
           << "write-file \"\\\\Program Files\\\\Korbintal\\\\Days.txt\" \""
           << "20.03.2024 there "
           << "before\\n21.03.2024 from an outside editor\\n\"\n"
           << "command 161\nwait 2s\nquit\n";
    WriteFile(root() + "/item.txt", script.str());

    const std::string lockPath = DaysFile(root()) + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_len = 1;
    ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &whole), 0);

    std::vector<pid_t> imports;
    RunResult item = RunWatched({TodayHost(), "run", "--root", root(), "--headless", "--clock",
                                 kClock, "--script", root() + "/item.txt"},
                                [&](const std::string& line, pid_t) {
                                    if (line != "sip off" || lock < 0) return;
                                    for (int i = 1; i <= 3; ++i)
                                        imports.push_back(StartImport(i, "imported"));
                                    close(lock);
                                    lock = -1;
                                });
    if (lock >= 0) close(lock);
    ASSERT_EQ(item.exitCode, 0) << item.err;
    ASSERT_EQ(imports.size(), 3u) << item.out;
    for (size_t i = 0; i < imports.size(); ++i) {
        EXPECT_EQ(Wait(imports[i]), 0) << ImportOutput(int(i) + 1);
        EXPECT_EQ(Count(ImportOutput(int(i) + 1), "added 1,"), 1u) << ImportOutput(int(i) + 1);
    }
    EXPECT_EQ(Count(item.out, "Событие сохранено"), 1u) << item.out;

    const std::string days = Days();
    for (const char* line : {"20.03.2024 there before\n", "21.03.2024 from an outside editor\n",
                             "15.03.2024 from the editor\n", "01.04.2024 imported\n",
                             "02.04.2024 imported\n", "03.04.2024 imported\n"})
        EXPECT_EQ(Count(days, line), 1u) << line << "missing from\n" << days;
}

// ---- a Days.txt that cannot be read ---------------------------------------------------------

struct UnreadableCase {
    const char* name;
    bool fifo;     // a FIFO in place of the file; otherwise a file of mode 000
    bool export_;  // marks export; otherwise marks import
};

class UnreadableDaysFile : public DaysWriters,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// Before, both took the file for an empty one: the export wrote a calendar without events
// and exited 0, as if the device had no marks.
TEST_P(UnreadableDaysFile, FailsAndNamesTheFile) {
    const UnreadableCase& c = GetParam();
    const std::string days = DaysFile(root());
    const std::string content = "20.03.2024 unseen\n";
    if (c.fifo) {
        ASSERT_EQ(mkfifo(days.c_str(), 0666), 0);
    } else {
        WriteFile(days, content);
    }
    WriteFile(root() + "/one.ics", OneEvent(1, "imported"));
    OpenToEveryone(root());
    if (!c.fifo) {
        ASSERT_EQ(chmod(days.c_str(), 0), 0);
    }
    std::vector<std::string> argv = {TodayHost(),
                                     "marks",
                                     c.export_ ? "export" : "import",
                                     c.export_ ? "-" : root() + "/one.ics",
                                     "--root",
                                     root(),
                                     "--clock",
                                     kClock};
    // As root the mode would not count: the command runs as an unprivileged user.
    RunResult r = RunProcess(argv, "", /*unprivileged=*/!c.fifo);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot read " + days + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("BEGIN:VCALENDAR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("added"), std::string::npos) << r.out;
    struct stat st;
    ASSERT_EQ(lstat(days.c_str(), &st), 0);
    if (c.fifo) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
        chmod(days.c_str(), 0644);
        EXPECT_EQ(Days(), content);
    }
}

const UnreadableCase kUnreadable[] = {
    {"ModeNoneExport", false, true},
    {"ModeNoneImport", false, false},
    {"FifoExport", true, true},
    {"FifoImport", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableDaysFile, ::testing::ValuesIn(kUnreadable),
                         kb::test::CaseName());

// A file the user may read but not write: its marks are there to export (before, the
// export failed with "permission denied" since the read opened the file for update), and an
// import reports that nothing was added.
TEST_F(DaysWriters, ReadOnlyFileIsReadNotWritten) {
    const std::string days = DaysFile(root());
    const std::string content = "20.03.2024 kept\n";
    WriteFile(days, content);
    WriteFile(root() + "/one.ics", OneEvent(1, "imported"));
    OpenToEveryone(root());
    ASSERT_EQ(chmod(days.c_str(), 0444), 0);
    RunResult out = RunProcess(
        {TodayHost(), "marks", "export", "-", "--root", root(), "--clock", kClock}, "", true);
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_NE(out.out.find("SUMMARY:kept"), std::string::npos) << out.out;
    RunResult in = RunProcess(
        {TodayHost(), "marks", "import", root() + "/one.ics", "--root", root(), "--clock", kClock},
        "", true);
    EXPECT_EQ(in.exitCode, 1) << in.out << in.err;
    EXPECT_NE(in.err.find("none of the 1 marks is added"), std::string::npos) << in.err;
    chmod(days.c_str(), 0644);
    EXPECT_EQ(Days(), content);
}

}  // namespace
