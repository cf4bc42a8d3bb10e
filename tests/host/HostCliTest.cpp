// todayhost's command line from outside: refused lines, runs that cannot start, and the
// registry's .reg text through `todayhost reg`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "HostDevice.h"
#include "Registry.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

// Runs the todayhost program against temporary device folders and judges it by its exit code, its
// output and the files it leaves behind. Code 2 means that the command line or a script was
// refused up front; 1 means that the run could not start, or that a script line or an import
// failed; 0 is a normal end. Where a run must stop early, the absence of "testitem init" in the
// output shows that the item was not started. The reg tests compare whole exports, so that any
// stray change shows.
struct BadLine {
    const char* name;
    std::vector<std::string> args;
};

using kb::test::PrintTo;

class BadArguments : public testing::TestWithParam<BadLine> {};

// The usage belongs on the error stream; standard output must stay empty, so that a caller who
// pipes it gets no stray text.
TEST_P(BadArguments, GiveTheUsageAndExitCodeTwo) {
    kb::test::HostRun r = kb::test::Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// The parser's own tests cover such lines in more detail; these rows check that a refusal reaches
// the exit code and the right stream.
const BadLine kBadLines[] = {
    {"Nothing", {}},
    {"UnknownCommand", {"launch"}},
    {"BadWidth", {"install", "--width", "640"}},
    {"BadClock", {"run", "--clock", "yesterday"}},
    {"UnknownOption", {"run", "--fast"}},
    {"RegWithoutFile", {"reg", "import"}},
    {"StartWithoutProgram", {"start"}},
};

INSTANTIATE_TEST_SUITE_P(HostCli, BadArguments, testing::ValuesIn(kBadLines), kb::test::CaseName());

// The folder "none" does not exist in the new temporary folder. The script is just "quit", so a
// run that did start by mistake would end and fail on its exit code. The error has to point the
// user to the install command.
TEST(HostCli, RunWithoutADeviceSaysSo) {
    kb::test::TempDir dir;
    kb::test::HostRun r =
        kb::test::Run({"run", "--root", dir / "none", "--headless", "--script", "-"}, "quit\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("install"), std::string::npos) << r.err;
}

TEST(HostCli, ABadScriptLineStopsTheRunBeforeAnythingRuns) {
    HostDevice device;
    kb::test::HostRun r = device.Run("wait 1s\nfly 3\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("testitem init"), std::string::npos) << "the item was started";
}

// Lines that todayhost refuses before it runs anything: exit code 2 and the reason.
struct RefusedRun {
    const char* name;
    std::vector<std::string> args;  // after "run --root DIR --headless"
    // A part of the error text that must appear.
    const char* says;
};

class RefusedRuns : public testing::TestWithParam<RefusedRun> {};

// The table cannot know the temporary folder's path, so its rows write DIR and the test puts the
// path in: "Options.exe=DIR/folder" keeps its "Options.exe=" in front. Only the first DIR in an
// argument is replaced.
TEST_P(RefusedRuns, ExitTwoAndSayWhy) {
    HostDevice device;
    kb::test::TempDir scripts;
    std::filesystem::create_directories(scripts / "folder");
    // A valid main script, so that in the --script-for rows the refusal can only come from the
    // other file.
    kb::test::WriteFile(scripts / "ok.txt", "quit\n");
    std::vector<std::string> args = {"run", "--root", device.root(), "--headless"};
    for (const std::string& a : GetParam().args) {
        std::string arg = a;
        size_t at = arg.find("DIR");
        if (at != std::string::npos) arg.replace(at, 3, scripts.path());
        args.push_back(arg);
    }
    kb::test::HostRun r = kb::test::Run(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("testitem init"), std::string::npos) << "the item was started";
}

// Folders have rows of their own because on Linux opening one for reading succeeds and the error
// comes only with the read; a check of the open alone would let them through.
const RefusedRun kRefusedRuns[] = {
    {"ScriptIsAFolder", {"--script", "DIR/folder"}, "is a folder"},
    {"ScriptIsMissing", {"--script", "DIR/missing.txt"}, "No such file"},
    {"ScriptForAMissingFile",
     {"--script", "DIR/ok.txt", "--script-for", "Options.exe=DIR/missing.txt"},
     "No such file"},
    {"ScriptForAFolder",
     {"--script", "DIR/ok.txt", "--script-for", "Options.exe=DIR/folder"},
     "is a folder"},
};

INSTANTIATE_TEST_SUITE_P(HostCli, RefusedRuns, testing::ValuesIn(kRefusedRuns),
                         kb::test::CaseName());

// device.ini names the screen; one that no installed device has (whose pixels might not even
// be allocated) or a file that is no device.ini stops the run with a clear error.
struct BadIni {
    const char* name;
    const char* text;  // null: a FIFO
};

class BadDeviceIni : public testing::TestWithParam<BadIni> {};

TEST_P(BadDeviceIni, StopsTheRunWithAClearError) {
    HostDevice device;
    const std::string ini = device.root() + "/device.ini";
    // The installed file has to go first: mkfifo fails when the path already exists.
    std::filesystem::remove(ini);
    if (GetParam().text)
        kb::test::WriteFile(ini, GetParam().text);
    else
        ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    // The script ends by itself, so a device.ini accepted by mistake gives exit code 0 and fails
    // the next check.
    kb::test::HostRun r = device.Run("wait 1s\nquit\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("device.ini"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("testitem init"), std::string::npos) << "the item was started";
}

// The large sizes also try the arithmetic: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and
// would look small. 320 by 320 shows that the height must suit the width, not just be plausible
// alone. A plain open of the FIFO for reading would wait for a writer that does not come.
const BadIni kBadInis[] = {
    {"Width100000", "width=100000\nheight=320\n"},
    {"WidthIntMax", "width=2147483647\nheight=320\n"},
    {"Huge65536Square", "width=65536\nheight=65536\n"},
    {"NarrowerThan240", "width=100\nheight=320\n"},
    {"PortraitHeightOnLandscapeWidth", "width=320\nheight=320\n"},
    {"NotANumber", "width=wide\nheight=320\n"},
    {"Negative", "width=-240\nheight=320\n"},
    {"Fifo", nullptr},
};

INSTANTIATE_TEST_SUITE_P(HostCli, BadDeviceIni, testing::ValuesIn(kBadInis), kb::test::CaseName());

// Numbers in a script are checked against their range: a bad one fails its line (exit 1,
// the line named) and the run ends normally instead of aborting.
TEST(HostCli, ANumberOutOfRangeFailsItsLine) {
    HostDevice device;
    // Each text trips a different shortcut: the first exceeds 64 bits, the second is 2^32, one
    // more than 32 bits hold, strtoul would wrap "-1" to a huge number, and it would read "1e3" as
    // 1 and stop at the letter.
    for (const char* id : {"99999999999999999999", "4294967296", "-1", "1e3"}) {
        kb::test::HostRun r = device.Run(std::string("dismiss ") + id + "\nquit\n");
        EXPECT_EQ(r.exitCode, 1) << id << ": " << r.err;
        EXPECT_NE(r.err.find("script line 1: dismiss needs a notification id"), std::string::npos)
            << r.err;
    }
    // The largest 32-bit unsigned value is still in range, so the limit itself is accepted.
    kb::test::HostRun r = device.Run("dismiss 4294967295\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(HostCli, WriteFileToAFifoFailsAtOnce) {
    HostDevice device;
    // The script's path "\fifo" names this entry in the device's root folder.
    ASSERT_EQ(mkfifo((device.root() + "/fifo").c_str(), 0600), 0);
    // A blocking open would wait for a reader forever.
    kb::test::HostRun r = device.Run("write-file \"\\\\fifo\" \"x\"\nquit\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("script line 1: write-file"), std::string::npos) << r.err;
}

TEST(HostCli, WriteFileWithANulInItsPathWritesNothing) {
    HostDevice device;
    kb::test::HostRun r = device.Run("write-file \"\\\\a.txt\\u0000.bak\" \"x\"\nquit\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("script line 1: write-file"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(device.root() + "/a.txt"));
}

// Two ways out are tried: a link as the last part of the path, and a link as a folder on the way
// to a new file. Refusing links at the last part alone, as O_NOFOLLOW does, would miss the second.
// Both lines are reported, since a failed line does not end the script.
TEST(HostCli, WriteFileDoesNotFollowALinkOutOfTheDevice) {
    HostDevice device;
    kb::test::TempDir outside;
    kb::test::WriteFile(outside / "target.txt", "outside\n");
    std::filesystem::create_symlink(outside / "target.txt", device.root() + "/link.txt");
    std::filesystem::create_symlink(outside.path(), device.root() + "/OutFolder");
    kb::test::HostRun r = device.Run(
        "write-file \"\\\\link.txt\" \"changed\"\n"
        "write-file \"\\\\OutFolder\\\\new.txt\" \"made\"\nquit\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("script line 1: write-file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("script line 2: write-file"), std::string::npos) << r.err;
    EXPECT_EQ(kb::test::ReadFile(outside / "target.txt"), "outside\n");
    EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"));
}

// Uses EXPECT because ASSERT needs a function that returns void; after a failed export the caller
// goes on with whatever text holds.
std::string Export(const std::string& root) {
    std::string text;
    EXPECT_TRUE(kb::test::ExportReg(root, text));
    return text;
}

TEST(HostReg, TheDesktopEditorsFileImportsAndRoundTrips) {
    HostDevice device;
    kb::test::HostRun imported =
        kb::test::Run({"reg", "import", std::string(KB_REGEDIT_FIXTURE), "--root", device.root()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const std::string text = Export(device.root());
    for (const char* line :
         {"[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]",
          "\"Installation\"=\"\\\\Program Files\\\\Korbintal\"", "\"Seconds\"=dword:00000001",
          "\"Note\"=\"a \\\"quoted\\\" word\"", "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Other]",
          "@=\"default value\"", "\"Bytes\"=hex:de,ad,be,ef"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Obsolete"), std::string::npos) << text;

    // Through a file into a fresh device, and out again: the same text.
    kb::test::TempDir dir;
    kb::test::WriteFile(dir / "out.reg", "");
    ASSERT_EQ(kb::test::Run({"reg", "export", dir / "out.reg", "--root", device.root()}).exitCode,
              0);
    EXPECT_EQ(kb::test::ReadFile(dir / "out.reg"), text);
    // A second device, so that the values can only have come from the exported file and not from
    // the first import.
    HostDevice fresh;
    ASSERT_EQ(kb::test::Run({"reg", "import", dir / "out.reg", "--root", fresh.root()}).exitCode,
              0);
    EXPECT_EQ(Export(fresh.root()), text);
}

TEST(HostReg, ARefusedImportNamesTheLineAndChangesNothing) {
    HostDevice device;
    const std::string before = Export(device.root());
    kb::test::HostRun r =
        kb::test::Run({"reg", "import", "-", "--root", device.root()},
                      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n"
                      "\"A\"=dword:00000001\n\"B\"=dword:nothex\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
    EXPECT_EQ(Export(device.root()), before);
}

// In a real window with the seconds hidden nothing is sent to the window for up to a
// minute; a SIGTERM must still end the run at once and cleanly (exit status 0).
TEST(HostCli, WindowRunEndsOnSigterm) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is missing";
    kb::test::TempDevice device;
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    kb::test::TempDir scriptDir;
    const std::string script = scriptDir.path() + "/term.sh";
    // Gives the program 3 seconds to start, sends SIGTERM, then looks up to 50 times, 0.1 s apart,
    // whether it is gone; kill -0 sends no signal and just tests for the process. One that is
    // still there is killed and reported as 7. Otherwise wait hands on the program's own status,
    // so a death by the signal itself gives 143 and not 0.
    kb::test::WriteFile(
        script,
        "\"$1\" run --root \"$2\" > /dev/null 2>&1 & app=$!\n"
        "sleep 3; kill -TERM $app\n"
        "for i in $(seq 50); do kill -0 $app 2>/dev/null || break; sleep 0.1; done\n"
        "if kill -0 $app 2>/dev/null; then kill -KILL $app; exit 7; fi\n"
        "wait $app\n");
    // The process id spreads the display numbers over 100 to 5099, so that tests running side by
    // side seldom ask for the same one, and -a looks for a free one if they do. The outer timeout
    // ends a run in which the X server or the shell hangs. The two paths after the script become
    // its $1 and $2.
    const std::string command =
        "timeout 60 xvfb-run -a -n " + std::to_string(100 + getpid() % 5000) + " bash '" + script +
        "' '" + kb::test::TodayHostPath() + "' '" + device.root() + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "7: still running 5 s after SIGTERM";
}

}  // namespace
