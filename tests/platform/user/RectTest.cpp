// The rectangle helpers: half-open rectangles, right and bottom excluded.
#include "LayerFixture.h"
#include "CaseNames.h"

namespace {

struct PairCase {
    const char* name;
    RECT a, b;
    RECT intersection;
    BOOL intersects;
    RECT unionRect;
};

// Rectangles that share only the edge at x = 10 have no point in common, because the first ends at
// 9; their union still spans both.
const PairCase kPairs[] = {
    {"Overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, TRUE, {0, 0, 15, 15}},
    {"TouchingEdgesDoNotIntersect",
     {0, 0, 10, 10},
     {10, 0, 20, 10},
     {0, 0, 0, 0},
     FALSE,
     {0, 0, 20, 10}},
    {"Inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, TRUE, {0, 0, 10, 10}},
    {"EmptyIsLeftOutOfTheUnion", {0, 0, 0, 0}, {2, 3, 4, 5}, {0, 0, 0, 0}, FALSE, {2, 3, 4, 5}},
};

class RectPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(RectPairs, IntersectAndUnion) {
    const PairCase& c = GetParam();
    // Left unset on purpose of the check: IntersectRect must write zeros even when it returns
    // FALSE.
    RECT r;
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.intersects);
    EXPECT_EQ(r, c.intersection);
    UnionRect(&r, &c.a, &c.b);
    EXPECT_EQ(r, c.unionRect);
}

INSTANTIATE_TEST_SUITE_P(Rects, RectPairs, ::testing::ValuesIn(kPairs), kb::test::CaseName());

TEST(Rect, PointsOnTheRightAndBottomEdgeAreOutside) {
    RECT r;
    // 13 wide and 10 high, so (146, 24) is the last point inside; moved to the origin it becomes
    // (0, 0, 13, 10).
    SetRect(&r, 134, 15, 147, 25);
    EXPECT_TRUE(PtInRect(&r, POINT{134, 15}));
    EXPECT_TRUE(PtInRect(&r, POINT{146, 24}));
    EXPECT_FALSE(PtInRect(&r, POINT{147, 20}));
    EXPECT_FALSE(PtInRect(&r, POINT{140, 25}));
    OffsetRect(&r, -134, -15);
    EXPECT_EQ(r, (RECT{0, 0, 13, 10}));
    // Zero width is enough to be empty, although the height is 4.
    RECT flat{5, 5, 5, 9};
    EXPECT_TRUE(IsRectEmpty(&flat));
    EXPECT_FALSE(IsRectEmpty(&r));
}

}  // namespace
