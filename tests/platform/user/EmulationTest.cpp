// Windows in units of two pixels (a program in the emulation of the 96-dpi screen): the
// stylus reaches them in their units, their damage and their pixels reach the screen
// doubled, and the calls that report their geometry answer in units.
#include <climits>

#include "LayerFixture.h"
#include "CaseNames.h"

using namespace kb::test;
using ce::user::InputEvent;

namespace {

class Emulation : public LayerTest {
protected:
    HWND top = nullptr, child = nullptr;
    void SetUp() override {
        LayerTest::SetUp();
        // The unit is decided from the module that makes a window; here it is set on the
        // record, before the child is made, so that the child takes it from its parent.
        top = TopLevel(5, 10, 100, 100);
        ce::user::FindWindowRecord(top)->unit = 2;
        child = Child(top, 10, 10, 20, 20);
        Pump();
        ce::user::TakeScreenDamage();
        Log().clear();
    }
};

TEST_F(Emulation, ChildrenTakeTheUnitAndGeometryIsInUnits) {
    EXPECT_EQ(ce::user::FindWindowRecord(child)->unit, 2);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ(r, (RECT{15, 20, 35, 40}));
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r, (RECT{0, 0, 100, 100}));
    POINT p{1, 1};
    ASSERT_TRUE(ClientToScreen(child, &p));
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 21);
    POINT pixel = ce::user::ScreenPixelOf(ce::user::FindWindowRecord(child), POINT{1, 1});
    EXPECT_EQ(pixel.x, 32);
    EXPECT_EQ(pixel.y, 42);
    EXPECT_EQ(ce::user::VisibleScreenRect(ce::user::FindWindowRecord(child)),
              (RECT{30, 40, 70, 80}));
}

struct PixelCase {
    const char* name;
    POINT pixel;
    int target;  // 0 the top window, 1 the child, -1 none
    int x, y;    // client units
};

using kb::test::PrintTo;

const PixelCase kPixelCases[] = {
    {"TopLeftPixelOfTheWindow", {10, 20}, 0, 0, 0},
    {"BothPixelsOfAUnitGiveIt", {11, 21}, 0, 0, 0},
    {"LeftOfTheWindow", {9, 20}, -1, 0, 0},
    {"ChildFirstPixel", {30, 40}, 1, 0, 0},
    {"ChildLastPixel", {69, 79}, 1, 19, 19},
    {"JustRightOfTheChild", {70, 40}, 0, 30, 10},
    {"LastPixelOfTheWindow", {209, 219}, 0, 99, 99},
    {"JustBelowTheWindow", {100, 220}, -1, 0, 0},
    {"FarthestPointLeftAndUp", {INT_MIN, INT_MIN}, -1, 0, 0},
    {"FarthestPointRightAndDown", {INT_MAX, INT_MAX}, -1, 0, 0},
};

class EmulatedStylus : public Emulation, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(EmulatedStylus, ArrivesInTheWindowsUnits) {
    const PixelCase& c = GetParam();
    ce::user::PostInput({InputEvent::Kind::StylusDown, c.pixel, 0});
    ce::user::PostInput({InputEvent::Kind::StylusUp, c.pixel, 0});
    Pump();
    std::vector<Received> downs = Logged(WM_LBUTTONDOWN);
    if (c.target < 0) {
        EXPECT_TRUE(downs.empty());
        return;
    }
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, c.target == 0 ? top : child);
    EXPECT_EQ(LOWORD(downs[0].lParam), c.x);
    EXPECT_EQ(HIWORD(downs[0].lParam), c.y);
}

INSTANTIATE_TEST_SUITE_P(Pixels, EmulatedStylus, ::testing::ValuesIn(kPixelCases),
                         kb::test::CaseName());

// The stylus held by a window of units keeps arriving in its units, outside it as well.
TEST_F(Emulation, CapturedStylusArrivesInUnits) {
    SetCapture(child);
    ce::user::PostInput({InputEvent::Kind::StylusMove, POINT{20, 30}, 0});
    Pump();
    ReleaseCapture();
    ASSERT_EQ(MessagesTo(child), std::vector<UINT>{WM_MOUSEMOVE});
    EXPECT_EQ(short(LOWORD(Log()[0].lParam)), -5);
    EXPECT_EQ(short(HIWORD(Log()[0].lParam)), -5);
}

// A held stylus at the ends of the int range still reaches the capture, left and up of it.
TEST_F(Emulation, CapturedStylusAtTheEndsOfTheIntRange) {
    SetCapture(child);
    ce::user::PostInput({InputEvent::Kind::StylusMove, POINT{INT_MIN, INT_MIN}, 0});
    ce::user::PostInput({InputEvent::Kind::StylusMove, POINT{INT_MAX, INT_MAX}, 0});
    Pump();
    ReleaseCapture();
    EXPECT_EQ(MessagesTo(child), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE}));
}

// Positions and sizes far outside the screen, given to MoveWindow and CreateWindowExW for
// windows of two-pixel units: positions are taken at -32768..32767 and sizes at 0..32767
// (in units); a size too large for a window's surface is refused and the window stays as
// it was. The screen's damage stays on the screen and covers where a moved window was.
struct FarCase {
    const char* name;
    bool create;  // CreateWindowExW of a new child of the top window; else MoveWindow
    bool child;   // MoveWindow of the child rather than of the top window
    int x, y, width, height;
    bool done;
    RECT rect;  // GetWindowRect afterwards (the top window at (5, 10), the child at (15, 20))
};

constexpr int kBig = 1 << 30;

const FarCase kFarCases[] = {
    {"MovedToTwoToTheThirtieth", false, false, kBig, 0, 100, 100, true, {32767, 0, 32867, 100}},
    {"MovedToTheEndsOfTheIntRange",
     false,
     false,
     INT_MIN,
     INT_MAX,
     100,
     100,
     true,
     {-32768, 32767, -32668, 32867}},
    {"ChildMovedFarAndMadeWide",
     false,
     true,
     INT_MAX,
     INT_MIN,
     INT_MAX,
     2,
     true,
     {5 + 32767, 10 - 32768, 5 + 32767 + 32767, 10 - 32768 + 2}},
    {"ResizedPastTheSurfaceBound", false, false, 0, 0, INT_MAX, INT_MAX, false, {5, 10, 105, 110}},
    {"CreatedAtTheEndOfTheIntRange",
     true,
     false,
     INT_MAX,
     INT_MAX,
     10,
     10,
     true,
     {5 + 32767, 10 + 32767, 5 + 32777, 10 + 32777}},
    {"CreatedOfTheLargestInt", true, false, 0, 0, INT_MAX, INT_MAX, false, {}},
};

class FarGeometry : public Emulation, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarGeometry, IsTakenAtTheBoundsOrRefused) {
    const FarCase& c = GetParam();
    const int windows = ce::user::LiveWindowCount();
    HWND w = c.child ? child : top;
    SetLastError(0);
    if (c.create) {
        w = Child(top, c.x, c.y, c.width, c.height);
        EXPECT_EQ(w != nullptr, c.done);
        EXPECT_EQ(ce::user::LiveWindowCount(), windows + (c.done ? 1 : 0));
    } else {
        EXPECT_EQ(MoveWindow(w, c.x, c.y, c.width, c.height, TRUE) != FALSE, c.done);
    }
    if (!c.done) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    }
    if (w) {
        RECT r{};
        ASSERT_TRUE(GetWindowRect(w, &r));
        EXPECT_EQ(r, c.rect);
    }
    Pump();
    const RECT damage = ce::user::TakeScreenDamage();
    EXPECT_TRUE(ce::user::RectContains(RECT{0, 0, 240, 320}, damage) ||
                ce::user::RectEmpty(damage));
    if (!c.create && c.done) {
        // The screen is recomposed where the window was.
        EXPECT_TRUE(ce::user::RectContains(
            damage, c.child ? RECT{30, 40, 70, 80} : RECT{10, 20, 210, 220}));
    }
}

INSTANTIATE_TEST_SUITE_P(Emulation, FarGeometry, ::testing::ValuesIn(kFarCases),
                         kb::test::CaseName());

TEST_F(Emulation, DamageAndPixelsReachTheScreenDoubled) {
    RECT unitRect{1, 2, 3, 4};
    InvalidateRect(top, &unitRect, FALSE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(top, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(top, &ps);
    EXPECT_EQ(ce::user::TakeScreenDamage(), (RECT{12, 24, 16, 28}));

    ce::user::Window* w = ce::user::FindWindowRecord(top);
    w->surface.scanline(0)[0] = 0xFF0000;
    w->surface.scanline(0)[1] = 0x00FF00;
    w->surface.scanline(1)[0] = 0x0000FF;
    w->surface.scanline(1)[1] = 0x123456;
    ce::gfx::Surface screen(240, 320, false);
    ce::user::CopyToScreen(w, RECT{10, 20, 14, 24}, screen);
    const uint32_t want[4][4] = {{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                 {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                 {0x0000FF, 0x0000FF, 0x123456, 0x123456},
                                 {0x0000FF, 0x0000FF, 0x123456, 0x123456}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(screen.at(10 + x, 20 + y) & 0xFFFFFF, want[y][x] & 0xFFFFFF)
                << "screen pixel (" << 10 + x << ", " << 20 + y << ")";
    EXPECT_EQ(screen.at(14, 20), 0u) << "nothing outside the area";
}

}  // namespace
