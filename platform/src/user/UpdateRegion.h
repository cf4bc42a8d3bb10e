// UpdateRegion - the owner of every window's update region and erase flag.
//
// A window's update region is the union of what was invalidated since it was last painted,
// in client coordinates, minus what was validated since. It is kept as a short list of
// non-overlapping rectangles (Window::updateParts) with their bounding box (Window::update,
// empty when the window is valid). Only UpdateRegion.cpp writes these fields and
// Window::eraseBackground: the window tree, the paint cycle and the message loop change them
// through the calls below.
//
// Key rules:
// - Every rectangle of the region lies inside the client area and is not empty.
// - A region of more than kMaxUpdateParts rectangles becomes its bounding box (painting more
//   than asked is always allowed; a long list would cost more than it saves).
// - A region that becomes empty takes its erase flag with it.
#pragma once

#include <vector>

#include "user/Window.h"

namespace ce::user {

constexpr size_t kMaxUpdateParts = 32;

// The whole client area becomes invalid (a new or resized surface holds nothing yet).
void InvalidateWhole(Window* window, bool erase);

// What BeginPaint takes: the bounding box of the update region, the parts of that box that
// lie outside the region (none when the region is one rectangle) and whether the
// background is to be erased. The window is valid afterwards, so what is invalidated while
// painting is painted later.
struct TakenUpdate {
    RECT rect{};
    std::vector<RECT> outside;
    bool erase = false;
};
TakenUpdate TakeUpdate(Window* window);

// After a WM_PAINT: a procedure that neither validated nor changed its update region would
// get WM_PAINT for ever, so a region whose bounding box is still `before` counts as painted.
void ValidateIfUnchanged(Window* window, const RECT& before);

// The first window, in tree order (parents before children), that needs WM_PAINT.
Window* WindowNeedingPaint();
// Empties the window's update region; called before a window record goes.
void ForgetUpdate(Window* window);

}  // namespace ce::user
