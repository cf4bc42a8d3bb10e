// HandleTable - the records behind GDI handles and the table that maps handles to them.
//
// Every handle (HDC, HBITMAP, HBRUSH, HPEN, HFONT) is an index into one table of slots plus
// a generation, so a stale or foreign handle is recognised and refused instead of being
// dereferenced. Making and deleting an object is O(1): a free list of slots, one small
// allocation for the record (plus the pixels of a bitmap). Stock objects live in the first
// slots, are never counted and are never deleted.
//
// The records are plain and small on purpose; the drawing functions read them directly.
// The layer draws from the user-interface thread only, so the table takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Surface.h"
#include "wingdi.h"

namespace ce::gdi {

struct FontInstance;

enum class Kind : uint8_t { None, Bitmap, Brush, Pen, Font, MemoryDC, WindowDC };

struct BitmapObject {
    gfx::Surface surface;
    HDC selectedInto = nullptr;  // a bitmap lives in at most one context
};

struct BrushObject {
    bool hollow = false;
    COLORREF color = 0;
};

struct PenObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontObject {
    LOGFONTW logfont{};
    FontInstance* instance = nullptr;  // realised on first use; shared, owned by the engine
};

struct DcObject {
    bool window = false;
    gfx::Surface* target = nullptr;  // the window's surface, or the selected bitmap's
    POINT origin{0, 0};              // where logical (0, 0) lies in target
    RECT clip{0, 0, 0, 0};           // in target coordinates, already inside target
    HBITMAP bitmap = nullptr;        // memory contexts only
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int unit = 1;  // screen pixels per unit of the window drawn for (user/Window.h)
    // Window contexts: the pixels that the context's copies changed, while every change
    // made through it was such a copy (`untracked` once anything else may have drawn).
    RECT changed{0, 0, 0, 0};
    bool untracked = false;
};

// One slot of the table. `uses` counts the contexts a brush, pen or font is selected into.
struct Slot {
    Kind kind = Kind::None;
    bool stock = false;
    uint32_t generation = 0;
    uint32_t uses = 0;
    void* record = nullptr;
    uint32_t nextFree = 0;
};

// The table behind the handles. Made by the first AddObject and never destroyed: contexts
// and bitmaps may still be released while the process exits.
constexpr uint32_t kNoFreeSlot = 0xFFFFFFFFu;
struct HandleTable {
    std::vector<Slot> slots;
    uint32_t firstFree = kNoFreeSlot;
    int live = 0;
};
extern HandleTable* g_handles;

// A handle is tag | generation | index: never a small number, never a pointer of the
// process.
constexpr uint64_t kHandleTag = 0x6D1ull << 52;
constexpr uint64_t kHandleTagMask = 0xFFFull << 52;
constexpr int kHandleIndexBits = 24;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
constexpr uint32_t kHandleGenerationMask = 0xFFFFFFF;

// Looks a handle up; null when it is not a live object. Inline: every drawing call looks
// up its context and objects, a paint some hundreds of times.
inline Slot* SlotOf(const void* handle) {
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(handle));
    HandleTable* t = g_handles;
    if ((v & kHandleTagMask) != kHandleTag || !t) return nullptr;
    const uint32_t index = uint32_t(v) & kHandleIndexMask;
    if (index >= t->slots.size()) return nullptr;
    Slot& s = t->slots[index];
    if (s.kind == Kind::None ||
        ((s.generation ^ uint32_t(v >> kHandleIndexBits)) & kHandleGenerationMask) != 0)
        return nullptr;
    return &s;
}
template <typename T>
inline T* RecordOf(const void* h, Kind kind) {
    Slot* s = SlotOf(h);
    return s && s->kind == kind ? static_cast<T*>(s->record) : nullptr;
}
inline BitmapObject* BitmapOf(HGDIOBJ h) {
    return RecordOf<BitmapObject>(h, Kind::Bitmap);
}
inline BrushObject* BrushOf(HGDIOBJ h) {
    return RecordOf<BrushObject>(h, Kind::Brush);
}
inline PenObject* PenOf(HGDIOBJ h) {
    return RecordOf<PenObject>(h, Kind::Pen);
}
inline FontObject* FontOf(HGDIOBJ h) {
    return RecordOf<FontObject>(h, Kind::Font);
}
// Memory and window contexts, by what the call does with them:
// - DcOf and DcForWriting for calls that may draw anywhere: a window context then counts
//   as drawn on anywhere (untracked);
// - DcForReading for calls that read the pixels or only read the context;
// - DcRecordOf for what touches no pixels (selections, colours, modes).
inline DcObject* DcRecordOf(HDC h) {
    Slot* s = SlotOf(h);
    if (!s || (s->kind != Kind::MemoryDC && s->kind != Kind::WindowDC)) return nullptr;
    return static_cast<DcObject*>(s->record);
}
inline DcObject* DcForReading(HDC h) {
    return DcRecordOf(h);
}
inline DcObject* DcForWriting(HDC h) {
    DcObject* dc = DcRecordOf(h);
    if (dc && dc->window) dc->untracked = true;
    return dc;
}
inline DcObject* DcOf(HDC h) {
    return DcForWriting(h);
}
inline Kind KindOf(const void* handle) {
    Slot* s = SlotOf(handle);
    return s ? s->kind : Kind::None;
}

// Adds a record to the table and returns its handle. The table owns the record afterwards.
void* AddObject(Kind kind, void* record, bool stock = false);
// Removes the handle's slot and frees its record; returns false for stock or dead handles.
bool RemoveObject(const void* handle);

// Pixel buffers of deleted bitmaps, kept for new bitmaps of the same size: a paint that
// makes and deletes the same images each time then reuses their memory (Objects.cpp).
void RecyclePixels(std::vector<uint32_t>&& pixels);

// The stock objects (made on first use).
HGDIOBJ Stock(int index);
// The system font for windows of that unit: the stock SYSTEM_FONT for 1, otherwise a stock
// font at the size of the screen the emulation shows (made on first use).
HFONT SystemFont(int unit);
HBITMAP DefaultBitmap();  // the 1 x 1 monochrome image of a new memory context

// Colour to the 0/1 of a monochrome surface: the nearer of black and white.
inline uint32_t MonoOfColor(COLORREF c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) >= 383 ? 1u : 0u;
}
// A COLORREF as a word of the given surface kind.
inline uint32_t PixelFor(const gfx::Surface& s, COLORREF c) {
    return s.monochrome ? MonoOfColor(c) : gfx::PixelFromColorref(c & 0xFFFFFF);
}
// A surface word as a COLORREF.
inline COLORREF ColorOfPixel(const gfx::Surface& s, uint32_t p) {
    return s.monochrome ? (p ? 0xFFFFFFu : 0u) : gfx::ColorrefFromPixel(p);
}

}  // namespace ce::gdi
