// Update regions, BeginPaint/EndPaint clipping, background erase, UpdateWindow, and the
// screen composed from the windows' own surfaces.
#include <algorithm>

#include "LayerFixture.h"
#include "display/Screen.h"
#include "CaseNames.h"

namespace {

using namespace kb::test;

// Surface pixels are 0xRRGGBB while a COLORREF keeps red in its low byte. Black and white read the
// same in both, so these constants can be compared with what fillColor painted.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// The rcPaint of the latest WM_PAINT handled by FillingProc, shared by all windows of that class.
// Tests empty it before the step they check, so that a paint that never came is not mistaken for
// an earlier one.
RECT lastPaint{};
// Read when a window paints, not when it is made: changing it affects the next paint of any
// "Filling" window.
COLORREF fillColor = RGB(0, 0, 0);

// Paints the whole client area in fillColor; BeginPaint clips it to the update region.
LRESULT CALLBACK FillingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled here without RecordingProc, so paints of these windows are not in the log; tests
    // look at lastPaint, the pixels or PaintCount instead.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        lastPaint = ps.rcPaint;
        RECT all;
        GetClientRect(hwnd, &all);
        HBRUSH b = CreateSolidBrush(fillColor);
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

class Paint : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        RegisterTestClass(TEXT("Filling"), FillingProc,
                          static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RegisterTestClass(TEXT("Erasing"), RecordingProc,
                          static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    void TearDown() override {
        // The layer goes first, since UnregisterClassW refuses a class that still has windows.
        LayerTest::TearDown();
        UnregisterClassW(TEXT("Filling"), nullptr);
        UnregisterClassW(TEXT("Erasing"), nullptr);
    }
    HWND Filling(HWND parent, int x, int y, int w, int h, COLORREF c) {
        // The colour stays set after the return. Painting at once below gives each window its own
        // colour before the next call changes it, and leaves no first paint pending.
        fillColor = c;
        HWND hwnd = parent ? Child(parent, x, y, w, h, 0, WS_CHILD | WS_VISIBLE, TEXT("Filling"))
                           : TopLevel(x, y, w, h, WS_VISIBLE, TEXT("Filling"));
        UpdateWindow(hwnd);
        return hwnd;
    }
};

// The union of a and b is (0, 0, 60, 15); the client is 40 wide, which cuts the right edge to 40.
// In the second half ValidateRect with no rectangle clears the whole region, so lastPaint stays
// empty.
TEST_F(Paint, UpdateRectangleIsTheUnionClippedToTheClient) {
    HWND w = Filling(nullptr, 0, 0, 40, 20, RGB(0, 0, 0));
    RECT a{0, 0, 10, 10}, b{20, 5, 60, 15};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    Pump();
    EXPECT_EQ(lastPaint, (RECT{0, 0, 40, 15}));
    lastPaint = RECT{};
    InvalidateRect(w, &a, FALSE);
    ValidateRect(w, nullptr);
    Pump();
    EXPECT_EQ(lastPaint, (RECT{}));
}

TEST_F(Paint, BeginPaintDrawsOnlyInsideTheUpdateRectangle) {
    HWND w = Filling(nullptr, 0, 0, 8, 6, RGB(255, 255, 255));
    // The window is already painted white; from here a black pixel can only come from the second
    // paint, which may reach columns 2 to 4 and rows 1 to 3.
    fillColor = RGB(0, 0, 0);
    RECT part{2, 1, 5, 4};
    InvalidateRect(w, &part, FALSE);
    Pump();
    const ce::gfx::Surface& s = ce::user::FindWindowRecord(w)->surface;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            EXPECT_EQ(s.at(x, y), inside ? kBlack : kWhite) << "at " << x << "," << y;
        }
}

// The update region is the union of the invalidated rectangles (clipped to the client area)
// minus the validated ones; rcPaint is its bounding box, and neither the background erase
// nor the paint changes a pixel outside the region.
struct RegionCase {
    const char* name;
    std::vector<RECT> invalidated, validated;
    std::vector<RECT> region;  // what the paint may change
    RECT bounds;               // rcPaint
};

// The client is 12 x 9, so {10, 7, 20, 20} is cut to {10, 7, 12, 9}. A hole in the middle leaves
// four strips and the full bounding box, while validating up to column 6 in "EdgeValidated" moves
// the left edge of the box from 2 to 6.
const RegionCase kRegions[] = {
    {"TwoApart", {{1, 1, 4, 3}, {8, 5, 11, 8}}, {}, {{1, 1, 4, 3}, {8, 5, 11, 8}}, {1, 1, 11, 8}},
    {"Overlapping", {{1, 1, 6, 4}, {4, 2, 9, 7}}, {}, {{1, 1, 6, 4}, {4, 2, 9, 7}}, {1, 1, 9, 7}},
    {"SecondInsideFirst", {{1, 1, 9, 7}, {2, 2, 4, 4}}, {}, {{1, 1, 9, 7}}, {1, 1, 9, 7}},
    {"ClippedToTheClient",
     {{-3, -3, 2, 2}, {10, 7, 20, 20}},
     {},
     {{0, 0, 2, 2}, {10, 7, 12, 9}},
     {0, 0, 12, 9}},
    {"HolePunched",
     {{0, 0, 12, 9}},
     {{3, 3, 7, 6}},
     {{0, 0, 12, 3}, {0, 3, 3, 6}, {7, 3, 12, 6}, {0, 6, 12, 9}},
     {0, 0, 12, 9}},
    {"EdgeValidated", {{2, 2, 10, 8}}, {{0, 0, 6, 12}}, {{6, 2, 10, 8}}, {6, 2, 10, 8}},
    {"OneOfTwoValidated",
     {{1, 1, 4, 3}, {8, 5, 11, 8}},
     {{0, 0, 5, 5}},
     {{8, 5, 11, 8}},
     {8, 5, 11, 8}},
    {"HoleThroughTwo",
     {{0, 0, 6, 9}, {6, 0, 12, 9}},
     {{4, 2, 8, 7}},
     {{0, 0, 12, 2}, {0, 2, 4, 7}, {8, 2, 12, 7}, {0, 7, 12, 9}},
     {0, 0, 12, 9}},
};

using kb::test::PrintTo;

class Region : public Paint, public ::testing::WithParamInterface<RegionCase> {
protected:
    // A 12 x 9 window of the given class, painted, then set to white behind the layer's back.
    ce::gfx::Surface& WhiteWindow(const WCHAR* cls, HWND* hwnd) {
        // Still black when the test paints again, which is what makes the repainted region stand
        // out from the white.
        fillColor = RGB(0, 0, 0);
        *hwnd = TopLevel(0, 0, 12, 9, WS_VISIBLE, cls);
        // Uses up the update region a new window starts with; otherwise the whole client would be
        // painted later and not just the region of the case.
        UpdateWindow(*hwnd);
        ce::gfx::Surface& s = ce::user::FindWindowRecord(*hwnd)->surface;
        // Writing to the surface directly invalidates nothing, so the update region stays empty.
        std::fill(s.pixels.begin(), s.pixels.end(), kWhite);
        return s;
    }
    void ExpectOnlyTheRegionBlack(const ce::gfx::Surface& s, const char* how) {
        // Looks at each pixel of the surface, so both a part left unpainted and a paint outside
        // the region fail.
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                bool inside = false;
                for (const RECT& r : GetParam().region)
                    inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                EXPECT_EQ(s.at(x, y), inside ? kBlack : kWhite) << how << " at " << x << "," << y;
            }
    }
};

TEST_P(Region, PaintAndEraseChangeOnlyTheRegion) {
    // Painted: the procedure fills the whole client area in black.
    HWND painted;
    const ce::gfx::Surface& byPaint = WhiteWindow(TEXT("Filling"), &painted);
    // All rectangles are invalidated before any is validated. The other way round the validation
    // would have nothing to remove, and the holes would be painted.
    for (const RECT& r : GetParam().invalidated) InvalidateRect(painted, &r, FALSE);
    for (const RECT& r : GetParam().validated) ValidateRect(painted, &r);
    lastPaint = RECT{};
    UpdateWindow(painted);
    EXPECT_EQ(lastPaint, GetParam().bounds);
    ExpectOnlyTheRegionBlack(byPaint, "paint");

    // Erased: the default procedure fills with the black class brush and paints nothing.
    HWND erased;
    const ce::gfx::Surface& byErase = WhiteWindow(TEXT("Erasing"), &erased);
    // TRUE asks for the erase, the only thing that draws in this window. Its procedure does not
    // set lastPaint, so the bounds are checked in the first half alone.
    for (const RECT& r : GetParam().invalidated) InvalidateRect(erased, &r, TRUE);
    for (const RECT& r : GetParam().validated) ValidateRect(erased, &r);
    UpdateWindow(erased);
    ExpectOnlyTheRegionBlack(byErase, "erase");
}

INSTANTIATE_TEST_SUITE_P(Paint, Region, ::testing::ValuesIn(kRegions), kb::test::CaseName());

// A region of many scattered rectangles may be painted as more than asked, never as less.
TEST_F(Paint, ManyScatteredRectanglesAreAllPainted) {
    HWND w = Filling(nullptr, 0, 0, 24, 24, RGB(255, 255, 255));
    fillColor = RGB(0, 0, 0);
    std::vector<RECT> dots;
    // Rows 1, 4, ... 22 hold eight single pixels each, starting at column 0 or 1 in turn. The last
    // column used is 22 and the last row 22, which gives the box (0, 1, 23, 23).
    for (int y = 1; y < 24; y += 3)
        for (int x = (y / 3) % 2; x < 24; x += 3) dots.push_back(RECT{x, y, x + 1, y + 1});
    for (const RECT& r : dots) InvalidateRect(w, &r, FALSE);
    lastPaint = RECT{};
    UpdateWindow(w);
    EXPECT_EQ(lastPaint, (RECT{0, 1, 23, 23}));
    const ce::gfx::Surface& s = ce::user::FindWindowRecord(w)->surface;
    // Only the dots are checked: the pixels between them may be painted or not.
    for (const RECT& r : dots) EXPECT_EQ(s.at(r.left, r.top), kBlack) << r.left << "," << r.top;
}

TEST_F(Paint, ValidatingTheWholeRegionLeavesNothingToPaint) {
    HWND w = Filling(nullptr, 0, 0, 12, 9, RGB(0, 0, 0));
    // Neither rectangle validates everything: cover takes in a, rest takes in b. Together they
    // leave the corner (0, 4, 5, 9) out, but nothing was invalid there.
    RECT a{1, 1, 4, 3}, b{8, 5, 11, 8}, cover{0, 0, 12, 4}, rest{5, 4, 12, 9};
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, TRUE);
    ValidateRect(w, &cover);
    ValidateRect(w, &rest);
    Log().clear();
    long before = ce::user::PaintCount();
    UpdateWindow(w);
    EXPECT_EQ(ce::user::PaintCount(), before);
}

TEST_F(Paint, EraseFillsWithTheClassBrushOnlyWhenAsked) {
    HWND w = TopLevel(0, 0, 4, 4, WS_VISIBLE, TEXT("TestWindow"));
    Log().clear();
    UpdateWindow(w);  // a new window is erased
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    std::vector<UINT> got = MessagesTo(w);
    // The erase is sent from inside BeginPaint, so it is logged after the WM_PAINT that caused it.
    // The middle paint was invalidated with FALSE and has none.
    EXPECT_EQ(got, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, WM_PAINT, WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(Paint, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid) {
    HWND w = TopLevel(0, 0, 4, 4);
    // The count is a running total, so only the difference matters. The first UpdateWindow leaves
    // nothing invalid, and the second must not add to it.
    long before = ce::user::PaintCount();
    UpdateWindow(w);
    EXPECT_EQ(ce::user::PaintCount(), before + 1);
    UpdateWindow(w);
    EXPECT_EQ(ce::user::PaintCount(), before + 1);
}

TEST_F(Paint, ScreenComposesChildrenOverParentsAndEarlierSiblingsOnTop) {
    HWND top = Filling(nullptr, 0, 0, 20, 10, RGB(255, 255, 255));
    Filling(top, 2, 2, 6, 6, RGB(255, 0, 0));
    Filling(top, 5, 2, 6, 6, RGB(0, 0, 255));
    HWND hidden = Filling(top, 14, 2, 4, 4, RGB(0, 255, 0));
    ShowWindow(hidden, SW_HIDE);
    const ce::gfx::Surface& screen = ce::display::ScreenImage();
    // (7, 3) lies in both visible children and shows the first, red; (10, 7) lies in the second
    // alone. (11, 3) is just past the second's excluded right edge, (15, 3) is where the hidden
    // child was, and (25, 3) is outside the window.
    struct Probe {
        int x, y;
        uint32_t pixel;
    } probes[] = {{0, 0, kWhite},  {3, 3, 0xFF0000}, {7, 3, 0xFF0000}, {10, 7, 0x0000FF},
                  {11, 3, kWhite}, {15, 3, kWhite},  {25, 3, 0x000000}};
    for (const Probe& p : probes) EXPECT_EQ(screen.at(p.x, p.y), p.pixel) << p.x << "," << p.y;
}

struct ExposeCase {
    const char* name;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    void (*act)(HWND child);
    RECT repainted;  // in the parent
};

// The child covers (3, 25) to (40, 45). Moved to x = 13 it covers 13 to 50, so only columns 3 to
// 12 are uncovered. The moves pass FALSE for the repaint flag, and the parent must still paint.
const ExposeCase kExposes[] = {
    {"Destroyed", [](HWND c) { DestroyWindow(c); }, {3, 25, 40, 45}},
    {"Hidden", [](HWND c) { ShowWindow(c, SW_HIDE); }, {3, 25, 40, 45}},
    {"Moved", [](HWND c) { MoveWindow(c, 50, 25, 37, 20, FALSE); }, {3, 25, 40, 45}},
    // The part that the child still covers at its new place is not uncovered.
    {"MovedPartly", [](HWND c) { MoveWindow(c, 13, 25, 37, 20, FALSE); }, {3, 25, 13, 45}},
};

class Expose : public Paint, public ::testing::WithParamInterface<ExposeCase> {};

TEST_P(Expose, ParentPaintsWhatAChildUncovers) {
    HWND parent = Filling(nullptr, 0, 0, 100, 80, RGB(255, 255, 255));
    HWND child = Filling(parent, 3, 25, 37, 20, RGB(0, 0, 0));
    Pump();
    lastPaint = RECT{};
    GetParam().act(child);
    // Only the parent paints (the moved child paints itself first if it needs to).
    HWND painted = nullptr;
    MSG m;
    // Stops at the parent's first paint, because lastPaint is shared and a child painting later
    // would overwrite it. If the queue runs dry first, painted stays null and the test fails.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_PAINT && m.hwnd == parent) {
            painted = m.hwnd;
            DispatchMessageW(&m);
            break;
        }
        DispatchMessageW(&m);
    }
    EXPECT_EQ(painted, parent);
    EXPECT_EQ(lastPaint, GetParam().repainted);
}

INSTANTIATE_TEST_SUITE_P(Paint, Expose, ::testing::ValuesIn(kExposes), kb::test::CaseName());

// Closing a form of child controls: the parent paints again exactly what the controls
// uncovered and what it invalidated itself; what lies between keeps its pixels.
TEST_F(Paint, ParentRepaintsOnlyWhatClosedChildrenUncover) {
    HWND parent = Filling(nullptr, 0, 0, 30, 20, RGB(255, 255, 255));
    HWND edit = Filling(parent, 2, 2, 10, 4, RGB(0, 0, 255));
    HWND button = Filling(parent, 2, 10, 6, 4, RGB(0, 0, 255));
    Pump();
    // The windows have all been painted by now, so black marks exactly what the parent paints
    // again.
    fillColor = RGB(0, 0, 0);
    RECT own{20, 0, 30, 20};
    DestroyWindow(edit);
    ShowWindow(button, SW_HIDE);
    InvalidateRect(parent, &own, FALSE);
    lastPaint = RECT{};
    Pump();
    // The box around (2, 2, 12, 6), (2, 10, 8, 14) and own. It also spans pixels such as (15, 10)
    // that were not invalidated, so the loop below checks that those stay white.
    EXPECT_EQ(lastPaint, (RECT{2, 0, 30, 20}));
    const ce::gfx::Surface& s = ce::user::FindWindowRecord(parent)->surface;
    const RECT black[] = {{2, 2, 12, 6}, {2, 10, 8, 14}, own};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            bool inside = false;
            for (const RECT& r : black)
                inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            EXPECT_EQ(s.at(x, y), inside ? kBlack : kWhite) << "at " << x << "," << y;
        }
}

TEST_F(Paint, OnlyTheDamagedPartOfTheScreenIsComposedAgain) {
    HWND w = Filling(nullptr, 0, 0, 10, 10, RGB(255, 255, 255));
    // Composes the screen once, which uses up the damage left by creation and the first paint.
    ce::display::ScreenImage();
    // Pixels changed behind the layer's back show only where something is damaged.
    ce::gfx::Surface& s = ce::user::FindWindowRecord(w)->surface;
    for (uint32_t& p : s.pixels) p = 0x00FF00;
    // Right and bottom are excluded, so this damages two pixels, (2, 2) and (3, 2). The rest of
    // the screen keeps the white composed before.
    ce::user::AddScreenDamage(RECT{2, 2, 4, 3});
    const ce::gfx::Surface& screen = ce::display::ScreenImage();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool damaged = x >= 2 && x < 4 && y == 2;
            EXPECT_EQ(screen.at(x, y), damaged ? 0x00FF00u : kWhite) << x << "," << y;
        }
}

TEST_F(Paint, ClientDcDrawsTheWholeClient) {
    HWND w = Filling(nullptr, 0, 0, 3, 3, RGB(255, 255, 255));
    HDC dc = GetDC(w);
    RECT all{0, 0, 3, 3};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    // The bottom right pixel of the client. No damage is added by hand here, so drawing through
    // the client context must have reported its own.
    EXPECT_EQ(ce::display::ScreenImage().at(2, 2), kBlack);
}

// A paint that only copies colour pixels into the window recomposes the box of the pixels
// the copy changed, and nothing when it drew the same picture; any other drawing recomposes
// all of rcPaint.
TEST_F(Paint, ACopyIntoAWindowRecomposesOnlyWhatItChanged) {
    HWND w = Filling(nullptr, 0, 0, 20, 10, RGB(255, 255, 255));
    // Uses up the earlier damage, so that the first TakeScreenDamage below returns only what the
    // copy caused.
    ce::display::ScreenImage();
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP image = CreateBitmap(20, 10, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(memory, image);
    RECT all{0, 0, 20, 10};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // These two pixels are all that differs from the white window. The box around (3, 4) and (7,
    // 5) is (3, 4, 8, 6).
    SetPixel(memory, 3, 4, RGB(0, 0, 0));
    SetPixel(memory, 7, 5, RGB(0, 0, 0));
    // Invalidates without an erase, since erasing would itself be drawing other than a copy.
    // Returning the damage also takes it away, so each call reports its own paint only.
    auto paint = [&](bool fillToo) {
        InvalidateRect(w, nullptr, FALSE);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (fillToo) FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, SRCCOPY);
        EndPaint(w, &ps);
        return ce::user::TakeScreenDamage();
    };
    EXPECT_EQ(paint(false), (RECT{3, 4, 8, 6}));
    // The paint's damage was taken by the lambda; without putting it back the screen would not be
    // composed again there.
    ce::user::AddScreenDamage(RECT{3, 4, 8, 6});
    const ce::gfx::Surface& screen = ce::display::ScreenImage();
    EXPECT_EQ(screen.at(3, 4), kBlack);
    EXPECT_EQ(screen.at(7, 5), kBlack);
    EXPECT_EQ(screen.at(4, 4), kWhite);
    EXPECT_EQ(paint(false), (RECT{0, 0, 0, 0}));
    // The fill and the copy end in the same picture as before, yet the fill alone makes the whole
    // of rcPaint damaged.
    EXPECT_EQ(paint(true), all);

    // The same through a client context.
    SetPixel(memory, 10, 1, RGB(0, 0, 0));
    HDC dc = GetDC(w);
    BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    // Taken after ReleaseDC. The window already shows the two older pixels, so only the new one at
    // (10, 1) counts.
    EXPECT_EQ(ce::user::TakeScreenDamage(), (RECT{10, 1, 11, 2}));
    // A bitmap must not be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(image);
    DeleteDC(memory);
}

}  // namespace
