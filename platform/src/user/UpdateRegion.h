// UpdateRegion - the owner of every window's update rectangle and erase flag.
//
// A window's update region is kept as one rectangle, the union of what was invalidated, in
// client coordinates; it is empty when the window is valid. Only UpdateRegion.cpp writes
// Window::update and Window::eraseBackground: the window tree, the paint cycle and the
// message loop change them through the calls below.
#pragma once

#include "user/Window.h"

namespace ce::user {

// The whole client area becomes invalid (a new or resized surface holds nothing yet).
void InvalidateWhole(Window* window, bool erase);

// What BeginPaint takes: the update rectangle and whether the background is to be erased.
// The window is valid afterwards, so what is invalidated while painting is painted later.
struct TakenUpdate {
    RECT rect{};
    bool erase = false;
};
TakenUpdate TakeUpdate(Window* window);

// After a WM_PAINT: a procedure that neither validated nor changed its update rectangle
// would get WM_PAINT for ever, so an update still equal to `before` counts as painted.
void ValidateIfUnchanged(Window* window, const RECT& before);

// The first window, in tree order (parents before children), that needs WM_PAINT.
Window* WindowNeedingPaint();

}  // namespace ce::user
