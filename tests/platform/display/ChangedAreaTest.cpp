// ChangedArea: the part of a damaged area whose pixels differ from what was last shown.
#include <gtest/gtest.h>

#include <ostream>

#include "display/ChangedArea.h"

// Checks that the rectangle around the differing pixels of two surfaces is exact and stays within
// the damage. Each case starts from two equal images, recolours the listed pixels in one and
// compares the returned rectangle. EXPECT_EQ relies on the RECT helpers: the comparison decides
// the result and PrintTo makes a failure readable.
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

// Right and bottom are exclusive: pixels (3, 2) and (9, 6) give {3, 2, 10, 7}. No difference, or a
// damage without width such as {3, 3, 3, 9}, gives all zeros.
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

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ChangedAreaCases : public ::testing::TestWithParam<Case> {};

TEST_P(ChangedAreaCases, IsTheBoundingBoxOfTheDifferingPixelsInTheDamage) {
    ce::gfx::Surface shown(16, 12, false), image(16, 12, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) shown.scanline(y)[x] = image.scanline(y)[x] = 0xE8F0F8;
    // Only one surface is recoloured, so exactly the listed pixels differ.
    for (const Pixel& p : GetParam().changed) image.scanline(p.y)[p.x] = 0x316AC5;
    EXPECT_EQ(ce::display::ChangedArea(shown, image, GetParam().damage), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Display, ChangedAreaCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
