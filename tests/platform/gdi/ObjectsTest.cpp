// Contexts and objects: what a new memory context holds, which kind of image each call
// makes, what GetObjectW says of it, selection and deletion rules, stock objects and the
// count of live objects.
#include <gtest/gtest.h>

#include <string>

#include "Canvas.h"
#include "gdi/FontEngine.h"
#include "kernel/Device.h"
#include "CaseNames.h"

using kb::test::Canvas;

namespace {

// Checks the life of drawing contexts and objects through the public calls, with the live-object
// count as the measure of what was created and released. Contexts come in two kinds: memory
// contexts, which draw into a selected bitmap, and window contexts, which draw into a surface
// given to them. Most tests note the count or the previously selected object, act, then select the
// old object back before deleting, since an object still selected is not deleted. The ReusedBitmap
// cases look below the handles, at the pixel memory that passes from a deleted bitmap to a new
// one.
TEST(MemoryContext, StartsWithTheDocumentedState) {
    const int objects = ce::gdi::LiveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The context adds one to the count; the 1 x 1 bitmap it starts with is not counted on its
    // own.
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects + 1);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
    EXPECT_FALSE(DeleteDC(dc)) << "a deleted context is no longer a context";
}

// What kind of image CreateCompatibleBitmap gives depends on what the context holds.
TEST(CompatibleBitmap, FollowsTheContextsImage) {
    // A fresh memory context still holds its one-bit 1 x 1 bitmap, so a compatible bitmap made
    // from it has one bit per pixel too. Only after a colour bitmap is selected, as in colorDc,
    // does a memory context lead to 32 bits.
    HDC fresh = CreateCompatibleDC(nullptr);
    ce::gfx::Surface screen(4, 4, false);
    HDC window = ce::gdi::CreateWindowDC(&screen, POINT{0, 0}, RECT{0, 0, 4, 4});
    HDC colorDc = CreateCompatibleDC(window);
    HBITMAP color = CreateCompatibleBitmap(window, 3, 2);
    HGDIOBJ old = SelectObject(colorDc, color);
    struct {
        HDC dc;
        WORD bits;
    } cases[] = {{fresh, 1}, {window, 32}, {colorDc, 32}};
    for (const auto& c : cases) {
        HBITMAP b = CreateCompatibleBitmap(c.dc, 5, 3);
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 3);
        DeleteObject(b);
    }
    // The colour bitmap has to leave the context first, because DeleteObject refuses a bitmap that
    // is selected.
    SelectObject(colorDc, old);
    DeleteObject(color);
    DeleteDC(colorDc);
    DeleteDC(fresh);
    ce::gdi::ReleaseWindowDC(window);
}

struct BitmapCase {
    const char* name;
    int width, height;
    UINT planes, bits;
    bool made;
    // Bytes in a row as GetObjectW reports them; not looked at when made is false.
    LONG widthBytes;
};

using kb::test::PrintTo;

class CreateBitmapKinds : public testing::TestWithParam<BitmapCase> {};

TEST_P(CreateBitmapKinds, DescribesItselfAsThePlatformDoes) {
    const BitmapCase& c = GetParam();
    HBITMAP b = CreateBitmap(c.width, c.height, c.planes, c.bits, nullptr);
    ASSERT_EQ(b != nullptr, c.made);
    // A refused bitmap has nothing to describe. The assertion above has already confirmed that the
    // refusal was expected.
    if (!b) return;
    // 24 bytes is the size of BITMAP on the device; the fields before bmBits fit in it.
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(b, 24, &bm), 24);
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, c.width);
    EXPECT_EQ(bm.bmHeight, c.height);
    // Rows are rounded up to 16 bits: 17 one-bit pixels take 4 bytes, 33 take 6, and 3 pixels of
    // 32 bits take 12.
    EXPECT_EQ(bm.bmWidthBytes, c.widthBytes);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    BITMAP whole;
    // A pointer that is not null goes in first, so the null found afterwards must have been
    // written by the call.
    whole.bmBits = &whole;
    ASSERT_EQ(GetObjectW(b, sizeof whole, &whole), int(sizeof whole));
    EXPECT_EQ(whole.bmBits, nullptr);
    DeleteObject(b);
}

// The huge case would need 100000 * 100000 * 4 bytes, about 40 GB, and its pixel count alone does
// not fit in 32 bits.
const BitmapCase kBitmaps[] = {
    {"Mono1Wide", 1, 1, 1, 1, true, 2},
    {"Mono16Wide", 16, 3, 1, 1, true, 2},
    {"Mono17Wide", 17, 3, 1, 1, true, 4},
    {"Mono33Wide", 33, 2, 1, 1, true, 6},
    {"Colour3Wide", 3, 2, 1, 32, true, 12},
    {"TwoPlanesRefused", 4, 4, 2, 1, false, 0},
    {"NegativeWidthRefused", -4, 4, 1, 32, false, 0},
    {"HugeRefused", 100000, 100000, 1, 32, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Gdi, CreateBitmapKinds, testing::ValuesIn(kBitmaps), kb::test::CaseName());

TEST(CreateBitmap, TakesInitialBits) {
    // Monochrome rows are padded to 16 bits; the first pixel is the top bit.
    const uint8_t mono[] = {0xA0, 0x00, 0x40, 0x00};
    // 0xA0 starts with bits 101 and 0x40 with 010. The second byte of each pair is only padding.
    // The surface keeps one word for each pixel even in a monochrome image, hence six words of 0
    // or 1.
    HBITMAP m = CreateBitmap(3, 2, 1, 1, mono);
    const ce::gfx::Surface& ms = *ce::gdi::SurfaceOfBitmap(m);
    EXPECT_EQ(ms.pixels, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0}));
    // Colour bytes come as blue, green, red and a fourth that is dropped: 01 02 03 FF becomes
    // 0x030201.
    const uint8_t color[] = {0x01, 0x02, 0x03, 0xFF, 0x10, 0x20, 0x30, 0x00};
    HBITMAP c = CreateBitmap(2, 1, 1, 32, color);
    const ce::gfx::Surface& cs = *ce::gdi::SurfaceOfBitmap(c);
    EXPECT_EQ(cs.pixels, (std::vector<uint32_t>{0x030201, 0x302010}));
    DeleteObject(m);
    DeleteObject(c);
}

TEST(SelectObject, ReturnsThePreviousObjectAndKeepsABitmapInOneContext) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
    // The bitmap the context was created with; it is needed again to free bm from the context.
    HGDIOBJ first = GetCurrentObject(a, OBJ_BITMAP);
    EXPECT_EQ(SelectObject(a, bm), first);
    EXPECT_EQ(SelectObject(b, bm), nullptr) << "a bitmap is selected into one context at a time";
    EXPECT_FALSE(DeleteObject(bm)) << "a selected bitmap is not deleted";
    // Selecting the first bitmap back returns bm and releases it, which is what lets the second
    // context take it on the next line.
    EXPECT_EQ(SelectObject(a, first), bm);
    EXPECT_NE(SelectObject(b, bm), nullptr);
    // The initial bitmap of the first context goes into the second while the first still holds it,
    // so the rule of one context does not bind it. That bm is released here shows below, where
    // DeleteObject succeeds.
    SelectObject(b, first);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // Unlike the bitmap, the brush goes into both contexts at once. It can be deleted only when
    // the last of them has let go, so one refusal is expected with two holders and another with
    // one.
    EXPECT_EQ(SelectObject(a, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(b, brush), GetStockObject(WHITE_BRUSH)) << "brushes may be shared";
    EXPECT_FALSE(DeleteObject(brush));
    SelectObject(a, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush)) << "still selected into the second context";
    SelectObject(b, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)) << "a deleted handle is not an object";
    // A dead handle is refused by SelectObject and the context keeps the brush it has.
    EXPECT_EQ(SelectObject(a, brush), nullptr);

    EXPECT_TRUE(DeleteObject(bm));
    DeleteDC(a);
    DeleteDC(b);
}

TEST(SelectObject, AWindowContextTakesNoBitmap) {
    ce::gfx::Surface screen(2, 2, false);
    HDC w = ce::gdi::CreateWindowDC(&screen, POINT{0, 0}, RECT{0, 0, 2, 2});
    HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
    // A window context draws on the surface it was made with, so there is no bitmap to exchange.
    // The refusal must not mark the bitmap as selected, or the DeleteObject below would fail.
    EXPECT_EQ(SelectObject(w, bm), nullptr);
    EXPECT_TRUE(DeleteObject(bm));
    ce::gdi::ReleaseWindowDC(w);
}

TEST(StockObjects, AreNeitherCountedNorDeleted) {
    const int objects = ce::gdi::LiveObjectCount();
    const int ids[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH,      DKGRAY_BRUSH,
                       BLACK_BRUSH, NULL_BRUSH,   WHITE_PEN,       BLACK_PEN,
                       NULL_PEN,    SYSTEM_FONT,  DEFAULT_GUI_FONT};
    for (int id : ids) {
        HGDIOBJ h = GetStockObject(id);
        ASSERT_NE(h, nullptr) << id;
        EXPECT_EQ(GetStockObject(id), h);
        // Deleting a stock object reports success but does nothing: the same handle comes back
        // afterwards and still answers GetObjectW.
        EXPECT_TRUE(DeleteObject(h));
        EXPECT_EQ(GetStockObject(id), h);
        EXPECT_NE(GetObjectW(h, 0, nullptr), 0) << "still alive: " << id;
    }
    // 9 is a gap in the numbering of stock objects, just after NULL_PEN.
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
}

TEST(StockObjects, StockBrushColors) {
    struct {
        int id;
        COLORREF color;
        UINT style;
    } cases[] = {{WHITE_BRUSH, 0xFFFFFF, 0}, {LTGRAY_BRUSH, 0xC0C0C0, 0},
                 {GRAY_BRUSH, 0x808080, 0},  {DKGRAY_BRUSH, 0x404040, 0},
                 {BLACK_BRUSH, 0, 0},        {NULL_BRUSH, 0, 1}};
    for (const auto& c : cases) {
        LOGBRUSH lb{};
        ASSERT_EQ(GetObjectW(GetStockObject(c.id), sizeof lb, &lb), int(sizeof lb));
        EXPECT_EQ(lb.lbStyle, c.style) << c.id;
        // The empty brush has style 1 and no meaningful colour, so only solid brushes have theirs
        // compared.
        if (c.style == 0) {
            EXPECT_EQ(lb.lbColor, c.color) << c.id;
        }
    }
}

TEST(Objects, EveryKindIsCountedWhileAlive) {
    const int objects = ce::gdi::LiveObjectCount();
    LOGFONTW lf{};
    lf.lfHeight = 12;
    ce::gfx::Surface screen(2, 2, false);
    HGDIOBJ made[] = {CreateBitmap(2, 2, 1, 1, nullptr), CreateSolidBrush(0),
                      CreatePen(PS_SOLID, 1, 0), CreateFontIndirectW(&lf)};
    HDC mem = CreateCompatibleDC(nullptr);
    HDC win = ce::gdi::CreateWindowDC(&screen, POINT{0, 0}, RECT{0, 0, 2, 2});
    // Four objects and two contexts make 6. What the contexts hold by default adds nothing.
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects + 6);
    for (HGDIOBJ h : made) EXPECT_TRUE(DeleteObject(h));
    DeleteDC(mem);
    ce::gdi::ReleaseWindowDC(win);
    EXPECT_EQ(ce::gdi::LiveObjectCount(), objects);
}

TEST(GetObject, FontPenAndSizes) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWidth = 5;
    lf.lfWeight = FW_BOLD;
    HFONT f = CreateFontIndirectW(&lf);
    LOGFONTW back{};
    // With no buffer the call returns the size needed.
    EXPECT_EQ(GetObjectW(f, 0, nullptr), int(sizeof(LOGFONTW)));
    ASSERT_EQ(GetObjectW(f, sizeof back, &back), int(sizeof back));
    // The negative height comes back with its sign, since a font keeps the request as it was made.
    EXPECT_EQ(back.lfHeight, -11);
    EXPECT_EQ(back.lfWidth, 5);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    DeleteObject(f);
    HPEN p = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    LOGPEN lp{};
    ASSERT_EQ(GetObjectW(p, sizeof lp, &lp), int(sizeof lp));
    // The width is a POINT, of which x carries the value.
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    DeleteObject(p);
    EXPECT_EQ(GetObjectW(nullptr, sizeof lp, &lp), 0);
}

// Width 0 is kept (the one-pixel cosmetic pen, as the stock pens are); every empty pen is
// the stock one.
TEST(CreatePen, KeepsWidthZeroAndGivesTheStockEmptyPen) {
    LOGPEN lp{};
    HPEN cosmetic = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
    ASSERT_EQ(GetObjectW(cosmetic, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 0);
    DeleteObject(cosmetic);
    ASSERT_EQ(GetObjectW(GetStockObject(BLACK_PEN), sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnWidth.x, 0);
    // Width and colour are dropped together with the style: the stock pen reports width 1 and
    // black, not 3 and RGB(7, 8, 9). As no new pen was made, there is nothing to delete.
    HPEN empty = CreatePen(PS_NULL, 3, RGB(7, 8, 9));
    EXPECT_EQ(empty, GetStockObject(NULL_PEN));
    ASSERT_EQ(GetObjectW(empty, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
    EXPECT_EQ(lp.lopnWidth.x, 1);
    EXPECT_EQ(lp.lopnColor, RGB(0, 0, 0));
}

TEST(SystemFont, HeightFollowsTheScreenWidth) {
    struct {
        int width;
        LONG height;
    } cases[] = {{240, 13}, {320, 13}, {480, 26}};
    for (const auto& c : cases)
        EXPECT_EQ(ce::gdi::SystemLogFontFor(c.width).lfHeight, c.height) << c.width;
    // The stock font has to agree with the same function, applied to the width of the configured
    // device.
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, ce::gdi::SystemLogFontFor(ce::Device().screenWidth).lfHeight);
    EXPECT_NE(lf.lfFaceName[0], 0);
}

// On the 480 x 640 screen a context answers for the screen its window sees: the real one
// for windows in pixels, the emulated 240 x 320 screen at 96 dpi, with the 96-dpi system
// font, for windows in units of two pixels; a memory context answers as the context it
// was made for.
TEST(DeviceCaps, AnswerTheScreenOfTheContextsWindow) {
    // The configuration is shared by the whole process, so a copy is kept here and put back at the
    // end.
    ce::DeviceConfig saved = ce::Device();
    ce::Device().screenWidth = 480;
    ce::Device().screenHeight = 640;
    struct {
        int unit;
        int horz, vert, dpi;
        LONG fontHeight;
        LONG lineHeight;  // the face's cell nearest to the height asked for
    } cases[] = {{1, 480, 640, 192, 26, 25}, {2, 240, 320, 96, 13, 13}};
    // Unit 2 halves every answer of unit 1: 480 x 640 becomes 240 x 320, 192 dpi becomes 96 and
    // font height 26 becomes 13. The line height does not halve exactly, 25 against 13, because it
    // comes from the cells the face offers.
    ce::gfx::Surface surface(4, 4, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        HDC window = ce::gdi::CreateWindowDC(&surface, POINT{0, 0}, RECT{0, 0, 4, 4}, c.unit);
        // The memory context has no window of its own, so it takes the unit from the context
        // passed here.
        HDC memory = CreateCompatibleDC(window);
        for (HDC dc : {window, memory}) {
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horz);
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vert);
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
            LOGFONTW lf{};
            ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf), int(sizeof lf));
            EXPECT_EQ(lf.lfHeight, c.fontHeight);
            // A font of no given height takes the height of that system font.
            SIZE system{}, unsized{};
            ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Ag", 2, &system));
            // All fields zero, so the height must come from the context: the same font measures 25
            // in one case and 13 in the other.
            LOGFONTW zero{};
            HFONT font = CreateFontIndirectW(&zero);
            HGDIOBJ old = SelectObject(dc, font);
            ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Ag", 2, &unsized));
            SelectObject(dc, old);
            DeleteObject(font);
            EXPECT_EQ(unsized.cy, system.cy);
            EXPECT_EQ(system.cy, c.lineHeight);
        }
        DeleteDC(memory);
        ce::gdi::ReleaseWindowDC(window);
    }
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0) << "no context, no answer";
    ce::Device() = saved;
}

// A new bitmap may take the memory of one deleted before it. Whatever the first operation
// on it is, it must find every pixel black, as in a bitmap never used.
struct ReuseCase {
    const char* name;
    bool mono;
    void (*op)(HDC dc, HDC white);  // white: a 3 x 4 white image to copy from
    const char* expected;           // rows of 6: '#' white, '.' black
};

// The rectangle is taken by value because FillRect wants an address, which a temporary in the
// cases below cannot give.
void FillWhite(HDC dc, RECT r) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

class ReusedBitmap : public testing::TestWithParam<ReuseCase> {};

// The order matters: the painted bitmap must die just before the new one is created, so that its
// memory is the block handed out again. Then the operation runs as the first use of the new
// bitmap, and the picture is read back as a string of 24 characters.
TEST_P(ReusedBitmap, StartsBlackWhateverItsMemoryHeld) {
    const ReuseCase& c = GetParam();
    ce::gfx::Surface screen(8, 8, false);
    HDC window = ce::gdi::CreateWindowDC(&screen, POINT{0, 0}, RECT{0, 0, 8, 8});
    Canvas white(3, 4);
    // A bitmap of the same size, painted and deleted: its memory holds colour.
    const uint32_t* memory = nullptr;
    {
        // This colour is neither black nor white, so a pixel left over from the old bitmap prints
        // as a question mark. The size equals that of the new bitmap, and leaving the block
        // deletes this one.
        Canvas old(6, 4, false, RGB(0x56, 0x34, 0x12));
        // Kept only to compare addresses; it is not read through after the canvas is gone.
        memory = old.surface().pixels.data();
    }
    HDC dc = CreateCompatibleDC(window);
    // A monochrome surface also uses a word for each pixel, so 6 x 4 fits the same memory in both
    // kinds.
    HBITMAP b = c.mono ? CreateBitmap(6, 4, 1, 1, nullptr) : CreateCompatibleBitmap(window, 6, 4);
    HGDIOBJ previous = SelectObject(dc, b);
    c.op(dc, white.dc);
    std::string actual;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const COLORREF p = GetPixel(dc, x, y);
            actual += p == RGB(255, 255, 255) ? '#' : p == 0 ? '.' : '?';
        }
    EXPECT_EQ(actual, c.expected);
    // Without this check a case could pass on fresh memory and prove nothing.
    EXPECT_EQ(ce::gdi::SurfaceOfBitmap(b)->pixels.data(), memory)
        << "the case did not run on reused memory";
    SelectObject(dc, previous);
    DeleteObject(b);
    DeleteDC(dc);
    ce::gdi::ReleaseWindowDC(window);
}

const ReuseCase kReuses[] = {
    {"Untouched", false, [](HDC, HDC) {}, "........................"},
    {"UntouchedMono", true, [](HDC, HDC) {}, "........................"},
    {"PartFilled", false,
     [](HDC dc, HDC) {
         // Only columns 0 and 1 are filled, so the other four in each row must be cleared by the
         // bitmap itself.
         FillWhite(dc, RECT{0, 0, 2, 4});
     },
     "##....##....##....##...."},
    {"WhollyFilled", false,
     [](HDC dc, HDC) {
         // The rectangle reaches past every edge, so after clipping it covers the whole image.
         FillWhite(dc, RECT{-1, -1, 9, 9});
     },
     "########################"},
    {"WhollyInverted", false, [](HDC dc, HDC) { PatBlt(dc, 0, 0, 6, 4, DSTINVERT); },
     "########################"},
    {"WhollyInvertedMono", true, [](HDC dc, HDC) { PatBlt(dc, 0, 0, 6, 4, DSTINVERT); },
     "########################"},
    // The source covers half of the image: the rest is not written.
    {"CopiedOverHalf", false, [](HDC dc, HDC w) { BitBlt(dc, 0, 0, 6, 4, w, 0, 0, SRCCOPY); },
     "###...###...###...###..."},
    {"MergedWithBlack", false,
     [](HDC dc, HDC w) {
         // The source is blackened first, so combining it with the target by OR keeps what the
         // target held: leftover colour would show in the left half.
         PatBlt(w, 0, 0, 3, 4, BLACKNESS);
         BitBlt(dc, 0, 0, 3, 4, w, 0, 0, SRCPAINT);
     },
     "........................"},
    {"OnePixelSet", false, [](HDC dc, HDC) { SetPixel(dc, 1, 1, RGB(255, 255, 255)); },
     ".......#................"},
    {"CopiedWithinItself", false,
     [](HDC dc, HDC) {
         // The bitmap is source and target at once. The white pixel at 0 is copied to 1 and stays
         // at 0, giving two, and the black around it must already be in place when it is read.
         SetPixel(dc, 0, 0, RGB(255, 255, 255));
         BitBlt(dc, 1, 0, 5, 4, dc, 0, 0, SRCCOPY);
     },
     "##......................"},
};

INSTANTIATE_TEST_SUITE_P(Gdi, ReusedBitmap, testing::ValuesIn(kReuses), kb::test::CaseName());

}  // namespace
