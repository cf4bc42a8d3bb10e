// Objects - making, selecting, describing and deleting GDI objects.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gdi/FontEngine.h"
#include "gdi/GdiInternal.h"
#include "gdi/HandleTable.h"
#include "kernel/Module.h"

namespace ce::gdi {

namespace {

// The largest bitmap made: well beyond any screen, small enough that a wrong size cannot
// exhaust memory.
constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 24;

bool SizeAllowed(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide &&
           int64_t(w) * h <= kMaxBitmapPixels;
}

// The recycled buffers, the most recently freed last. Bounded in number and in words, so
// that a program that once made large images does not keep their memory for long.
constexpr size_t kPoolBuffers = 16;
constexpr size_t kPoolWords = size_t(1) << 19;  // 2 MB

struct PixelPool {
    std::vector<std::vector<uint32_t>> buffers;
    size_t words = 0;
};

// Never destroyed: bitmaps may still be deleted while the process exits.
PixelPool& Pool() {
    static PixelPool* pool = new PixelPool;
    return *pool;
}

// Moves a recycled buffer of exactly n words into out; false when there is none.
bool TakePixels(size_t n, std::vector<uint32_t>& out) {
    PixelPool& pool = Pool();
    for (size_t i = pool.buffers.size(); i-- > 0;) {
        if (pool.buffers[i].size() != n) continue;
        out = std::move(pool.buffers[i]);
        pool.buffers.erase(pool.buffers.begin() + long(i));
        pool.words -= n;
        return true;
    }
    return false;
}

HBITMAP NewBitmap(int w, int h, bool mono) {
    if (!SizeAllowed(w, h)) return nullptr;
    auto* b = new BitmapObject;
    gfx::Surface& s = b->surface;
    if (TakePixels(size_t(w) * size_t(h), s.pixels)) {
        // A new bitmap reads as black, whatever the buffer held before.
        std::fill(s.pixels.begin(), s.pixels.end(), 0u);
        s.width = w;
        s.height = h;
        s.monochrome = mono;
    } else {
        s.Resize(w, h, mono);
    }
    return static_cast<HBITMAP>(AddObject(Kind::Bitmap, b));
}

}  // namespace

void RecyclePixels(std::vector<uint32_t>&& pixels) {
    const size_t n = pixels.size();
    if (n == 0 || n > kPoolWords) return;
    PixelPool& pool = Pool();
    while (!pool.buffers.empty() &&
           (pool.buffers.size() >= kPoolBuffers || pool.words + n > kPoolWords)) {
        pool.words -= pool.buffers.front().size();
        pool.buffers.erase(pool.buffers.begin());
    }
    pool.buffers.push_back(std::move(pixels));
    pool.words += n;
}

gfx::Surface* SurfaceOfBitmap(HBITMAP bitmap) {
    BitmapObject* b = BitmapOf(bitmap);
    return b ? &b->surface : nullptr;
}

HBITMAP CreateBitmapFromSurface(gfx::Surface&& pixels) {
    if (!SizeAllowed(pixels.width, pixels.height) ||
        pixels.pixels.size() != size_t(pixels.width) * size_t(pixels.height))
        return nullptr;
    auto* b = new BitmapObject;
    b->surface = std::move(pixels);
    return static_cast<HBITMAP>(AddObject(Kind::Bitmap, b));
}

}  // namespace ce::gdi

using namespace ce::gdi;
namespace gfx = ce::gfx;

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    const DcObject* dc = DcForReading(hdc);
    if (!dc) return nullptr;
    // A memory context gives the kind of the image it holds (a new one holds a monochrome
    // image); a window context gives the screen's colour format.
    const bool mono = !dc->window && dc->target && dc->target->monochrome;
    if (cx == 0 || cy == 0) return NewBitmap(1, 1, true);
    return NewBitmap(cx, cy, mono);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                            const void* lpBits) {
    if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) return nullptr;
    if (nWidth == 0 || nHeight == 0) return NewBitmap(1, 1, true);
    const bool mono = nBitCount == 1;
    HBITMAP h = NewBitmap(nWidth, nHeight, mono);
    if (!h || !lpBits) return h;
    ce::gfx::Surface& s = BitmapOf(h)->surface;
    const auto* bytes = static_cast<const uint8_t*>(lpBits);
    if (mono) {
        // Rows of 1-bit pixels, the first pixel in the top bit, each row padded to 16 bits.
        const size_t stride = size_t((nWidth + 15) / 16) * 2;
        for (int y = 0; y < nHeight; ++y) {
            const uint8_t* row = bytes + stride * size_t(y);
            uint32_t* dst = s.scanline(y);
            for (int x = 0; x < nWidth; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    } else {
        // 32-bit pixels: blue, green, red and an unused byte.
        for (int y = 0; y < nHeight; ++y) {
            const uint8_t* row = bytes + size_t(nWidth) * 4 * size_t(y);
            uint32_t* dst = s.scanline(y);
            for (int x = 0; x < nWidth; ++x)
                dst[x] = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 |
                         uint32_t(row[4 * x + 2]) << 16;
        }
    }
    return h;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto* b = new BrushObject;
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(Kind::Brush, b));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    // Every empty pen is the stock one, whatever width and colour were asked for.
    if (iStyle == PS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
    auto* p = new PenObject;
    // Other styles draw solid lines: the dashes are not drawn by this layer. Width 0 is the
    // one-pixel cosmetic pen and is kept as 0.
    p->style = PS_SOLID;
    p->width = cWidth < 0 ? 0 : cWidth;
    p->color = color & 0xFFFFFF;
    return static_cast<HPEN>(AddObject(Kind::Pen, p));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) return nullptr;
    auto* f = new FontObject;
    f->logfont = *lplf;
    f->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(AddObject(Kind::Font, f));
}

HGDIOBJ WINAPI GetStockObject(int i) {
    // The program's system font is the one of the screen it is shown.
    if (i == SYSTEM_FONT || i == DEFAULT_GUI_FONT) {
        const int unit = ce::kernel::ProgramUnit();
        if (unit > 1) return SystemFont(unit);
    }
    return Stock(i);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    DcObject* dc = DcRecordOf(hdc);
    Slot* slot = SlotOf(h);
    if (!dc || !slot) return nullptr;
    HGDIOBJ previous = nullptr;
    switch (slot->kind) {
        case Kind::Bitmap: {
            if (dc->window) return nullptr;
            auto* b = static_cast<BitmapObject*>(slot->record);
            if (h == dc->bitmap) return h;
            if (!slot->stock && b->selectedInto) return nullptr;
            if (BitmapObject* old = BitmapOf(dc->bitmap)) old->selectedInto = nullptr;
            previous = dc->bitmap;
            dc->bitmap = static_cast<HBITMAP>(h);
            if (!slot->stock) b->selectedInto = hdc;
            dc->target = &b->surface;
            dc->origin = POINT{0, 0};
            dc->clip = RECT{0, 0, b->surface.width, b->surface.height};
            return previous;
        }
        case Kind::Brush:
            previous = dc->brush;
            dc->brush = static_cast<HBRUSH>(h);
            break;
        case Kind::Pen:
            previous = dc->pen;
            dc->pen = static_cast<HPEN>(h);
            break;
        case Kind::Font:
            previous = dc->font;
            dc->font = static_cast<HFONT>(h);
            break;
        default: return nullptr;
    }
    if (previous != h) {
        ++slot->uses;
        if (Slot* old = SlotOf(previous); old && old->uses) --old->uses;
    }
    return previous;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    DcObject* dc = DcRecordOf(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_BITMAP: return dc->bitmap;
        case OBJ_BRUSH: return dc->brush;
        case OBJ_PEN: return dc->pen;
        case OBJ_FONT: return dc->font;
        default: return nullptr;
    }
}

namespace {

// Copies a description: with no buffer the size it needs, else at most c bytes of it.
int CopyOut(const void* what, int size, int c, LPVOID pv) {
    if (!pv) return size;
    if (c <= 0) return 0;
    const int n = c < size ? c : size;
    std::memcpy(pv, what, size_t(n));
    return n;
}

}  // namespace

int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    Slot* slot = SlotOf(h);
    if (!slot) return 0;
    switch (slot->kind) {
        case Kind::Bitmap: {
            const ce::gfx::Surface& s = static_cast<BitmapObject*>(slot->record)->surface;
            BITMAP bm{};
            bm.bmType = 0;
            bm.bmWidth = s.width;
            bm.bmHeight = s.height;
            // Rows of a device-dependent bitmap are padded to 16 bits.
            bm.bmWidthBytes = s.monochrome ? ((s.width + 15) / 16) * 2 : s.width * 4;
            bm.bmPlanes = 1;
            bm.bmBitsPixel = s.monochrome ? 1 : 32;
            bm.bmBits = nullptr;
            return CopyOut(&bm, int(sizeof bm), c, pv);
        }
        case Kind::Font: {
            const LOGFONTW& lf = static_cast<FontObject*>(slot->record)->logfont;
            return CopyOut(&lf, int(sizeof lf), c, pv);
        }
        case Kind::Brush: {
            auto* b = static_cast<BrushObject*>(slot->record);
            LOGBRUSH lb{};
            lb.lbStyle = b->hollow ? 1 /* BS_NULL */ : 0 /* BS_SOLID */;
            lb.lbColor = b->color;
            return CopyOut(&lb, int(sizeof lb), c, pv);
        }
        case Kind::Pen: {
            auto* p = static_cast<PenObject*>(slot->record);
            LOGPEN lp{};
            lp.lopnStyle = UINT(p->style);
            lp.lopnWidth = POINT{p->width, 0};
            lp.lopnColor = p->color;
            return CopyOut(&lp, int(sizeof lp), c, pv);
        }
        default: return 0;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Slot* slot = SlotOf(ho);
    if (!slot) return FALSE;
    if (slot->stock) return TRUE;  // stock objects stay; deleting one is harmless
    switch (slot->kind) {
        case Kind::Bitmap:
            if (static_cast<BitmapObject*>(slot->record)->selectedInto) return FALSE;
            break;
        case Kind::Brush:
        case Kind::Pen:
        case Kind::Font:
            if (slot->uses) return FALSE;  // still selected into a context
            break;
        default: return FALSE;  // contexts go through DeleteDC
    }
    return RemoveObject(ho) ? TRUE : FALSE;
}
