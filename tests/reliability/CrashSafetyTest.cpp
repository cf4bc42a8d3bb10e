// Crash safety: the item and the options program are killed (SIGKILL) at random moments
// while they save, and after every kill what they save must be either the content before
// that save or the content after it, whole.
//
// The item runs a scripted day: at 08:00 three reminders fire and their marks leave
// Days.txt (one write), then the editor adds a mark for tomorrow and deletes it again, over
// and over (two writes a cycle). Each write is followed by a notification line in the event
// log, so the log of a killed run tells how many writes had surely finished; the file must
// hold the content after exactly that many writes or after one more.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "Child.h"
#include "Device.h"

namespace {

using namespace kb::test;

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

#ifdef KB_SANITIZED_BUILD
constexpr int kDefaultKills = 60;
#else
constexpr int kDefaultKills = 200;
#endif

void SleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0) {}
}

size_t CountContaining(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// ---- Days.txt ---------------------------------------------------------------------------

constexpr int kCycles = 30;
constexpr int kReminders = 3;
constexpr int kAnchors = 70;

// Yearly marks that every state keeps: about 14 KB, so that a write of the file takes several
// system calls (a torn write is then visible as a short file).
std::string AnchorLines() {
    std::string lines;
    for (int k = 1; k <= kAnchors; ++k) {
        char head[32];
        std::snprintf(head, sizeof head, "%02d.%02d.0000 ", (k % 28) + 1, (k % 12) + 1);
        std::string text = "Праздник " + std::to_string(k) + " ";
        for (int word = 0; word < 20; ++word) text += "день-";  // ~110 characters, ~200 bytes
        lines += head + text + "\n";
    }
    return lines;
}

std::string MarkText(int cycle) {
    char text[24];
    std::snprintf(text, sizeof text, "mark-%03d", cycle);
    return text;
}

// The file after `writes` finished writes of the scripted day.
std::string StateAfter(int writes) {
    const std::string anchors = AnchorLines();
    if (writes == 0) {
        std::string start = anchors;
        for (int k = 0; k < kReminders; ++k)
            start += "14.03.2024 reminder " + std::to_string(k) + "\n";
        return start;
    }
    if (writes % 2 == 1) return anchors;
    return anchors + "15.03.2024 " + MarkText(writes / 2) + "\n";
}

std::string ItemScript() {
    const Point tomorrow = DayCellPoint(2024, 3, 15);
    std::ostringstream s;
    s << "# 08:00 comes: the three reminders fire and leave the file\n"
      << "wait 15s\n";
    // A reminder's notification id is its mark's place in the file, after the anchors.
    for (int k = 0; k < kReminders; ++k) s << "dismiss " << kAnchors + k << "\n";
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        s << "hold " << tomorrow.x << " " << tomorrow.y << " 2\n"
          << "type " << MarkText(cycle) << "\n"
          << "command 161\n"
          << "wait 2s\n"
          << "hold " << tomorrow.x << " " << tomorrow.y << " 2\n"
          << "command 163\n"
          << "wait 2s\n";
    }
    s << "quit\n";
    return s.str();
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(InstallDevice(dir.path(), "", error)) << error;
    }
    TempDir dir{"crash"};
};

TEST_F(CrashSafety, DaysFileIsOldOrNewAfterEveryKill) {
    const std::string root = dir.path();
    const std::string days = DaysFile(root);
    const std::string script = root + "/day.txt";
    WriteFile(script, ItemScript());
    const std::vector<std::string> argv = {
        TodayHost(),           "run",      "--root", root, "--headless", "--clock",
        "2024-03-14 07:59:50", "--script", script};

    // One whole run first: the script does what the checks below assume.
    WriteFile(days, StateAfter(0));
    RunResult whole = RunProcess(argv);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(CountContaining(whole.out, "duration=9999"), size_t(kReminders)) << whole.out;
    ASSERT_EQ(CountContaining(whole.out, "notify add id=40 "), size_t(2 * kCycles)) << whole.out;
    std::string bytes;
    ASSERT_TRUE(ReadFile(days, bytes));
    ASSERT_EQ(bytes, StateAfter(1 + 2 * kCycles));
    const long runMicros = long(whole.seconds * 1e6);

    const int kills = EnvInt("KB_KILLS", kDefaultKills);
    std::mt19937 random(20240314);
    std::uniform_int_distribution<long> delay(0, runMicros + runMicros / 10);
    int landedInWrites = 0;
    const std::string out = root + "/out.txt", err = root + "/err.txt";
    for (int kill = 0; kill < kills; ++kill) {
        WriteFile(days, StateAfter(0));
        // A kill that lands before the child has opened its output would otherwise leave the
        // previous run's log to be counted.
        WriteFile(out, "");
        pid_t pid = Spawn(argv, out, err);
        SleepMicroseconds(delay(random));
        ::kill(pid, SIGKILL);
        Wait(pid);

        std::string log;
        ReadFile(out, log);
        const int status = int(CountContaining(log, "notify add id=40 "));
        const int reminded = int(CountContaining(log, "duration=9999"));
        std::set<int> possible;
        if (status > 0)
            possible = {1 + status, 2 + status};
        else if (reminded == kReminders)
            possible = {0, 1, 2};
        else
            possible = {0};
        if (reminded == kReminders) ++landedInWrites;

        ASSERT_TRUE(ReadFile(days, bytes)) << "kill " << kill << ": Days.txt is gone";
        bool matches = false;
        for (int writes : possible) matches = matches || bytes == StateAfter(writes);
        ASSERT_TRUE(matches) << "kill " << kill << " after " << status << " saves: Days.txt holds "
                             << bytes.size()
                             << " bytes that are neither the old nor the new content:\n"
                             << bytes;
    }
    std::printf(
        "[ figures ] %d kills of the item survived, %d of them after its writes had begun; "
        "a whole run takes %.3f s\n",
        kills, landedInWrites, whole.seconds);
}

// ---- the registry -------------------------------------------------------------------------

constexpr const char* kKey = kb::test::kSettingsKey;

struct SettingsSet {
    const char* clock;  // device path
    int red, green, blue;
};
// The two sets the options program saves in turn; every value differs between them, and a
// mix of the bytes of two colour texts is neither.
const SettingsSet kSets[2] = {{"\\Windows\\clockA.exe", 10, 20, 30},
                              {"\\Windows\\clockB.exe", 200, 150, 101}};

std::string ColorText(const SettingsSet& set) {
    char text[40];
    std::snprintf(text, sizeof text, "%03d %03d %03d", set.red, set.green, set.blue);
    return text;
}

std::string JsonPath(const char* path) {
    std::string out = "\"";
    for (const char* p = path; *p; ++p) {
        if (*p == '\\')
            out += "\\\\";
        else
            out += *p;
    }
    return out + "\"";
}

std::string RegQuoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '"') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// The options program: the clock program chosen, all four colours chosen, Save.
std::string OptionsScript(const SettingsSet& set) {
    std::ostringstream s;
    s << "answer file " << JsonPath(set.clock) << "\ncommand 401\n";
    for (int command = 402; command <= 405; ++command)
        s << "answer color " << set.red << " " << set.green << " " << set.blue << "\ncommand "
          << command << "\n";
    s << "command 407\n";
    return s.str();
}

std::string RegOf(const SettingsSet& set) {
    const std::string color = "\"" + ColorText(set) + "\"";
    return kb::test::RegText(
        kKey, {"\"Clock\"=" + RegQuoted(set.clock), "\"ColorToday\"=" + color,
               "\"ColorWend\"=" + color, "\"ColorHol\"=" + color, "\"ColorUser\"=" + color});
}

TEST_F(CrashSafety, RegistryValuesAreOldOrNewAfterEveryKill) {
    const std::string root = dir.path();
    std::filesystem::create_directories(root + "/Windows");
    // The open-file dialog offers only files that exist.
    for (const auto& set : kSets) {
        std::string path = root + set.clock;
        std::replace(path.begin(), path.end(), '\\', '/');
        WriteFile(path, "");
    }
    std::string error;
    ASSERT_TRUE(ImportReg(root, RegOf(kSets[1]), error)) << error;
    std::string before;
    ASSERT_TRUE(ExportReg(root, before));
    const std::string installation = RegValue(before, kKey, "Installation");
    const std::string english = RegValue(before, kKey, "English");
    ASSERT_FALSE(installation.empty()) << before;

    std::string scripts[2];
    for (int k = 0; k < 2; ++k) {
        scripts[k] = root + "/options" + std::to_string(k) + ".txt";
        WriteFile(scripts[k], OptionsScript(kSets[k]));
    }
    auto argvFor = [&](int k) {
        return std::vector<std::string>{
            TodayHost(), "start",   "\\Program Files\\Korbintal\\Options.exe",
            "--root",    root,      "--headless",
            "--script",  scripts[k]};
    };
    // One whole save first: it writes the set it is given.
    RunResult whole = RunProcess(argvFor(0));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    std::string after;
    ASSERT_TRUE(ExportReg(root, after));
    ASSERT_EQ(RegValue(after, kKey, "ColorToday"), "\"" + ColorText(kSets[0]) + "\"") << after;
    ASSERT_EQ(RegValue(after, kKey, "Clock"), RegQuoted(kSets[0].clock)) << after;
    const long runMicros = long(whole.seconds * 1e6);

    std::set<std::string> clocks, colors;
    for (const auto& set : kSets) {
        clocks.insert(RegQuoted(set.clock));
        colors.insert("\"" + ColorText(set) + "\"");
    }
    const std::set<std::string> flags = {"dword:00000000", "dword:00000001"};

    const int kills = EnvInt("KB_KILLS", kDefaultKills) / 2;
    std::mt19937 random(4071);
    std::uniform_int_distribution<long> delay(0, runMicros + runMicros / 10);
    for (int kill = 0; kill < kills; ++kill) {
        pid_t pid = Spawn(argvFor((kill + 1) % 2), "/dev/null", "/dev/null");
        SleepMicroseconds(delay(random));
        ::kill(pid, SIGKILL);
        Wait(pid);

        std::string reg;
        ASSERT_TRUE(ExportReg(root, reg)) << "kill " << kill << ": the registry cannot be read";
        EXPECT_EQ(RegValue(reg, kKey, "Installation"), installation) << "kill " << kill;
        EXPECT_EQ(RegValue(reg, kKey, "English"), english) << "kill " << kill;
        EXPECT_TRUE(clocks.count(RegValue(reg, kKey, "Clock"))) << "kill " << kill << ":\n" << reg;
        for (const char* name : {"ColorToday", "ColorWend", "ColorHol", "ColorUser"})
            EXPECT_TRUE(colors.count(RegValue(reg, kKey, name)))
                << "kill " << kill << " " << name << ":\n"
                << reg;
        for (const char* name : {"Seconds", "UserDays"})
            EXPECT_TRUE(flags.count(RegValue(reg, kKey, name)))
                << "kill " << kill << " " << name << ":\n"
                << reg;
        if (HasFailure()) break;
    }
    std::printf("[ figures ] %d kills of the options program survived; a whole run takes %.3f s\n",
                kills, whole.seconds);
}

}  // namespace
