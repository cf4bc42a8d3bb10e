// Rect - the rectangle helpers and the public rectangle calls.
#include "user/Rect.h"

#include <algorithm>

namespace ce::user {

RECT RectIntersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet come out inverted: {0, 0, 10, 10} and {20, 0, 30, 10} give left
    // 20 and right 10, which is turned into the standard empty result.
    if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

RECT RectUnion(const RECT& a, const RECT& b) {
    // An empty rectangle adds nothing; taking its corners into the minimum would stretch the
    // result, for example to the origin.
    if (RectEmpty(a)) return RectEmpty(b) ? RECT{0, 0, 0, 0} : b;
    if (RectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void RectSubtract(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    RECT i = RectIntersect(a, b);
    if (RectEmpty(i)) {
        out.push_back(a);
        return;
    }
    // The bands above and below take the full width of a, the side pieces only the height of the
    // overlap, so nothing overlaps. {0, 0, 10, 10} minus {2, 3, 6, 7} gives {0, 0, 10, 3}, {0, 3,
    // 2, 7}, {6, 3, 10, 7} and {0, 7, 10, 10}. When b covers a, nothing is appended.
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
}

}  // namespace ce::user

using namespace ce::user;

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
    // FALSE still leaves a result: dst has been set to the empty rectangle.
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
    // A null pointer counts as empty.
    return !r || RectEmpty(*r) ? TRUE : FALSE;
}
