// The item's whole picture, as golden images: both builds at 240 and 480, not selected and
// selected, with the seconds shown and a day of every kind in view (today, a dated and a
// yearly mark, weekends), so that every position, size and colour the paint chooses is
// pinned down, the ones both the layer and Win32 would draw alike included.
#include <gtest/gtest.h>

#include <string>

#include "Canvas.h"
#include "ItemRun.h"
#include "gdi/Png.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

struct PictureCase {
    const char* name;
    bool viewOnly;
    int width;
};

using kb::test::PrintTo;

class ItemPicture : public testing::TestWithParam<PictureCase> {};

// The item's rows of a shot: below the navigation bar (26 units) and the owner line (22).
ce::gfx::Surface ItemRows(const ce::gfx::Surface& screen, int s) {
    const int top = (26 + 22) * s, height = 78 * s;
    ce::gfx::Surface item(screen.width, height, false);
    for (int y = 0; y < height && top + y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) item.scanline(y)[x] = screen.at(x, top + y);
    return item;
}

TEST_P(ItemPicture, AsItsGoldenImage) {
    const PictureCase& c = GetParam();
    Device device({.width = c.width, .english = true, .viewOnly = c.viewOnly});
    device.SetValues({"\"Seconds\"=dword:00000001", "\"UserDays\"=dword:00000001"});
    device.WriteDays("08.03.0000 Women's day\n20.03.2024 Dentist\n27.03.0000 Theatre\n");
    const int s = c.width / 240;
    const std::string plain = device.root() + "/plain.png", selected = device.root() + "/sel.png";
    RunResult run =
        device.Run("2024-03-15 09:41:07",
                   "wait 300ms\nshot " + plain + "\ntap " + std::to_string(200 * s) + " " +
                       std::to_string(70 * s) + "\nwait 300ms\nshot " + selected + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const auto& [file, state] : {std::pair{plain, "plain"}, std::pair{selected, "selected"}}) {
        ce::gfx::Surface screen;
        ASSERT_TRUE(ce::gfx::ReadPng(file, screen)) << file;
        ExpectGolden(ItemRows(screen, s), KB_ITEM_GOLDEN_DIR,
                     std::string("item-") + c.name + "-" + state);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemPicture,
                         testing::Values(PictureCase{"full-240", false, 240},
                                         PictureCase{"full-480", false, 480},
                                         PictureCase{"view-only-240", true, 240},
                                         PictureCase{"view-only-480", true, 480}),
                         [](const testing::TestParamInfo<PictureCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
