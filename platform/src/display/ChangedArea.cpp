// ChangedArea - see ChangedArea.h.
#include "display/ChangedArea.h"

#include <algorithm>
#include <cstring>

namespace ce::display {

RECT ChangedArea(const gfx::Surface& shown, const gfx::Surface& image, const RECT& damage) {
    const int width = std::min(shown.width, image.width);
    const int height = std::min(shown.height, image.height);
    // Clipped to both images, so that the row pointers below stay inside them.
    const int left = std::max<int>(damage.left, 0), right = std::min<int>(damage.right, width);
    const int top = std::max<int>(damage.top, 0), bottom = std::min<int>(damage.bottom, height);
    RECT changed{0, 0, 0, 0};
    if (left >= right || top >= bottom) return changed;
    const size_t bytes = size_t(right - left) * sizeof(uint32_t);
    bool any = false;
    for (int y = top; y < bottom; ++y) {
        const uint32_t* a = shown.scanline(y) + left;
        const uint32_t* b = image.scanline(y) + left;
        // This also guards the two scans that follow: they have no bounds check and stop only
        // because the row holds a difference.
        if (std::memcmp(a, b, bytes) == 0) continue;
        int first = 0, last = right - left - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        if (!any) {
            // The +1 makes the edges half-open: with left 10, first 2 and last 5 the columns are
            // 12 to 16.
            changed = RECT{left + first, y, left + last + 1, y + 1};
            any = true;
        } else {
            changed.left = std::min<LONG>(changed.left, left + first);
            changed.right = std::max<LONG>(changed.right, left + last + 1);
            // Rows are visited downwards, so top stays at the first differing row and only bottom
            // moves.
            changed.bottom = y + 1;
        }
    }
    return changed;
}

}  // namespace ce::display
