// The Today screen around the item, with the product installed: the first line keeps one
// form from day to day, and the soft-key bar at the bottom starts the calendar and the
// contacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"
#include "gdi/Png.h"
#include "CaseNames.h"

namespace {

using kb::test::DeviceOptions;
using kb::test::HostRun;
using kb::test::TempDevice;

std::string Dump(const HostRun& r) {
    return r.out + "--- stderr ---\n" + r.err;
}

ce::gfx::Surface ShotOf(const TempDevice& device, const std::string& clock) {
    const std::string path = device.root() + "/shot.png";
    HostRun r = device.RunScript("shot " + path + "\nquit\n", clock);
    EXPECT_EQ(r.exitCode, 0) << Dump(r);
    ce::gfx::Surface s;
    EXPECT_TRUE(ce::gfx::ReadPng(path, s)) << "no shot " << path;
    return s;
}

// Where the date at the left of the first line ends: the column after its last ink before
// the first gap of eight columns without black (the gap the owner keeps is wider).
int DateEnd(const ce::gfx::Surface& s, int top, int bottom) {
    auto ink = [&](int x) {
        for (int y = top; y < bottom; ++y)
            if ((s.at(x, y) & 0xFFFFFF) == 0) return true;
        return false;
    };
    int x = 0;
    while (x < s.width && !ink(x)) ++x;
    int end = x, blank = 0;
    for (; x < s.width && blank < 8; ++x) {
        if (ink(x)) {
            end = x + 1;
            blank = 0;
        } else {
            ++blank;
        }
    }
    return end;
}

struct FormCase {
    const char* name;
    bool english;
    const char* day1;
    const char* day2;
};

using kb::test::PrintTo;

class FirstLineForm : public testing::TestWithParam<FormCase> {};

// 10 and 11 February 2026 at 240: "Tuesday, February 10, 2026" would fit beside the owner,
// "Wednesday, February 11, 2026" would not. The device shows the same form on both days, so
// the date ends at nearly the same column.
TEST_P(FirstLineForm, IsTheSameOnTwoDays) {
    const FormCase& c = GetParam();
    TempDevice device(DeviceOptions{.width = 240, .english = c.english});
    ASSERT_EQ(device.install.exitCode, 0) << Dump(device.install);
    const ce::gfx::Surface a = ShotOf(device, c.day1), b = ShotOf(device, c.day2);
    // The first line lies under the navigation bar, 22 pixels high.
    const int endA = DateEnd(a, 26, 47), endB = DateEnd(b, 26, 47);
    EXPECT_GT(endA, 40);
    EXPECT_NEAR(endA, endB, 12) << "the date changed its form from " << c.day1 << " to " << c.day2;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FirstLineForm,
    testing::Values(FormCase{"English", true, "2026-02-10 12:00:00", "2026-02-11 12:00:00"},
                    FormCase{"Russian", false, "2026-02-10 12:00:00", "2026-02-11 12:00:00"}),
    kb::test::CaseName());

// ---- The soft-key bar -----------------------------------------------------------------------

struct BarCase {
    const char* name;
    int width, height;
    int itemTop;  // the item's top on the screen: the navigation bar and the owner line
};

const BarCase kBars[] = {
    {"At240", 240, 320, 48},
    {"At320", 320, 240, 48},
    {"At480", 480, 640, 96},
};

class SoftKeys : public testing::TestWithParam<BarCase> {};

// A tap on the left key starts the calendar, one on the right key the contacts; a tap on
// the Today screen just above the bar starts nothing.
TEST_P(SoftKeys, StartTheCalendarAndTheContacts) {
    const BarCase& c = GetParam();
    TempDevice device(DeviceOptions{.width = c.width, .english = true});
    ASSERT_EQ(device.install.exitCode, 0) << Dump(device.install);
    const int s = c.width / 240;
    // `tap` takes the item's client coordinates: the bar's middle row, and a row above it.
    const int bar = c.height - 13 * s - c.itemTop, above = c.height - 30 * s - c.itemTop;
    HostRun r =
        device.RunScript("tap " + std::to_string(c.width / 4) + " " + std::to_string(bar) +
                         "\ntap " + std::to_string(c.width * 3 / 4) + " " + std::to_string(bar) +
                         "\ntap 10 " + std::to_string(above) + "\nquit\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    // The emulated device has no calendar program, so each start also says it found none.
    EXPECT_EQ(r.Starting("process start "),
              (std::vector<std::string>{
                  "process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"calendar\" "
                  "found=false",
                  "process start path=\"\\\\Windows\\\\poutlook.exe\" cmdline=\"contacts\" "
                  "found=false"}))
        << Dump(r);
}

// The bar takes the bottom 26 units across the whole width, in the soft keys' colour, with a
// word in each half; the words follow the device's language.
TEST_P(SoftKeys, LieAtTheBottomInTheDevicesLanguage) {
    const BarCase& c = GetParam();
    const int s = c.width / 240;
    ce::gfx::Surface shots[2];
    for (bool english : {true, false}) {
        TempDevice device(DeviceOptions{.width = c.width, .english = english});
        ASSERT_EQ(device.install.exitCode, 0) << Dump(device.install);
        shots[english] = ShotOf(device, "2026-12-23 12:34:00");
    }
    for (const ce::gfx::Surface& shot : shots) {
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        int words[2] = {0, 0};
        for (int y = c.height - 26 * s; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = shot.at(x, y) & 0xFFFFFF;
                ASSERT_TRUE(p == 0x203870 || p == 0xFFFFFF) << x << "," << y;
                if (p == 0xFFFFFF) ++words[x >= c.width / 2];
            }
        EXPECT_GT(words[0], 20 * s * s) << "no word on the left key";
        EXPECT_GT(words[1], 20 * s * s) << "no word on the right key";
        EXPECT_NE(shot.at(0, c.height - 26 * s - 1) & 0xFFFFFF, 0x203870u)
            << "the bar is higher than 26 units";
    }
    int differing = 0;
    for (int y = c.height - 26 * s; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) differing += shots[0].at(x, y) != shots[1].at(x, y);
    EXPECT_GT(differing, 0) << "the keys read the same in Russian and in English";
}

INSTANTIATE_TEST_SUITE_P(Screens, SoftKeys, testing::ValuesIn(kBars), kb::test::CaseName());

}  // namespace
