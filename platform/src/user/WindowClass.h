// WindowClass - registered window classes, compared by name without regard to case.
//
// A class belongs to the module that registered it: the table is keyed by name and module
// instance, so two modules (two copies of one item module, say) may each register a class
// of the same name with a procedure of its own, and a window made with a module's instance
// gets that module's class. A window made with an instance that registered no class of the
// name gets the first such class that any module registered (the layer's own windows and
// the tests make their windows without an instance).
//
// The standard controls "edit" and "button" are registered by the layer itself the first
// time any class is looked up, so they exist before a program creates its first window; no
// module registers a class of their names.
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

// The class that a window of this name made with this module instance gets, or null.
std::shared_ptr<WindowClass> FindWindowClass(const WCHAR* name, HINSTANCE instance);
// True when two class or window names are equal without regard to (ASCII and basic
// Latin/Cyrillic) case.
bool SameNameNoCase(const std::u16string& a, const WCHAR* b);

// The procedures of the standard controls (user/Edit.cpp, user/Button.cpp).
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace ce::user
