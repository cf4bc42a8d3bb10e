// A device on a disk that is full or nearly full, programs short of file descriptors, and a
// registry the user may not read:
// the options program's save stores all seven values or none, and the commands name what
// failed instead of calling the registry damaged or the device uninstalled.
//
// The small disk is a tmpfs of its own, mounted in a mount namespace private to the test's
// process (so it goes when the process ends, whatever happens): that needs the superuser,
// and the test is skipped without it. A filler file takes all but the room a case leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Child.h"
#include "Device.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

namespace fs = std::filesystem;

constexpr const char* kOptions = "\\Program Files\\Korbintal\\Options.exe";

// A tmpfs of 2 MiB with a device installed on it.
class SmallDisk : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a disk of its own needs the superuser";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(mount("tmpfs", disk_.path().c_str(), "tmpfs", 0, "size=2m"), 0);
        mounted_ = true;
        std::string error;
        ASSERT_TRUE(InstallDevice(root(), "", error)) << error;
    }
    void TearDown() override {
        if (!mounted_) return;
        umount2(disk_.path().c_str(), MNT_DETACH);
    }
    std::string root() const { return disk_.path() + "/dev"; }

    // Fills the disk but for room bytes.
    void LeaveRoom(unsigned long long room) {
        struct statvfs vfs {};
        ASSERT_EQ(statvfs(disk_.path().c_str(), &vfs), 0);
        const unsigned long long free = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
        ASSERT_GE(free, room);
        const int fd = open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        if (free > room) {
            ASSERT_EQ(posix_fallocate(fd, 0, off_t(free - room)), 0);
        }
        close(fd);
    }
    void FreeTheDisk() { fs::remove(filler()); }
    std::string filler() const { return disk_.path() + "/filler"; }

    std::string Value(const std::string& name) {
        std::string reg;
        EXPECT_TRUE(ExportReg(root(), reg));
        return RegValue(reg, kSettingsKey, name);
    }

    TempDir disk_{"small-disk"};
    bool mounted_ = false;
};

// ---- The options program's save ---------------------------------------------------------

// Each case leaves this many pages of 4 KiB free when the options program starts: too few
// for the registry's shared index (eight pages) and its journal, or enough for some of
// seven separate writes but not all, or for all of them.
class NearlyFullDisk : public SmallDisk, public testing::WithParamInterface<int> {};

// Every colour, both switches: seven values, each to change. The status band's corner
// (pixel 2 2) is grey when the program saved and ended, FFCCCC when it says "not saved".
TEST_P(NearlyFullDisk, SettingsSaveStoresAllSevenValuesOrNone) {
    const std::vector<std::string> names = {"ColorToday", "ColorWend", "ColorHol",
                                            "ColorUser",  "Seconds",   "UserDays"};
    std::string error;
    ASSERT_TRUE(ImportReg(
        root(),
        RegText(kSettingsKey, {"\"Seconds\"=dword:00000000", "\"UserDays\"=dword:00000000"}),
        error))
        << error;
    std::vector<std::string> before;
    for (const std::string& n : names) before.push_back(Value(n));
    LeaveRoom((unsigned long long)GetParam() * 4096);
    RunResult r = RunProcess(
        {TodayHost(), "start", kOptions, "--root", root(), "--headless", "--script", "-"},
        "answer color 1 2 3\ncommand 402\nanswer color 4 5 6\ncommand 403\n"
        "answer color 7 8 9\ncommand 404\nanswer color 10 11 12\n"
        "command 405\ntap 12 81\ntap 12 99\ncommand 407\nwait 250ms\n"
        "pixel 2 2\nquit\n");
    FreeTheDisk();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bool notSaved = r.out.find("pixel 2 2 FFCCCC") != std::string::npos;
    const std::vector<std::string> saved = {"\"001 002 003\"", "\"004 005 006\"", "\"007 008 009\"",
                                            "\"010 011 012\"", "dword:00000001",  "dword:00000001"};
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Value(names[i]), notSaved ? before[i] : saved[i])
            << names[i] << (notSaved ? ": said not saved" : ": saved") << "\n"
            << r.out;
    // The fewest pages leave no room for any write; the most for every one.
    if (GetParam() <= 8) {
        EXPECT_TRUE(notSaved) << r.out;
    }
    if (GetParam() >= 14) {
        EXPECT_FALSE(notSaved) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(FreePages, NearlyFullDisk, testing::Range(8, 15),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Pages" + std::to_string(info.param);
                         });

// ---- What the commands say --------------------------------------------------------------

const char kOneEvent[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
    "DTSTART;VALUE=DATE:20300101\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The two commands that open the registry first, each with the message it must not give.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;  // after todayhost, before --root; "ICS" is the calendar
    const char* wrongCause;
};

using kb::test::PrintTo;

const std::vector<CommandCase> kCommands = {
    {"RegExport", {"reg", "export", "-"}, "damaged"},
    {"MarksImport", {"marks", "import", "ICS", "--dry-run"}, "Installation"}};

// todayhost with the case's arguments on the device at root, the calendar written beside it.
std::vector<std::string> CommandLine(const CommandCase& c, const std::string& root) {
    const std::string calendar = root + ".ics";
    WriteFile(calendar, kOneEvent);
    std::vector<std::string> argv = {TodayHost()};
    for (const std::string& a : c.args) argv.push_back(a == "ICS" ? calendar : a);
    argv.insert(argv.end(), {"--root", root});
    return argv;
}

void ExpectCauseNamed(const RunResult& r, const std::string& cause, const char* wrongCause) {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("registry.db " + cause), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(wrongCause), std::string::npos) << r.err;
}

class FullDisk : public SmallDisk, public testing::WithParamInterface<CommandCase> {};

TEST_P(FullDisk, CommandsSayThereIsNoSpace) {
    const std::vector<std::string> argv = CommandLine(GetParam(), root());
    LeaveRoom(0);
    RunResult r = RunProcess(argv);
    ExpectCauseNamed(r, "cannot be opened: No space left on device", GetParam().wrongCause);
    // Once there is room again the same registry is read as before.
    FreeTheDisk();
    r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, FullDisk, testing::ValuesIn(kCommands), kb::test::CaseName());

// `ulimit -n 5`: the registry's files cannot all be opened. The sanitizers' runtime needs
// descriptors of its own and may fail first at so low a limit, so the limit is raised one
// at a time until the command reaches the registry (or works).
class FewDescriptors : public testing::TestWithParam<CommandCase> {};

TEST_P(FewDescriptors, CommandsSayTooManyFilesAreOpen) {
    TempDir dir("few-fds");
    std::string error;
    ASSERT_TRUE(InstallDevice(dir.path() + "/dev", "", error)) << error;
    const std::vector<std::string> command = CommandLine(GetParam(), dir.path() + "/dev");
    bool reached = false;
    for (int limit = 5; limit <= 32 && !reached; ++limit) {
        std::vector<std::string> argv = {
            "/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$@\"", "sh"};
        argv.insert(argv.end(), command.begin(), command.end());
        const RunResult r = RunProcess(argv);
        if (r.exitCode == 0) break;
        if (r.err.find("device registry") == std::string::npos) continue;
        reached = true;
        ExpectCauseNamed(r, "cannot be opened: Too many open files", GetParam().wrongCause);
    }
#ifdef KB_SANITIZED_BUILD
    // The sanitized program may not start at all below the limit at which it has room for
    // every file it opens.
    if (!reached) GTEST_SKIP() << "no limit reached the registry under the sanitizers";
#endif
    EXPECT_TRUE(reached) << "no limit made the registry fail";
}

INSTANTIATE_TEST_SUITE_P(Commands, FewDescriptors, testing::ValuesIn(kCommands),
                         kb::test::CaseName());

// registry.db that the user may not read (the test runs the command as the user nobody).
class UnreadableRegistry : public testing::TestWithParam<CommandCase> {};

TEST_P(UnreadableRegistry, CommandsSayPermissionIsDenied) {
    TempDir dir("unreadable");
    std::string error;
    ASSERT_TRUE(InstallDevice(dir.path() + "/dev", "", error)) << error;
    const std::vector<std::string> argv = CommandLine(GetParam(), dir.path() + "/dev");
    OpenToEveryone(dir.path());
    fs::permissions(dir.path() + "/dev/registry.db", fs::perms::none);
    const RunResult r = RunProcess(argv, "", /*unprivileged=*/true);
    fs::permissions(dir.path() + "/dev/registry.db",
                    fs::perms::owner_read | fs::perms::owner_write);
    ExpectCauseNamed(r, "cannot be read: Permission denied", GetParam().wrongCause);
}

INSTANTIATE_TEST_SUITE_P(Commands, UnreadableRegistry, testing::ValuesIn(kCommands),
                         kb::test::CaseName());

}  // namespace
