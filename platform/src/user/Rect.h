// Rect - half-open rectangle helpers for the layer's own use (right and bottom excluded).
//
// An empty result is always {0, 0, 0, 0}, so that empty rectangles compare equal. The
// public rectangle calls (SetRect, IntersectRect, ...) live beside them in Rect.cpp.
#pragma once

#include <vector>

#include "windows.h"

namespace ce::user {

inline bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
inline bool RectEqual(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool RectContains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectUnion(const RECT& a, const RECT& b);
// a minus b, appended to out as at most four non-overlapping rectangles: the band above b,
// the pieces left and right of it, the band below it (a itself when they do not meet).
void RectSubtract(const RECT& a, const RECT& b, std::vector<RECT>& out);

}  // namespace ce::user
