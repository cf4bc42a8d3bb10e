// MaskedBlit on tiny images, every pixel checked: where the image has the key colour the
// target keeps its pixel, elsewhere the image's pixel replaces it; the image is the same
// afterwards and the call leaves no object behind.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Canvas.h"
#include "MaskedBlit.h"
#include "gdi/GdiInternal.h"
#include "CaseNames.h"

namespace {

using ce::gfx::Surface;
using kb::test::Canvas;
using kb::test::Hex;

// Checks MaskedBlit in two parameterised suites and one test with a null image. The first suite
// compares the whole target with a hand-written list; the second works out each expected pixel
// from a letter pattern and a target whose pixels all differ. Both draw the same image twice, so a
// source image left altered by the first call would show. Live GDI objects are counted after the
// test's own bitmaps and DC exist, so a changed count comes from the call itself.
constexpr uint32_t K = 0x000000;  // black, the clock's key colour
constexpr uint32_t W = 0xFFFFFF;
constexpr uint32_t G = 0x808080;  // the target's background
constexpr uint32_t D = 0x010101;  // dark grey: close to the key but not it
constexpr uint32_t R = 0xFF0000;
constexpr uint32_t B = 0x0000FF;

// The list replaces the surface's own pixels without a size check, so it needs w * h entries, row
// by row.
Surface Make(int w, int h, const std::vector<uint32_t>& pixels) {
    Surface s(w, h, false);
    s.pixels = pixels;
    return s;
}

struct BlitCase {
    const char* name;
    int imageWidth, imageHeight;
    std::vector<uint32_t> image;
    // Where the image's top left corner lands on the target.
    int x, y;
    // A COLORREF keeps red in its low byte while the surface pixels keep it in the high one, so
    // RGB(255, 0, 0) is the key that matches R, 0xFF0000.
    COLORREF key;
    // Target pixel (x, y) is at index y * 4 + x.
    std::vector<uint32_t> expected;  // the 4 x 3 target, all G before
};

using kb::test::PrintTo;

class MaskedBlitTest : public testing::TestWithParam<BlitCase> {};

TEST_P(MaskedBlitTest, KeepsTheTargetWhereTheImageHasTheKey) {
    const BlitCase& c = GetParam();
    HBITMAP target = ce::gdi::CreateBitmapFromSurface(Make(4, 3, std::vector<uint32_t>(12, G)));
    HBITMAP image = ce::gdi::CreateBitmapFromSurface(Make(c.imageWidth, c.imageHeight, c.image));
    HDC dc = CreateCompatibleDC(NULL);
    // The previous bitmap is kept so that the target can be selected out again before it is
    // deleted.
    HGDIOBJ old = SelectObject(dc, target);
    int before = ce::gdi::LiveObjectCount();

    MaskedBlit(dc, image, c.x, c.y, c.key);
    EXPECT_EQ(ce::gdi::LiveObjectCount(), before) << "every working object is released";
    EXPECT_EQ(ce::gdi::SurfaceOfBitmap(target)->pixels, c.expected);
    EXPECT_EQ(ce::gdi::SurfaceOfBitmap(image)->pixels, c.image) << "the image is put back";

    // Drawing again over the result must change nothing, since key pixels keep the target and the
    // others write the same colours.
    MaskedBlit(dc, image, c.x, c.y, c.key);
    EXPECT_EQ(ce::gdi::SurfaceOfBitmap(target)->pixels, c.expected) << "a second call is the same";

    // GDI doesn't delete a bitmap that is still selected into a DC, so the target is released
    // first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
    DeleteObject(target);
}

// In the first case the image sits at (1, 1): its two white pixels land on (1, 1) and (2, 2),
// indexes 5 and 10, and the black ones leave G. In the clipped case only the image's first pixel
// falls inside the target, at index 11.
INSTANTIATE_TEST_SUITE_P(Images, MaskedBlitTest,
                         testing::ValuesIn(std::vector<BlitCase>{
                             {"WhiteOnBlackShowsOnlyWhite",
                              2,
                              2,
                              {W, K, K, W},
                              1,
                              1,
                              RGB(0, 0, 0),
                              {G, G, G, G, G, W, G, G, G, G, W, G}},
                             {"NoKeyPixelIsAPlainCopy",
                              2,
                              1,
                              {R, B},
                              0,
                              0,
                              RGB(0, 0, 0),
                              {R, B, G, G, G, G, G, G, G, G, G, G}},
                             {"AllKeyLeavesTheTarget",
                              2,
                              2,
                              {K, K, K, K},
                              1,
                              0,
                              RGB(0, 0, 0),
                              {G, G, G, G, G, G, G, G, G, G, G, G}},
                             {"DarkGreyIsNotTheKey",
                              2,
                              1,
                              {D, K},
                              2,
                              2,
                              RGB(0, 0, 0),
                              {G, G, G, G, G, G, G, G, G, G, D, G}},
                             {"AnotherKeyColour",
                              3,
                              1,
                              {R, K, B},
                              0,
                              1,
                              RGB(255, 0, 0),
                              {G, G, G, G, G, K, B, G, G, G, G, G}},
                             {"ClippedAtTheRightAndBottom",
                              2,
                              2,
                              {W, R, B, W},
                              3,
                              2,
                              RGB(0, 0, 0),
                              {G, G, G, G, G, G, G, G, G, G, G, W}},
                         }),
                         kb::test::CaseName());

// A NULL image is accepted input: the target stays all G and the object count doesn't move.
TEST(MaskedBlitEmpty, DrawsAndMakesNothing) {
    HBITMAP target = ce::gdi::CreateBitmapFromSurface(Make(4, 3, std::vector<uint32_t>(12, G)));
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, target);
    int before = ce::gdi::LiveObjectCount();
    MaskedBlit(dc, NULL, 0, 0, RGB(0, 0, 0));
    EXPECT_EQ(ce::gdi::LiveObjectCount(), before);
    EXPECT_EQ(ce::gdi::SurfaceOfBitmap(target)->pixels, std::vector<uint32_t>(12, G));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}

// On a target whose every pixel differs, with 3 x 3 images at the edges and past them: the
// target keeps its pixels where the image has the key colour, takes the image's elsewhere,
// and the image is as before.
struct PixelCase {
    const char* name;
    int x, y;
    // One string for each row, read as image[row][column]. G here has the value of the constant D,
    // not of the background G.
    const char* image[3];  // K = key (black), W = white, G = dark grey 0x010101
};

class MaskedBlitPixels : public testing::TestWithParam<PixelCase> {};

// Every letter other than K and W gives the near-key grey.
uint32_t Pixel(char c) {
    return c == 'K' ? 0x000000 : c == 'W' ? 0xFFFFFF : 0x010101;
}

TEST_P(MaskedBlitPixels, KeyColorShowsTheTargetAndTheImageIsKept) {
    const PixelCase& c = GetParam();
    const int tw = 5, th = 4;
    Canvas target(tw, th);
    // Gives the 20 pixels the values 0x300000 to 0x300013, none of them an image colour, so a
    // target pixel that was moved or overwritten can't pass for the right one.
    for (int i = 0; i < tw * th; ++i) target.surface().pixels[i] = 0x300000u + uint32_t(i);
    const ce::gfx::Surface before = target.surface();
    ce::gfx::Surface pixels(3, 3, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) pixels.pixels[y * 3 + x] = Pixel(c.image[y][x]);
    // Copied before the surface is moved into the bitmap, for comparison after each round.
    const ce::gfx::Surface original = pixels;
    HBITMAP image = ce::gdi::CreateBitmapFromSurface(std::move(pixels));
    const int objects = ce::gdi::LiveObjectCount();

    // Both rounds are checked against the untouched copy of the target, so the second can't hide
    // an error made by the first.
    for (int round = 0; round < 2; ++round) {
        ::MaskedBlit(target.dc, image, c.x, c.y, RGB(0, 0, 0));
        EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                // Turns the target point into image coordinates. With the image at (-1, -1),
                // target (0, 0) is image (1, 1), a K in that case, so 0x300000 stays; target (1,
                // 0) is image (2, 1) and becomes white.
                const int i = x - c.x, j = y - c.y;
                uint32_t expected = before.at(x, y);
                // The range checks come first because i and j may lie outside the 3 x 3 pattern.
                if (i >= 0 && i < 3 && j >= 0 && j < 3 && c.image[j][i] != 'K')
                    expected = Pixel(c.image[j][i]);
                EXPECT_EQ(Hex(target.at(x, y)), Hex(expected))
                    << "round " << round << " at " << x << "," << y;
            }
        EXPECT_EQ(ce::gdi::SurfaceOfBitmap(image)->pixels, original.pixels);
    }
    DeleteObject(image);
}

// At (3, 2) only the image's upper left 2 x 2 pixels fit on the 5 x 4 target: three are white, and
// the K leaves 0x300013 in the last corner.
const PixelCase kPixelCases[] = {
    {"WhiteDigitOnBlack", 1, 0, {"KWK", "WWW", "KWK"}},
    {"NoKeyColourIsAPlainCopy", 0, 1, {"WWW", "WGW", "WWW"}},
    {"AllKeyLeavesTheTarget", 1, 1, {"KKK", "KKK", "KKK"}},
    {"NearKeyIsDrawn", 0, 0, {"GKG", "KGK", "GKG"}},
    {"PastTheRightAndBottomEdges", 3, 2, {"WWK", "WKW", "KWW"}},
    {"PastTheLeftAndTopEdges", -1, -1, {"WWK", "WKW", "KWW"}},
};

// The prefix Images can be used again because the fixture name is also part of the full test name.
INSTANTIATE_TEST_SUITE_P(Images, MaskedBlitPixels, testing::ValuesIn(kPixelCases),
                         kb::test::CaseName());

}  // namespace
