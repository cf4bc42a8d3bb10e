// The raster operations: every one of the 256 codes against its truth table, on monochrome
// and colour images, and the colour/monochrome conversions of BitBlt.
#include <gtest/gtest.h>

#include "Canvas.h"
#include "gdi/RasterOp.h"
#include "CaseNames.h"

using kb::test::Canvas;
using kb::test::Hex;

namespace {

// Proves the 256 raster operations in two steps: EvalRop is checked against the definition of the
// codes, then serves as the reference for BitBlt on colour images, within one image and through a
// conversion from monochrome. Monochrome blits are compared with the bits of the code directly.
// The remaining tests cover PatBlt, the conversion rules between one-bit and colour images, and
// clipping and overlap. Pixels are written straight into the surfaces, drawn on through contexts,
// and read back.
TEST(RasterOp, ReferenceEvaluationReproducesEveryTruthTable) {
    // Bit n of 0xF0, 0xCC and 0xAA holds P, S and D for n = P*4 + S*2 + D, so these inputs list
    // all eight combinations and the result must be the code itself: 0xCC, the source copy, gives
    // 0xCC. Above bit 7 the inputs are all 0, and odd codes set those bits, hence the mask.
    for (int t = 0; t < 256; ++t)
        EXPECT_EQ(ce::gdi::EvalRop(uint8_t(t), 0xF0, 0xCC, 0xAA) & 0xFF, uint32_t(t)) << t;
}

// Four pixels hold the four (source, destination) pairs; the brush gives the pattern bit.
// Each result pixel must be bit P*4 + S*2 + D of the code.
TEST(RasterOp, EveryCodeOnMonochromeImagesFollowsItsTruthTable) {
    Canvas src(4, 1, true), dst(4, 1, true);
    for (int t = 0; t < 256; ++t) {
        for (int p = 0; p < 2; ++p) {
            // Both images are filled again for each blit because the one before has overwritten
            // the target. Pixels 0 to 3 hold S = 0, 0, 1, 1 and D = 0, 1, 0, 1.
            for (int i = 0; i < 4; ++i) {
                src.surface().pixels[i] = uint32_t(i >> 1);
                dst.surface().pixels[i] = uint32_t(i & 1);
            }
            HGDIOBJ old = SelectObject(dst.dc, GetStockObject(p ? WHITE_BRUSH : BLACK_BRUSH));
            // The truth table sits in bits 16 to 23 of the operation. The low word is left 0, so
            // the code alone must select the operation.
            ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(t) << 16));
            SelectObject(dst.dc, old);
            for (int i = 0; i < 4; ++i) {
                // With P = 1 and i = 2, S is 1 and D is 0, which gives bit 4 + 2 + 0 = 6; in 0xCC
                // that bit is 1, equal to S.
                const int bit = p * 4 + (i >> 1) * 2 + (i & 1);
                EXPECT_EQ(dst.at(i, 0), uint32_t((t >> bit) & 1))
                    << "code " << Hex(uint32_t(t)) << " P=" << p << " S=" << (i >> 1)
                    << " D=" << (i & 1);
            }
        }
    }
}

// On colour images the table applies to every bit of the red, green and blue bytes.
TEST(RasterOp, EveryCodeOnColorImagesWorksBitByBit) {
    const uint32_t s[4] = {0x000000, 0xFFFFFF, 0x12AB34, 0xC0FFEE};
    const uint32_t d[4] = {0xFFFFFF, 0x0F0F0F, 0x9933CC, 0x000000};
    const COLORREF brush = RGB(0x96, 0x3C, 0x5A);
    // The same colour as the brush in the order of surface words. A COLORREF keeps red in the low
    // byte, so the brush value is 0x5A3C96 as a number.
    const uint32_t pattern = 0x963C5A;
    Canvas src(4, 1), dst(4, 1);
    HBRUSH b = CreateSolidBrush(brush);
    HGDIOBJ old = SelectObject(dst.dc, b);
    for (int t = 0; t < 256; ++t) {
        for (int i = 0; i < 4; ++i) {
            src.surface().pixels[i] = s[i];
            dst.surface().pixels[i] = d[i];
        }
        // The source is passed for every code, also for those that do not read it, so one loop
        // covers them all.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(t) << 16));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dst.at(i, 0), ce::gdi::EvalRop(uint8_t(t), pattern, s[i], d[i]) & 0xFFFFFF)
                << "code " << Hex(uint32_t(t)) << " pixel " << i;
    }
    SelectObject(dst.dc, old);
    DeleteObject(b);
}

// The blits that go row by row, through a copy of each source row: within one image, and
// from a monochrome image into a colour one (0 becomes the text colour, 1 the background).
// Every code must follow its table there as well.
TEST(RasterOp, EveryCodeWithinOneImageAndThroughAConversionWorksBitByBit) {
    const uint32_t s[4] = {0x000000, 0xFFFFFF, 0x12AB34, 0xC0FFEE};
    const uint32_t d[4] = {0xFFFFFF, 0x0F0F0F, 0x9933CC, 0x000000};
    const uint32_t pattern = 0x963C5A;
    HBRUSH b = CreateSolidBrush(RGB(0x96, 0x3C, 0x5A));
    // Pixels 0 to 3 of the wide image are the source and 4 to 7 the target, so source and target
    // share an image without overlapping.
    Canvas one(8, 1), mono(4, 1, true), dst(4, 1);
    HGDIOBJ oldOne = SelectObject(one.dc, b), oldDst = SelectObject(dst.dc, b);
    // The two colours equal s[2] and s[3], so the converted pixels are 0x12AB34 for 0 and 0xC0FFEE
    // for 1.
    SetTextColor(dst.dc, RGB(0x12, 0xAB, 0x34));
    SetBkColor(dst.dc, RGB(0xC0, 0xFF, 0xEE));
    for (int t = 0; t < 256; ++t) {
        for (int i = 0; i < 4; ++i) {
            one.surface().pixels[i] = s[i];
            one.surface().pixels[4 + i] = d[i];
            mono.surface().pixels[i] = uint32_t(i & 1);
            dst.surface().pixels[i] = d[i];
        }
        ASSERT_TRUE(BitBlt(one.dc, 4, 0, 4, 1, one.dc, 0, 0, DWORD(t) << 16));
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, mono.dc, 0, 0, DWORD(t) << 16));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(one.at(4 + i, 0),
                      ce::gdi::EvalRop(uint8_t(t), pattern, s[i], d[i]) & 0xFFFFFF)
                << "within one image, code " << Hex(uint32_t(t)) << " pixel " << i;
            // The conversion comes before the operation: the code is applied to the full colour,
            // not to the 0 or 1 of the source.
            const uint32_t converted = (i & 1) ? 0xC0FFEE : 0x12AB34;
            EXPECT_EQ(dst.at(i, 0),
                      ce::gdi::EvalRop(uint8_t(t), pattern, converted, d[i]) & 0xFFFFFF)
                << "from monochrome, code " << Hex(uint32_t(t)) << " pixel " << i;
        }
    }
    SelectObject(one.dc, oldOne);
    SelectObject(dst.dc, oldDst);
    DeleteObject(b);
}

TEST(RasterOp, PatBltUsesTheBrushAndRefusesCodesThatReadASource) {
    Canvas c(3, 2);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc, b);
    EXPECT_TRUE(PatBlt(c.dc, 1, 0, 2, 2, PATCOPY));
    // PatBlt has no source to read, so the call fails and must draw nothing; the white pixel
    // expected at the top left depends on that.
    EXPECT_FALSE(PatBlt(c.dc, 0, 0, 3, 2, SRCCOPY));
    EXPECT_TRUE(PatBlt(c.dc, 0, 1, 1, 1, BLACKNESS));
    const uint32_t expected[2][3] = {{0xFFFFFF, 0x010203, 0x010203},
                                     {0x000000, 0x010203, 0x010203}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c.at(x, y), expected[y][x]) << x << "," << y;
    SelectObject(c.dc, old);
    DeleteObject(b);
}

// The empty brush has no pattern: an operation that uses one leaves the target as it is,
// one that does not (WHITENESS) still draws.
TEST(RasterOp, PatBltWithTheEmptyBrushLeavesPatternOperationsUndone) {
    Canvas c(3, 1);
    HGDIOBJ old = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 3, 1, BLACKNESS));
    // The pattern calls report success although they draw nothing. Pixel 0 goes through both of
    // them and pixel 1 through PATCOPY alone, and both stay black from the first call.
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 2, 1, PATCOPY));
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 1, 1, PATINVERT));
    EXPECT_TRUE(PatBlt(c.dc, 2, 0, 1, 1, WHITENESS));
    EXPECT_EQ(c.at(0, 0), 0x000000u);
    EXPECT_EQ(c.at(1, 0), 0x000000u);
    EXPECT_EQ(c.at(2, 0), 0xFFFFFFu);
    SelectObject(c.dc, old);
}

struct ConversionCase {
    const char* name;
    bool srcMono, dstMono;
    uint32_t srcPixel;  // surface word
    // Used only from colour to monochrome, where a pixel equal to it becomes 1 and others become
    // 0.
    COLORREF srcBk;     // the source context's background colour
    // Used only from monochrome to colour, where 0 takes the text colour and 1 the background.
    COLORREF dstText, dstBk;
    DWORD rop;
    uint32_t expected;  // surface word
};

using kb::test::PrintTo;

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, BitBltConvertsThePixel) {
    const ConversionCase& c = GetParam();
    Canvas src(1, 1, c.srcMono), dst(1, 1, c.dstMono);
    src.surface().pixels[0] = c.srcPixel;
    // A colour target starts grey, a value that no case expects, so a blit that draws nothing is
    // noticed.
    dst.surface().pixels[0] = c.dstMono ? 1 : 0x777777;
    SetBkColor(src.dc, c.srcBk);
    SetTextColor(dst.dc, c.dstText);
    SetBkColor(dst.dc, c.dstBk);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
    // Compared as hexadecimal text so that a failure shows readable colours.
    EXPECT_EQ(Hex(dst.at(0, 0)), Hex(c.expected));
}

// The match with the background is exact: 0x123457 against 0x123456 gives 0. In the inverted case
// black on a black background first becomes 1 and then 0, which fixes the order of conversion and
// operation. Between images of the same kind the colours play no part.
const ConversionCase kConversions[] = {
    {"ColourEqualToSourceBackgroundBecomesOne", false, true, 0x123456, RGB(0x12, 0x34, 0x56), 0,
     0xFFFFFF, SRCCOPY, 1},
    {"ColourOtherThanSourceBackgroundBecomesZero", false, true, 0x123457, RGB(0x12, 0x34, 0x56), 0,
     0xFFFFFF, SRCCOPY, 0},
    {"WhiteWithWhiteBackgroundBecomesOne", false, true, 0xFFFFFF, RGB(255, 255, 255), 0, 0xFFFFFF,
     SRCCOPY, 1},
    {"BlackWithBlackBackgroundBecomesOne", false, true, 0x000000, RGB(0, 0, 0), 0, 0xFFFFFF,
     SRCCOPY, 1},
    {"NearBlackWithBlackBackgroundBecomesZero", false, true, 0x010101, RGB(0, 0, 0), 0, 0xFFFFFF,
     SRCCOPY, 0},
    {"ColourToMonochromeThenInverted", false, true, 0x000000, RGB(0, 0, 0), 0, 0xFFFFFF, NOTSRCCOPY,
     0},
    {"OneBecomesDestinationBackground", true, false, 1, 0, RGB(1, 2, 3), RGB(0xAA, 0xBB, 0xCC),
     SRCCOPY, 0xAABBCC},
    {"ZeroBecomesDestinationText", true, false, 0, 0, RGB(1, 2, 3), RGB(0xAA, 0xBB, 0xCC), SRCCOPY,
     0x010203},
    {"OneOnDefaultColoursIsWhite", true, false, 1, 0, RGB(0, 0, 0), RGB(255, 255, 255), SRCCOPY,
     0xFFFFFF},
    {"MonochromeAndIntoColour", true, false, 0, 0, RGB(0, 0, 0), RGB(255, 255, 255), SRCAND,
     0x000000},
    {"MonochromeStaysMonochrome", true, true, 1, RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), SRCCOPY,
     1},
    {"ColourStaysColourWhateverTheColours", false, false, 0x123456, RGB(0x12, 0x34, 0x56),
     RGB(9, 9, 9), RGB(8, 8, 8), SRCCOPY, 0x123456},
};

INSTANTIATE_TEST_SUITE_P(Gdi, Conversion, testing::ValuesIn(kConversions), kb::test::CaseName());

// A copy is clipped at the destination's and the source's edges; pixels whose source lies
// outside the source keep their value.
TEST(BitBlt, ClipsAtBothImagesEdges) {
    Canvas src(2, 2), dst(4, 4);
    for (auto& p : src.surface().pixels) p = 0x0000FF;
    // The source has only 2 x 2 pixels, so of the 4 x 4 asked for only (1, 1) to (2, 2) are
    // written.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 4, 4, src.dc, 0, 0, SRCCOPY));
    // Clipping the left and top edges has to move the source start as well: only source pixel (1,
    // 1) lands, on (0, 0).
    ASSERT_TRUE(BitBlt(dst.dc, -1, -1, 2, 2, src.dc, 0, 0, SRCCOPY));
    const char* expected[4] = {"B...", ".BB.", ".BB.", "...."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.at(x, y), expected[y][x] == 'B' ? 0x0000FFu : 0xFFFFFFu) << x << "," << y;
}

// Moving pixels within one image reads every source pixel before it is overwritten.
TEST(BitBlt, OverlappingCopyWithinOneImage) {
    Canvas c(4, 4);
    for (int i = 0; i < 16; ++i) c.surface().pixels[i] = uint32_t(i);
    // Moving down and right, a plain forward copy would overwrite pixels it has yet to read.
    ASSERT_TRUE(BitBlt(c.dc, 1, 1, 3, 3, c.dc, 0, 0, SRCCOPY));
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(c.at(x, y), uint32_t((y - 1) * 4 + (x - 1)));
    // The opposite direction, on the result of the first move: (2, 2) takes the 10 that was moved
    // to (3, 3), and (0, 0) gets its own 0 back.
    ASSERT_TRUE(BitBlt(c.dc, 0, 0, 3, 3, c.dc, 1, 1, SRCCOPY));
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_EQ(c.at(2, 2), 10u);
}

TEST(BitBlt, WindowContextDrawsAtItsOriginInsideItsClip) {
    ce::gfx::Surface target(6, 4, false);
    // The clip is given in target coordinates, not relative to the origin: columns 2 to 4 and rows
    // 1 to 2.
    HDC dc = ce::gdi::CreateWindowDC(&target, POINT{2, 1}, RECT{2, 1, 5, 3});
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{-10, -10, 10, 10};
    FillRect(dc, &all, b);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    // Point (3, 0) is column 5 of the target. That column exists, but the right edge of the clip
    // is exclusive, so the pixel cannot be read.
    EXPECT_EQ(GetPixel(dc, 3, 0), CLR_INVALID);
    ce::gdi::ReleaseWindowDC(dc);
    DeleteObject(b);
    const char* expected[4] = {"......", "..BBB.", "..BBB.", "......"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.at(x, y), expected[y][x] == 'B' ? 0xFFu : 0u) << x << "," << y;
}

}  // namespace
