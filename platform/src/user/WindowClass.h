// WindowClass - registered window classes, compared by name without regard to case.
//
// The standard controls "edit" and "button" are registered by the layer itself the first
// time any class is looked up, so they exist before a program creates its first window.
#pragma once

#include <memory>
#include <string>

#include "windows.h"

namespace ce::user {

struct WindowClass {
    std::u16string name;  // as registered
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
    bool system = false;
};

std::shared_ptr<WindowClass> FindWindowClass(const WCHAR* name);
// True when two class or window names are equal without regard to (ASCII and basic
// Latin/Cyrillic) case.
bool SameNameNoCase(const std::u16string& a, const WCHAR* b);

// The procedures of the standard controls (user/Edit.cpp, user/Button.cpp).
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace ce::user
