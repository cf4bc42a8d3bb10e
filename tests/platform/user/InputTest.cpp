// Stylus and keys: which window an input reaches and with which coordinates; capture;
// focus changes; TranslateMessage.
#include "LayerFixture.h"
#include "CaseNames.h"

using ce::user::InputEvent;

namespace {

using namespace kb::test;

// With a target of -1 the test ends once it finds no press, so x and y are not read.
struct StylusCase {
    const char* name;
    POINT screen;
    int target;  // index into the windows of the fixture, -1 for none
    int x, y;    // client coordinates that arrive
};

// The fixture's windows: 0 the top-level window at (10, 20), 1 child A at (10, 10) 50 x 50,
// 2 child B at (40, 40) 30 x 30, made after A and so under it where they overlap, 3 a hidden child
// at (100, 100), 4 a disabled child at (150, 150).
const StylusCase kStylusCases[] = {
    {"TopLevel", {15, 25}, 0, 5, 5},
    {"ChildA", {25, 35}, 1, 5, 5},
    {"FirstSiblingOnTop", {55, 65}, 1, 35, 35},
    {"LaterSiblingBesideIt", {75, 85}, 2, 25, 25},
    {"HiddenChildIsSkipped", {115, 125}, 0, 105, 105},
    {"DisabledChildTakesNothing", {165, 175}, -1, 0, 0},
    {"OutsideEveryWindow", {5, 5}, -1, 0, 0},
};

class Stylus : public LayerTest, public ::testing::WithParamInterface<StylusCase> {
protected:
    // Kept in order of creation, because a case's target is an index into this list.
    std::vector<HWND> windows;
    void SetUp() override {
        LayerTest::SetUp();
        HWND top = TopLevel(10, 20, 200, 250);
        // A braced list is evaluated left to right, so A is made before B. The target numbers and
        // the expected order of the overlapping siblings both rest on that.
        windows = {top, Child(top, 10, 10, 50, 50), Child(top, 40, 40, 30, 30),
                   Child(top, 100, 100, 20, 20, 0, WS_CHILD),
                   Child(top, 150, 150, 20, 20, 0, WS_CHILD | WS_VISIBLE | WS_DISABLED)};
        // Drops what creation queued or logged, so that the log holds only what the stylus causes.
        Pump();
        Log().clear();
    }
};

// Origins are taken off the screen point in turn. (55, 65) is (45, 45) in the top window, which
// lies in both A (10 to 60) and B (40 to 70); A must get it, at (35, 35).
TEST_P(Stylus, GoesToTheTopmostVisibleWindowUnderThePoint) {
    const StylusCase& c = GetParam();
    ce::user::PostInput({InputEvent::Kind::StylusDown, c.screen, 0});
    Pump();
    std::vector<Received> downs = Logged(WM_LBUTTONDOWN);
    if (c.target < 0) {
        // For the disabled child this also means that the parent behind it gets no press.
        EXPECT_TRUE(downs.empty());
        return;
    }
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, windows[size_t(c.target)]);
    EXPECT_EQ(LOWORD(downs[0].lParam), c.x);
    EXPECT_EQ(HIWORD(downs[0].lParam), c.y);
}

INSTANTIATE_TEST_SUITE_P(Routes, Stylus, ::testing::ValuesIn(kStylusCases), kb::test::CaseName());

class Input : public LayerTest {};

TEST_F(Input, CaptureTakesTheStylusWhereverItGoes) {
    HWND top = TopLevel(0, 0, 200, 200);
    HWND a = Child(top, 10, 10, 20, 20);
    SetCapture(a);
    // The point is outside the child, whose origin is (10, 10) on the screen: 5 - 10 = -5 and 100
    // - 10 = 90.
    ce::user::PostInput({InputEvent::Kind::StylusUp, POINT{5, 100}, 0});
    Pump();
    std::vector<Received> ups = Logged(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    const Received& r = ups[0];
    EXPECT_EQ(r.window, a);
    // LOWORD is unsigned and gives 65531 for -5; the cast to short restores the sign.
    EXPECT_EQ(short(LOWORD(r.lParam)), -5);
    EXPECT_EQ(short(HIWORD(r.lParam)), 90);
}

TEST_F(Input, FocusChangesAreAnnouncedToBothWindows) {
    HWND top = TopLevel();
    HWND a = Child(top, 0, 0, 5, 5), b = Child(top, 5, 0, 5, 5);
    SetFocus(a);
    Log().clear();
    EXPECT_EQ(SetFocus(b), a);
    // The window losing the focus is told first, and each message's wParam names the other window.
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].window, a);
    EXPECT_EQ(Log()[0].message, UINT(WM_KILLFOCUS));
    EXPECT_EQ(Log()[0].wParam, WPARAM(b));
    EXPECT_EQ(Log()[1].window, b);
    EXPECT_EQ(Log()[1].message, UINT(WM_SETFOCUS));
    EXPECT_EQ(Log()[1].wParam, WPARAM(a));
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Input, KeysGoToTheFocusElseToTheKeyWindow) {
    HWND host = TopLevel();
    HWND edit = Child(host, 0, 0, 5, 5);
    ce::user::SetKeyWindow(host);
    // Nothing has been given the focus yet, so this key falls back to the key window. The second
    // goes to the edit although the host is still the key window.
    ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{}, VK_LEFT});
    Pump();
    SetFocus(edit);
    ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{}, VK_RIGHT});
    Pump();
    std::vector<std::pair<HWND, WPARAM>> keys;
    for (const Received& r : Log())
        if (r.message == WM_KEYDOWN) keys.push_back({r.window, r.wParam});
    EXPECT_EQ(keys, (std::vector<std::pair<HWND, WPARAM>>{{host, VK_LEFT}, {edit, VK_RIGHT}}));
}

TEST_F(Input, TranslateTurnsBackspaceIntoTheNextCharacter) {
    HWND w = TopLevel();
    ce::user::SetKeyWindow(w);
    ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{}, VK_BACK});
    PostMessageW(w, WM_USER, 0, 0);
    Pump();
    std::vector<UINT> got;
    for (UINT m : MessagesTo(w))
        if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_USER) got.push_back(m);
    // Input comes after what was posted; the character follows its key at once.
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_CHAR}));
}

}  // namespace
