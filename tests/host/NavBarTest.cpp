// The navigation bar across the top of the screen: the title of the foreground window, the
// emulated clock, and taps on it that change nothing.
#include <gtest/gtest.h>

#include "HostDevice.h"
#include "gdi/Png.h"

namespace {

using namespace kb::test;

using Lines = std::vector<std::string>;

constexpr int kBarHeight = 26;  // at 240 wide
constexpr uint32_t kBarBackground = 0x203870;

std::string Dump(const kb::test::HostRun& r) {
    return r.out + "--- stderr ---\n" + r.err;
}

ce::gfx::Surface Shot(const std::string& path) {
    ce::gfx::Surface s;
    EXPECT_TRUE(ce::gfx::ReadPng(path, s)) << "no shot " << path;
    return s;
}

// The smallest rectangle {left, top, right, bottom} holding every pixel where a and b
// differ; all zero when they are the same.
std::vector<int> Difference(const ce::gfx::Surface& a, const ce::gfx::Surface& b) {
    std::vector<int> box{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x)
            if ((a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF)) {
                if (!any) box = {x, y, x + 1, y + 1};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
                any = true;
            }
    return box;
}

kb::test::HostRun StartTestProgram(const HostDevice& device, const std::string& clock,
                                   const std::string& script) {
    return kb::test::Run({"start", "\\Windows\\testprog.exe", "--root", device.root(), "--headless",
                          "--clock", clock, "--script", "-"},
                         script);
}

TEST(NavBar, FollowsTheTitleThatTheProgramSets) {
    HostDevice device;
    const std::string before = device.root() + "/before.png", after = device.root() + "/after.png";
    // The program's window lies below the bar: its y 0 is screen y 26. A tap at x 200 or more
    // makes it call SetWindowTextW.
    kb::test::HostRun r =
        StartTestProgram(device, "2024-01-02 03:04:05",
                         "shot " + before + "\ntap 210 5\nshot " + after + "\nquit\n");
    ASSERT_EQ(r.exitCode, 3) << Dump(r);
    ce::gfx::Surface a = Shot(before), b = Shot(after);
    ASSERT_EQ(a.width, 240);
    EXPECT_EQ(a.at(120, 1) & 0xFFFFFF, kBarBackground) << "the bar runs across the top";
    EXPECT_EQ(a.at(120, kBarHeight - 1) & 0xFFFFFF, kBarBackground);
    EXPECT_NE(a.at(120, kBarHeight) & 0xFFFFFF, kBarBackground) << "the bar is 26 high";
    // The new title shows in the bar and nowhere else: between the Start button and the clock.
    std::vector<int> changed = Difference(a, b);
    EXPECT_NE(changed, (std::vector<int>{0, 0, 0, 0})) << "the bar kept the old title";
    EXPECT_GT(changed[0], 30) << "the Start button changed";
    EXPECT_LT(changed[2], 200) << "the clock changed";
    EXPECT_LE(changed[3], kBarHeight) << "something below the bar changed";
}

// A title too long for the bar is cut after a whole character and ends in "...": its last
// ink is three dots, each a small blob low on the line, not part of a letter cut through.
TEST(NavBar, ALongTitleEndsInAnEllipsis) {
    HostDevice device;
    const std::string path = device.root() + "/long.png";
    kb::test::HostRun r =
        kb::test::Run({"start", "\\Windows\\testprog.exe", "--root", device.root(), "--headless",
                       "--clock", "2024-01-02 03:04:05", "--cmdline",
                       "title=MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", "--script", "-"},
                      "shot " + path + "\nquit\n");
    ASSERT_EQ(r.exitCode, 3) << Dump(r);
    ce::gfx::Surface shot = Shot(path);
    ASSERT_EQ(shot.width, 240);
    // The title's ink: white pixels between the Start button and the clock.
    constexpr uint32_t kWhite = 0xFFFFFF;
    auto rowsWithInk = [&](int x) {
        int rows = 0;
        for (int y = 0; y < kBarHeight; ++y) rows += (shot.at(x, y) & 0xFFFFFF) == kWhite;
        return rows;
    };
    int x = 200;
    while (x > 60 && rowsWithInk(x) == 0) --x;  // the last column of the title's ink
    ASSERT_GT(x, 60) << "no title in the bar";
    // Three dots from the right, each a run of columns with two rows of ink or fewer.
    for (int dot = 0; dot < 3; ++dot) {
        int width = 0;
        while (rowsWithInk(x) > 0) {
            EXPECT_LE(rowsWithInk(x), 2) << "column " << x << " holds part of a letter";
            --x;
            ++width;
        }
        EXPECT_GT(width, 0) << "dot " << dot;
        while (rowsWithInk(x) == 0 && x > 60) --x;
    }
    EXPECT_GE(rowsWithInk(x), 6) << "the whole M before the dots, at column " << x;
}

TEST(NavBar, ShowsTheEmulatedClockAndMovesWithTheMinute) {
    HostDevice device;
    const std::string at = device.root() + "/at.png", same = device.root() + "/same.png",
                      next = device.root() + "/next.png";
    kb::test::HostRun r = StartTestProgram(
        device, "2024-01-02 03:04:50",
        "shot " + at + "\nwait 9s\nshot " + same + "\nwait 1s\nshot " + next + "\nquit\n");
    ASSERT_EQ(r.exitCode, 3) << Dump(r);
    ce::gfx::Surface a = Shot(at), s = Shot(same), n = Shot(next);
    EXPECT_EQ(Difference(a, s), (std::vector<int>{0, 0, 0, 0})) << "within the same minute";
    std::vector<int> changed = Difference(a, n);
    ASSERT_NE(changed, (std::vector<int>{0, 0, 0, 0})) << "3:04 stayed after 3:05 came";
    EXPECT_GE(changed[0], 180) << "only the clock at the right changes";
    EXPECT_LE(changed[3], kBarHeight);
}

TEST(NavBar, ATapOnItChangesNothing) {
    HostDevice device;
    const std::string before = device.root() + "/before.png", after = device.root() + "/after.png";
    // The test item starts at screen y 48 (the bar, then the owner line): its y -40 is the bar.
    kb::test::HostRun r = device.Run("shot " + before +
                                     "\ntap 10 -40\ntap 120 -40\ntap 230 -40\nhold 120 -40 "
                                     "1\nwait 1s\nshot " +
                                     after + "\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    EXPECT_EQ(Only(r, {"testitem tap", "host ", "process ", "notify "}), Lines{}) << Dump(r);
    EXPECT_EQ(Difference(Shot(before), Shot(after)), (std::vector<int>{0, 0, 0, 0}));
}

TEST(NavBar, TheTodayScreenLiesBelowIt) {
    HostDevice device;
    // The owner line takes the selection when tapped; the item below it starts at y 48.
    kb::test::HostRun r = device.Run("pixel 0 -48\npixel 0 -22\npixel 0 -23\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    EXPECT_EQ(Only(r, {"pixel "}),
              (Lines{"pixel 0 -48 203870", "pixel 0 -22 E8F0F8", "pixel 0 -23 203870"}))
        << Dump(r);
}

}  // namespace
