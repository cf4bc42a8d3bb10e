// The common dialogs speak the device's language: the colour dialog's title, labels and
// buttons, the file dialog's label, buttons and its title when the caller gives none.
// What the dialog shows is read while it is open, by a window of the test that a message
// posted before the call reaches inside the dialog's own loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commdlg.h"
#include "dialogs/DialogAnswers.h"
#include "gdi/Surface.h"
#include "kernel/Device.h"
#include "user/Window.h"
#include "user/WindowClass.h"

namespace {

constexpr UINT kLook = WM_USER + 1;

struct Seen {
    std::u16string title;
    std::vector<std::u16string> controls;  // the child windows' texts, in order
    ce::gfx::Surface surface;              // the dialog as it painted itself
};

const char16_t* g_dialogClass = nullptr;
Seen g_seen;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kLook) return DefWindowProcW(window, message, wParam, lParam);
    for (ce::user::Window* w : ce::user::TopLevelWindows()) {
        if (w->windowClass->name != g_dialogClass) continue;
        UpdateWindow(w->handle);
        if (!(w = ce::user::FindWindowRecord(w->handle))) break;
        g_seen.title = w->text;
        for (const ce::user::Window* c : w->children) g_seen.controls.push_back(c->text);
        g_seen.surface = w->surface;
    }
    return 0;
}

// Opens the dialog of `dialogClass` through `open` and returns what it showed.
template <typename Open>
Seen Look(const char16_t* dialogClass, bool english, Open open) {
    ce::Device().english = english;
    g_dialogClass = dialogClass;
    g_seen = Seen{};
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"LanguageProbe";
    RegisterClassW(&wc);
    HWND probe = CreateWindowExW(0, u"LanguageProbe", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    ce::dialogs::ClearAnswers();
    ce::dialogs::DialogAnswer cancel;
    cancel.kind = ce::dialogs::DialogAnswer::Kind::Cancel;
    ce::dialogs::QueueAnswer(cancel);
    PostMessageW(probe, kLook, 0, 0);
    open();
    DestroyWindow(probe);
    UnregisterClassW(u"LanguageProbe", nullptr);
    ce::Device().english = false;
    return g_seen;
}

Seen LookAtColorDialog(bool english) {
    return Look(u"CeColorDialog", english, [] {
        COLORREF custom[16] = {};
        CHOOSECOLOR cc = {};
        cc.lStructSize = sizeof(cc);
        cc.lpCustColors = custom;
        ChooseColor(&cc);
    });
}

Seen LookAtFileDialog(bool english) {
    return Look(u"CeFileDialog", english, [] {
        WCHAR buffer[260] = {};
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFilter = u"Applications\0*.exe\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = 260;
        GetOpenFileNameW(&ofn);
    });
}

bool Has(const std::vector<std::u16string>& texts, const std::u16string& text) {
    for (const auto& t : texts)
        if (t == text) return true;
    return false;
}

// Whether the two pictures differ inside [x0, x1) x [y0, y1).
bool DifferIn(const ce::gfx::Surface& a, const ce::gfx::Surface& b, int x0, int y0, int x1,
              int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (a.at(x, y) != b.at(x, y)) return true;
    return false;
}

TEST(DialogLanguage, ColorDialogInRussianAndInEnglish) {
    const Seen ru = LookAtColorDialog(false), en = LookAtColorDialog(true);
    EXPECT_EQ(ru.title, u"Цвет");
    EXPECT_EQ(en.title, u"Color");
    for (const char16_t* t : {u"Добавить", u"ОК", u"Отмена"}) EXPECT_TRUE(Has(ru.controls, t));
    for (const char16_t* t : {u"Add", u"OK", u"Cancel"}) EXPECT_TRUE(Has(en.controls, t));
    ASSERT_EQ(ru.surface.width, 240);
    ASSERT_EQ(en.surface.width, 240);
    // The labels before the three boxes ("Красный", "Зелёный", "Синий"), one row each.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(DifferIn(ru.surface, en.surface, 4, 112 + 22 * row, 56, 132 + 22 * row))
            << "label " << row << " reads the same in both languages";
}

TEST(DialogLanguage, FileDialogInRussianAndInEnglish) {
    const Seen ru = LookAtFileDialog(false), en = LookAtFileDialog(true);
    EXPECT_EQ(ru.title, u"Открыть");
    EXPECT_EQ(en.title, u"Open");
    for (const char16_t* t : {u"ОК", u"Отмена"}) EXPECT_TRUE(Has(ru.controls, t));
    for (const char16_t* t : {u"OK", u"Cancel"}) EXPECT_TRUE(Has(en.controls, t));
    ASSERT_GT(ru.surface.height, 100);
    // The name box's label ("Имя:") 88 to 68 pixels above the bottom.
    const int bottom = ru.surface.height;
    EXPECT_TRUE(DifferIn(ru.surface, en.surface, 4, bottom - 88, 44, bottom - 68))
        << "the name label reads the same in both languages";
}

}  // namespace
