// The ring of dots that a hold shows round the stylus: every dot stands out from whatever
// lies under it, on each background the Today screen shows (its light watermark, the
// selection's blue, white and black text).
#include <gtest/gtest.h>

#include <string>

#include "ScratchDevice.h"
#include "display/Screen.h"
#include "kernel/Device.h"
#include "windows.h"
#include "CaseNames.h"

namespace {

// Fills the device screen with one plain colour, shows the gesture ring over it and counts, round
// each dot, the pixels that differ from that colour. The window procedure paints with the colour
// held in a global, so the test sets it before the window is created and painted. Each case gives
// a colour and a screen width; the height and the ring's scale follow from the width.
COLORREF g_fill = 0;

LRESULT CALLBACK FillProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT all;
        GetClientRect(window, &all);
        HBRUSH brush = CreateSolidBrush(g_fill);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct RingCase {
    const char* name;
    COLORREF background;
    int width;
};

using kb::test::PrintTo;

class GestureRing : public testing::TestWithParam<RingCase> {};

TEST_P(GestureRing, EveryDotShowsOnTheBackground) {
    const RingCase& c = GetParam();
    kb::test::ScratchDevice device;
    ce::Device().screenWidth = c.width;
    ce::Device().screenHeight = c.width * 4 / 3;
    std::string error;
    ASSERT_TRUE(ce::display::StartScreen({}, error)) << error;
    WNDCLASSW wc{};
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = u"RingBackground";
    RegisterClassW(&wc);
    g_fill = c.background;
    HWND w = CreateWindowExW(0, u"RingBackground", u"", WS_POPUP | WS_VISIBLE, 0, 0, c.width,
                             c.width * 4 / 3, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    UpdateWindow(w);
    // Pixels per ring unit: 1 at width 240, 2 at 480. The top dot, 10 units up, is therefore
    // looked for at (120, 110) or (240, 220).
    const int s = c.width / 240;
    const POINT centre{c.width / 2, c.width / 2};
    ce::display::ShowGestureRing(centre, 8);
    const ce::gfx::Surface& image = ce::display::ScreenImage();
    // A COLORREF keeps red in its low byte, the picture in bits 16 to 23: RGB(0x31, 0x6A, 0xC5) is
    // 0xC56A31 and becomes 0x316AC5.
    const uint32_t back =
        (GetRValue(c.background) << 16) | (GetGValue(c.background) << 8) | GetBValue(c.background);
    // The corner lies far outside the ring and must be plain background. If the fill were not on
    // the picture, the counts below would pass without any dot.
    ASSERT_EQ(image.at(0, 0) & 0xFFFFFF, back);
    // The dots' centres, in units from the stylus point, clockwise from the top.
    const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7}, dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
    for (int i = 0; i < 8; ++i) {
        int unlike = 0;
        for (int y = -3 * s; y < 3 * s; ++y)
            for (int x = -3 * s; x < 3 * s; ++x)
                if ((image.at(centre.x + dx[i] * s + x, centre.y + dy[i] * s + y) & 0xFFFFFF) !=
                    back)
                    ++unlike;
        // The box searched is 6s pixels square, so this asks for 4 of 36 at width 240 and 16 of
        // 144 at 480.
        EXPECT_GE(unlike, 4 * s * s) << "dot " << i << " hardly shows";
    }
    ce::display::HideGestureRing();
    DestroyWindow(w);
    UnregisterClassW(u"RingBackground", nullptr);
    ce::display::StopScreen();
}

const RingCase kRingCases[] = {
    {"Watermark", RGB(232, 240, 248), 240},
    {"Selection", RGB(0x31, 0x6A, 0xC5), 240},
    {"White", RGB(255, 255, 255), 240},
    {"Black", RGB(0, 0, 0), 240},
    {"SelectionAt480", RGB(0x31, 0x6A, 0xC5), 480},
};

INSTANTIATE_TEST_SUITE_P(Backgrounds, GestureRing, testing::ValuesIn(kRingCases),
                         kb::test::CaseName());

}  // namespace
