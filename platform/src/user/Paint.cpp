// Paint - update rectangles, BeginPaint/EndPaint and window device contexts.
//
// A window's update region is kept as one rectangle, the union of what was invalidated.
// BeginPaint takes it (so what is invalidated while painting is painted again later),
// gives a device context over the window's own surface clipped to it, and EndPaint hands
// the painted part to the screen as damage.
#include <cstddef>

#include "gdi/GdiInternal.h"
#include "user/MessageQueue.h"
#include "user/Window.h"

using namespace ce::user;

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

}  // namespace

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

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    RECT paint = w->update;
    bool erase = w->eraseBackground;
    w->update = RECT{0, 0, 0, 0};
    w->eraseBackground = false;
    HDC dc = ce::gdi::CreateWindowDC(&w->surface, POINT{0, 0}, paint);
    ps->hdc = dc;
    ps->rcPaint = paint;
    if (erase && dc) {
        LRESULT erased = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ps->fErase = erased ? FALSE : TRUE;
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    if (ps->hdc) ce::gdi::ReleaseWindowDC(ps->hdc);
    CountPaint();
    if (Window* w = FindWindowRecord(hwnd)) AddWindowDamage(w, ps->rcPaint);
    return TRUE;
}

namespace {
struct WindowDcRecord {
    HDC dc;
    HWND window;
};
std::vector<WindowDcRecord>& WindowDcs() {
    static std::vector<WindowDcRecord> list;
    return list;
}
}  // namespace

HDC WINAPI GetDC(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return nullptr;
    HDC dc = ce::gdi::CreateWindowDC(&w->surface, POINT{0, 0}, ClientRect(w));
    if (dc) WindowDcs().push_back({dc, hwnd});
    return dc;
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
    auto& list = WindowDcs();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].dc != dc) continue;
        ce::gdi::ReleaseWindowDC(dc);
        list.erase(list.begin() + long(i));
        if (Window* w = FindWindowRecord(hwnd)) AddWindowDamage(w, ClientRect(w));
        return 1;
    }
    return 0;
}

BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    *dst = RectIntersect(*a, *b);
    return RectEmpty(*dst) ? FALSE : TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    *dst = RectUnion(*a, *b);
    return RectEmpty(*dst) ? FALSE : TRUE;
}

BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* r) {
    return !r || RectEmpty(*r) ? TRUE : FALSE;
}
