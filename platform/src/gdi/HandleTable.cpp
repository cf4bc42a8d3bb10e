// HandleTable - the handle table and the stock objects.
#include "gdi/HandleTable.h"

#include <utility>
#include <vector>

#include "gdi/FontEngine.h"
#include "kernel/Device.h"
#include "gdi/GdiInternal.h"

namespace ce::gdi {

namespace {

// A handle is tag | generation | index, so that it is never a small number, never a
// pointer of the process and never the handle of an earlier object in the same slot.
constexpr uint64_t kTag = 0x6D1ull << 52;
constexpr uint64_t kTagMask = 0xFFFull << 52;
constexpr int kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kNoFree = 0xFFFFFFFFu;

struct Table {
    std::vector<Slot> slots;
    uint32_t firstFree = kNoFree;
    int live = 0;
};

// Never destroyed: contexts and bitmaps may still be released while the process exits.
// Inlined: every handle look-up goes through here.
inline __attribute__((always_inline)) Table& T() {
    static Table* table = new Table;
    return *table;
}

void* HandleFor(uint32_t index, uint32_t generation) {
    uint64_t v = kTag | (uint64_t(generation & 0xFFFFFFF) << kIndexBits) | index;
    return reinterpret_cast<void*>(uintptr_t(v));
}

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

template <typename T>
T* RecordOf(const void* h, Kind kind) {
    Slot* s = SlotOf(h);
    return s && s->kind == kind ? static_cast<T*>(s->record) : nullptr;
}

}  // namespace

Slot* SlotOf(const void* handle) {
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(handle));
    if ((v & kTagMask) != kTag) return nullptr;
    const uint32_t index = uint32_t(v) & kIndexMask;
    const uint32_t generation = uint32_t(v >> kIndexBits) & 0xFFFFFFF;
    Table& t = T();
    if (index >= t.slots.size()) return nullptr;
    Slot& s = t.slots[index];
    if (s.kind == Kind::None || (s.generation & 0xFFFFFFF) != generation) return nullptr;
    return &s;
}

Kind KindOf(const void* handle) {
    Slot* s = SlotOf(handle);
    return s ? s->kind : Kind::None;
}

BitmapObject* BitmapOf(HGDIOBJ h) {
    return RecordOf<BitmapObject>(h, Kind::Bitmap);
}
BrushObject* BrushOf(HGDIOBJ h) {
    return RecordOf<BrushObject>(h, Kind::Brush);
}
PenObject* PenOf(HGDIOBJ h) {
    return RecordOf<PenObject>(h, Kind::Pen);
}
FontObject* FontOf(HGDIOBJ h) {
    return RecordOf<FontObject>(h, Kind::Font);
}
DcObject* DcRecordOf(HDC h) {
    Slot* s = SlotOf(h);
    if (!s || (s->kind != Kind::MemoryDC && s->kind != Kind::WindowDC)) return nullptr;
    return static_cast<DcObject*>(s->record);
}
DcObject* DcForReading(HDC h) {
    DcObject* dc = DcRecordOf(h);
    if (dc && dc->target) dc->target->Settle();
    return dc;
}
DcObject* DcForWriting(HDC h) {
    DcObject* dc = DcRecordOf(h);
    if (dc && dc->window) dc->untracked = true;
    return dc;
}
DcObject* DcOf(HDC h) {
    DcObject* dc = DcForWriting(h);
    if (dc && dc->target) dc->target->Settle();
    return dc;
}

void* AddObject(Kind kind, void* record, bool stock) {
    Table& t = T();
    uint32_t index;
    if (t.firstFree != kNoFree) {
        index = t.firstFree;
        t.firstFree = t.slots[index].nextFree;
    } else {
        if (t.slots.size() > kIndexMask) {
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
    s.nextFree = kNoFree;
    if (!stock) ++t.live;
    return HandleFor(index, s.generation);
}

bool RemoveObject(const void* handle) {
    Slot* s = SlotOf(handle);
    if (!s || s->stock) return false;
    Table& t = T();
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

HFONT SystemFont(int unit) {
    if (unit <= 1) return static_cast<HFONT>(Stock(SYSTEM_FONT));
    static HFONT emulated = static_cast<HFONT>(
        MakeStockFont(SystemLogFontFor(ce::Device().screenWidth / ce::ScaleUnit())));
    return emulated;
}

}  // namespace ce::gdi
