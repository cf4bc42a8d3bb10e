// HiResText - see HiResText.h.
#include "gdi/HiResText.h"

#include <algorithm>

#include "gdi/GdiInternal.h"

namespace ce::gdi {
namespace {

// Intersects r with the surface. An empty result becomes all zeros, so callers' loops do not run
// and right - left is never negative.
RECT Clipped(const gfx::Surface& s, const RECT& r) {
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s.width),
           std::min<LONG>(r.bottom, s.height)};
    if (c.left >= c.right || c.top >= c.bottom) c = RECT{0, 0, 0, 0};
    return c;
}

// The surface's sharp copy at `unit`, made (empty) when it has none or one of another unit.
gfx::HiResText& HiResOf(gfx::Surface& s, int unit) {
    if (!s.hiRes || s.hiRes->unit != unit) {
        s.hiRes = std::make_unique<gfx::HiResText>();
        s.hiRes->unit = unit;
        // here and stamp hold one entry per unit, row by row, while pixels holds unit x unit words
        // for each: a 240 x 320 surface at unit 2 has 76800 entries and 480 x 640 pixels.
        const size_t n = size_t(s.width) * size_t(s.height);
        s.hiRes->here.assign(n, 0);
        s.hiRes->stamp.assign(n, 0);
        s.hiRes->pixels.Resize(s.width * unit, s.height * unit, false);
    }
    return *s.hiRes;
}

// Whether the unit at (x, y) shows its sharp pixels: text was drawn there and nothing else
// has written the unit since.
bool Shows(const gfx::Surface& s, int x, int y) {
    const gfx::HiResText& h = *s.hiRes;
    const size_t i = size_t(y) * size_t(s.width) + size_t(x);
    return h.here[i] && h.stamp[i] == s.at(x, y);
}

// With u = 2, unit (3, 5) covers columns 6 and 7 of rows 10 and 11. Nothing is clipped here, so
// the unit must lie inside the surface.
void FillBlock(gfx::HiResText& h, int x, int y, uint32_t value) {
    const int u = h.unit;
    for (int dy = 0; dy < u; ++dy) {
        uint32_t* row = h.pixels.scanline(y * u + dy) + size_t(x) * u;
        std::fill(row, row + u, value);
    }
}

}  // namespace

// BeginHiResText and EndHiResText use dc.target unchecked, so they need this to hold first.
bool DrawsHiResText(const DcObject& dc) {
    return dc.unit > 1 && dc.target && !dc.target->monochrome;
}

// Must run before the surface is drawn into: afterwards the enlarged unit text would lie beneath
// the sharp glyphs.
void BeginHiResText(const DcObject& dc, const RECT& area) {
    gfx::Surface& s = *dc.target;
    gfx::HiResText& h = HiResOf(s, dc.unit);
    const RECT r = Clipped(s, area);
    // Units without sharp text of their own start as what they show now, enlarged.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (!Shows(s, x, y)) FillBlock(h, x, y, s.at(x, y));
}

void EndHiResText(const DcObject& dc, const RECT& area, LPCWSTR text, int count, const RECT& rect,
                  UINT format) {
    gfx::Surface& s = *dc.target;
    gfx::HiResText& h = HiResOf(s, dc.unit);
    const int u = dc.unit;
    const RECT r = Clipped(s, area);
    if (r.left >= r.right) return;
    // The same text through a context on the sharp pixels: positions, clip and font
    // scaled by the unit.
    HDC sharp = CreateWindowDC(&h.pixels, POINT{dc.origin.x * u, dc.origin.y * u},
                               RECT{r.left * u, r.top * u, r.right * u, r.bottom * u}, 1);
    if (!sharp) return;
    FontObject* f = FontOf(dc.font);
    if (!f) f = FontOf(SystemFont(dc.unit));
    LOGFONTW lf = f->logfont;
    // Scaling leaves a height of 0 at 0, so the system font's height stands in. A height of -12 at
    // unit 2 becomes -24, its sign kept.
    if (lf.lfHeight == 0) lf.lfHeight = FontOf(SystemFont(dc.unit))->logfont.lfHeight;
    lf.lfHeight *= u;
    lf.lfWidth *= u;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(sharp, font);
    SetTextColor(sharp, dc.textColor);
    SetBkColor(sharp, dc.bkColor);
    SetBkMode(sharp, dc.bkMode);
    RECT scaled{rect.left * u, rect.top * u, rect.right * u, rect.bottom * u};
    // The rectangle only places the text; the clip given to the context bounds what is drawn.
    DrawTextW(sharp, text, count, &scaled, format | DT_NOCLIP);
    // DeleteObject refuses a font still selected into a context, so the old one goes back first.
    SelectObject(sharp, old);
    DeleteObject(font);
    ReleaseWindowDC(sharp);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const size_t i = size_t(y) * size_t(s.width) + size_t(x);
            h.here[i] = 1;
            // Read after the surface was drawn into, so a later write that changes the word hides
            // the sharp pixels.
            h.stamp[i] = s.at(x, y);
        }
}

bool CarryHiResText(const DcObject& dst, const DcObject* src, const RECT& d, long sdx, long sdy,
                    bool plainCopy) {
    gfx::Surface& out = *dst.target;
    const gfx::Surface* in = src ? src->target : nullptr;
    // A blit within one surface is excluded: the loop below runs top to bottom in place, and a
    // downward move would read rows it had already overwritten.
    const bool carries = plainCopy && in && in != &out && in->hiRes && dst.unit > 1 &&
                         in->hiRes->unit == dst.unit && !out.monochrome;
    if (!carries) {
        if (out.hiRes) ForgetHiResText(out, d);
        return false;
    }
    gfx::HiResText& h = HiResOf(out, dst.unit);
    const gfx::HiResText& from = *in->hiRes;
    const int u = dst.unit;
    const RECT r = Clipped(out, d);
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = int(y + sdy);
        for (int x = r.left; x < r.right; ++x) {
            const int sx = int(x + sdx);
            const size_t i = size_t(y) * size_t(out.width) + size_t(x);
            const size_t j = size_t(sy) * size_t(in->width) + size_t(sx);
            h.here[i] = from.here[j];
            // The source's stamp is copied, not out's current word, so a unit already stale in the
            // source stays hidden in the copy too.
            h.stamp[i] = from.stamp[j];
            if (!from.here[j]) continue;
            for (int dy = 0; dy < u; ++dy) {
                const uint32_t* a = from.pixels.scanline(sy * u + dy) + size_t(sx) * u;
                std::copy(a, a + u, h.pixels.scanline(y * u + dy) + size_t(x) * u);
            }
        }
    }
    return true;
}

void ForgetHiResText(gfx::Surface& surface, const RECT& area) {
    if (!surface.hiRes) return;
    // The fill below writes from a raw offset, so the area must be clipped first. Clearing here is
    // enough: BeginHiResText refills such units before text uses them again.
    const RECT r = Clipped(surface, area);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(surface.hiRes->here.begin() + long(y) * surface.width + r.left,
                    r.right - r.left, uint8_t(0));
}

}  // namespace ce::gdi
