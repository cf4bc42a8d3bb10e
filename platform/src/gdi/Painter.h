// Painter - the shared first steps of every drawing primitive: map a context's logical
// rectangle to its surface, clip it, and fill runs of pixels.
//
// Every primitive follows one shape: map the coordinates, clip to the context's clip
// (already inside the surface), return early when nothing is left, then loop over scan
// lines. Rectangles are half-open.
#pragma once

#include <algorithm>

#include "gdi/HandleTable.h"
#include "gdi/PixelRow.h"

namespace ce::gdi {

// The context's clip in surface coordinates, also kept inside the surface as it is now (a
// window's surface may have been resized since its context was made).
inline RECT ClipOf(const DcObject& dc) {
    if (!dc.target) return RECT{0, 0, 0, 0};
    RECT c{std::max<LONG>(dc.clip.left, 0), std::max<LONG>(dc.clip.top, 0),
           std::min<LONG>(dc.clip.right, dc.target->width),
           std::min<LONG>(dc.clip.bottom, dc.target->height)};
    if (c.left >= c.right || c.top >= c.bottom) c = RECT{0, 0, 0, 0};
    return c;
}

// The logical rectangle (l, t, r, b) in surface coordinates, clipped; false when empty.
inline bool DeviceRect(const DcObject& dc, long l, long t, long r, long b, RECT& out) {
    if (!dc.target) return false;
    const RECT clip = ClipOf(dc);
    const long ox = dc.origin.x, oy = dc.origin.y;
    out.left = LONG(std::max<long>(l + ox, clip.left));
    out.top = LONG(std::max<long>(t + oy, clip.top));
    out.right = LONG(std::min<long>(r + ox, clip.right));
    out.bottom = LONG(std::min<long>(b + oy, clip.bottom));
    return out.left < out.right && out.top < out.bottom;
}

inline void FillSpan(gfx::Surface& s, int y, int x0, int x1, uint32_t value) {
    gfx::FillRow(s.scanline(y) + x0, x1 - x0, value);
}

inline void FillDeviceRect(gfx::Surface& s, const RECT& r, uint32_t value) {
    for (int y = r.top; y < r.bottom; ++y) FillSpan(s, y, r.left, r.right, value);
}

}  // namespace ce::gdi
