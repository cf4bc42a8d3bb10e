// Paint - BeginPaint/EndPaint and window device contexts.
//
// BeginPaint takes the window's update rectangle (UpdateRegion), gives a device context
// over the window's own surface clipped to it, and EndPaint hands the painted part to the
// screen as damage.
#include <cstddef>

#include "gdi/GdiInternal.h"
#include "user/MessageQueue.h"
#include "user/UpdateRegion.h"
#include "user/Window.h"

using namespace ce::user;

namespace {

RECT ClientRect(const Window* w) {
    return RECT{0, 0, w->Width(), w->Height()};
}

}  // namespace

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    TakenUpdate taken = TakeUpdate(w);
    RECT paint = taken.rect;
    bool erase = taken.erase;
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
    if (ps->hdc) ce::gdi::ReleaseWindowDC(ps->hdc);
    CountPaint();
    if (Window* w = FindWindowRecord(hwnd)) AddWindowDamage(w, ps->rcPaint);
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
        ce::gdi::ReleaseWindowDC(dc);
        list.erase(list.begin() + long(i));
        if (Window* w = FindWindowRecord(hwnd)) AddWindowDamage(w, ClientRect(w));
        return 1;
    }
    return 0;
}
