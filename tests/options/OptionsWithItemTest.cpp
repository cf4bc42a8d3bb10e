// The whole road: the item's options corner starts the options program, which saves a new
// today colour; the running item shows it after its next reload tick.
#include <gtest/gtest.h>

#include <string>

#include "OptionsRun.h"
#include "gdi/Png.h"

namespace {

using namespace kb::test;

// Checks a saved colour by its pixels: the test seeds one today colour, lets a scripted run change
// it through the options program, then counts exact colour matches in a shot from before and one
// from after. The counter ignores the top byte of each pixel, so expected colours are written as
// plain 0xRRGGBB. The run must finish before the registry and the two images are examined.
int CountColor(const ce::gfx::Surface& image, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.at(x, y) & 0xFFFFFF) == rgb) ++n;
    return n;
}

TEST(OptionsWithItem, SavedTodayColorShowsAfterTheNextReload) {
    OptionsDevice device;
    device.SetValues({"\"ColorToday\"=\"255 000 255\""});
    const std::string before = device.root() + "/before.png", after = device.root() + "/after.png";
    // The first shot is taken before the tap, and the 11 seconds after it leave time for both the
    // save and a reload tick. The colour answer stands ahead of the commands, so it is waiting
    // when the dialog opens.
    kb::test::HostRun r =
        device.RunToday("2025-05-14 09:00:01",
                        "wait 2s\nshot " + before + "\ntap 110 10\nwait 11s\nshot " + after + "\n",
                        "answer color 10 200 30\ncommand 402\ncommand 407\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.Starting("process start path=\"\\\\Program Files\\\\Korbintal\\\\Options.exe\"").size(),
        1u)
        << r.err;
    // The answer 10 200 30 is logged as hex, 0A C8 1E, but stored as three-digit decimals, 010 200
    // 030.
    EXPECT_TRUE(r.Has("dialog color result=0AC81E")) << r.err;
    EXPECT_EQ(device.ValueLine("ColorToday"), "\"ColorToday\"=\"010 200 030\"");

    ce::gfx::Surface first, second;
    ASSERT_TRUE(ce::gfx::ReadPng(before, first));
    ASSERT_TRUE(ce::gfx::ReadPng(after, second));
    EXPECT_GT(CountColor(first, 0xFF00FF), 0) << "today in the old colour";
    EXPECT_EQ(CountColor(first, 0x0AC81E), 0);
    EXPECT_GT(CountColor(second, 0x0AC81E), 0) << "today in the new colour";
    EXPECT_EQ(CountColor(second, 0xFF00FF), 0);
}

}  // namespace
