// Painter - the shared first steps of every drawing primitive: map a context's logical
// rectangle to its surface, clip it, and fill runs of pixels.
//
// Every primitive follows one shape: map the coordinates, clip to the context's clip
// (already inside the surface), return early when nothing is left, then loop over scan
// lines. Rectangles are half-open.
#pragma once

#include <algorithm>

#include "gdi/GdiObjects.h"

namespace ce::gdi {

// The logical rectangle (l, t, r, b) in surface coordinates, clipped; false when empty.
inline bool DeviceRect(const DcObject& dc, long l, long t, long r, long b, RECT& out) {
    if (!dc.target) return false;
    const long ox = dc.origin.x, oy = dc.origin.y;
    out.left = LONG(std::max<long>(l + ox, dc.clip.left));
    out.top = LONG(std::max<long>(t + oy, dc.clip.top));
    out.right = LONG(std::min<long>(r + ox, dc.clip.right));
    out.bottom = LONG(std::min<long>(b + oy, dc.clip.bottom));
    return out.left < out.right && out.top < out.bottom;
}

inline void FillSpan(gfx::Surface& s, int y, int x0, int x1, uint32_t value) {
    uint32_t* row = s.scanline(y);
    std::fill(row + x0, row + x1, value);
}

inline void FillDeviceRect(gfx::Surface& s, const RECT& r, uint32_t value) {
    for (int y = r.top; y < r.bottom; ++y) FillSpan(s, y, r.left, r.right, value);
}

}  // namespace ce::gdi
