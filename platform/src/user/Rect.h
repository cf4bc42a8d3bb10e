// Rect - half-open rectangle helpers for the layer's own use (right and bottom excluded).
//
// An empty result is always {0, 0, 0, 0}, so that empty rectangles compare equal. The
// public rectangle calls (SetRect, IntersectRect, ...) live beside them in Rect.cpp.
#pragma once

#include "windows.h"

namespace ce::user {

inline bool RectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
inline bool RectEqual(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectUnion(const RECT& a, const RECT& b);

}  // namespace ce::user
