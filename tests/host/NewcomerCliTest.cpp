// What a newcomer meets on todayhost's command line: help and the version on standard
// output with exit code 0, options written as --name=value, what `install` says it made,
// the language switched back and forth, and a window run where no window can be shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "HostRun.h"
#include "Registry.h"
#include "CaseNames.h"

namespace {

using kb::test::HostRun;

struct Asked {
    const char* name;
    std::vector<std::string> args;
    const char* says;  // a line of what it prints on standard output
};

using kb::test::PrintTo;

class HelpAndVersion : public testing::TestWithParam<Asked> {};

TEST_P(HelpAndVersion, AnswerOnStandardOutputWithExitCodeZero) {
    HostRun r = kb::test::Run(GetParam().args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

const Asked kAsked[] = {
    {"LongHelp", {"--help"}, "  install    lay out a device"},
    {"ShortHelp", {"-h"}, "  marks      export or import"},
    {"HelpWord", {"help"}, "  run        show the device's Today screen"},
    {"HelpOnACommand", {"help", "marks"}, "usage: todayhost marks export FILE|-"},
    {"RunHelp", {"run", "--help"}, "  --script FILE    drive the run by a script"},
    {"RunHelpAfterOptions", {"run", "--root", "/nowhere", "-h"}, "usage: todayhost run"},
    {"InstallHelp", {"install", "--help"}, "  --russian        back to Russian"},
    {"StartHelp", {"start", "--help"}, "  --cmdline TEXT   the program's command line"},
    {"MarksHelp", {"marks", "import", "x.ics", "--help"}, "  --dry-run"},
    {"RegHelp", {"reg", "--help"}, "usage: todayhost reg export|import FILE|-"},
    {"Version", {"--version"}, "todayhost 1."},
};

INSTANTIATE_TEST_SUITE_P(NewcomerCli, HelpAndVersion, testing::ValuesIn(kAsked),
                         kb::test::CaseName());

TEST(NewcomerCli, AWrongLineNamesTheCommandsHelp) {
    HostRun r = kb::test::Run({"run", "--fast"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown or misplaced argument --fast"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: todayhost run"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("todayhost run --help"), std::string::npos) << r.err;
    r = kb::test::Run({"help", "launch"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(NewcomerCli, OptionsTakeTheirValueAfterAnEqualsSign) {
    kb::test::TempDir dir;
    const std::string root = dir / "dev ice";
    HostRun r = kb::test::Run({"install", "--root=" + root, "--width=480", "--codepage=1251"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(kb::test::ReadFile(root + "/device.ini").find("width=480"), 0u);
    r = kb::test::Run(
        {"run", "--root=" + root, "--headless", "--clock=2024-03-16 10:00:00", "--script=-"},
        "stats\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(r.Starting("stats ").empty()) << r.out;
}

TEST(NewcomerCli, InstallSaysWhatItMadeWhere) {
    kb::test::TempDir dir;
    const std::string root = dir / "device";
    HostRun r = kb::test::Run({"install", "--root", root, "--width", "320", "--english"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string absolute = std::filesystem::absolute(root).lexically_normal().string();
    EXPECT_NE(r.out.find("320 x 240"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("English"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(absolute + "/Program Files/Korbintal: Korbintal.dll"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(absolute + "/registry.db"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("todayhost run --root '" + absolute + "'"), std::string::npos) << r.out;
}

TEST(NewcomerCli, ADeviceInstalledInEnglishIsSwitchedBackToRussian) {
    kb::test::TempDir dir;
    const std::string root = dir / "device";
    ASSERT_EQ(kb::test::Run({"install", "--root", root, "--english"}).exitCode, 0);
    std::string text;
    ASSERT_TRUE(kb::test::ExportReg(root, text));
    EXPECT_NE(text.find("\"English\"=dword:00000001\n"), std::string::npos) << text;
    HostRun r = kb::test::Run({"install", "--root", root, "--russian"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Russian"), std::string::npos) << r.out;
    ASSERT_TRUE(kb::test::ExportReg(root, text));
    EXPECT_NE(text.find("\"English\"=dword:00000000\n"), std::string::npos) << text;
    // A plain reinstall keeps the language the device has.
    ASSERT_EQ(kb::test::Run({"install", "--root", root}).exitCode, 0);
    ASSERT_TRUE(kb::test::ExportReg(root, text));
    EXPECT_NE(text.find("\"English\"=dword:00000000\n"), std::string::npos) << text;
    r = kb::test::Run({"install", "--root", root, "--english", "--russian"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("exclude each other"), std::string::npos) << r.err;
}

// A display number that no X server has here: its socket is not there.
std::string DeadDisplay() {
    for (int n = 901; n < 999; ++n) {
        struct stat st {};
        if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":999";
}

// Where no window can be shown, a window run goes headless and says so; without a script
// it ends after a second with a screenshot, as ./run does without a display, where it had
// run for ever in a driver that shows nothing.
TEST(NewcomerCli, AWindowRunWithoutADisplayRunsHeadlessAndSaysSo) {
    kb::test::TempDir dir;
    const std::string root = dir / "device";
    ASSERT_EQ(kb::test::Run({"install", "--root", root}).exitCode, 0);
    const std::string display = "DISPLAY=" + DeadDisplay();
    HostRun r = kb::test::RunProgram({"/usr/bin/env", "-u", "WAYLAND_DISPLAY", display,
                                      kb::test::TodayHostPath(), "run", "--root", root},
                                     "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no window can be shown"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    const std::string shot =
        std::filesystem::absolute(root).lexically_normal().string() + "/today.png";
    EXPECT_NE(r.err.find("screenshot: " + shot), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(shot)) << shot;

    // With a script of its own, the run goes on headless under it.
    r = kb::test::RunProgram({"/usr/bin/env", "-u", "WAYLAND_DISPLAY", display,
                              kb::test::TodayHostPath(), "run", "--root", root, "--script", "-"},
                             "stats\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_FALSE(r.Starting("stats ").empty()) << r.out;
}

// F12 in a window saves what the screen shows, at the device's resolution, in the device's
// folder, and says where.
TEST(NewcomerCli, F12InAWindowSavesAScreenshotAndSaysWhere) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0 ||
        std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is missing";
    kb::test::TempDevice device;
    ASSERT_EQ(device.install.exitCode, 0) << device.install.err;
    kb::test::TempDir work;
    const std::string saved = device.root() + "/screenshot-1.png";
    kb::test::WriteFile(
        work / "f12.sh",
        "\"$1\" run --root \"$2\" > out.txt 2> err.txt & app=$!\n"
        "for i in $(seq 300); do w=$(xdotool search --onlyvisible --pid $app 2>/dev/null | "
        "head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
        "xdotool windowfocus --sync \"$w\"; xdotool key F12\n"
        // The message comes once the file is written whole.
        "for i in $(seq 300); do grep -q 'screenshot saved' err.txt && break; sleep 0.1; done\n"
        "kill -TERM $app; wait $app\n");
    const std::string command = "cd '" + work.path() + "' && timeout 90 xvfb-run -a -n " +
                                std::to_string(100 + getpid() % 5000) + " bash f12.sh '" +
                                kb::test::TodayHostPath() + "' '" + device.root() +
                                "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = kb::test::ReadFile(work / "err.txt");
    const std::string absolute = std::filesystem::absolute(saved).lexically_normal().string();
    EXPECT_NE(err.find("todayhost: screenshot saved: " + absolute), std::string::npos) << err;
    const std::string png = kb::test::ReadFile(saved);
    ASSERT_GE(png.size(), 24u) << err;
    EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 240u);  // the screen's own size, not the window's zoomed one
    EXPECT_EQ(be32(20), 320u);
}

}  // namespace
