// The host's side of the item protocol, seen through the test item's log: the calls and
// records in order, the layout by cyp, the selection and keys, restart, bubbles, the
// input panel and started programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "HostDevice.h"

namespace {

using namespace kb::test;

using Lines = std::vector<std::string>;
// Runs short scripts against a fresh device for each test and compares the log lines with the
// exact text expected. A test first checks the exit code, then filters the output by prefix, so
// that unrelated lines do not matter but an extra, absent or misplaced line among the chosen ones
// fails. The x of a tap picks what the test item does: 60 the input panel, 120 a bubble, 170 to
// 230 the programs. The two prefixes here select the whole exchange between host and item.
const Lines kProtocol = {"testitem ", "host "};

// Gives both streams unfiltered, so that a failed comparison also shows the lines the filter
// dropped.
std::string Dump(const kb::test::HostRun& r) {
    return r.out + "\n--- stderr ---\n" + r.err;
}

TEST(HostProtocol, StartsRefreshesAndUnloadsTheItemInOrder) {
    HostDevice device;
    // Half a second past the query due at two seconds, so that it is logged before the item is
    // unloaded.
    kb::test::HostRun r = device.Run("wait 2500ms\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    const Lines expected = {
        "testitem entry reason=1 static=1",  // after the module's static set-up
        "testitem init enabled=1 hinst=module cyp=0",
        // Ordinal 240 only, by number; the resources by name (any case), by number and "#N".
        "testitem exports ordinal=1 name=0 path=\"\\\\Windows\\\\testitem.dll\" length=21",
        "testitem resources hires=1 size=2 numbered=8 hash=1 missing-name=1814 missing-type=1813 "
        "icon=null",
        "testitem colors text=000000 highlight=316AC5 highlighted=FFFFFF",
        "testitem query cyp=0",   // at start
        "testitem query cyp=40",  // two seconds later, with the height it set
        "testitem destroy",
        "testitem entry reason=0 static=1",
    };
    EXPECT_EQ(Only(r, kProtocol), expected) << Dump(r);
}

TEST(HostProtocol, ADisabledItemGetsNoWindowAndTheSelectionStaysOnTheHost) {
    // This line overrides the default "Enabled" of 1. The module is still loaded and its init
    // called, but no query or destroy follows.
    HostDevice device({.regLines = {"\"Enabled\"=dword:00000000"}});
    // The second key finds no item below the host's own line, so a single selection line is
    // expected for two keys.
    kb::test::HostRun r = device.Run("key down\nkey down\nwait 2s\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    const Lines expected = {
        "testitem entry reason=1 static=1",
        "testitem init enabled=0 hinst=module cyp=0",
        "host selection item=owner",
        "testitem entry reason=0 static=1",
    };
    EXPECT_EQ(Only(r, kProtocol), expected) << Dump(r);
}

// The item is laid out under the host's line exactly as high as its cyp: selected, its
// highlight fills rows 0..cyp-1 and the host's light background follows.
class ItemHeight : public testing::TestWithParam<int> {};

TEST_P(ItemHeight, IsTheCypTheItemSet) {
    const int height = GetParam();
    HostDevice device;
    // The tap selects the item, which paints the highlight that marks its area. For a height of 30
    // the script reads rows 0, 29 and 30: the first and last of the item and the first one below
    // it.
    kb::test::HostRun r =
        device.Run("tap 10 10\nwait 100ms\npixel 120 0\npixel 120 " + std::to_string(height - 1) +
                       "\npixel 120 " + std::to_string(height) + "\nquit\n",
                   {}, {"TESTITEM_HEIGHT=" + std::to_string(height)});
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    const std::string h = std::to_string(height);
    const Lines expected = {"pixel 120 0 316AC5",
                            "pixel 120 " + std::to_string(height - 1) + " 316AC5",
                            "pixel 120 " + h + " E8F0F8"};
    EXPECT_EQ(Only(r, {"pixel "}), expected) << Dump(r);
}

// One height below and one above the 40 that the item sets in the first test, so that a host which
// ignored the new value would fail both.
INSTANTIATE_TEST_SUITE_P(HostProtocol, ItemHeight, testing::Values(30, 78));

TEST(HostProtocol, KeysGoToTheSelectedItemFirstAndMoveTheSelection) {
    HostDevice device;
    // After the two "key up" the selection is back on the host's line, so the final tap has to
    // take it from there. The tap itself is logged before the selection moves.
    kb::test::HostRun r = device.Run(
        "key down\nkey down\nkey left\nkey right\nkey action\nkey up\nkey up\ntap 10 10\nwait "
        "100ms\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    const Lines expected = {
        "host selection item=owner",     // down from no selection: the first item
        "host selection item=TestItem",  // down: the host's own line gives no key to an item
        "testitem received-selection",
        "testitem navigation key=37",  // left: taken by the item, the selection stays
        "testitem navigation key=39",  // right: left to the host; there is nothing below
        "testitem action",
        "testitem navigation key=38",  // up: left to the host, which moves up
        "testitem lost-selection",
        "host selection item=owner",
        "testitem tap x=10 y=10",  // up again at the top: nothing
        "host took-selection",
        "host selection item=TestItem",
        "testitem received-selection",
    };
    Lines got = Only(r, kProtocol);
    ASSERT_GE(got.size(), 3u);
    got.erase(got.begin(), got.begin() + 6);  // entry, init, exports, resources, colors, query
    // Leaves out the unloading at the end by keeping the first 13 lines. A log that is too short
    // is not padded and so still fails the comparison.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected) << Dump(r);
}

TEST(HostProtocol, RestartStartsTheItemAgainAndLeavesNothingBehind) {
    HostDevice device;
    // The item is tapped once, before the first restart. The received-selection after each later
    // init therefore shows that the host restores the selection by itself.
    kb::test::HostRun r = device.Run(
        "tap 10 10\nwait 2s\nstats\nrestart\nwait 2s\nstats\nrestart\nwait 2s\nstats\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    Lines stats = r.Starting("stats ");
    ASSERT_EQ(stats.size(), 3u) << Dump(r);
    // Compares the line from this field to its end and ignores what stands before it. If the field
    // is absent, substr throws and the test fails.
    auto objects = [](const std::string& line) { return line.substr(line.find("gdi_objects=")); };
    EXPECT_EQ(objects(stats[1]), objects(stats[0])) << "objects and windows after a restart";
    // Compared with the first count, not the second, so that a small loss at each restart cannot
    // pass as a step between neighbours.
    EXPECT_EQ(objects(stats[2]), objects(stats[0]));
    // The full "cyp=0" in the prefix keeps the first query after each start and drops the later
    // ones, which carry the height already set.
    Lines got =
        Only(r, {"testitem destroy", "testitem init", "testitem query cyp=0", "testitem received"});
    // Two of the three destroy lines belong to the restarts and the last one to quit. The
    // selection returns before the first query of the new start.
    const Lines expected = {
        "testitem received-selection",
        "testitem destroy",
        "testitem init enabled=1 hinst=module cyp=0",
        "testitem received-selection",
        "testitem query cyp=0",
        "testitem destroy",
        "testitem init enabled=1 hinst=module cyp=0",
        "testitem received-selection",
        "testitem query cyp=0",
        "testitem destroy",
    };
    // The first query comes before the tap.
    ASSERT_FALSE(got.empty());
    got.erase(got.begin(), got.begin() + 2);  // init, query at start
    EXPECT_EQ(got, expected) << Dump(r);
}

// The line logged when the bubble appears. Its duration of 3 is in seconds, which the timeout test
// below relies on.
constexpr const char* kNotice =
    "notify add id=40 duration=3 title=\"Korbintal\" html=\"<b>16 march 2024</b><br/>Event saved\"";

// The bubble's title bar lies at the bottom of a 240 x 320 screen: item client y 197 is
// screen y 245 (the item starts below the navigation bar and the owner line, at y 48).
TEST(HostBubble, ShowsUntilDismissedAndTellsTheSink) {
    HostDevice device;
    // The same pixel is read while the bubble is up and again after it is dismissed, so the second
    // reading shows that the area was repainted.
    kb::test::HostRun r = device.Run(
        "stats\ntap 120 10\nwait 100ms\nstats\npixel 120 197\ndismiss 40\nwait 100ms\nstats\npixel "
        "120 197\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    // The item hears of the dismissal before the host logs the removal; timeout=0 tells it that
    // the time had not run out.
    const Lines expected = {kNotice, "testitem dismissed id=40 timeout=0", "notify remove id=40"};
    EXPECT_EQ(Only(r, {"notify ", "testitem dismissed"}), expected) << Dump(r);
    EXPECT_EQ(Only(r, {"pixel "}), (Lines{"pixel 120 197 316AC5", "pixel 120 197 E8F0F8"}))
        << Dump(r);
    Lines stats = r.Starting("stats ");
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_NE(stats[1], stats[0]) << "the bubble is a window";
    auto objects = [](const std::string& line) { return line.substr(line.find("gdi_objects=")); };
    // The first count was taken before the tap, so the bubble's window and its drawing objects
    // must all be gone again.
    EXPECT_EQ(objects(stats[2]), objects(stats[0])) << "the bubble leaves nothing behind";
}

TEST(HostBubble, GoesByItselfAfterItsDuration) {
    HostDevice device;
    // The bubble is due to go at 3000 ms. The stats line falls at 2900 ms, with the bubble still
    // up, and the script ends at 3100 ms, just after it has gone.
    kb::test::HostRun r = device.Run("tap 120 10\nwait 2900ms\nstats\nwait 200ms\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    const Lines expected = {kNotice, "stats", "testitem dismissed id=40 timeout=1",
                            "notify remove id=40"};
    Lines got = Only(r, {"notify ", "testitem dismissed", "stats"});
    // Here a stats line is a marker in time: its place between the two events matters and its
    // counts do not, so they are cut off.
    for (std::string& line : got)
        if (line.rfind("stats", 0) == 0) line = "stats";
    EXPECT_EQ(got, expected) << Dump(r);
}

TEST(HostBubble, ANewOneWithTheSameIdReplacesTheOld) {
    HostDevice device;
    // The second tap comes while the first bubble is still up, since 100 ms is far less than its
    // three seconds.
    kb::test::HostRun r = device.Run(
        "tap 120 10\nwait 100ms\nstats\ntap 120 10\nwait 100ms\nstats\n"
        "dismiss 40\nwait 100ms\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    Lines stats = r.Starting("stats ");
    ASSERT_EQ(stats.size(), 2u);
    auto windows = [](const std::string& line) { return line.substr(line.find("windows=")); };
    // An equal number of windows shows that the second bubble took the place of the first and was
    // not stacked on it.
    EXPECT_EQ(windows(stats[1]), windows(stats[0]));
    // Two adds but one dismissal and one removal: the replaced bubble goes without telling the
    // item.
    EXPECT_EQ(
        Only(r, {"notify ", "testitem dismissed"}),
        (Lines{kNotice, kNotice, "testitem dismissed id=40 timeout=0", "notify remove id=40"}))
        << Dump(r);
}

TEST(HostSip, ShowsAndHidesTheInputPanelAtTheBottom) {
    HostDevice device;
    // Screen y 280 (item y 232) at x 0, above the soft-key bar, is the panel's frame beside
    // its third row of keys.
    kb::test::HostRun r = device.Run(
        "pixel 0 232\ntap 60 10\nwait 100ms\npixel 0 232\ntap 60 10\nwait 100ms\n"
        "pixel 0 232\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    EXPECT_EQ(Only(r, {"sip ", "pixel "}),
              (Lines{"pixel 0 232 E8F0F8", "sip on", "pixel 0 232 A0A0A0", "sip off",
                     "pixel 0 232 E8F0F8"}))
        << Dump(r);
}

TEST(HostProcess, AMissingProgramFailsLikeThePlatformAndIsLogged) {
    HostDevice device;
    kb::test::HostRun r = device.Run("tap 170 10\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    EXPECT_EQ(
        Only(r, {"process ", "testitem process"}),
        (Lines{"process start path=\"\\\\Windows\\\\missing.exe\" cmdline=\"a b\" found=false",
               "testitem process ok=0 error=2"}))
        << Dump(r);
}

TEST(HostProcess, AProgramWithoutAScriptOfItsOwnIsOnlyLogged) {
    HostDevice device;
    kb::test::HostRun r = device.Run("tap 210 10\nwait 1s\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    // The "testprog" prefix is there to prove an absence: any line from the program itself would
    // break the comparison. The starter is told of success all the same.
    EXPECT_EQ(Only(r, {"process ", "testitem process", "testprog"}),
              (Lines{"process start path=\"\\\\Windows\\\\testprog.exe\" cmdline=\"one two\"",
                     "testitem process ok=1 error=0"}))
        << Dump(r);
}

TEST(HostProcess, AScriptedProgramRunsToItsEndBeforeTheStarterGoesOn) {
    HostDevice device;
    std::string child = device.ScriptFile("child.txt", "tap 5 6\nwait 1s\nquit\n");
    // The name is given in capitals while the item starts testprog.exe, so the script must be
    // matched without regard to case.
    kb::test::HostRun r =
        device.Run("wait 5s\ntap 210 10\nstats\nquit\n", {"--script-for", "TESTPROG.EXE=" + child});
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    Lines got = Only(r, {"process ", "testitem process", "testprog", "stats"});
    ASSERT_EQ(got.size(), 6u) << Dump(r);
    EXPECT_EQ(got[0], "process start path=\"\\\\Windows\\\\testprog.exe\" cmdline=\"one two\"");
    // The child takes over the starter's clock: 10:00:00 plus the wait of five seconds.
    EXPECT_EQ(got[1], "testprog start cmdline=\"one two\" clock=2024-03-16 10:00:05");
    EXPECT_EQ(got[2], "testprog tap x=5");
    // The child's script waits a second before it quits, yet its end comes before the starter's
    // result, so the start call blocks until the child is done.
    EXPECT_EQ(got[3], "testprog end");
    EXPECT_EQ(got[4], "testitem process ok=1 error=0");
    // The counts in this line are of no interest; it shows that the host's own script went on
    // afterwards.
    EXPECT_EQ(got[5].rfind("stats ", 0), 0u);
}

TEST(HostProcess, WithoutAProgramNameTheCommandLineNamesIt) {
    HostDevice device;
    std::string child = device.ScriptFile("child.txt", "quit\n");
    kb::test::HostRun r =
        device.Run("tap 230 10\nquit\n", {"--script-for", "testprog.exe=" + child});
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    // With no path, the program comes from the quoted start of the command line, and the child
    // receives just the rest, "three". The clock has not moved, as the script has no wait.
    EXPECT_EQ(
        Only(r, {"process ", "testitem process", "testprog start"}),
        (Lines{"process start path=none cmdline=\"\\\"\\\\Windows\\\\testprog.exe\\\" three\"",
               "testprog start cmdline=\"three\" clock=2024-03-16 10:00:00",
               "testitem process ok=1 error=0"}))
        << Dump(r);
}

TEST(HostStart, RunsOneProgramWithItsScriptAndGivesItsExitCode) {
    HostDevice device;
    // Calls the program directly, since the device's own Run passes "run" and a fixed clock.
    kb::test::HostRun r =
        kb::test::Run({"start", "\\Windows\\testprog.exe", "--root", device.root(), "--headless",
                       "--clock", "2024-01-02 03:04:05", "--script", "-"},
                      "tap 7 8\nquit\n");
    // The 3 comes from the test program, so it cannot be confused with the 1 that the host gives
    // for a failed start below.
    EXPECT_EQ(r.exitCode, 3) << Dump(r);
    EXPECT_EQ(Only(r, {"testprog"}), (Lines{"testprog start cmdline=\"\" clock=2024-01-02 03:04:05",
                                            "testprog tap x=7", "testprog end"}))
        << Dump(r);

    kb::test::HostRun missing = kb::test::Run(
        {"start", "\\Windows\\nothing.exe", "--root", device.root(), "--headless", "--script", "-"},
        "quit\n");
    EXPECT_EQ(missing.exitCode, 1);
    // The message has to name the program that could not be started.
    EXPECT_NE(missing.err.find("nothing.exe"), std::string::npos) << missing.err;
}

// In windows on an X server without a window manager: a started program's window has the
// keyboard focus, and when that window goes the focus is left on nothing. The Today
// screen's window takes it back, so a key pressed afterwards (the pointer away from every
// window) still moves the selection.
TEST(HostWindow, KeysReachTheTodayScreenAfterAProgramsWindowGoes) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0 ||
        std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is missing";
    HostDevice device;
    const std::string out = device.root() + "/out.txt";
    // Each step waits for what it needs (a window, a line of the log) rather than for a
    // time; the bounds only end a run that will not get there.
    const std::string script = device.ScriptFile(
        "focus.sh",
        "\"$1\" run --root \"$2\" >> \"$3\" 2> /dev/null & app=$!\n"
        "for i in $(seq 300); do w=$(xdotool search --onlyvisible --name '^todayhost: Today$' "
        "2>/dev/null | head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
        // The test item's x 210 (window x 420, zoomed twice) starts the test program; the
        // tap is made again until the start is logged (the window may not read input yet).
        "for k in $(seq 30); do xdotool mousemove --window \"$w\" 420 116 click 1;"
        " for i in $(seq 20); do grep -q '^process start' \"$3\" && break 2; sleep 0.1; done;"
        " done\n"
        "for i in $(seq 300); do c=$(xdotool search --onlyvisible --name '^todayhost: "
        "testprog.exe$' "
        "2>/dev/null | head -1); [ -n \"$c\" ] && break; sleep 0.1; done\n"
        "for i in $(seq 300); do grep -q '^testprog start' \"$3\" && break; sleep 0.1; done\n"
        "xdotool windowfocus --sync \"$c\"; xdotool mousemove 0 0\n"
        "xdotool windowkill \"$c\"\n"
        "for i in $(seq 300); do xdotool search --onlyvisible --name '^todayhost: ' | grep -q "
        "\"^$c$\" || break; sleep 0.1; done\n"
        "echo '--- the program window is gone' >> \"$3\"\n"
        // Up until the selection moves (the Today screen may take a moment to see the
        // window go); without the focus it never does, and the loop ends at its bound.
        "for k in $(seq 40); do xdotool key Up;"
        " sed -n '/^--- the program window is gone/,$p' \"$3\" | grep -q '^host selection'"
        " && break; sleep 0.25; done\n"
        "kill $app; wait $app\n");
    const std::string command = "timeout 120 xvfb-run -a -n " +
                                std::to_string(100 + getpid() % 5000) + " bash '" + script + "' '" +
                                kb::test::TodayHostPath() + "' '" + device.root() + "' '" + out +
                                "' > /dev/null 2>&1";
    std::system(command.c_str());
    const std::string text = kb::test::ReadFile(out);
    ASSERT_NE(text.find("testprog start"), std::string::npos) << text;
    const size_t gone = text.find("--- the program window is gone");
    ASSERT_NE(gone, std::string::npos) << text;
    EXPECT_NE(text.find("host selection item=", gone), std::string::npos)
        << "the key after the program's window went reached nothing\n"
        << text;
}

}  // namespace
