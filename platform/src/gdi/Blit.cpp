// Blit - BitBlt and PatBlt: the raster operations over rectangles of pixels, with the
// conversions between colour and monochrome images.
#include <algorithm>
#include <vector>

#include "gdi/ChangedPixels.h"
#include "gdi/HandleTable.h"
#include "gdi/HiResText.h"
#include "gdi/Painter.h"
#include "gdi/PixelRow.h"
#include "gdi/RasterOp.h"

namespace ce::gdi {

namespace {

uint32_t PatternFor(const DcObject& dc) {
    const BrushObject* b = BrushOf(dc.brush);
    return b && !b->hollow ? PixelFor(*dc.target, b->color) : PixelFor(*dc.target, 0);
}

// One row of source pixels ready for the destination: converted when the kinds differ, or
// copied aside when source and destination are the same surface.
const uint32_t* PrepareSourceRow(const DcObject& dst, const DcObject& src, const uint32_t* in,
                                 int n, bool sameSurface, std::vector<uint32_t>& scratch) {
    const bool monoToColor = src.target->monochrome && !dst.target->monochrome;
    const bool colorToMono = !src.target->monochrome && dst.target->monochrome;
    if (!monoToColor && !colorToMono && !sameSurface) return in;
    if (scratch.size() < size_t(n)) scratch.resize(size_t(n));
    uint32_t* out = scratch.data();
    if (monoToColor) {
        // 1 becomes the destination's background colour, 0 its text colour.
        const uint32_t one = gfx::PixelFromColorref(dst.bkColor);
        const uint32_t zero = gfx::PixelFromColorref(dst.textColor);
        gfx::MonoToColorRow(out, in, n, one, zero);
    } else if (colorToMono) {
        // The source's background colour becomes 1, every other colour 0.
        const uint32_t bk = gfx::PixelFromColorref(src.bkColor);
        gfx::ColorToMonoRow(out, in, n, bk);
    } else {
        std::copy(in, in + n, out);
    }
    return out;
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;
namespace gfx = ce::gfx;

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    DcObject* dst = DcRecordOf(hdc);
    if (!dst || !dst->target) return FALSE;
    const uint8_t t = RopIndex(rop);
    const bool usesSource = RopUsesSource(t);
    DcObject* src = usesSource ? DcForReading(hdcSrc) : nullptr;
    if (usesSource && (!src || !src->target)) return FALSE;
    if (cx <= 0 || cy <= 0) return TRUE;

    RECT d;
    if (!DeviceRect(*dst, x, y, long(x) + cx, long(y) + cy, d)) return TRUE;
    // Offset from a destination pixel to its source pixel, both in surface coordinates.
    long sdx = 0, sdy = 0;
    if (src) {
        sdx = long(x1) + src->origin.x - (long(x) + dst->origin.x);
        sdy = long(y1) + src->origin.y - (long(y) + dst->origin.y);
        // Only destination pixels whose source lies inside the source's area are drawn.
        const RECT sc = ClipOf(*src);
        d.left = LONG(std::max<long>(d.left, sc.left - sdx));
        d.top = LONG(std::max<long>(d.top, sc.top - sdy));
        d.right = LONG(std::min<long>(d.right, sc.right - sdx));
        d.bottom = LONG(std::min<long>(d.bottom, sc.bottom - sdy));
        if (d.left >= d.right || d.top >= d.bottom) return TRUE;
    }

    gfx::Surface& out = *dst->target;
    // The sharp text of the 96-dpi emulation goes with a plain copy, and only with one.
    if ((out.hiRes || (src && src->target->hiRes)) &&
        CarryHiResText(*dst, src, d, sdx, sdy, t == 0xCC) && dst->window)
        dst->untracked = true;
    const uint32_t mask = out.monochrome ? 1u : 0xFFFFFFu;
    const uint32_t pattern = RopUsesPattern(t) ? PatternFor(*dst) : 0;
    const int n = d.right - d.left;
    const bool same = src && src->target == dst->target;

    // A plain copy of colour pixels into a window writes only what differs, and says where:
    // the screen then composes only that (a repaint that drew the same picture, nothing).
    if (dst->window) {
        if (t == 0xCC && src && !same && !src->target->monochrome && !out.monochrome) {
            for (int yy = d.top; yy < d.bottom; ++yy)
                gfx::CopyChangedRow(out.scanline(yy) + d.left,
                                    src->target->scanline(int(yy + sdy)) + (d.left + sdx), n,
                                    d.left, yy, dst->changed);
            return TRUE;
        }
        dst->untracked = true;
    }

    // Without a conversion, and between two surfaces, one call does every row.
    const bool converts = src && src->target->monochrome != out.monochrome;
    if (!same && !converts) {
        const uint32_t* s =
            src ? src->target->scanline(int(d.top + sdy)) + (d.left + sdx) : nullptr;
        RopRect(t)(out.scanline(d.top) + d.left, size_t(out.width), s,
                   src ? size_t(src->target->width) : 0, pattern, n, d.bottom - d.top, mask);
        return TRUE;
    }

    // Rows run bottom-up when a copy within one surface moves pixels down, so that no row
    // is read after it was written.
    const RopRowFn row = RopRow(t);
    const bool upwards = same && sdy < 0;
    int rows = d.bottom - d.top;
    int width = n;
    // Whole rows of two different images: one long row does the work of all of them.
    if (!same && RowsEndToEnd(n, size_t(out.width), size_t(src->target->width))) {
        width = n * rows;
        rows = 1;
    }
    static std::vector<uint32_t> scratch;  // drawing happens on one thread
    for (int i = 0; i < rows; ++i) {
        const int yy = upwards ? d.bottom - 1 - i : d.top + i;
        const uint32_t* s = nullptr;
        if (src) {
            const uint32_t* in = src->target->scanline(int(yy + sdy)) + (d.left + sdx);
            s = PrepareSourceRow(*dst, *src, in, width, same, scratch);
        }
        row(out.scanline(yy) + d.left, s, pattern, width, mask);
    }
    return TRUE;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    DcObject* dc = DcForWriting(hdc);
    if (!dc || !dc->target) return FALSE;
    const uint8_t t = RopIndex(rop);
    if (RopUsesSource(t)) return FALSE;
    // The empty brush has no pattern: an operation that uses one leaves the target as it is.
    const BrushObject* brush = BrushOf(dc->brush);
    if (RopUsesPattern(t) && (!brush || brush->hollow)) return TRUE;
    long l = x, r = long(x) + w, tp = y, b = long(y) + h;
    if (l > r) std::swap(l, r);
    if (tp > b) std::swap(tp, b);
    RECT d;
    if (!DeviceRect(*dc, l, tp, r, b, d)) return TRUE;
    gfx::Surface& out = *dc->target;
    const uint32_t mask = out.monochrome ? 1u : 0xFFFFFFu;
    const uint32_t pattern = PatternFor(*dc);
    RopRect(t)(out.scanline(d.top) + d.left, size_t(out.width), nullptr, 0, pattern,
               d.right - d.left, d.bottom - d.top, mask);
    return TRUE;
}
