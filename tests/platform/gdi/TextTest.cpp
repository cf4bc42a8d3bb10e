// Text: the fonts' sizes, DrawTextW's flags and clipping, background modes, the glyph cache,
// and golden images of the texts the item draws (Latin and Cyrillic, its three fonts).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "Canvas.h"
#include "gdi/FontEngine.h"
#include "CaseNames.h"

using kb::test::Canvas;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
using Ink = std::set<std::pair<int, int>>;

Ink InkOf(const Canvas& c, uint32_t color) {
    Ink ink;
    const ce::gfx::Surface& s = c.surface();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, y) == color) ink.insert({x, y});
    return ink;
}

Ink Shifted(const Ink& ink, int dx, int dy) {
    Ink out;
    for (auto [x, y] : ink) out.insert({x + dx, y + dy});
    return out;
}

// Draws text into a fresh white canvas in black, transparent, and returns its ink.
Ink Draw(const char16_t* text, RECT rect, UINT flags, int w = 120, int h = 60) {
    Canvas c(w, h);
    SetBkMode(c.dc, TRANSPARENT);
    DrawTextW(c.dc, text, -1, &rect, flags);
    return InkOf(c, 0);
}

SIZE Extent(HDC dc, const char16_t* text) {
    SIZE size{};
    int n = 0;
    while (text[n]) ++n;
    GetTextExtentPoint32W(dc, text, n, &size);
    return size;
}

class FontFixture : public testing::Test {
protected:
    HFONT Make(LONG height, LONG width = 0, LONG weight = FW_NORMAL) {
        LOGFONTW lf = ce::gdi::SystemLogFontFor(240);
        lf.lfHeight = height;
        lf.lfWidth = width;
        lf.lfWeight = weight;
        HFONT f = CreateFontIndirectW(&lf);
        fonts_.push_back(f);
        return f;
    }
    void TearDown() override {
        for (HFONT f : fonts_) EXPECT_TRUE(DeleteObject(f));
    }
    std::vector<HFONT> fonts_;
};

using Fonts = FontFixture;

// How a description maps to a size, each figure as Win32 under Wine gives it for the same
// face file (DejaVu Sans; tests/platform/gdi/textprobe holds the whole comparison): a
// positive height is the cell height, met as nearly as a whole em allows (12 asks for an em
// of 10.3, whose cell is 11); a negative one the em, whose cell is taller; zero the system
// font's. A width is the average character width: "0123456789" in the 4 x 8 font is 40
// pixels, not the 50 of the face scaled to its own average width.
struct FontSizeCase {
    const char* name;
    LONG height, width;
    LONG cell;    // GetTextExtentPoint32W's cy, and the line of an empty DrawTextW
    LONG digits;  // "0123456789"
    LONG date;    // "15 March 2024"
};

class FontSizes : public FontFixture, public testing::WithParamInterface<FontSizeCase> {};

TEST_P(FontSizes, AsWin32MapsTheSameFace) {
    const FontSizeCase& k = GetParam();
    Canvas c(4, 4);
    HGDIOBJ old = SelectObject(c.dc, Make(k.height, k.width));
    EXPECT_EQ(Extent(c.dc, u"0123456789").cx, k.digits);
    EXPECT_EQ(Extent(c.dc, u"0123456789").cy, k.cell);
    EXPECT_EQ(Extent(c.dc, u"15 March 2024").cx, k.date);
    // An empty text is one line high, measured or drawn.
    RECT r{5, 7, 5, 7};
    EXPECT_EQ(DrawTextW(c.dc, u"", 0, &r, DT_CALCRECT), k.cell);
    EXPECT_EQ(r.bottom, 7 + k.cell);
    EXPECT_EQ(r.right, 5);
    RECT box{0, 0, 4, 4};
    EXPECT_EQ(DrawTextW(c.dc, u"", -1, &box, 0), k.cell);
    SelectObject(c.dc, old);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontSizes,
    testing::Values(FontSizeCase{"small_at_1", 8, 4, 8, 40, 49},
                    FontSizeCase{"large_at_1", 12, 5, 11, 60, 73},
                    FontSizeCase{"small_at_2", 16, 8, 16, 110, 129},
                    FontSizeCase{"large_at_2", 24, 10, 24, 120, 147},
                    FontSizeCase{"system_at_1", 13, 0, 13, 70, 84},
                    FontSizeCase{"system_at_2", 26, 0, 25, 140, 165},
                    FontSizeCase{"no_height_is_the_system_font", 0, 0, 13, 70, 84},
                    FontSizeCase{"cell_16_natural_width", 16, 0, 16, 90, 106},
                    FontSizeCase{"em_8", -8, 0, 9, 50, 60},
                    FontSizeCase{"em_12", -12, 0, 14, 80, 93},
                    FontSizeCase{"em_13", -13, 0, 15, 80, 95}),
    [](const testing::TestParamInfo<FontSizeCase>& i) { return std::string(i.param.name); });

// A width scales the glyphs horizontally and leaves the line's height as it is.
TEST_F(Fonts, WidthScalesHorizontally) {
    Canvas c(4, 4);
    const char16_t* text = u"Das Wetter am Montag";
    struct {
        LONG height, width;
    } cases[] = {{8, 4}, {12, 5}, {16, 8}, {24, 10}};
    for (const auto& k : cases) {
        HGDIOBJ old = SelectObject(c.dc, Make(k.height, 0));
        const SIZE natural = Extent(c.dc, text);
        SelectObject(c.dc, Make(k.height, 2 * k.width));
        const SIZE two = Extent(c.dc, text);
        SelectObject(c.dc, old);
        EXPECT_NEAR(double(two.cx) / 20.0, double(2 * k.width), 0.25 * 2 * k.width)
            << k.height << "x" << k.width;
        EXPECT_GT(two.cx, natural.cx * 3 / 2) << k.height << "x" << k.width;
        EXPECT_EQ(two.cy, natural.cy);
    }
}

TEST_F(Fonts, BoldHasMoreInk) {
    auto inkWith = [&](LONG weight) {
        Canvas c(80, 20);
        SelectObject(c.dc, Make(13, 0, weight));
        RECT r{0, 0, 80, 20};
        SetBkMode(c.dc, TRANSPARENT);
        DrawTextW(c.dc, u"Mittwoch", -1, &r, 0);
        SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        return InkOf(c, 0).size();
    };
    EXPECT_GT(inkWith(FW_BOLD), inkWith(FW_NORMAL) + 10);
}

// In transparent mode only the glyphs' pixels change, all to exactly the text colour; in
// opaque mode the text's box is filled with the background colour as well.
TEST(DrawText, BackgroundModes) {
    const COLORREF text = RGB(0x12, 0x34, 0x56), back = RGB(0xAA, 0xBB, 0xCC);
    for (int mode : {TRANSPARENT, OPAQUE}) {
        Canvas c(80, 30);
        SetTextColor(c.dc, text);
        SetBkColor(c.dc, back);
        SetBkMode(c.dc, mode);
        RECT r{5, 5, 80, 30};
        const SIZE size = Extent(c.dc, u"Weg 17");
        DrawTextW(c.dc, u"Weg 17", -1, &r, 0);
        const ce::gfx::Surface& s = c.surface();
        int ink = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint32_t p = s.at(x, y);
                const bool inBox = x >= 5 && x < 5 + size.cx && y >= 5 && y < 5 + size.cy;
                ink += p == 0x123456;
                if (!inBox)
                    EXPECT_EQ(p, kWhite) << x << "," << y;
                else if (mode == TRANSPARENT)
                    EXPECT_TRUE(p == kWhite || p == 0x123456) << x << "," << y;
                else
                    EXPECT_TRUE(p == 0xAABBCC || p == 0x123456) << x << "," << y;
            }
        EXPECT_GT(ink, 20);
    }
}

struct AlignCase {
    const char* name;
    UINT flags;
    const char16_t* text;
};

using kb::test::PrintTo;

class Alignment : public testing::TestWithParam<AlignCase> {};

// Every placement is the top-left drawing moved by the offset the flags ask for.
TEST_P(Alignment, IsTheTopLeftDrawingMoved) {
    const AlignCase& c = GetParam();
    Canvas probe(4, 4);
    const SIZE size = Extent(probe.dc, u"Mo 31");
    const RECT rect{10, 4, 100, 50};
    const Ink topLeft = Draw(u"Mo 31", rect, DT_SINGLELINE);
    ASSERT_FALSE(topLeft.empty());
    int dx = 0, dy = 0;
    if (c.flags & DT_CENTER) dx = (90 - size.cx) / 2;
    if (c.flags & DT_RIGHT) dx = 90 - size.cx;
    if ((c.flags & DT_SINGLELINE) && (c.flags & DT_VCENTER)) dy = (46 - size.cy) / 2;
    if ((c.flags & DT_SINGLELINE) && (c.flags & DT_BOTTOM)) dy = 46 - size.cy;
    EXPECT_EQ(Draw(c.text, rect, c.flags), Shifted(topLeft, dx, dy));
}

const AlignCase kAlignments[] = {
    {"Left", 0, u"Mo 31"},
    {"Centre", DT_CENTER, u"Mo 31"},
    {"Right", DT_RIGHT, u"Mo 31"},
    {"CentreBothWays", DT_CENTER | DT_VCENTER | DT_SINGLELINE, u"Mo 31"},
    {"Bottom", DT_BOTTOM | DT_SINGLELINE, u"Mo 31"},
    {"VerticalCentreNeedsSingleLine", DT_VCENTER, u"Mo 31"},
};

INSTANTIATE_TEST_SUITE_P(Gdi, Alignment, testing::ValuesIn(kAlignments), kb::test::CaseName());

TEST(DrawText, PrefixAndNoPrefix) {
    const RECT r{0, 0, 120, 60};
    EXPECT_EQ(Draw(u"Mo &&31", r, 0), Draw(u"Mo &31", r, DT_NOPREFIX));
    const Ink underlined = Draw(u"&Mo", r, 0), plain = Draw(u"Mo", r, DT_NOPREFIX);
    EXPECT_GT(underlined.size(), plain.size()) << "the prefixed letter is underlined";
    for (const auto& p : plain) EXPECT_TRUE(underlined.count(p));
}

// Line ends start new lines (LF, CR LF, CR) unless DT_SINGLELINE; no wrapping otherwise.
TEST(DrawText, LinesAndSingleLine) {
    Canvas probe(4, 4);
    const int line = Extent(probe.dc, u"A").cy;
    const RECT r{0, 0, 120, 60};
    const Ink a = Draw(u"Ab", r, 0), b = Draw(u"Cd", r, 0);
    Ink both = a;
    for (const auto& p : Shifted(b, 0, line)) both.insert(p);
    EXPECT_EQ(Draw(u"Ab\nCd", r, 0), both);
    EXPECT_EQ(Draw(u"Ab\r\nCd", r, 0), both);
    EXPECT_EQ(Draw(u"Ab\rCd", r, 0), both);
    EXPECT_EQ(Draw(u"Ab\nCd", r, DT_SINGLELINE), Draw(u"AbCd", r, DT_SINGLELINE));
    const RECT narrow{0, 0, 10, 60};
    EXPECT_EQ(Draw(u"Ab Cd", narrow, DT_NOCLIP), Draw(u"Ab Cd", RECT{0, 0, 120, 60}, 0))
        << "without DT_WORDBREAK a line is never wrapped";
}

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
    Canvas c(60, 40);
    const SIZE wide = Extent(c.dc, u"Dienstag"), one = Extent(c.dc, u"Di");
    RECT r{3, 4, 5, 6};
    EXPECT_EQ(DrawTextW(c.dc, u"Di\nDienstag", -1, &r, DT_CALCRECT), 2 * one.cy);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 3 + wide.cx);
    EXPECT_EQ(r.bottom, 4 + 2 * one.cy);
    EXPECT_TRUE(InkOf(c, 0).empty());
    RECT s{0, 0, 1, 1};
    EXPECT_EQ(DrawTextW(c.dc, u"Di\nDienstag", 2, &s, DT_CALCRECT | DT_SINGLELINE), one.cy);
    EXPECT_EQ(s.right, one.cx);
}

// Text is clipped to its rectangle: nothing reaches outside it, and the part inside is the
// unclipped drawing's part. The cuts fall through glyphs on every side: right-aligned text
// wider than its rectangle starts left of it, and one rectangle reaches past the canvas.
TEST(DrawText, ClippedToItsRectangle) {
    const struct {
        RECT rect;
        UINT flags;
    } cases[] = {{{4, 3, 20, 9}, 0},
                 {{9, 2, 31, 10}, DT_RIGHT},
                 {{-5, -3, 17, 8}, 0},
                 {{30, 4, 41, 12}, DT_CENTER}};
    for (const auto& c : cases) {
        const Ink clipped = Draw(u"Samstag", c.rect, c.flags);
        const Ink full = Draw(u"Samstag", c.rect, c.flags | DT_NOCLIP);
        Ink inside;
        for (auto [x, y] : full)
            if (x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom)
                inside.insert({x, y});
        EXPECT_EQ(clipped, inside) << "rect left " << c.rect.left;
        EXPECT_LT(clipped.size(), full.size()) << "rect left " << c.rect.left;
    }
}

// DT_END_ELLIPSIS: a line too wide for its rectangle shows the most whole characters that
// leave room for "..." and then "..."; no glyph is cut. A line that fits is drawn as it is,
// and each line of several is cut on its own.
TEST(DrawText, EndEllipsisCutsAtACharacter) {
    Canvas probe(4, 4);
    const int width = Extent(probe.dc, u"Samst...").cx;
    const RECT r{2, 0, 2 + width + 2, 60};  // "Samst..." fits, "Samsta..." does not
    ASSERT_GT(Extent(probe.dc, u"Samsta...").cx, width + 2);
    EXPECT_EQ(Draw(u"Samstag Sonntag", r, DT_SINGLELINE | DT_END_ELLIPSIS),
              Draw(u"Samst...", r, DT_SINGLELINE));
    EXPECT_EQ(Draw(u"Sams", r, DT_SINGLELINE | DT_END_ELLIPSIS), Draw(u"Sams", r, DT_SINGLELINE));
    EXPECT_EQ(Draw(u"Mo\nSamstag Sonntag", r, DT_END_ELLIPSIS), Draw(u"Mo\nSamst...", r, 0));
    // Cyrillic as the Russian titles are: the last letter kept is whole.
    const int ru = Extent(probe.dc, u"Выбор ф...").cx;
    const RECT rr{0, 0, ru + 1, 60};
    EXPECT_EQ(Draw(u"Выбор файла для открытия", rr, DT_SINGLELINE | DT_END_ELLIPSIS),
              Draw(u"Выбор ф...", rr, DT_SINGLELINE));
}

// Glyphs wider than a row mask holds are drawn from their bytes, clipped the same way.
TEST(DrawText, WideGlyphsClippedToTheirRectangle) {
    LOGFONTW lf = ce::gdi::SystemLogFontFor(240);
    lf.lfHeight = 120;
    HFONT font = CreateFontIndirectW(&lf);
    auto draw = [&](RECT rect, UINT flags) {
        Canvas c(200, 140);
        HGDIOBJ old = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        SIZE w{};
        GetTextExtentPoint32W(c.dc, u"W", 1, &w);
        EXPECT_GT(w.cx, ce::gdi::Glyph::kMaskedWidth);
        DrawTextW(c.dc, u"W", -1, &rect, flags);
        SelectObject(c.dc, old);
        return InkOf(c, 0);
    };
    // Right-aligned in a rectangle narrower than the glyph: every side cuts through it.
    const RECT rect{60, 30, 110, 100};
    const Ink clipped = draw(rect, DT_RIGHT);
    Ink inside;
    for (auto [x, y] : draw(rect, DT_RIGHT | DT_NOCLIP))
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
            inside.insert({x, y});
    EXPECT_EQ(clipped, inside);
    EXPECT_FALSE(clipped.empty());
    DeleteObject(font);
}

TEST(DrawText, RepaintDrawsCachedGlyphs) {
    const RECT r{0, 0, 120, 60};
    Draw(u"12:34 Среда", r, 0);
    const long before = ce::gdi::RasterisedGlyphCount();
    Draw(u"12:34 Среда", r, 0);
    Draw(u"43:21 аедрС", r, DT_CENTER);
    EXPECT_EQ(ce::gdi::RasterisedGlyphCount(), before);
}

TEST(DrawText, MonochromeTargetTakesTheNearerOfBlackAndWhite) {
    Canvas mono(40, 16, true, RGB(255, 255, 255));
    SetBkMode(mono.dc, TRANSPARENT);
    SetTextColor(mono.dc, RGB(40, 40, 40));
    RECT r{0, 0, 40, 16};
    DrawTextW(mono.dc, u"Jan", -1, &r, 0);
    EXPECT_FALSE(InkOf(mono, 0).empty());
}

TEST(ExtTextOut, OpaqueRectangleThenTheSameGlyphsAsDrawText) {
    Canvas a(60, 20), b(60, 20);
    SetBkMode(a.dc, TRANSPARENT);
    SetBkMode(b.dc, TRANSPARENT);
    SetBkColor(a.dc, RGB(255, 0, 0));
    RECT fill{0, 0, 60, 20};
    ASSERT_TRUE(ExtTextOutW(a.dc, 2, 3, ETO_OPAQUE, &fill, u"Fr 5", 4, nullptr));
    RECT r{2, 3, 60, 20};
    DrawTextW(b.dc, u"Fr 5", -1, &r, 0);
    EXPECT_EQ(InkOf(a, 0), InkOf(b, 0));
    EXPECT_EQ(InkOf(a, 0).size() + InkOf(a, 0xFF0000).size(), size_t(60 * 20));
}

// The texts of the item at scale 1 and 2: the date line and weekday in the system font,
// Latin and Cyrillic, and the grid's numbers 1..31 in 13 x 12 cells in the small font,
// the year in the large font.
void DrawItemTexts(int s, const char* golden) {
    const int width = 240 * s, height = 80 * s;
    Canvas c(width, height, false, RGB(0xF4, 0xF4, 0xEC));
    SetBkMode(c.dc, TRANSPARENT);
    LOGFONTW base = ce::gdi::SystemLogFontFor(240 * s);
    LOGFONTW smallLf = base, largeLf = base;
    smallLf.lfWidth = 4 * s, smallLf.lfHeight = 8 * s;
    largeLf.lfWidth = 5 * s, largeLf.lfHeight = 12 * s;
    HFONT system = CreateFontIndirectW(&base), smallFont = CreateFontIndirectW(&smallLf),
          largeFont = CreateFontIndirectW(&largeLf);
    HGDIOBJ old = SelectObject(c.dc, system);
    SetTextColor(c.dc, RGB(0, 0, 0));
    RECT line{3 * s, 3 * s, width, height};
    DrawTextW(c.dc, u"Saturday, 16 March 2024\nСуббота, 16 марта 2024", -1, &line, 0);
    RECT weekday{3 * s, 60 * s, width, height};
    DrawTextW(c.dc, u"Ёжик Щука Ы", -1, &weekday, 0);
    SelectObject(c.dc, smallFont);
    const int gridLeft = width - 106 * s;
    const char16_t* names[7] = {u"Mo", u"Di", u"Пн", u"Вт", u"Ср", u"Sa", u"So"};
    for (int col = 0; col < 7; ++col) {
        RECT cell{gridLeft + col * 15 * s, 3 * s, gridLeft + col * 15 * s + 13 * s, 15 * s};
        DrawTextW(c.dc, names[col], -1, &cell, DT_CENTER);
    }
    for (int day = 1; day <= 31; ++day) {
        const int col = (day - 1) % 7, row = (day - 1) / 7 + 1;
        RECT cell{gridLeft + col * 15 * s, 5 * s + 10 * s * row, 0, 0};
        cell.right = cell.left + 13 * s;
        cell.bottom = cell.top + 12 * s;
        char16_t text[3] = {char16_t(day >= 10 ? u'0' + day / 10 : u'0' + day),
                            char16_t(u'0' + day % 10), 0};
        if (day < 10) text[1] = 0;
        SetTextColor(c.dc, col >= 5 ? RGB(0xC0, 0, 0) : RGB(0, 0, 0));
        DrawTextW(c.dc, text, -1, &cell, DT_CENTER);
    }
    SelectObject(c.dc, largeFont);
    SetTextColor(c.dc, RGB(0, 0, 0x80));
    const int boxRight = width - 3 * s - 106 * s;
    RECT year{boxRight - 28 * s, 8 * s, boxRight, 20 * s};
    DrawTextW(c.dc, u"2024", -1, &year, DT_CENTER);
    RECT month{boxRight - 28 * s, 24 * s, boxRight, 36 * s};
    DrawTextW(c.dc, u"мар", -1, &month, DT_CENTER);
    SelectObject(c.dc, old);
    DeleteObject(system), DeleteObject(smallFont), DeleteObject(largeFont);
    kb::test::ExpectGolden(c.surface(), KB_GOLDEN_DIR, golden);
}

TEST(TextGolden, ItemTextsAtScale1) {
    DrawItemTexts(1, "item_text_240");
}
TEST(TextGolden, ItemTextsAtScale2) {
    DrawItemTexts(2, "item_text_480");
}

}  // namespace
