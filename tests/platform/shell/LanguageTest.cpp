// The shell's own parts speak the device's language: the bubble's dismiss button, and the
// input panel's letters (Latin on an English device; Cyrillic on a Russian one, with a key
// that switches to the Latin letters and back).
#include <gtest/gtest.h>

#include <string>

#include "aygshell.h"
#include "gdi/Surface.h"
#include "kernel/Device.h"
#include "user/Window.h"
#include "user/WindowClass.h"

namespace {

ce::user::Window* TopLevelOf(const char16_t* className) {
    for (ce::user::Window* w : ce::user::TopLevelWindows())
        if (w->windowClass->name == className) return w;
    return nullptr;
}

std::u16string DismissText(bool english) {
    ce::Device().english = english;
    SHNOTIFICATIONDATA n = {};
    n.cbStruct = sizeof(n);
    n.dwID = 7;
    n.npPriority = SHNP_INFORM;
    n.csDuration = 5;
    n.pszTitle = u"Korbintal";
    n.pszHTML = u"<b>text</b>";
    EXPECT_EQ(SHNotificationAdd(&n), 0);
    std::u16string text;
    if (ce::user::Window* bubble = TopLevelOf(u"CeNotificationBubble"))
        for (const ce::user::Window* c : bubble->children) text = c->text;
    SHNotificationRemove(&n.clsid, 7);
    ce::Device().english = false;
    return text;
}

TEST(ShellLanguage, BubbleDismissButton) {
    EXPECT_EQ(DismissText(true), u"Dismiss");
    EXPECT_EQ(DismissText(false), u"Скрыть");
}

// The panel as it paints itself; tapAt, when given, is tapped first.
ce::gfx::Surface Panel(bool english, const POINT* tapAt = nullptr) {
    ce::Device().english = english;
    SipShowIM(SIPF_ON);
    ce::gfx::Surface picture;
    if (ce::user::Window* panel = TopLevelOf(u"CeInputPanel")) {
        if (tapAt) SendMessageW(panel->handle, WM_LBUTTONDOWN, 0, MAKELPARAM(tapAt->x, tapAt->y));
        UpdateWindow(panel->handle);
        if ((panel = TopLevelOf(u"CeInputPanel"))) picture = panel->surface;
    }
    SipShowIM(SIPF_OFF);
    ce::Device().english = false;
    return picture;
}

int DifferingPixels(const ce::gfx::Surface& a, const ce::gfx::Surface& b, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// The panel is 80 pixels high at 240: four rows of keys and the space bar's row, 16 each.
// Its first row holds the digits in both layouts.
TEST(ShellLanguage, InputPanelLettersAndTheirSwitch) {
    const ce::gfx::Surface latin = Panel(true), cyrillic = Panel(false);
    ASSERT_EQ(latin.width, 240);
    ASSERT_EQ(latin.height, 80);
    ASSERT_EQ(cyrillic.height, 80);
    EXPECT_GT(DifferingPixels(latin, cyrillic, 16, 64), 0)
        << "the Russian panel's letters are Latin";
    EXPECT_GT(DifferingPixels(latin, cyrillic, 64, 80), 0) << "no switch key on the Russian panel";
    // The switch key lies at the left of the space bar: after a tap on it the Russian panel
    // shows the English panel's letters.
    const POINT key{20, 72};
    const ce::gfx::Surface switched = Panel(false, &key);
    EXPECT_EQ(DifferingPixels(latin, switched, 0, 64), 0)
        << "the switch key shows no Latin letters";
    EXPECT_EQ(DifferingPixels(latin, Panel(true, &key), 0, 80), 0)
        << "an English panel has no switch key";
}

}  // namespace
