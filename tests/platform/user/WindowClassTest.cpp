// WindowClassTest - a window class belongs to the module that registered it.
#include <gtest/gtest.h>

#include "LayerFixture.h"

namespace {

using namespace kb::test;

HINSTANCE ModuleA() {
    return reinterpret_cast<HINSTANCE>(uintptr_t(0xA000));
}
HINSTANCE ModuleB() {
    return reinterpret_cast<HINSTANCE>(uintptr_t(0xB000));
}

// Which of the two procedures handled the last WM_CREATE.
char g_createdBy = 0;

LRESULT CALLBACK ProcA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) g_createdBy = 'A';
    return DefWindowProcW(w, m, wp, lp);
}
LRESULT CALLBACK ProcB(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) g_createdBy = 'B';
    return DefWindowProcW(w, m, wp, lp);
}

ATOM Register(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = TEXT("Twin");
    return RegisterClassW(&wc);
}

class WindowClasses : public LayerTest {
protected:
    // The procedure that a new window of "Twin" made with this instance gets.
    char CreatedBy(HINSTANCE instance) {
        g_createdBy = 0;
        HWND w = CreateWindowExW(0, TEXT("Twin"), TEXT("twin"), WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                 nullptr, instance, nullptr);
        if (!w) return '-';
        DestroyWindow(w);
        return g_createdBy;
    }
    void TearDown() override {
        UnregisterClassW(TEXT("Twin"), ModuleA());
        UnregisterClassW(TEXT("Twin"), ModuleB());
        LayerTest::TearDown();
    }
};

TEST_F(WindowClasses, TwoModulesRegisterOneNameEachWithItsOwnProcedure) {
    ASSERT_NE(Register(ModuleA(), ProcA), 0);
    ASSERT_NE(Register(ModuleB(), ProcB), 0);
    EXPECT_EQ(CreatedBy(ModuleA()), 'A');
    EXPECT_EQ(CreatedBy(ModuleB()), 'B');
    // The same module registering the name again is refused.
    SetLastError(0);
    EXPECT_EQ(Register(ModuleB(), ProcA), 0);
    EXPECT_EQ(GetLastError(), 1410u);  // ERROR_CLASS_ALREADY_EXISTS
    EXPECT_EQ(CreatedBy(ModuleB()), 'B');
}

TEST_F(WindowClasses, UnregisteringRemovesOnlyTheCallersClass) {
    ASSERT_NE(Register(ModuleA(), ProcA), 0);
    ASSERT_NE(Register(ModuleB(), ProcB), 0);
    EXPECT_FALSE(UnregisterClassW(TEXT("Twin"), nullptr));
    EXPECT_TRUE(UnregisterClassW(TEXT("Twin"), ModuleA()));
    EXPECT_FALSE(UnregisterClassW(TEXT("Twin"), ModuleA()));
    EXPECT_EQ(CreatedBy(ModuleB()), 'B');
    // A window made with an instance that has no class of the name gets another module's.
    EXPECT_EQ(CreatedBy(ModuleA()), 'B');
    EXPECT_TRUE(UnregisterClassW(TEXT("Twin"), ModuleB()));
    EXPECT_EQ(CreatedBy(ModuleB()), '-');
}

TEST_F(WindowClasses, NoModuleTakesTheNameOfAStandardControl) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProcA;
    wc.hInstance = ModuleA();
    wc.lpszClassName = TEXT("Edit");
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_FALSE(UnregisterClassW(TEXT("edit"), ModuleA()));
}

}  // namespace
