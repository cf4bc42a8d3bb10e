// HandleTable - the handle table and the stock objects.
#include "gdi/HandleTable.h"

#include <utility>
#include <vector>

#include "gdi/FontEngine.h"
#include "kernel/Device.h"
#include "gdi/GdiInternal.h"

namespace ce::gdi {

// Turns object records into tagged handles, recycles the slots of removed ones and builds the
// stock objects on demand. AddObject takes a slot from the free list or appends one; RemoveObject
// puts it back under a new generation, so old handles stop matching in SlotOf. Both work on the
// one table that T() creates. The stock makers pass AddObject the stock flag, which keeps their
// objects out of the live count and makes RemoveObject refuse them.
HandleTable* g_handles = nullptr;

namespace {

HandleTable& T() {
    if (!g_handles) g_handles = new HandleTable;
    return *g_handles;
}

// Index 5 in generation 2 gives 0x6D10000002000005: 12 bits of tag, 28 of generation, 24 of index.
// The mask keeps a large generation from spilling into the tag.
void* HandleFor(uint32_t index, uint32_t generation) {
    uint64_t v =
        kHandleTag | (uint64_t(generation & kHandleGenerationMask) << kHandleIndexBits) | index;
    return reinterpret_cast<void*>(uintptr_t(v));
}

// The kind must be the one the record was added with: it picks the type whose destructor runs.
void FreeRecord(Kind kind, void* record) {
    switch (kind) {
        case Kind::Bitmap: {
            auto* b = static_cast<BitmapObject*>(record);
            RecyclePixels(std::move(b->surface.pixels));
            delete b;
            break;
        }
        case Kind::Brush: delete static_cast<BrushObject*>(record); break;
        case Kind::Pen: delete static_cast<PenObject*>(record); break;
        case Kind::Font: delete static_cast<FontObject*>(record); break;
        case Kind::MemoryDC:
        case Kind::WindowDC: delete static_cast<DcObject*>(record); break;
        case Kind::None: break;
    }
}

}  // namespace

// Takes the record over even on failure: when all 0x1000000 indices are in use it is freed and
// null returned. Appending may move the slots, so a Slot* obtained earlier must not be used
// afterwards.
void* AddObject(Kind kind, void* record, bool stock) {
    HandleTable& t = T();
    uint32_t index;
    if (t.firstFree != kNoFreeSlot) {
        index = t.firstFree;
        t.firstFree = t.slots[index].nextFree;
    } else {
        if (t.slots.size() > kHandleIndexMask) {
            FreeRecord(kind, record);
            return nullptr;
        }
        index = uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    Slot& s = t.slots[index];
    s.kind = kind;
    s.stock = stock;
    s.uses = 0;
    s.record = record;
    s.nextFree = kNoFreeSlot;
    if (!stock) ++t.live;
    return HandleFor(index, s.generation);
}

// Does not look at uses or selectedInto; DeleteObject checks those before calling.
bool RemoveObject(const void* handle) {
    Slot* s = SlotOf(handle);
    if (!s || s->stock) return false;
    HandleTable& t = T();
    FreeRecord(s->kind, s->record);
    s->kind = Kind::None;
    s->record = nullptr;
    s->uses = 0;
    ++s->generation;
    s->nextFree = t.firstFree;
    t.firstFree = uint32_t(s - t.slots.data());
    --t.live;
    return true;
}

int LiveObjectCount() {
    return T().live;
}

namespace {

struct StockSet {
    HGDIOBJ objects[DEFAULT_GUI_FONT + 1] = {};
    HBITMAP defaultBitmap = nullptr;
};

HGDIOBJ MakeStockBrush(COLORREF c, bool hollow) {
    auto* b = new BrushObject;
    b->color = c;
    b->hollow = hollow;
    return AddObject(Kind::Brush, b, true);
}

// The stock pens are cosmetic (width 0); the empty one reports width 1.
HGDIOBJ MakeStockPen(COLORREF c, int style) {
    auto* p = new PenObject;
    p->color = c;
    p->style = style;
    p->width = style == PS_NULL ? 1 : 0;
    return AddObject(Kind::Pen, p, true);
}

HGDIOBJ MakeStockFont(const LOGFONTW& logfont = SystemLogFont()) {
    auto* f = new FontObject;
    f->logfont = logfont;
    return AddObject(Kind::Font, f, true);
}

// The lambda runs once, on the first call. Indices it does not fill stay null, and Stock returns
// that null.
StockSet& Stocks() {
    static StockSet set = [] {
        StockSet s;
        s.objects[WHITE_BRUSH] = MakeStockBrush(0xFFFFFF, false);
        s.objects[LTGRAY_BRUSH] = MakeStockBrush(0xC0C0C0, false);
        s.objects[GRAY_BRUSH] = MakeStockBrush(0x808080, false);
        s.objects[DKGRAY_BRUSH] = MakeStockBrush(0x404040, false);
        s.objects[BLACK_BRUSH] = MakeStockBrush(0x000000, false);
        s.objects[NULL_BRUSH] = MakeStockBrush(0x000000, true);
        s.objects[WHITE_PEN] = MakeStockPen(0xFFFFFF, PS_SOLID);
        s.objects[BLACK_PEN] = MakeStockPen(0x000000, PS_SOLID);
        s.objects[NULL_PEN] = MakeStockPen(0x000000, PS_NULL);
        s.objects[SYSTEM_FONT] = MakeStockFont();
        s.objects[DEFAULT_GUI_FONT] = MakeStockFont();
        auto* bm = new BitmapObject;
        bm->surface.Resize(1, 1, true);
        s.defaultBitmap = static_cast<HBITMAP>(AddObject(Kind::Bitmap, bm, true));
        return s;
    }();
    return set;
}

}  // namespace

HGDIOBJ Stock(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return Stocks().objects[index];
}

HBITMAP DefaultBitmap() {
    return Stocks().defaultBitmap;
}

// Above unit 1 the first call fixes the font size, and later calls return the same handle whatever
// unit they pass.
HFONT SystemFont(int unit) {
    if (unit <= 1) return static_cast<HFONT>(Stock(SYSTEM_FONT));
    static HFONT emulated = static_cast<HFONT>(
        MakeStockFont(SystemLogFontFor(ce::Device().screenWidth / ce::ScaleUnit())));
    return emulated;
}

}  // namespace ce::gdi
