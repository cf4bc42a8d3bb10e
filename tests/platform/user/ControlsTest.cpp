// The standard controls: typing into "edit", clicks of "button" (push button and auto
// check box), WM_CTLCOLORBTN.
#include "LayerFixture.h"
#include "CaseNames.h"

using ce::user::InputEvent;

namespace {

using namespace kb::test;

constexpr WCHAR kBack = 8;
// The flag lies just above the 16-bit range, so a UTF-16 character such as 0x0414 cannot be
// mistaken for a key. A step carrying it is posted as KeyDown with the low 16 bits as the virtual
// key; a step without it goes out as Char.
constexpr UINT kKey = 0x10000;  // marks a virtual key in a typing step

struct TypingCase {
    const char* name;
    std::vector<UINT> steps;  // characters, or kKey | virtual key
    std::u16string expected;
};

// InsertAfterLeft, for example, types abc with the caret at 3, moves it left twice to 1, and X
// goes in there, giving aXbc. Each name also labels its case in the test output.
const TypingCase kTyping[] = {
    {"Characters", {'a', 'b', 'c'}, u"abc"},
    {"Backspace", {'a', 'b', 'c', kBack}, u"ab"},
    {"BackspaceAtTheStartDoesNothing", {kKey | VK_HOME, kBack, 'x'}, u"x"},
    {"InsertAfterLeft", {'a', 'b', 'c', kKey | VK_LEFT, kKey | VK_LEFT, 'X'}, u"aXbc"},
    {"HomeThenEnd", {'a', 'b', kKey | VK_HOME, 'X', kKey | VK_END, 'Y'}, u"XabY"},
    {"RightStopsAtTheEnd", {'a', kKey | VK_RIGHT, kKey | VK_RIGHT, 'b'}, u"ab"},
    {"DeleteTakesTheNextCharacter", {'a', 'b', kKey | VK_HOME, kKey | VK_DELETE}, u"b"},
    {"EnterAndTabAreNotText", {'a', 13, 9, 'b'}, u"ab"},
    {"Cyrillic", {0x0414, 0x0430}, u"Да"},
};

class Typing : public LayerTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, EditsTheText) {
    HWND top = TopLevel();
    HWND edit = Child(top, 3, 25, 230, 20, 0, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                      TEXT("edit"));
    SetFocus(edit);
    for (UINT step : GetParam().steps) {
        if (step & kKey)
            ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{}, step & 0xFFFF});
        else
            ce::user::PostInput({InputEvent::Kind::Char, POINT{}, step});
    }
    // The steps of a case are posted as one batch before this, so the text is read after the whole
    // sequence has been handled.
    Pump();
    WCHAR text[260];
    GetWindowTextW(edit, text, 260);
    EXPECT_EQ(std::u16string(text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edit, Typing, ::testing::ValuesIn(kTyping), kb::test::CaseName());

class Controls : public LayerTest {
protected:
    // EN_CHANGE travels in the same WM_COMMAND message, told apart by the high word of wParam, and
    // is left out here. The result holds copies, so it stays valid after a later Log().clear().
    std::vector<Received> Commands() {
        std::vector<Received> out;
        for (const Received& r : Log())
            if (r.message == WM_COMMAND && HIWORD(r.wParam) != EN_CHANGE) out.push_back(r);
        return out;
    }
    // The lift point is separate from the press point so that a test can drag the stylus off a
    // control before releasing it.
    void Tap(POINT p, POINT up) {
        ce::user::PostInput({InputEvent::Kind::StylusDown, p, 0});
        ce::user::PostInput({InputEvent::Kind::StylusUp, up, 0});
        Pump();
    }
};

TEST_F(Controls, TapPutsTheFocusInTheControlTapped) {
    HWND top = TopLevel();
    HWND edit = Child(top, 10, 10, 100, 20, 5, WS_CHILD | WS_VISIBLE | WS_BORDER, TEXT("Edit"));
    HWND box =
        Child(top, 10, 40, 15, 15, 6, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, TEXT("button"));
    HWND push = Child(top, 10, 70, 60, 20, 7, WS_CHILD | WS_VISIBLE, TEXT("button"), TEXT("Ok"));
    // Each tap moves the focus from the control tapped before.
    const struct {
        POINT at;
        // The points lie inside the child rectangles above: 20,20 in the edit, 15,45 in the check
        // box, 20,80 in the push button. Going back to the box and the edit shows that focus also
        // returns to a control that lost it earlier.
        HWND control;
    } taps[] = {
        {{20, 20}, edit}, {{15, 45}, box}, {{20, 80}, push}, {{15, 45}, box}, {{20, 20}, edit}};
    for (const auto& t : taps) {
        Tap(t.at, t.at);
        EXPECT_EQ(GetFocus(), t.control) << "tap at " << t.at.x << "," << t.at.y;
    }
}

TEST_F(Controls, EditTellsItsParentOfChanges) {
    HWND top = TopLevel();
    HWND edit = Child(top, 10, 10, 100, 20, 5, WS_CHILD | WS_VISIBLE | WS_BORDER, TEXT("edit"));
    SetFocus(edit);
    // Drops what creating the windows and setting the focus logged, so the search below sees just
    // the effects of the typed character.
    Log().clear();
    ce::user::PostInput({InputEvent::Kind::Char, POINT{}, 'a'});
    Pump();
    bool changed = false;
    // The notification must reach the parent with the child id 5 in the low word of wParam,
    // EN_CHANGE in the high word, and the edit's handle in lParam.
    for (const Received& r : Log())
        if (r.window == top && r.message == WM_COMMAND && r.wParam == MAKEWPARAM(5, EN_CHANGE) &&
            r.lParam == reinterpret_cast<LPARAM>(edit))
            changed = true;
    EXPECT_TRUE(changed);
}

TEST_F(Controls, LongTextScrollsSoThatTheCaretStaysInView) {
    // Text pixels (dark) show at the right end of the box only when the text has scrolled.
    auto darkInColumns = [](HWND edit, int from, int to) {
        const ce::gfx::Surface& s = ce::user::FindWindowRecord(edit)->surface;
        // The two top and two bottom rows are skipped, and a pixel counts only if it is pure
        // black; a blended grey would not.
        for (int y = 2; y < s.height - 2; ++y)
            for (int x = from; x < to; ++x)
                if (s.at(x, y) == 0x000000) return true;
        return false;
    };
    HWND top = TopLevel();
    HWND scrolling =
        Child(top, 0, 0, 60, 20, 1, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, TEXT("edit"));
    HWND fixed = Child(top, 0, 30, 60, 20, 2, WS_CHILD | WS_VISIBLE, TEXT("edit"));
    std::u16string text(40, u'W');
    text += u"i";
    for (HWND e : {scrolling, fixed}) {
        SetFocus(e);
        for (char16_t c : text) ce::user::PostInput({InputEvent::Kind::Char, POINT{}, c});
        Pump();
    }
    SetFocus(nullptr);
    Pump();
    // The scrolling edit must show text near its right end, while the one without ES_AUTOHSCROLL
    // must still show text at its left end.
    EXPECT_TRUE(darkInColumns(scrolling, 40, 58));
    EXPECT_TRUE(darkInColumns(fixed, 2, 10));
}

TEST_F(Controls, ClickSendsCommandWithIdAndHandleToTheParent) {
    HWND top = TopLevel();
    HWND button = Child(top, 3, 50, 60, 20, 161, WS_CHILD | WS_VISIBLE, TEXT("BUTTON"), TEXT("Ok"));
    Log().clear();
    Tap(POINT{10, 60}, POINT{10, 60});
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, top);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(161, BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button));
    Log().clear();
    Tap(POINT{10, 60}, POINT{100, 100});  // lifted outside: no click
    EXPECT_TRUE(Commands().empty());
    // A press that ends outside the button must also leave no window holding the mouse capture.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Controls, AutoCheckBoxTogglesOnClickPushButtonDoesNot) {
    HWND top = TopLevel();
    HWND box =
        Child(top, 5, 74, 15, 15, 0, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, TEXT("button"));
    HWND push = Child(top, 50, 74, 15, 15, 1, WS_CHILD | WS_VISIBLE, TEXT("button"));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The state goes from unchecked to checked by message, to unchecked by the tap, and to checked
    // again by BM_CLICK, so both kinds of click are tested as toggles.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    Tap(POINT{10, 80}, POINT{10, 80});
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    Tap(POINT{55, 80}, POINT{55, 80});
    EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// A window procedure is a plain function with no access to the fixture, so the test and
// ColoringParent share these variables. The brush must be set before the button paints.
HBRUSH buttonBrush = nullptr;
HWND askedFor = nullptr;
bool askedWithDc = false;

LRESULT CALLBACK ColoringParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORBTN) {
        askedFor = reinterpret_cast<HWND>(lParam);
        askedWithDc = wParam != 0;
        // With a transparent background mode, text drawn through this DC leaves the brush's colour
        // showing behind the letters.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(buttonBrush);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Controls, ButtonsPaintWithTheBrushTheirParentGives) {
    RegisterTestClass(TEXT("Colouring"), ColoringParent);
    buttonBrush = CreateSolidBrush(RGB(145, 180, 255));
    HWND top = TopLevel(0, 0, 240, 320, WS_VISIBLE, TEXT("Colouring"));
    HWND button = Child(top, 5, 122, 125, 25, 402, WS_CHILD | WS_VISIBLE | BS_LEFT, TEXT("button"),
                        TEXT("Today color"));
    Pump();
    EXPECT_EQ(askedFor, button);
    EXPECT_TRUE(askedWithDc);
    const ce::gfx::Surface& s = ce::user::FindWindowRecord(button)->surface;
    // Surface pixels read as 0xRRGGBB, the reverse of COLORREF's byte order: 145, 180, 255 become
    // 91, B4, FF.
    EXPECT_EQ(s.at(120, 3), 0x91B4FFu);  // inside the frame, right of the text
    // The window goes first, taking its child with it: the brush must outlive the windows that
    // paint with it, and a class cannot be unregistered while a window of it exists.
    DestroyWindow(top);
    DeleteObject(buttonBrush);
    UnregisterClassW(TEXT("Colouring"), nullptr);
}

}  // namespace

namespace {

// Width of the first n characters in the edit's font, as the test measures it.
int PrefixWidthOf(HWND edit, const std::u16string& text, int n) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE size{};
    if (n > 0) GetTextExtentPoint32W(dc, text.data(), n, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    (void)edit;
    return size.cx;
}

// The index nearest to x by measuring every prefix: what a tap must give.
int NearestIndex(HWND edit, const std::u16string& text, int x) {
    int best = 0, bestDistance = 1 << 30;
    // Index size() is included, as the caret can stand after the last character.
    for (int i = 0; i <= int(text.size()); ++i) {
        int d = std::abs(PrefixWidthOf(edit, text, i) - x);
        // The strict comparison gives a tie to the lower index: with boundaries at 4 and 14, x = 9
        // is 5 from both and the first one wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

// A tap puts the caret at the nearest character boundary: the next character typed goes
// there. Mixed widths, both sides of each boundary, and taps past either end.
TEST_F(Controls, TapPutsTheCaretAtTheNearestBoundary) {
    HWND top = TopLevel();
    const std::u16string text = u"iWiiWWlmi.Жж";
    HWND edit = Child(top, 0, 0, 230, 20, 7, WS_CHILD | WS_VISIBLE, TEXT("edit"));
    const int textWidth = PrefixWidthOf(edit, text, int(text.size()));
    for (int x = -2; x <= textWidth + 10; ++x) {
        // Resetting the text removes the bar inserted in the previous round, so every x starts
        // from the same string.
        SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(text.c_str()));
        const POINT p{x + 2, 10};  // the text starts after a margin of 2
        Tap(p, p);
        ce::user::PostInput({InputEvent::Kind::Char, POINT{}, u'|'});
        Pump();
        WCHAR got[64];
        GetWindowTextW(edit, got, 64);
        std::u16string expected = text;
        expected.insert(size_t(NearestIndex(edit, text, x)), 1, u'|');
        ASSERT_EQ(std::u16string(got), expected) << "tap at x=" << x;
    }
}

// In a long text that has scrolled, a tap counts from the scrolled start.
TEST_F(Controls, TapInAScrolledLongTextFindsItsCharacter) {
    HWND top = TopLevel();
    HWND edit = Child(top, 0, 0, 100, 20, 8, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, TEXT("edit"));
    std::u16string text;
    for (int i = 0; i < 30000; ++i) text += char16_t(u'a' + i % 26);
    // The limit is set above the 30,000 characters so that there is room for the bar typed later.
    SendMessageW(edit, EM_LIMITTEXT, 40000, 0);
    SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(text.c_str()));
    SetFocus(edit);
    ce::user::PostInput({InputEvent::Kind::KeyDown, POINT{}, VK_END});
    Pump();  // the paint scrolls the end into view
    // The visible width is 100 less a margin of 2 on each side, or 96. The extra 1 puts the end of
    // the text 95 pixels after the left margin.
    const int scroll = PrefixWidthOf(edit, text, int(text.size())) - (100 - 4) + 1;
    const POINT p{50, 10};
    Tap(p, p);
    ce::user::PostInput({InputEvent::Kind::Char, POINT{}, u'|'});
    Pump();
    // Room for the text, the inserted bar and the terminating null.
    std::vector<WCHAR> got(text.size() + 2);
    GetWindowTextW(edit, got.data(), int(got.size()));
    // The text holds only a to z, so the bar's index is the caret's index at the time of typing.
    // If no bar is found, the cast yields -1 and the first assertion below fails.
    const int at = int(std::u16string(got.data()).find(u'|'));
    // Prefix widths grow with the prefix, so the nearest boundary is nearer than both of its
    // neighbours; measuring every prefix of 30,000 characters would be the slow way again.
    const int target = 50 - 2 + scroll;
    const int distance = std::abs(PrefixWidthOf(edit, text, at) - target);
    // These two bounds keep at - 1 and at + 1 within the text for the comparisons that follow.
    ASSERT_GT(at, 0);
    ASSERT_LT(at, int(text.size()));
    // Strict below and loose above, matching NearestIndex, where a tie goes to the lower index.
    EXPECT_LT(distance, std::abs(PrefixWidthOf(edit, text, at - 1) - target));
    EXPECT_LE(distance, std::abs(PrefixWidthOf(edit, text, at + 1) - target));
    EXPECT_GT(at, 29000);  // near the end, which the box shows
}
