// The soak: a scripted headless day (24 hours of emulated time by default) with the seconds
// shown, marks added and removed in the editor, a reminder every hour from 08:00, the month
// moved back and forth. `stats` after the first minute and after every hour must show the
// same objects, windows and timers, and the process's memory must not grow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Child.h"
#include "Device.h"

namespace {

using namespace kb::test;

#ifdef KB_SANITIZED_BUILD
constexpr int kDefaultHours = 4;
#else
constexpr int kDefaultHours = 24;
#endif

int Hours() {
    const char* text = std::getenv("KB_SOAK_HOURS");
    return text && *text ? std::atoi(text) : kDefaultHours;
}

std::string SoakScript(int hours) {
    const Point day20 = DayCellPoint(2024, 3, 20);
    std::ostringstream s;
    s << "wait 1m\nstats\nwait 30s\n";
    for (int h = 0; h < hours; ++h) {
        // Hour h starts at about h:01:30. An outside editor rewrites the file; from 08:00 on
        // it puts a mark for today there, which the next reload reads and reminds at once.
        const char* marks = h >= 8 ? "14.03.2024 soak reminder\\n25.12.0000 yearly\\n"
                                   : "25.12.0000 yearly\\n15.03.2024 tomorrow\\n";
        s << "write-file \"\\\\Program Files\\\\Korbintal\\\\Days.txt\" \"" << marks << "\"\n"
          << "wait 15s\n";
        if (h >= 8) s << "dismiss 0\n";
        s << "tap 230 5\n"
          << "key right\nkey right\nkey right\nkey left\nkey left\nkey left\nkey left\nkey "
             "left\nkey action\n"
          << "hold " << day20.x << " " << day20.y << " 2\n"
          << "type soak " << h << "\n"
          << "command 161\nwait 2s\n"
          << "hold " << day20.x << " " << day20.y << " 2\n"
          << "command 163\nwait 2s\n"
          << "wait 59m\nwait 39s\nstats\n";
    }
    // The process stays up a little after the last `stats`, so the test can read its memory.
    s << "wait 10m\nquit\n";
    return s.str();
}

struct Sample {
    long paints = 0, objects = 0, windows = 0, timers = 0;
    long rssKiB = 0, hwmKiB = 0;
};

TEST(Soak, CountsAndMemoryStayFlatOverADayWithSecondsShown) {
    TempDir dir("soak");
    const std::string root = dir.path();
    std::string error;
    ASSERT_TRUE(InstallDevice(root, "", error)) << error;
    ASSERT_TRUE(
        ImportReg(root,
                  kb::test::RegText(kb::test::kSettingsKey,
                                    {"\"Seconds\"=dword:00000001", "\"UserDays\"=dword:00000001"}),
                  error))
        << error;
    const int hours = Hours();
    const std::string script = root + "/soak.txt";
    WriteFile(script, SoakScript(hours));

    // A sanitized build holds freed memory back before reusing it (up to 256 MB), so the
    // resident size climbs until that store is full however flat the program's own use is,
    // the slower the less a paint frees. A small store fills within the first hour.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(asan) + ":quarantine_size_mb=4").c_str(), 1);

    std::vector<Sample> samples;
    RunResult run = RunWatched(
        {TodayHost(), "run", "--root", root, "--headless", "--clock", "2024-03-14 00:00:00",
         "--script", script},
        [&](const std::string& line, pid_t pid) {
            Sample s;
            if (std::sscanf(line.c_str(), "stats paints=%ld gdi_objects=%ld windows=%ld timers=%ld",
                            &s.paints, &s.objects, &s.windows, &s.timers) != 4)
                return;
            s.rssKiB = ProcStatusKiB(pid, "VmRSS");
            s.hwmKiB = ProcStatusKiB(pid, "VmHWM");
            samples.push_back(s);
        });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(int(samples.size()), hours + 1) << run.out.substr(0, 4000);

    // The editor saved and deleted every hour, and the reminders fired from 08:00 on.
    size_t saved = 0, reminded = 0;
    for (const std::string& line : Lines(run.out)) {
        saved += line.rfind("notify add id=40 ", 0) == 0;
        reminded += line.rfind("notify add id=0 duration=9999", 0) == 0;
    }
    EXPECT_EQ(saved, size_t(2 * hours));
    EXPECT_EQ(reminded, size_t(std::max(0, hours - 8)));

    const Sample& first = samples.front();
    for (size_t h = 1; h < samples.size(); ++h) {
        const Sample& s = samples[h];
        EXPECT_EQ(s.objects, first.objects) << "after hour " << h;
        EXPECT_EQ(s.windows, first.windows) << "after hour " << h;
        EXPECT_EQ(s.timers, first.timers) << "after hour " << h;
    }
    // With the seconds shown the item repaints four times a second.
    const long paints = samples.back().paints - first.paints;
    EXPECT_GE(paints, 3L * 3600 * hours) << "the seconds do not seem to be shown";

    // Memory: after the first hour (fonts, glyphs and the editor's controls have been made
    // once) the resident size stays put.
    if (samples.size() > 2 && samples[1].rssKiB > 0) {
        EXPECT_LE(samples.back().rssKiB, samples[1].rssKiB + 2048)
            << "resident memory grew from " << samples[1].rssKiB << " KiB after hour 1 to "
            << samples.back().rssKiB << " KiB";
    }
    std::printf("[ figures ] soak of %d emulated hours took %.1f s wall; %ld paints\n", hours,
                run.seconds, paints);
    std::printf("[ figures ] first minute: gdi_objects=%ld windows=%ld timers=%ld VmRSS=%ld KiB\n",
                first.objects, first.windows, first.timers, first.rssKiB);
    for (size_t h = 1; h < samples.size(); ++h)
        std::printf(
            "[ figures ] hour %2zu: gdi_objects=%ld windows=%ld timers=%ld VmRSS=%ld KiB VmHWM=%ld "
            "KiB\n",
            h, samples[h].objects, samples[h].windows, samples[h].timers, samples[h].rssKiB,
            samples[h].hwmKiB);
}

}  // namespace
