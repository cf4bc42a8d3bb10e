// A program's window taller than the screen's room (320 x 240: from the navigation bar at
// 26 down to its soft-key bar at 214, or to the screen's bottom without one) scrolls beside
// a system scroll bar: it is made narrower by the bar, its bar's arrows and track move it,
// and a control given the focus is scrolled into view. A window that fits is left as it is.
#include <gtest/gtest.h>

#include "LayerFixture.h"
#include "kernel/Device.h"
#include "user/ScrollView.h"
#include "user/WindowClass.h"

namespace {

using kb::test::LayerTest;

// Any non-null instance is a program's; one the module table does not know runs in pixels.
const HINSTANCE kProgram = reinterpret_cast<HINSTANCE>(0x1000);

class ScrolledWindow : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        saved_ = ce::Device();
        ce::Device().screenWidth = 320;
        ce::Device().screenHeight = 240;
    }
    void TearDown() override {
        LayerTest::TearDown();
        ce::Device() = saved_;
    }
    HWND Program(int height) {
        return CreateWindowExW(0, TEXT("TestWindow"), TEXT("program"), WS_VISIBLE, 0, 26, 320,
                               height, nullptr, nullptr, kProgram, nullptr);
    }
    // The program's window and its soft-key bar, as SHCreateMenuBar makes it (top at 214).
    HWND ProgramWithSoftKeys(int height) {
        HWND w = Program(height);
        ce::user::KeepAboveSoftKeys(w, 214);
        return w;
    }
    static HWND Bar() {
        for (ce::user::Window* w : ce::user::TopLevelWindows())
            if (w->windowClass->name == u"CeScrollBar") return w->handle;
        return nullptr;
    }
    static RECT ScreenRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
    ce::DeviceConfig saved_;
};

TEST_F(ScrolledWindow, AWindowThatFitsIsLeftAlone) {
    for (HWND w : {ProgramWithSoftKeys(188), Program(214)}) {
        RECT client{};
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 320);
        EXPECT_EQ(Bar(), nullptr);
        DestroyWindow(w);
    }
}

// Without soft keys a window scrolls once it reaches below the screen, down to its bottom.
TEST_F(ScrolledWindow, WithoutSoftKeysTheRoomEndsAtTheScreensBottom) {
    HWND w = Program(268);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(ScreenRect(Bar()), (RECT{309, 26, 320, 240}));
    HWND low = Child(w, 5, 240, 100, 20);
    SetFocus(low);
    EXPECT_EQ(ScreenRect(low).bottom, 240) << "scrolled just far enough to show it";
}

TEST_F(ScrolledWindow, ATallWindowGetsABarBesideItAndItsArrowsScrollIt) {
    HWND w = ProgramWithSoftKeys(268);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 309) << "the program lays out beside the bar";
    HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(ScreenRect(bar), (RECT{309, 26, 320, 214}));
    // The down arrow at the bar's bottom moves the window up by a line; the up arrow back.
    SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 183));
    EXPECT_EQ(ScreenRect(w).top, 26 - 13);
    SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(ScreenRect(w).top, 26);
    // The track below the thumb moves by a page, never past the window's bottom.
    for (int i = 0; i < 5; ++i) SendMessageW(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 170));
    EXPECT_EQ(ScreenRect(w).bottom, 214) << "scrolled to its end";
    EXPECT_EQ(ce::user::ScrollOffsetOf(w), 80);
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(bar)) << "the bar goes with its window";
}

// A window that reaches below its soft-key bar only (not below the screen) scrolls too.
TEST_F(ScrolledWindow, AWindowUnderItsSoftKeysIsNarrowedWhenTheyCome) {
    HWND w = ProgramWithSoftKeys(200);
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 309);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(ScreenRect(Bar()), (RECT{309, 26, 320, 214}));
}

TEST_F(ScrolledWindow, TheFocusedControlIsScrolledIntoView) {
    HWND w = ProgramWithSoftKeys(268);
    HWND top = Child(w, 5, 52, 130, 17), low = Child(w, 5, 227, 125, 25);
    SetFocus(low);
    RECT r = ScreenRect(low);
    EXPECT_GE(r.top, 26);
    EXPECT_LE(r.bottom, 214) << "the control is still under the soft-key bar";
    SetFocus(top);
    r = ScreenRect(top);
    EXPECT_GE(r.top, 26) << "the control is under the navigation bar";
    EXPECT_LE(r.bottom, 214);
}

}  // namespace
