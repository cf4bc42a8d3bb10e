// DeviceContext - memory and window contexts and their colours and modes.
#include <algorithm>

#include "gdi/GdiInternal.h"
#include "gdi/HandleTable.h"
#include "kernel/Device.h"
#include "kernel/Module.h"

namespace ce::gdi {

namespace {

// What SelectObject does for a new context, without looking its handle up again: a new
// context is made for every masked blit, so this is on the paint path.
void SelectDefaults(DcObject* dc) {
    auto use = [](HGDIOBJ stock) {
        if (Slot* s = SlotOf(stock)) ++s->uses;
        return stock;
    };
    dc->brush = static_cast<HBRUSH>(use(Stock(WHITE_BRUSH)));
    dc->pen = static_cast<HPEN>(use(Stock(BLACK_PEN)));
    dc->font = static_cast<HFONT>(use(SystemFont(dc->unit)));
}

// Lets go of what a context holds before it goes.
void Unselect(DcObject* dc) {
    if (BitmapObject* b = BitmapOf(dc->bitmap)) b->selectedInto = nullptr;
    for (void* h :
         {static_cast<void*>(dc->brush), static_cast<void*>(dc->pen), static_cast<void*>(dc->font)})
        if (Slot* s = SlotOf(h); s && s->uses) --s->uses;
}

}  // namespace

HDC CreateWindowDC(gfx::Surface* target, POINT origin, RECT clip, int unit) {
    if (!target) return nullptr;
    auto* dc = new DcObject;
    dc->window = true;
    dc->unit = unit;
    dc->target = target;
    dc->origin = origin;
    dc->clip.left = std::max<LONG>(clip.left, 0);
    dc->clip.top = std::max<LONG>(clip.top, 0);
    dc->clip.right = std::min<LONG>(clip.right, target->width);
    dc->clip.bottom = std::min<LONG>(clip.bottom, target->height);
    HDC h = static_cast<HDC>(AddObject(Kind::WindowDC, dc));
    if (h) SelectDefaults(dc);
    return h;
}

void ReleaseWindowDC(HDC h, RECT* written) {
    Slot* s = SlotOf(h);
    if (!s || s->kind != Kind::WindowDC) return;
    auto* dc = static_cast<DcObject*>(s->record);
    if (written) *written = dc->untracked ? dc->clip : dc->changed;
    Unselect(dc);
    RemoveObject(h);
}

}  // namespace ce::gdi

using namespace ce::gdi;

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    // A memory context draws for the same windows as the context it is made for; one made
    // for the screen (no context) draws for the program's.
    const DcObject* source = DcForReading(hdc);
    auto* dc = new DcObject;
    dc->unit = source ? source->unit : ce::kernel::ProgramUnit();
    HDC h = static_cast<HDC>(AddObject(Kind::MemoryDC, dc));
    if (!h) return nullptr;
    // A new memory context holds the 1 x 1 monochrome stock image.
    dc->bitmap = DefaultBitmap();
    dc->target = SurfaceOfBitmap(dc->bitmap);
    dc->clip = RECT{0, 0, dc->target->width, dc->target->height};
    SelectDefaults(dc);
    return h;
}

BOOL WINAPI DeleteDC(HDC hdc) {
    Slot* s = SlotOf(hdc);
    if (!s || s->kind != Kind::MemoryDC) return FALSE;
    Unselect(static_cast<DcObject*>(s->record));
    return RemoveObject(hdc) ? TRUE : FALSE;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    DcObject* dc = DcRecordOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    DcObject* dc = DcRecordOf(hdc);
    return dc ? dc->textColor : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    DcObject* dc = DcRecordOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    DcObject* dc = DcRecordOf(hdc);
    return dc ? dc->bkColor : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    DcObject* dc = DcRecordOf(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

int WINAPI GetBkMode(HDC hdc) {
    DcObject* dc = DcRecordOf(hdc);
    return dc ? dc->bkMode : 0;
}

// The screen as the context's windows see it: in the emulation of the 96-dpi screen, its
// size in units and 96 dpi.
int WINAPI GetDeviceCaps(HDC hdc, int index) {
    DcObject* dc = DcRecordOf(hdc);
    if (!dc) return 0;
    switch (index) {
        case HORZRES: return ce::Device().screenWidth / dc->unit;
        case VERTRES: return ce::Device().screenHeight / dc->unit;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96 * ce::ScaleUnit() / dc->unit;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
    }
    return 0;
}
