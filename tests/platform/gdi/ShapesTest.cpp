// FillRect, Rectangle and Ellipse: which pixels each one covers, pixel by pixel on tiny
// images, plus golden images of ellipses at the sizes the item draws.
#include <gtest/gtest.h>

#include <string>

#include "Canvas.h"
#include "CaseNames.h"

using kb::test::Canvas;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// Draws the map of a canvas: '.' white, 'R' red, 'B' blue, '?' anything else.
std::string Map(const Canvas& c) {
    std::string out;
    const ce::gfx::Surface& s = c.surface();
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const uint32_t p = s.at(x, y);
            out += p == kWhite ? '.' : p == kRed ? 'R' : p == kBlue ? 'B' : '?';
        }
        out += '\n';
    }
    return out;
}

struct FillCase {
    const char* name;
    RECT rect;
    const char* expected;  // 5 x 4 map
};

using kb::test::PrintTo;

class FillRectCases : public testing::TestWithParam<FillCase> {};

TEST_P(FillRectCases, CoversTheHalfOpenRectangle) {
    const FillCase& c = GetParam();
    Canvas canvas(5, 4);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_NE(FillRect(canvas.dc, &c.rect, red), 0);
    EXPECT_EQ(Map(canvas), c.expected);
    DeleteObject(red);
}

const FillCase kFills[] = {
    {"Inside", {1, 1, 3, 3}, ".....\n.RR..\n.RR..\n.....\n"},
    {"OnePixel", {4, 3, 5, 4}, ".....\n.....\n.....\n....R\n"},
    {"Empty", {2, 2, 2, 3}, ".....\n.....\n.....\n.....\n"},
    {"Inverted", {3, 3, 1, 1}, ".....\n.....\n.....\n.....\n"},
    {"ClippedAtEveryEdge", {-2, -2, 9, 9}, "RRRRR\nRRRRR\nRRRRR\nRRRRR\n"},
    {"PastTheRightEdge", {3, 0, 40, 1}, "...RR\n.....\n.....\n.....\n"},
};

INSTANTIATE_TEST_SUITE_P(Gdi, FillRectCases, testing::ValuesIn(kFills), kb::test::CaseName());

TEST(FillRect, HollowBrushDrawsNothingAndMonochromeTakesTheNearerOfBlackAndWhite) {
    Canvas canvas(2, 1);
    RECT r{0, 0, 2, 1};
    FillRect(canvas.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(Map(canvas), "..\n");
    Canvas mono(3, 1, true);
    struct {
        COLORREF color;
        uint32_t bit;
    } cases[] = {{RGB(255, 255, 255), 1},
                 {RGB(200, 200, 200), 1},
                 {RGB(100, 100, 100), 0},
                 {RGB(0, 0, 0), 0}};
    for (const auto& c : cases) {
        HBRUSH b = CreateSolidBrush(c.color);
        FillRect(mono.dc, &r, b);
        EXPECT_EQ(mono.at(0, 0), c.bit) << std::hex << c.color;
        DeleteObject(b);
    }
}

TEST(Rectangle, OutlineWithThePenInsideWithTheBrush) {
    Canvas canvas(6, 5);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(canvas.dc, pen), ob = SelectObject(canvas.dc, brush);
    EXPECT_TRUE(Rectangle(canvas.dc, 1, 0, 5, 4));
    EXPECT_EQ(Map(canvas), ".BBBB.\n.BRRB.\n.BRRB.\n.BBBB.\n......\n");
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    DeleteObject(pen), DeleteObject(brush);
}

struct FrameCase {
    const char* name;
    int penWidth;
    RECT box;
    const char* expected;  // 8 x 7 map
};

class RectangleFrames : public testing::TestWithParam<FrameCase> {};

// The frame runs through the centres of the box's outermost pixels; a wider pen is centred
// on it (one pixel more up and left for width 2) and rounds the corners from width 3; a
// one-pixel box with a one-pixel pen draws nothing.
TEST_P(RectangleFrames, PenCentredOnTheFrame) {
    const FrameCase& c = GetParam();
    Canvas canvas(8, 7);
    HPEN pen = CreatePen(PS_SOLID, c.penWidth, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(canvas.dc, pen), ob = SelectObject(canvas.dc, brush);
    EXPECT_TRUE(Rectangle(canvas.dc, c.box.left, c.box.top, c.box.right, c.box.bottom));
    EXPECT_EQ(Map(canvas), c.expected);
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    DeleteObject(pen), DeleteObject(brush);
}

const FrameCase kFrames[] = {
    {"Width0IsOnePixel",
     0,
     {2, 2, 6, 5},
     "........\n........\n..BBBB..\n..BRRB..\n..BBBB..\n........\n........\n"},
    {"Width2",
     2,
     {2, 2, 7, 6},
     "........\n.BBBBBB.\n.BBBBBB.\n.BBRRBB.\n.BBBBBB.\n.BBBBBB.\n........\n"},
    {"Width3RoundsTheCorners",
     3,
     {2, 2, 6, 5},
     "........\n..BBBB..\n.BBBBBB.\n.BBBBBB.\n.BBBBBB.\n..BBBB..\n........\n"},
    {"OnePixelBox",
     1,
     {3, 3, 4, 4},
     "........\n........\n........\n........\n........\n........\n........\n"},
    {"OnePixelBoxWidth2",
     2,
     {3, 3, 4, 4},
     "........\n........\n..BB....\n..BB....\n........\n........\n........\n"},
};

INSTANTIATE_TEST_SUITE_P(Gdi, RectangleFrames, testing::ValuesIn(kFrames), kb::test::CaseName());

// The ellipse of a 7 x 5 box: its curve runs through the centres of the box's outermost
// pixels; each row and column takes the pixel nearest the curve (as Win32 draws it).
TEST(Ellipse, SmallBoxPixelByPixel) {
    Canvas canvas(9, 7);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(canvas.dc, pen), ob = SelectObject(canvas.dc, brush);
    EXPECT_TRUE(Ellipse(canvas.dc, 1, 1, 8, 6));
    EXPECT_EQ(Map(canvas),
              ".........\n"
              "...BBB...\n"
              ".BBRRRBB.\n"
              ".BRRRRRB.\n"
              ".BBRRRBB.\n"
              "...BBB...\n"
              ".........\n");
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    DeleteObject(pen), DeleteObject(brush);
}

struct EllipseCase {
    const char* name;
    int w, h, penWidth;
    bool hollow;
};

class EllipseShapes : public testing::TestWithParam<EllipseCase> {};

// Every ellipse stays inside its box, touches all four sides of it, and a hollow brush
// leaves the inside as it was. A pen wider than one pixel is centred on the curve, so the
// box grows by the pen's reach: pw / 2 up and left, pw - 1 - pw / 2 down and right. A
// one-pixel pen keeps the figure symmetric about both axes; a wider odd pen only top to
// bottom (its diagonal steps lean towards growing x).
TEST_P(EllipseShapes, StaysInItsBoxAndIsSymmetric) {
    const EllipseCase& c = GetParam();
    const int m = 2 + c.penWidth;
    Canvas canvas(c.w + 2 * m, c.h + 2 * m);
    HPEN pen = CreatePen(PS_SOLID, c.penWidth, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(canvas.dc, pen);
    HGDIOBJ ob = SelectObject(canvas.dc, c.hollow ? GetStockObject(NULL_BRUSH) : brush);
    EXPECT_TRUE(Ellipse(canvas.dc, m, m, m + c.w, m + c.h));
    const int x0 = m - c.penWidth / 2, y0 = x0;
    const int x1 = m + c.w + (c.penWidth - 1 - c.penWidth / 2);  // exclusive
    const int y1 = m + c.h + (c.penWidth - 1 - c.penWidth / 2);
    const ce::gfx::Surface& s = canvas.surface();
    bool top = false, bottom = false, left = false, right = false;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint32_t p = s.at(x, y);
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                EXPECT_EQ(p, kWhite) << "outside the box at " << x << "," << y;
                continue;
            }
            if (c.penWidth == 1) {
                EXPECT_EQ(p, s.at(x0 + x1 - 1 - x, y)) << "mirror x at " << x << "," << y;
            }
            if (c.penWidth % 2 == 1) {
                EXPECT_EQ(p, s.at(x, y0 + y1 - 1 - y)) << "mirror y at " << x << "," << y;
            }
            if (c.hollow) {
                EXPECT_NE(p, kRed);
            }
            if (p == kBlue) {
                top |= y == y0, bottom |= y == y1 - 1, left |= x == x0, right |= x == x1 - 1;
            }
        }
    EXPECT_TRUE(top && bottom && left && right);
    // The centre is filled (or left white with the hollow brush) unless the pen covers it.
    const uint32_t centre = s.at(m + c.w / 2, m + c.h / 2);
    if (c.w > 2 * c.penWidth + 1 && c.h > 2 * c.penWidth + 1) {
        EXPECT_EQ(centre, c.hollow ? kWhite : kRed);
    }
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    DeleteObject(pen), DeleteObject(brush);
}

const EllipseCase kEllipses[] = {
    {"ItemMarkAtScale1", 14, 11, 1, false},
    {"ItemMarkHollow", 14, 11, 1, true},
    {"ItemMarkAtScale2", 28, 22, 2, false},
    {"Circle", 9, 9, 1, false},
    {"Tall", 5, 12, 1, true},
    {"Thin", 2, 9, 1, false},
    {"ThickPen", 20, 16, 3, true},
    {"Large", 101, 63, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Gdi, EllipseShapes, testing::ValuesIn(kEllipses), kb::test::CaseName());

struct PictureCase {
    const char* name;
    int w, h, penWidth;
    bool hollow;
    const char* expected;  // the map of the box drawn at (penWidth, penWidth)
};

class EllipsePictures : public testing::TestWithParam<PictureCase> {};

// The maps are pictures drawn by Win32 with the same calls. A one-pixel curve leaves a
// column to the rows where they reach it first, and in a narrow box it stops short of the
// tips. A pen wider than one pixel strokes the thin curve's path as a wide line with round
// joins; the brush fills the thin curve's inside where the pen leaves it. The same ellipse
// moved up and left past the image's corner shows the same pixels, cut at the edges.
TEST_P(EllipsePictures, MatchesTheWin32Picture) {
    const PictureCase& c = GetParam();
    const std::string expected = c.expected;
    const int cw = int(expected.find('\n'));
    const int ch = int(expected.size()) / (cw + 1);
    HPEN pen = CreatePen(PS_SOLID, c.penWidth, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    const int dx = c.w / 2 + c.penWidth, dy = c.h / 2 + c.penWidth;
    std::string cut;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x)
            cut +=
                x + dx < cw && y + dy < ch ? expected[size_t((y + dy) * (cw + 1) + x + dx)] : '.';
        cut += '\n';
    }
    for (const int shift : {0, 1}) {
        Canvas canvas(cw, ch);
        HGDIOBJ op = SelectObject(canvas.dc, pen);
        HGDIOBJ ob = SelectObject(canvas.dc, c.hollow ? GetStockObject(NULL_BRUSH) : brush);
        const int x0 = c.penWidth - shift * dx, y0 = c.penWidth - shift * dy;
        EXPECT_TRUE(Ellipse(canvas.dc, x0, y0, x0 + c.w, y0 + c.h));
        EXPECT_EQ(Map(canvas), shift ? cut : expected) << (shift ? "cut at the corner" : "whole");
        SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    }
    DeleteObject(pen), DeleteObject(brush);
}

const PictureCase kPictures[] = {
    {"NarrowTipsStopShort", 3, 12, 1, false,
     ".....\n"
     ".....\n"
     "..B..\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     ".BRB.\n"
     "..B..\n"
     ".....\n"
     ".....\n"},
    {"EvenNarrowTopRowEmpty", 4, 9, 1, true,
     "......\n"
     "......\n"
     "..BB..\n"
     ".B..B.\n"
     ".B..B.\n"
     ".B..B.\n"
     ".B..B.\n"
     ".B..B.\n"
     "..BB..\n"
     "......\n"
     "......\n"},
    {"RowsTakeTheCornerColumn", 11, 8, 1, false,
     ".............\n"
     "....BBBBB....\n"
     "...BRRRRRB...\n"
     "..BRRRRRRRB..\n"
     ".BRRRRRRRRRB.\n"
     ".BRRRRRRRRRB.\n"
     "..BRRRRRRRB..\n"
     "...BRRRRRB...\n"
     "....BBBBB....\n"
     ".............\n"},
    {"ColumnTieGoesOutward", 19, 10, 1, true,
     ".....................\n"
     "......BBBBBBBBB......\n"
     "....BB.........BB....\n"
     "...B.............B...\n"
     "..B...............B..\n"
     ".B.................B.\n"
     ".B.................B.\n"
     "..B...............B..\n"
     "...B.............B...\n"
     "....BB.........BB....\n"
     "......BBBBBBBBB......\n"
     ".....................\n"},
    {"ItemMarkPen2", 14, 11, 2, false,
     "..................\n"
     ".....BBBBBBB......\n"
     "...BBBBBBBBBBB....\n"
     "..BBBBBRRRBBBBB...\n"
     "..BBBRRRRRRRBBB...\n"
     ".BBBRRRRRRRRRBBB..\n"
     ".BBBRRRRRRRRRBBB..\n"
     ".BBRRRRRRRRRRRBB..\n"
     ".BBBRRRRRRRRRBBB..\n"
     ".BBBRRRRRRRRRBBB..\n"
     "..BBBBRRRRRBBBB...\n"
     "..BBBBBBBBBBBBB...\n"
     "....BBBBBBBBB.....\n"
     "..................\n"
     "..................\n"},
    {"ItemMarkPen3Hollow", 14, 11, 3, true,
     "....................\n"
     "....................\n"
     ".......BBBBBBBB.....\n"
     ".....BBBBBBBBBBBB...\n"
     "...BBBBBBBBBBBBB....\n"
     "...BBBBBB....BBBBB..\n"
     "..BBBBB.......BBB...\n"
     "..BBB.........BBBB..\n"
     "..BBBB.........BBB..\n"
     "..BBB.........BBBB..\n"
     "..BBBBB.......BBB...\n"
     "...BBBBBB....BBBBB..\n"
     "...BBBBBBBBBBBBB....\n"
     ".....BBBBBBBBBBBB...\n"
     ".......BBBBBBBB.....\n"
     "....................\n"
     "....................\n"},
    {"Tiny3x3Pen3", 3, 3, 3, false,
     ".........\n"
     ".........\n"
     "....BBB..\n"
     "..BBBB...\n"
     "..BBBBB..\n"
     "..BBBB...\n"
     "....BBB..\n"
     ".........\n"
     ".........\n"},
    {"EvenPen4", 6, 5, 4, false,
     "..............\n"
     "..............\n"
     "....BBBBB.....\n"
     "...BBBBBBBB...\n"
     "..BBBBBBBBB...\n"
     "..BBBBBBBBB...\n"
     "..BBBBBBBBB...\n"
     "..BBBBBBBBB...\n"
     "...BBBBBBB....\n"
     "....BBBBBBB...\n"
     "..............\n"
     "..............\n"
     "..............\n"},
};

INSTANTIATE_TEST_SUITE_P(Gdi, EllipsePictures, testing::ValuesIn(kPictures), kb::test::CaseName());

// Without a pen the brush fills the whole shape: the pixels the pen would have drawn too.
TEST(Ellipse, WithoutAPenTheBrushFillsTheWholeShape) {
    Canvas withPen(18, 14), without(18, 14);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(withPen.dc, pen), SelectObject(withPen.dc, brush);
    SelectObject(without.dc, GetStockObject(NULL_PEN)), SelectObject(without.dc, brush);
    Ellipse(withPen.dc, 2, 1, 16, 12);
    Ellipse(without.dc, 2, 1, 16, 12);
    std::string expected = Map(withPen);
    for (char& c : expected)
        if (c == 'B') c = 'R';
    EXPECT_EQ(Map(without), expected);
    SelectObject(withPen.dc, GetStockObject(BLACK_PEN)),
        SelectObject(withPen.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(without.dc, GetStockObject(BLACK_PEN)),
        SelectObject(without.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen), DeleteObject(brush);
}

TEST(Ellipse, EmptyBoxDrawsNothingAndClipsAtTheImageEdge) {
    Canvas canvas(6, 4);
    EXPECT_TRUE(Ellipse(canvas.dc, 2, 2, 2, 5));
    EXPECT_EQ(Map(canvas), "......\n......\n......\n......\n");
    EXPECT_TRUE(Ellipse(canvas.dc, 3, 1, 12, 9));
    EXPECT_EQ(canvas.at(0, 0), kWhite);
    // A huge box around the image covers it with the brush; an absurd one draws nothing.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(canvas.dc, red);
    EXPECT_FALSE(Ellipse(canvas.dc, -2000000000, -2000000000, 2000000000, 2000000000));
    EXPECT_EQ(canvas.at(0, 0), kWhite);
    EXPECT_TRUE(Ellipse(canvas.dc, -100000, -100000, 100006, 100004));
    EXPECT_EQ(Map(canvas), "RRRRRR\nRRRRRR\nRRRRRR\nRRRRRR\n");
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

// Huge boxes and pens draw only what falls on the image: a pen far wider than the image
// covers all of it, and the wide curve of a box far larger than the image crosses it as a
// band as wide as the pen.
TEST(Ellipse, HugeWidePensAndBoxesDrawWhatFallsOnTheImage) {
    Canvas canvas(6, 4);
    HPEN huge = CreatePen(PS_SOLID, 200000, RGB(0, 0, 255));
    HGDIOBJ op = SelectObject(canvas.dc, huge);
    HGDIOBJ ob = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(Ellipse(canvas.dc, 1, 1, 15, 12));
    EXPECT_EQ(Map(canvas), "BBBBBB\nBBBBBB\nBBBBBB\nBBBBBB\n");
    // The top of a 400001-pixel circle through row 2: a pen of 3 covers rows 1 to 3.
    Canvas band(6, 6);
    HPEN three = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    SelectObject(band.dc, three), SelectObject(band.dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(Ellipse(band.dc, -200000 + 3, 2, 200001 + 3, 400003));
    EXPECT_EQ(Map(band), "......\nBBBBBB\nBBBBBB\nBBBBBB\n......\n......\n");
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    SelectObject(band.dc, op), SelectObject(band.dc, ob);
    DeleteObject(huge), DeleteObject(three);
}

// The marks the item draws, at both scales, as golden images.
TEST(Ellipse, GoldenItemMarks) {
    Canvas canvas(60, 30, false, RGB(0xEE, 0xEE, 0xDD));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0, 0));
    HPEN pen2 = CreatePen(PS_SOLID, 2, RGB(0xC0, 0, 0));
    HBRUSH text = CreateSolidBrush(RGB(0, 0, 0x80));
    HGDIOBJ op = SelectObject(canvas.dc, pen);
    HGDIOBJ ob = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    Ellipse(canvas.dc, 1, 1, 15, 12);
    SelectObject(canvas.dc, text);
    Ellipse(canvas.dc, 16, 1, 30, 12);
    SelectObject(canvas.dc, pen2);
    Ellipse(canvas.dc, 31, 1, 59, 23);
    kb::test::ExpectGolden(canvas.surface(), KB_GOLDEN_DIR, "ellipses");
    SelectObject(canvas.dc, op), SelectObject(canvas.dc, ob);
    DeleteObject(pen), DeleteObject(pen2), DeleteObject(text);
}

}  // namespace
