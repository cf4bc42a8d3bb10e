// The window tree: creation and destruction, geometry, lookup, text and window longs.
#include <algorithm>
#include <functional>

#include "LayerFixture.h"

namespace {

using namespace kb::test;

// What CreateProbe saw during WM_CREATE, kept for the test to look at once CreateWindowExW has
// returned. The struct copy in cs still holds the caller's pointers, so the title is copied as
// text into name.
struct CreateSeen {
    bool existed = false;
    RECT client{};
    CREATESTRUCTW cs{};
    std::u16string name;
};
CreateSeen seen;
// The answer CreateProbe gives to WM_CREATE: 0 lets the creation go on, -1 makes CreateWindowExW
// fail. Each test that registers the probe sets it first.
LRESULT createResult = 0;

// WM_CREATE is answered here and never reaches RecordingProc, so it is missing from Log() for
// probe windows; other messages are passed on.
LRESULT CALLBACK CreateProbe(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // Asked inside the message, while CreateWindowExW is still running: the handle must
        // already be valid for a procedure that uses it in WM_CREATE.
        seen.existed = IsWindow(hwnd);
        GetClientRect(hwnd, &seen.client);
        seen.cs = *reinterpret_cast<CREATESTRUCTW*>(lParam);
        seen.name = seen.cs.lpszName;
        return createResult;
    }
    return RecordingProc(hwnd, message, wParam, lParam);
}

class WindowTree : public LayerTest {};

TEST_F(WindowTree, CreateHandlesCreateBeforeItReturns) {
    RegisterTestClass(TEXT("Probe"), CreateProbe);
    createResult = 0;
    int param = 7;
    HWND parent = TopLevel();
    // The class was registered as "Probe" and is asked for as "probe", so this also needs a lookup
    // that ignores case. For a child window the menu argument carries the control id, here 42.
    HWND w = CreateWindowExW(0, TEXT("probe"), TEXT("Korbintal"), WS_CHILD | WS_VISIBLE, 4, 5, 60,
                             30, parent, reinterpret_cast<HMENU>(42), nullptr, &param);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(seen.existed);
    // Client coordinates start at 0,0, so the position 4,5 shows up in the CREATESTRUCTW alone and
    // the size 60 by 30 in both.
    EXPECT_EQ(seen.client, (RECT{0, 0, 60, 30}));
    EXPECT_EQ(seen.cs.lpCreateParams, &param);
    EXPECT_EQ(seen.cs.hwndParent, parent);
    EXPECT_EQ(seen.cs.x, 4);
    EXPECT_EQ(seen.cs.y, 5);
    EXPECT_EQ(seen.cs.cx, 60);
    EXPECT_EQ(seen.cs.cy, 30);
    EXPECT_EQ(DWORD(seen.cs.style), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(seen.name, u"Korbintal");
    EXPECT_EQ(GetDlgCtrlID(w), 42);
    EXPECT_EQ(GetDlgItem(parent, 42), w);
    EXPECT_EQ(GetParent(w), parent);
    UnregisterClassW(TEXT("Probe"), nullptr);
}

TEST_F(WindowTree, CreateFailsWhenCreateRefusesOrClassIsUnknown) {
    RegisterTestClass(TEXT("Probe"), CreateProbe);
    createResult = -1;
    // Counted before the two failing calls, so a window that was half made and then refused must
    // be gone again for the counts to match.
    int before = ce::user::LiveWindowCount();
    EXPECT_EQ(TopLevel(0, 0, 10, 10, WS_VISIBLE, TEXT("Probe")), nullptr);
    EXPECT_EQ(TopLevel(0, 0, 10, 10, WS_VISIBLE, TEXT("NoSuchClass")), nullptr);
    EXPECT_EQ(ce::user::LiveWindowCount(), before);
    // The variable is shared by the whole test program; left at -1 it would make later probe
    // windows fail.
    createResult = 0;
    UnregisterClassW(TEXT("Probe"), nullptr);
}

TEST_F(WindowTree, DestroySendsDestroyToTheWindowThenItsChildren) {
    HWND top = TopLevel();
    HWND a = Child(top, 0, 0, 10, 10);
    HWND a1 = Child(a, 0, 0, 5, 5);
    HWND b = Child(top, 20, 0, 10, 10);
    // The four windows are already in this count, hence before - 4 after the destruction.
    int before = ce::user::LiveWindowCount();
    // Drops what creation logged, so that the order below comes from DestroyWindow alone.
    Log().clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<HWND> order;
    for (const Received& r : Log())
        if (r.message == WM_DESTROY) order.push_back(r.window);
    // Depth first with the parent ahead of its children: top, then a with its child a1, then the
    // sibling b.
    EXPECT_EQ(order, (std::vector<HWND>{top, a, a1, b}));
    for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(ce::user::LiveWindowCount(), before - 4);
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTree, RectanglesAndPointsInScreenCoordinates) {
    HWND top = TopLevel(5, 7, 200, 300);
    HWND child = Child(top, 10, 20, 50, 40);
    HWND inner = Child(child, 3, 4, 10, 10);
    RECT r;
    GetWindowRect(inner, &r);
    // Offsets add up along the parents: 5 + 10 + 3 = 18 and 7 + 20 + 4 = 31, then the size of 10
    // gives 28 and 41.
    EXPECT_EQ(r, (RECT{18, 31, 28, 41}));
    GetClientRect(inner, &r);
    EXPECT_EQ(r, (RECT{0, 0, 10, 10}));
    POINT p{1, 2};
    ClientToScreen(inner, &p);
    // The point 1,2 inside inner, whose origin is 18,31 on the screen.
    EXPECT_EQ(p.x, 19);
    EXPECT_EQ(p.y, 33);
    ScreenToClient(child, &p);
    // The origin of child is 15,27 on the screen, so 19,33 becomes 4,6.
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 6);
    MoveWindow(child, 0, 0, 80, 60, FALSE);
    GetWindowRect(inner, &r);
    // Moving the parent carries inner along: 5 + 0 + 3 = 8 and 7 + 0 + 4 = 11. Its own size does
    // not change.
    EXPECT_EQ(r, (RECT{8, 11, 18, 21}));
    GetClientRect(child, &r);
    EXPECT_EQ(r, (RECT{0, 0, 80, 60}));
}

TEST_F(WindowTree, DefaultTopLevelWindowLiesBelowTheTitleBar) {
    // Position and width are left to the default, the height is given. The window must start at y
    // = 26 and span the screen's width, and the given height is kept rather than cut: 26 + 268 =
    // 294.
    HWND w = CreateWindowExW(0, TEXT("TestWindow"), TEXT("x"), WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, 268, nullptr, nullptr, nullptr, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 26, GetSystemMetrics(SM_CXSCREEN), 26 + 268}));
}

TEST_F(WindowTree, FindWindowSeesTopLevelWindowsOnly) {
    HWND host = TopLevel(0, 0, 240, 320, WS_VISIBLE, TEXT("TestWindow"), TEXT("Host"));
    HWND item =
        Child(host, 0, 0, 240, 78, 0, WS_CHILD | WS_VISIBLE, TEXT("TestWindow"), TEXT("Korbintal"));
    // Without this check a child that failed to be made would let the search for its title pass
    // for the wrong reason.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FindWindowW(TEXT("testwindow"), TEXT("Host")), host);
    // A null class name matches a window of any class; likewise the null title further down leaves
    // the class as the one reason for the miss.
    EXPECT_EQ(FindWindowW(nullptr, TEXT("Host")), host);
    EXPECT_EQ(FindWindowW(TEXT("TestWindow"), TEXT("Korbintal")), nullptr);
    EXPECT_EQ(FindWindowW(TEXT("Other"), nullptr), nullptr);
}

TEST_F(WindowTree, WindowTextIsCutToTheBuffer) {
    HWND w = TopLevel(0, 0, 10, 10, WS_VISIBLE, TEXT("TestWindow"), TEXT("Korbintal"));
    // Filled with ones, so the terminator has to come from the call. Four places hold three
    // characters and the terminator, and the result counts the characters without it.
    WCHAR buffer[4] = {1, 1, 1, 1};
    EXPECT_EQ(GetWindowTextW(w, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Kor");
    EXPECT_TRUE(SetWindowTextW(w, TEXT("Опции")));
    WCHAR whole[32];
    EXPECT_EQ(GetWindowTextW(w, whole, 32), 5);
    EXPECT_EQ(std::u16string(whole), u"Опции");
    EXPECT_EQ(GetWindowTextLengthW(w), 5);
}

TEST_F(WindowTree, WindowLongs) {
    HWND w = TopLevel();
    // The result is the previous value, which is 0 for a new window, and not a sign of success.
    EXPECT_EQ(SetWindowLongW(w, GWL_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), 1234);
    EXPECT_EQ(DWORD(GetWindowLongW(w, GWL_STYLE)), DWORD(WS_VISIBLE));
    HWND c = Child(w, 0, 0, 5, 5, 9);
    EXPECT_EQ(GetWindowLongW(c, GWL_ID), 9);
}

TEST_F(WindowTree, ShowAndHideChangeVisibility) {
    HWND top = TopLevel(0, 0, 100, 100, 0);
    HWND child = Child(top, 0, 0, 5, 5);
    // The child is visible in its own right, but a window counts as visible only when its parents
    // are too.
    EXPECT_FALSE(IsWindowVisible(child));
    // ShowWindow reports whether the window was visible before the call: FALSE when it is first
    // shown, TRUE when it is then hidden.
    EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
}

// The children in GetWindow's order, top to bottom, by control id.
std::vector<int> ChildIds(HWND parent) {
    std::vector<int> ids;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it. Null ends the walk, and a
    // parent without children gives an empty list.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ids.push_back(GetDlgCtrlID(c));
    return ids;
}

// As on the desktop platform: a new child goes below its siblings, so the first one made
// is GW_CHILD, is hit where they overlap, and GW_HWNDNEXT walks down in the order they were
// made; destroying one closes the gap.
TEST_F(WindowTree, ChildrenAreWalkedTopToBottomInTheOrderTheyWereMade) {
    HWND top = TopLevel(0, 0, 100, 100);
    HWND a = Child(top, 0, 0, 50, 50, 1);
    HWND b = Child(top, 0, 0, 50, 50, 2);
    // Made without WS_VISIBLE: a hidden child keeps its place in the walk.
    HWND c = Child(top, 0, 0, 50, 50, 3, WS_CHILD);
    EXPECT_EQ(ChildIds(top), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ce::user::WindowAtScreenPoint(POINT{5, 5}), ce::user::FindWindowRecord(a));
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    // Reaching the end of the siblings or finding no child gives null without being an error, so
    // the last error must still be 0 after both calls.
    SetLastError(0);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(a, GW_CHILD), nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    DestroyWindow(b);
    EXPECT_EQ(ChildIds(top), (std::vector<int>{1, 3}));
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
}

TEST_F(WindowTree, ClassNameIsCutToTheBufferWithATerminator) {
    HWND top = TopLevel();
    HWND edit = Child(top, 0, 0, 50, 20, 1, WS_CHILD, TEXT("EDIT"));
    struct Case {
        int max;
        int copied;
        std::u16string text;
    };
    // The limit counts the terminator: 5 holds "edit" whole, 4 leaves room for "edi", and 1 for
    // the terminator alone, with 0 copied.
    const Case cases[] = {{32, 4, u"edit"}, {5, 4, u"edit"}, {4, 3, u"edi"}, {1, 0, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        WCHAR buffer[32];
        // With the buffer full of x, a name left without its terminator would compare as a longer
        // string.
        std::fill(std::begin(buffer), std::end(buffer), WCHAR('x'));
        EXPECT_EQ(GetClassNameW(edit, buffer, c.max), c.copied);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    // A test class is named as it was registered, whatever the case CreateWindowExW used.
    WCHAR name[32];
    EXPECT_EQ(GetClassNameW(Child(top, 0, 0, 5, 5, 2, WS_CHILD, TEXT("testwindow")), name, 32), 10);
    EXPECT_EQ(std::u16string(name), u"TestWindow");
}

}  // namespace

// Each refused call leaves the platform's own error code, so a program that reports
// GetLastError shows the number the device would.
TEST_F(WindowTree, RefusedCallsSetThePlatformErrorCodes) {
    HWND gone = TopLevel();
    DestroyWindow(gone);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = TEXT("TestWindow");
    struct Case {
        const char* call;
        // True when the call returned its own failure value. The error code is compared
        // separately, after the call.
        std::function<bool()> refused;
        DWORD code;
    };
    const Case cases[] = {
        {"PostMessageW to a destroyed window",
         [&] { return PostMessageW(gone, WM_USER, 0, 0) == FALSE; }, 1400},
        {"CreateWindowExW of an unknown class",
         [&] { return TopLevel(0, 0, 10, 10, WS_VISIBLE, TEXT("NoSuchClass")) == nullptr; }, 1407},
        {"RegisterClassW of a class that exists", [&] { return RegisterClassW(&wc) == 0; }, 1410},
        {"CreateWindowExW under a destroyed parent",
         [&] { return Child(gone, 0, 0, 10, 10) == nullptr; }, ERROR_INVALID_HANDLE},
        {"GetWindowLongW past the extra bytes", [&] { return GetWindowLongW(TopLevel(), 4) == 0; },
         ERROR_INVALID_PARAMETER},
        {"GetWindow of a destroyed window", [&] { return GetWindow(gone, GW_CHILD) == nullptr; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindow with an unknown command", [&] { return GetWindow(TopLevel(), 99) == nullptr; },
         ERROR_INVALID_PARAMETER},
        {"GetClassNameW of a destroyed window",
         [&] {
             WCHAR name[8];
             return GetClassNameW(gone, name, 8) == 0;
         },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetClassNameW without room",
         [&] {
             // The buffer is real and the window exists; the length of 0 is what gets refused.
             WCHAR name[8];
             return GetClassNameW(TopLevel(), name, 0) == 0;
         },
         ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Cleared for each case, so a code left by the case before cannot pass for this one.
        SetLastError(0);
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(GetLastError(), c.code);
    }
}
