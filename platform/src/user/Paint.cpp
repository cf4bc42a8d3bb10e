// Paint - BeginPaint/EndPaint and window device contexts.
//
// BeginPaint takes the window's update region (UpdateRegion) and gives a device context
// over the window's own surface clipped to its bounding box, rcPaint; EndPaint hands the
// painted part to the screen as damage.
//
// The context clips to one rectangle, so when the region is several rectangles BeginPaint
// keeps the pixels of rcPaint that lie outside the region and EndPaint puts them back: the
// background erase and the paint then change only what lies inside the region (and what
// is drawn there through another context of the window in between is undone as well). A
// region of one rectangle (the common case) costs nothing of this.
#include <algorithm>
#include <cstddef>

#include "gdi/GdiInternal.h"
#include "gdi/HiResText.h"
#include "user/MessageQueue.h"
#include "user/Rect.h"
#include "user/UpdateRegion.h"
#include "user/Window.h"

using namespace ce::user;

namespace {

RECT ClientRect(const Window* w) {
    return RECT{0, 0, w->Width(), w->Height()};
}

// Keeps the surface's pixels in parts.
void KeepPixels(Window* w, std::vector<RECT>&& parts) {
    Window::KeptPixels& kept = w->keptPixels;
    kept.parts = std::move(parts);
    kept.pixels.clear();
    kept.surfaceWidth = w->surface.width;
    kept.surfaceHeight = w->surface.height;
    const RECT whole{0, 0, w->surface.width, w->surface.height};
    for (RECT& r : kept.parts) {
        r = RectIntersect(r, whole);
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* row = w->surface.scanline(y);
            kept.pixels.insert(kept.pixels.end(), row + r.left, row + r.right);
        }
    }
}

// Puts back what KeepPixels kept, unless the surface was made anew in between.
void RestorePixels(Window* w) {
    Window::KeptPixels& kept = w->keptPixels;
    if (kept.parts.empty()) return;
    if (kept.surfaceWidth == w->surface.width && kept.surfaceHeight == w->surface.height) {
        const uint32_t* from = kept.pixels.data();
        for (const RECT& r : kept.parts)
            for (int y = r.top; y < r.bottom; ++y, from += r.right - r.left)
                std::copy_n(from, r.right - r.left, w->surface.scanline(y) + r.left);
    }
    kept.parts.clear();
    kept.pixels.clear();
}

}  // namespace

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    TakenUpdate taken = TakeUpdate(w);
    RECT paint = taken.rect;
    bool erase = taken.erase;
    w->keptPixels.parts.clear();
    // What is painted again drops the sharp text it had (the 96-dpi emulation's); pixels
    // kept and put back keep theirs.
    if (taken.outside.empty()) ce::gdi::ForgetHiResText(w->surface, paint);
    if (!taken.outside.empty()) KeepPixels(w, std::move(taken.outside));
    HDC dc = ce::gdi::CreateWindowDC(&w->surface, POINT{0, 0}, paint, w->unit);
    ps->hdc = dc;
    ps->rcPaint = paint;
    if (erase && dc) {
        LRESULT erased = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ps->fErase = erased ? FALSE : TRUE;
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    // The screen is recomposed where the paint may have changed the window: where its copies
    // changed pixels, or all of rcPaint when it drew anything else.
    RECT written = ps->rcPaint;
    if (ps->hdc) ce::gdi::ReleaseWindowDC(ps->hdc, &written);
    CountPaint();
    if (Window* w = FindWindowRecord(hwnd)) {
        RestorePixels(w);
        AddWindowDamage(w, RectIntersect(ps->rcPaint, written));
    }
    return TRUE;
}

namespace {
struct WindowDcRecord {
    HDC dc;
    HWND window;
};
std::vector<WindowDcRecord>& WindowDcs() {
    static std::vector<WindowDcRecord> list;
    return list;
}
}  // namespace

HDC WINAPI GetDC(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return nullptr;
    HDC dc = ce::gdi::CreateWindowDC(&w->surface, POINT{0, 0}, ClientRect(w), w->unit);
    if (dc) WindowDcs().push_back({dc, hwnd});
    return dc;
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
    auto& list = WindowDcs();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].dc != dc) continue;
        Window* w = FindWindowRecord(hwnd);
        RECT written = w ? ClientRect(w) : RECT{0, 0, 0, 0};
        ce::gdi::ReleaseWindowDC(dc, &written);
        list.erase(list.begin() + long(i));
        if (w) AddWindowDamage(w, RectIntersect(ClientRect(w), written));
        return 1;
    }
    return 0;
}
