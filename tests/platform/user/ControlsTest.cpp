// The standard controls: typing into "edit", clicks of "button" (push button and auto
// check box), WM_CTLCOLORBTN.
#include "LayerFixture.h"

using ce::user::InputEvent;

namespace {

using namespace kb::test;

constexpr WCHAR kBack = 8;
constexpr UINT kKey = 0x10000;  // marks a virtual key in a typing step

struct TypingCase {
    const char* name;
    std::vector<UINT> steps;  // characters, or kKey | virtual key
    std::u16string expected;
};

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
    Pump();
    WCHAR text[260];
    GetWindowTextW(edit, text, 260);
    EXPECT_EQ(std::u16string(text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edit, Typing, ::testing::ValuesIn(kTyping),
                         [](const auto& info) { return std::string(info.param.name); });

class Controls : public LayerTest {
protected:
    std::vector<Received> Commands() {
        std::vector<Received> out;
        for (const Received& r : Log())
            if (r.message == WM_COMMAND && HIWORD(r.wParam) != EN_CHANGE) out.push_back(r);
        return out;
    }
    void Tap(POINT p, POINT up) {
        ce::user::PostInput({InputEvent::Kind::StylusDown, p, 0});
        ce::user::PostInput({InputEvent::Kind::StylusUp, up, 0});
        Pump();
    }
};

TEST_F(Controls, TapPutsTheFocusInAnEdit) {
    HWND top = TopLevel();
    HWND edit = Child(top, 10, 10, 100, 20, 5, WS_CHILD | WS_VISIBLE | WS_BORDER, TEXT("Edit"));
    Tap(POINT{20, 20}, POINT{20, 20});
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(Controls, EditTellsItsParentOfChanges) {
    HWND top = TopLevel();
    HWND edit = Child(top, 10, 10, 100, 20, 5, WS_CHILD | WS_VISIBLE | WS_BORDER, TEXT("edit"));
    SetFocus(edit);
    Log().clear();
    ce::user::PostInput({InputEvent::Kind::Char, POINT{}, 'a'});
    Pump();
    bool changed = false;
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
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Controls, AutoCheckBoxTogglesOnClickPushButtonDoesNot) {
    HWND top = TopLevel();
    HWND box =
        Child(top, 5, 74, 15, 15, 0, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, TEXT("button"));
    HWND push = Child(top, 50, 74, 15, 15, 1, WS_CHILD | WS_VISIBLE, TEXT("button"));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    Tap(POINT{10, 80}, POINT{10, 80});
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    Tap(POINT{55, 80}, POINT{55, 80});
    EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

HBRUSH buttonBrush = nullptr;
HWND askedFor = nullptr;
bool askedWithDc = false;

LRESULT CALLBACK ColouringParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORBTN) {
        askedFor = reinterpret_cast<HWND>(lParam);
        askedWithDc = wParam != 0;
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(buttonBrush);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Controls, ButtonsPaintWithTheBrushTheirParentGives) {
    RegisterTestClass(TEXT("Colouring"), ColouringParent);
    buttonBrush = CreateSolidBrush(RGB(145, 180, 255));
    HWND top = TopLevel(0, 0, 240, 320, WS_VISIBLE, TEXT("Colouring"));
    HWND button = Child(top, 5, 122, 125, 25, 402, WS_CHILD | WS_VISIBLE | BS_LEFT, TEXT("button"),
                        TEXT("Today color"));
    Pump();
    EXPECT_EQ(askedFor, button);
    EXPECT_TRUE(askedWithDc);
    const ce::gfx::Surface& s = ce::user::FindWindowRecord(button)->surface;
    EXPECT_EQ(s.at(120, 3), 0x91B4FFu);  // inside the frame, right of the text
    DestroyWindow(top);
    DeleteObject(buttonBrush);
    UnregisterClassW(TEXT("Colouring"), nullptr);
}

}  // namespace
