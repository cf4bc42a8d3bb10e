// UpdateRegion - update rectangles: invalidating, validating and taking them for a paint.
#include "user/UpdateRegion.h"

#include "user/Rect.h"

namespace ce::user {
namespace {

RECT ClientRect(const Window* w) {
    return RECT{0, 0, w->Width(), w->Height()};
}

void InvalidateOne(Window* w, const RECT* rect, BOOL erase) {
    RECT r = rect ? RectIntersect(*rect, ClientRect(w)) : ClientRect(w);
    if (RectEmpty(r)) return;
    w->update = RectUnion(w->update, r);
    if (erase) w->eraseBackground = true;
}

void InvalidateAll(const std::vector<Window*>& list) {
    for (Window* w : list) {
        InvalidateOne(w, nullptr, TRUE);
        InvalidateAll(w->children);
    }
}

// The order of the tree for WM_PAINT: parents before children, bottom to top.
Window* FirstNeedingPaint(const std::vector<Window*>& list) {
    for (Window* w : list) {
        if (!w->Visible()) continue;
        if (!RectEmpty(w->update)) return w;
        if (Window* c = FirstNeedingPaint(w->children)) return c;
    }
    return nullptr;
}

}  // namespace

void InvalidateWhole(Window* w, bool erase) {
    w->update = ClientRect(w);
    if (RectEmpty(w->update)) w->update = RECT{0, 0, 0, 0};
    if (erase) w->eraseBackground = true;
}

TakenUpdate TakeUpdate(Window* w) {
    TakenUpdate taken{w->update, w->eraseBackground};
    w->update = RECT{0, 0, 0, 0};
    w->eraseBackground = false;
    return taken;
}

void ValidateIfUnchanged(Window* w, const RECT& before) {
    if (!RectEmpty(w->update) && RectEqual(w->update, before)) {
        w->update = RECT{0, 0, 0, 0};
        w->eraseBackground = false;
    }
}

Window* WindowNeedingPaint() {
    return FirstNeedingPaint(TopLevelWindows());
}

}  // namespace ce::user

using namespace ce::user;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        InvalidateAll(TopLevelWindows());
        return TRUE;
    }
    Window* w = FindWindowRecord(hwnd);
    if (!w) return FALSE;
    InvalidateOne(w, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        w->update = RECT{0, 0, 0, 0};
        w->eraseBackground = false;
        return TRUE;
    }
    // One rectangle cannot hold a hole: validate only when the rest stays a rectangle.
    RECT u = w->update, v = RectIntersect(*rect, u);
    if (RectEmpty(v)) return TRUE;
    if (v.left <= u.left && v.right >= u.right) {
        if (v.top <= u.top)
            u.top = v.bottom;
        else if (v.bottom >= u.bottom)
            u.bottom = v.top;
    } else if (v.top <= u.top && v.bottom >= u.bottom) {
        if (v.left <= u.left)
            u.left = v.right;
        else if (v.right >= u.right)
            u.right = v.left;
    }
    w->update = RectEmpty(u) ? RECT{0, 0, 0, 0} : u;
    return TRUE;
}
