// ChangedPixels - see ChangedPixels.h.
#include "gdi/ChangedPixels.h"

#include <algorithm>
#include <cstring>

namespace ce::gfx {

// Copies or fills pixel rows while writing only the span that differs, and gathers those spans
// into one bounding rectangle. CopyChanged clips the area to both surfaces and hands each row to
// CopyChangedRow, which, like FillChangedRow, reports its span through Widen. Widen replaces an
// empty changed instead of joining it, so an all-zero start does not pull the box to (0, 0).
void Widen(RECT& changed, const RECT& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (changed.left >= changed.right || changed.top >= changed.bottom) {
        changed = r;
        return;
    }
    changed.left = std::min(changed.left, r.left);
    changed.top = std::min(changed.top, r.top);
    changed.right = std::max(changed.right, r.right);
    changed.bottom = std::max(changed.bottom, r.bottom);
}

void CopyChangedRow(uint32_t* to, const uint32_t* from, int n, int x, int y, RECT& changed) {
    if (n <= 0 || std::memcmp(to, from, size_t(n) * sizeof(uint32_t)) == 0) return;
    // The memcmp above proved that some word differs, so both scans stop without a bounds test.
    int first = 0, last = n - 1;
    while (to[first] == from[first]) ++first;
    while (to[last] == from[last]) --last;
    std::copy(from + first, from + last + 1, to + first);
    Widen(changed, RECT{x + first, y, x + last + 1, y + 1});
}

void FillChangedRow(uint32_t* to, uint32_t value, int n, int x, int y, RECT& changed) {
    int first = 0, last = n - 1;
    while (first < n && to[first] == value) ++first;
    if (first == n) return;
    while (to[last] == value) --last;
    std::fill(to + first, to + last + 1, value);
    Widen(changed, RECT{x + first, y, x + last + 1, y + 1});
}

RECT CopyChanged(Surface& to, const Surface& from, const RECT& area, int dx, int dy) {
    // Clipped to from, then (moved) to to.
    LONG left = std::max<LONG>(area.left, 0), top = std::max<LONG>(area.top, 0);
    LONG right = std::min<LONG>(area.right, from.width);
    LONG bottom = std::min<LONG>(area.bottom, from.height);
    // With dx = -5, column 5 of from is the first to land inside to, at column 0.
    left = std::max<LONG>(left, -dx);
    top = std::max<LONG>(top, -dy);
    right = std::min<LONG>(right, to.width - dx);
    bottom = std::min<LONG>(bottom, to.height - dy);
    RECT changed{0, 0, 0, 0};
    // If the columns are clipped to nothing, CopyChangedRow gets n <= 0 and returns at once.
    for (LONG y = top; y < bottom; ++y)
        CopyChangedRow(to.scanline(int(y + dy)) + left + dx, from.scanline(int(y)) + left,
                       int(right - left), int(left + dx), int(y + dy), changed);
    return changed;
}

}  // namespace ce::gfx
