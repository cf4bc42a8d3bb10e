// Shapes - FillRect, Rectangle, Ellipse and single pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gdi/HandleTable.h"
#include "gdi/Painter.h"
#include "windows.h"

namespace ce::gdi {

namespace {

// Ellipses larger than this are not drawn (far beyond any screen; it bounds the arithmetic).
constexpr long kMaxEllipseSide = 1L << 20;

long FloorDiv2(long v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}
long CeilDiv2(long v) {
    return -FloorDiv2(-v);
}

int64_t ISqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// The pixels of row y (box coordinates, 0 at the box's top) inside an ellipse of full width
// w and height h centred in a box of boxW x boxH: a pixel belongs when its centre lies in
// the ellipse. Computed in doubled coordinates, so the result is exact and symmetric.
// Sets [x0, x1) relative to the box's left; false when the row holds none.
bool EllipseRow(long boxW, long boxH, long w, long h, long y, long& x0, long& x1) {
    if (w <= 0 || h <= 0) return false;
    using Wide = __int128;  // w and h up to kMaxEllipseSide: their squares' product needs 80 bits
    const Wide dy2 = 2 * y + 1 - boxH;
    const Wide W2 = Wide(w) * w, H2 = Wide(h) * h;
    const Wide limit = W2 * H2 - dy2 * dy2 * W2;
    if (limit < 0) return false;
    const int64_t m = ISqrt(int64_t(limit / H2));
    // 2x + 1 - boxW lies in [-m, m].
    x0 = CeilDiv2(long(boxW - 1 - m));
    x1 = FloorDiv2(long(boxW - 1 + m)) + 1;
    if (x0 >= x1 && w == boxW) {
        // A row of the box whose pixel centres all miss a very narrow ellipse still takes
        // its middle pixel (two for an even width), so the outline reaches the box's edges.
        x0 = (boxW - 1) / 2;
        x1 = boxW / 2 + 1;
    }
    return x0 < x1;
}

void Span(gfx::Surface& s, const RECT& clip, long y, long x0, long x1, uint32_t v) {
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max<long>(x0, clip.left);
    x1 = std::min<long>(x1, clip.right);
    if (x0 < x1) FillSpan(s, int(y), int(x0), int(x1), v);
}

struct Box {
    long l, t, r, b;
};

Box Normalised(int left, int top, int right, int bottom) {
    Box box{left, top, right, bottom};
    if (box.l > box.r) std::swap(box.l, box.r);
    if (box.t > box.b) std::swap(box.t, box.b);
    return box;
}

}  // namespace

}  // namespace ce::gdi

using namespace ce::gdi;
namespace gfx = ce::gfx;

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    DcObject* dc = DcOf(hDC);
    BrushObject* brush = BrushOf(hbr);
    if (!dc || !lprc || !brush) return 0;
    if (brush->hollow) return 1;
    RECT d;
    if (!DeviceRect(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, d)) return 1;
    FillDeviceRect(*dc->target, d, PixelFor(*dc->target, brush->color));
    return 1;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !dc->target) return FALSE;
    const Box box = Normalised(left, top, right, bottom);
    const PenObject* pen = PenOf(dc->pen);
    const BrushObject* brush = BrushOf(dc->brush);
    const bool outline = pen && pen->style != PS_NULL;
    gfx::Surface& s = *dc->target;
    // Without a pen the filled figure is one pixel smaller in width and height.
    const long pw =
        outline ? std::min<long>(pen->width, std::max<long>(box.r - box.l, box.b - box.t)) : 0;
    const long inL = box.l + pw, inT = box.t + pw;
    const long inR = outline ? box.r - pw : box.r - 1, inB = outline ? box.b - pw : box.b - 1;
    RECT d;
    if (brush && !brush->hollow && inL < inR && inT < inB && DeviceRect(*dc, inL, inT, inR, inB, d))
        FillDeviceRect(s, d, PixelFor(s, brush->color));
    if (outline) {
        const uint32_t v = PixelFor(s, pen->color);
        const long edges[4][4] = {{box.l, box.t, box.r, std::min(box.t + pw, box.b)},
                                  {box.l, std::max(box.b - pw, box.t), box.r, box.b},
                                  {box.l, box.t, std::min(box.l + pw, box.r), box.b},
                                  {std::max(box.r - pw, box.l), box.t, box.r, box.b}};
        for (const auto& e : edges)
            if (DeviceRect(*dc, e[0], e[1], e[2], e[3], d)) FillDeviceRect(s, d, v);
    }
    return TRUE;
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DcObject* dc = DcOf(hdc);
    if (!dc || !dc->target) return FALSE;
    const Box box = Normalised(left, top, right, bottom);
    const long w = box.r - box.l, h = box.b - box.t;
    if (w <= 0 || h <= 0) return TRUE;
    if (w > kMaxEllipseSide || h > kMaxEllipseSide) return FALSE;
    const PenObject* pen = PenOf(dc->pen);
    const BrushObject* brush = BrushOf(dc->brush);
    const bool outline = pen && pen->style != PS_NULL;
    const bool fill = brush && !brush->hollow;
    gfx::Surface& s = *dc->target;
    const uint32_t penValue = outline ? PixelFor(s, pen->color) : 0;
    const uint32_t brushValue = fill ? PixelFor(s, brush->color) : 0;
    const long pw = outline ? pen->width : 0;
    const long ox = box.l + dc->origin.x, oy = box.t + dc->origin.y;
    const RECT clip = ClipOf(*dc);
    const long y0 = std::max<long>(0, clip.top - oy), y1 = std::min<long>(h, clip.bottom - oy);
    for (long y = y0; y < y1; ++y) {
        long a0, a1, b0 = 0, b1 = 0;
        if (!EllipseRow(w, h, w, h, y, a0, a1)) continue;
        // The inside is the ellipse shrunk by the pen's width on every side.
        const bool inner = EllipseRow(w, h, w - 2 * pw, h - 2 * pw, y, b0, b1);
        if (!inner) {
            if (outline)
                Span(s, clip, oy + y, ox + a0, ox + a1, penValue);
            else if (fill)
                Span(s, clip, oy + y, ox + a0, ox + a1, brushValue);
            continue;
        }
        if (outline) {
            Span(s, clip, oy + y, ox + a0, ox + b0, penValue);
            Span(s, clip, oy + y, ox + b1, ox + a1, penValue);
        }
        if (fill) Span(s, clip, oy + y, ox + b0, ox + b1, brushValue);
    }
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    DcObject* dc = DcOf(hdc);
    RECT d;
    if (!dc || !DeviceRect(*dc, x, y, long(x) + 1, long(y) + 1, d)) return CLR_INVALID;
    const gfx::Surface& s = *dc->target;
    return ColorOfPixel(s, s.at(d.left, d.top));
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DcObject* dc = DcOf(hdc);
    RECT d;
    if (!dc || !DeviceRect(*dc, x, y, long(x) + 1, long(y) + 1, d)) return CLR_INVALID;
    gfx::Surface& s = *dc->target;
    const uint32_t v = PixelFor(s, color);
    s.scanline(d.top)[d.left] = v;
    return ColorOfPixel(s, v);
}
