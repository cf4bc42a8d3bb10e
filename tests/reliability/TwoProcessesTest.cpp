// Two processes at once: the options program saves in a loop (one process a save, as a user
// would start it again and again) while the full build of the item runs and reloads the
// settings every ten seconds. The item must never show a colour that no one saved (a torn
// value), and no process may fail.
//
// The item's view of ColorToday is read from the screen: today's marker is filled with the
// host's text colour (black) and today's number is drawn on it in the today colour, so every
// pixel of the marker is either black or the today colour the item read last.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>
#include <thread>

#include "Child.h"
#include "Device.h"

namespace {

using namespace kb::test;

constexpr const char* kInstalledToday = "FF0000";  // 255 000 000, the installer's value
struct Color {
    int red, green, blue;
};
const Color kSaved[2] = {{10, 20, 30}, {200, 150, 101}};

std::string Hex(const Color& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

std::string OptionsScript(const Color& c) {
    std::ostringstream s;
    s << "answer color " << c.red << " " << c.green << " " << c.blue
      << "\ncommand 402\ncommand 407\n";
    return s.str();
}

// Marker of today (14 March 2024): the cell rectangle moved one pixel left, 4 pixels shorter.
std::string ItemScript(int probes) {
    const Point cell = DayCellOrigin(2024, 3, 14);
    std::ostringstream s;
    for (int p = 0; p < probes; ++p) {
        s << "wait 10s\n";
        for (int y = cell.y; y < cell.y + 8; ++y)
            for (int x = cell.x - 1; x < cell.x + 12; ++x) s << "pixel " << x << " " << y << "\n";
        s << "stats\n";
    }
    s << "quit\n";
    return s.str();
}

struct Probe {
    std::set<std::string> colors;  // every colour seen in the marker
};

// Splits the item's log into probes (each ends with its stats line).
std::vector<Probe> Probes(const std::string& log) {
    std::vector<Probe> probes(1);
    for (const std::string& line : Lines(log)) {
        if (line.rfind("stats ", 0) == 0) {
            probes.emplace_back();
            continue;
        }
        if (line.rfind("pixel ", 0) != 0) continue;
        std::string color = line.substr(line.rfind(' ') + 1);
        for (char& ch : color) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        probes.back().colors.insert(color);
    }
    probes.pop_back();
    return probes;
}

TEST(TwoProcesses, ItemNeverSeesATornColorWhileOptionsSaves) {
    TempDir dir("two");
    const std::string root = dir.path();
    std::string error;
    ASSERT_TRUE(InstallDevice(root, "", error)) << error;
    std::string scripts[2];
    for (int k = 0; k < 2; ++k) {
        scripts[k] = root + "/options" + std::to_string(k) + ".txt";
        WriteFile(scripts[k], OptionsScript(kSaved[k]));
    }
    auto itemArgv = [&](const std::string& script) {
        return std::vector<std::string>{
            TodayHost(),           "run",      "--root", root, "--headless", "--clock",
            "2024-03-14 10:00:00", "--script", script};
    };

    // Size the item's run to a few seconds of wall time.
    const std::string shortScript = root + "/short.txt", longScript = root + "/long.txt";
    WriteFile(shortScript, ItemScript(20));
    RunResult calibration = RunProcess(itemArgv(shortScript));
    ASSERT_EQ(calibration.exitCode, 0) << calibration.err;
    ASSERT_EQ(Probes(calibration.out).size(), 20u) << calibration.out;
    const int probes = std::clamp(int(20 * 5.0 / std::max(calibration.seconds, 0.01)), 60, 20000);
    WriteFile(longScript, ItemScript(probes));

    // The item runs again, run after run, until the options program has saved at least
    // twice meanwhile and the item has shown one of its colours: on a busy machine a save
    // may take longer than a run. Bounded by runs, not by time.
    constexpr int kMaxRuns = 40;
    std::atomic<bool> itemDone{false};
    std::atomic<int> saves{0}, failedSaves{0};
    std::string lastFailure;
    std::thread options([&] {
        for (int k = 0; !itemDone; k = 1 - k) {
            RunResult r =
                RunProcess({TodayHost(), "start", "\\Program Files\\Korbintal\\Options.exe",
                            "--root", root, "--headless", "--script", scripts[k]});
            if (r.exitCode == 0)
                ++saves;
            else {
                ++failedSaves;
                lastFailure = r.err;
            }
        }
    });
    // A failed assertion below returns early: the saves stop and are waited for then too.
    struct StopSaves {
        std::atomic<bool>& done;
        std::thread& saver;
        ~StopSaves() {
            done = true;
            if (saver.joinable()) saver.join();
        }
    } stopSaves{itemDone, options};
    const std::set<std::string> legal = {kInstalledToday, Hex(kSaved[0]), Hex(kSaved[1])};
    int runs = 0, sawSaved = 0, changes = 0;
    double seconds = 0;
    std::string last;
    for (; runs < kMaxRuns && (saves < 2 || sawSaved == 0); ++runs) {
        RunResult item = RunProcess(itemArgv(longScript));
        seconds += item.seconds;
        ASSERT_EQ(item.exitCode, 0) << item.err;
        std::vector<Probe> seen = Probes(item.out);
        ASSERT_EQ(int(seen.size()), probes);
        for (size_t p = 0; p < seen.size(); ++p) {
            std::set<std::string> colors = seen[p].colors;
            colors.erase("000000");
            ASSERT_EQ(colors.size(), 1u) << "run " << runs << " probe " << p << " shows "
                                         << colors.size() << " colours on the marker";
            ASSERT_TRUE(legal.count(*colors.begin()))
                << "run " << runs << " probe " << p << ": today colour " << *colors.begin()
                << " was never saved";
            sawSaved += *colors.begin() != kInstalledToday;
            changes += !last.empty() && last != *colors.begin();
            last = *colors.begin();
        }
    }
    itemDone = true;
    options.join();
    EXPECT_EQ(failedSaves.load(), 0) << lastFailure;
    EXPECT_GT(saves.load(), 1) << "in " << runs << " runs of the item";
    EXPECT_GT(sawSaved, 0) << "the item never showed a colour that the options program saved";
    std::printf(
        "[ figures ] %d saves by the options program during %d runs of the item, %.2f s (%d "
        "probes a run, %d showing a saved colour, %d changes of colour seen)\n",
        saves.load(), runs, seconds, probes, sawSaved, changes);
}

}  // namespace
