// ChangedPixels: a copy that writes only the pixels that differ and gives their bounding box.
#include <gtest/gtest.h>

#include <ostream>

#include "gdi/ChangedPixels.h"
#include "CaseNames.h"

void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

struct Pixel {
    int x, y;
};

struct Case {
    const char* name;
    std::vector<Pixel> changed;  // pixels of a 16 x 12 image that differ from the shown one
    RECT damage;
    RECT expected;
};

const Case kCases[] = {
    {"NothingChangedNothingToShow", {}, {0, 0, 16, 12}, {0, 0, 0, 0}},
    {"OnePixel", {{5, 7}}, {0, 0, 16, 12}, {5, 7, 6, 8}},
    {"TwoPixelsSpanTheirBoundingBox", {{3, 2}, {9, 6}}, {0, 0, 16, 12}, {3, 2, 10, 7}},
    {"LaterRowFurtherLeftWidensTheBox", {{9, 1}, {2, 4}, {5, 8}}, {0, 0, 16, 12}, {2, 1, 10, 9}},
    {"TheCornersOfTheImage", {{0, 0}, {15, 11}}, {0, 0, 16, 12}, {0, 0, 16, 12}},
    {"ChangesOutsideTheDamageAreNotLookedAt", {{1, 1}, {14, 10}}, {4, 4, 10, 8}, {0, 0, 0, 0}},
    {"OnlyTheChangeInsideTheDamage", {{1, 1}, {6, 5}}, {4, 4, 10, 8}, {6, 5, 7, 6}},
    {"DamageBeyondTheImageIsClipped", {{15, 11}}, {-5, -5, 40, 40}, {15, 11, 16, 12}},
    {"EmptyDamage", {{3, 3}}, {3, 3, 3, 9}, {0, 0, 0, 0}},
};

using kb::test::PrintTo;

class CopyChangedCases : public ::testing::TestWithParam<Case> {};

// The copy's result is the bounding box of the differing pixels inside the area, and
// afterwards the shown image equals the new one inside the area and is unchanged outside.
TEST_P(CopyChangedCases, GivesTheBoxOfTheDifferingPixelsAndCopiesOnlyTheArea) {
    ce::gfx::Surface shown(16, 12, false), image(16, 12, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) shown.scanline(y)[x] = image.scanline(y)[x] = 0xE8F0F8;
    for (const Pixel& p : GetParam().changed) image.scanline(p.y)[p.x] = 0x316AC5;
    const RECT d = GetParam().damage;
    EXPECT_EQ(ce::gfx::CopyChanged(shown, image, d, 0, 0), GetParam().expected);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
            EXPECT_EQ(shown.at(x, y), inside ? image.at(x, y) : 0xE8F0F8u) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Gdi, CopyChangedCases, ::testing::ValuesIn(kCases), kb::test::CaseName());

// A window's pixels land moved by its origin, clipped to the screen; the box is in the
// screen's coordinates.
TEST(CopyChanged, MovesByTheOriginAndClipsToTheTarget) {
    ce::gfx::Surface screen(10, 8, false), window(6, 4, false);
    for (uint32_t& p : window.pixels) p = 0x123456;
    window.scanline(1)[2] = 0xABCDEF;
    EXPECT_EQ(ce::gfx::CopyChanged(screen, window, RECT{0, 0, 6, 4}, 7, 5), (RECT{7, 5, 10, 8}));
    EXPECT_EQ(screen.at(9, 6), 0xABCDEFu);
    EXPECT_EQ(screen.at(6, 6), 0u);
    EXPECT_EQ(ce::gfx::CopyChanged(screen, window, RECT{0, 0, 6, 4}, 7, 5), (RECT{0, 0, 0, 0}));
}

TEST(FillChangedRow, WritesAndReportsOnlyTheDifferingSpan) {
    uint32_t row[8] = {5, 5, 1, 5, 2, 5, 5, 5};
    RECT changed{0, 0, 0, 0};
    ce::gfx::FillChangedRow(row, 5, 8, 10, 3, changed);
    EXPECT_EQ(changed, (RECT{12, 3, 15, 4}));
    for (uint32_t p : row) EXPECT_EQ(p, 5u);
    ce::gfx::FillChangedRow(row, 5, 8, 10, 4, changed);
    EXPECT_EQ(changed, (RECT{12, 3, 15, 4}));
}

}  // namespace
