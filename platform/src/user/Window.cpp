// Window - the window tree: creation, destruction, geometry, text and window longs.
#include "user/Window.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "gdi/ChangedPixels.h"
#include "kernel/Device.h"
#include "kernel/Module.h"
#include "user/Input.h"
#include "user/MessageQueue.h"
#include "user/Rect.h"
#include "user/ScrollView.h"
#include "user/Timers.h"
#include "user/UpdateRegion.h"
#include "user/WindowClass.h"

namespace ce::user {
namespace {

// Holds the window tree and carries out the window calls on it: the map owns the records by
// handle, while the sibling lists and parent links are plain pointers into it. Geometry is kept in
// each window's units relative to its parent and becomes screen pixels when damage is recorded or
// a surface is copied. Changes add to one shared damage box, which TakeScreenDamage hands over and
// empties. Sending a message can run program code that destroys windows, so a record needed after
// a send is looked up again by its handle. Destruction first sends WM_DESTROY down the tree, then
// frees the records from the leaves up.
struct Tree {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<Window*> topLevels;  // bottom to top
    uintptr_t nextHandle = 0x10000;
    RECT damage{};
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

std::vector<Window*>& SiblingsOf(Window* w) {
    return w->parent ? w->parent->children : TheTree().topLevels;
}

void Unlink(Window* w) {
    auto& list = SiblingsOf(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

Window* HitTest(const std::vector<Window*>& list, POINT p);

// The window under p (in the parent's client units): w itself or one of its children.
Window* HitOne(Window* w, POINT p) {
    // A hidden window hides its whole subtree from the search, even children whose own visible bit
    // is set.
    if (!w->Visible()) return nullptr;
    if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom)
        return nullptr;
    POINT inner{p.x - w->rect.left, p.y - w->rect.top};
    if (Window* c = HitTest(w->children, inner)) return c;
    return w;
}

Window* HitTest(const std::vector<Window*>& list, POINT p) {
    // Lists run bottom to top, so the walk goes backwards to let the window on top win.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (Window* w = HitOne(*it, p)) return w;
    return nullptr;
}

void DestroyTree(Window* w);

}  // namespace

// The pointer is good only until the window is destroyed. Code that sends a message in between
// should keep the handle and ask again.
Window* FindWindowRecord(HWND handle) {
    if (!handle) return nullptr;
    auto& map = TheTree().windows;
    auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second.get();
}

const std::vector<Window*>& TopLevelWindows() {
    return TheTree().topLevels;
}
int LiveWindowCount() {
    return int(TheTree().windows.size());
}

// A window shows only when its ancestors are visible too; Visible alone tests its own style.
bool ReallyVisible(const Window* w) {
    for (; w; w = w->parent)
        if (!w->Visible()) return false;
    return true;
}

POINT ScreenOrigin(const Window* w) {
    // The sum is in the window's units, not pixels, and is made in 64 bits so that nested extreme
    // positions cannot overflow on the way.
    int64_t x = 0, y = 0;
    for (; w; w = w->parent) {
        x += w->rect.left;
        y += w->rect.top;
    }
    return POINT{ClampFar(x), ClampFar(y)};
}

POINT ScreenPixelOf(const Window* w, POINT client) {
    POINT o = ScreenOrigin(w);
    return POINT{ClampFar((int64_t(o.x) + client.x) * w->unit),
                 ClampFar((int64_t(o.y) + client.y) * w->unit)};
}

RECT VisibleScreenRect(const Window* w) {
    POINT o = ScreenOrigin(w);
    RECT r{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
    // Clips in units, which works because a child shares its parent's unit, and scales at the end.
    // At unit 2, a child spanning 10 to 30 in a parent 20 wide shows 10 to 20, which is pixels 20
    // to 40. Siblings lying on top are not taken into account.
    for (const Window* a = w->parent; a; a = a->parent) {
        POINT ao = ScreenOrigin(a);
        RECT ar{ao.x, ao.y, ao.x + a->Width(), ao.y + a->Height()};
        r = RectIntersect(r, ar);
    }
    if (w->unit != 1) {
        const int64_t u = w->unit;
        r = RECT{ClampFar(r.left * u), ClampFar(r.top * u), ClampFar(r.right * u),
                 ClampFar(r.bottom * u)};
    }
    return r;
}

Window* WindowAtScreenPoint(POINT pixel, POINT* client) {
    for (auto it = TheTree().topLevels.rbegin(); it != TheTree().topLevels.rend(); ++it) {
        // Top-level windows may differ in unit, so the pixel is converted anew for each one.
        POINT p{ToUnits(pixel.x, (*it)->unit), ToUnits(pixel.y, (*it)->unit)};
        Window* w = HitOne(*it, p);
        if (!w) continue;
        if (client) {
            POINT o = ScreenOrigin(w);
            *client = POINT{p.x - o.x, p.y - o.y};
        }
        return w;
    }
    return nullptr;
}

// Returns the box of the pixels that really changed, empty when none did. The scaled path does no
// clipping, so area must lie inside both the window and the screen.
RECT CopyToScreen(const Window* w, const RECT& area, gfx::Surface& screen) {
    const int u = w->unit;
    POINT o = ScreenOrigin(w);
    if (u == 1) {
        const RECT own{area.left - o.x, area.top - o.y, area.right - o.x, area.bottom - o.y};
        return gfx::CopyChanged(screen, w->surface, own, o.x, o.y);
    }
    RECT changed{0, 0, 0, 0};
    // Units where the program drew text show the text's own pixels at the real resolution
    // (gdi/HiResText.h), while the unit still holds what the text left there.
    const gfx::HiResText* sharp =
        w->surface.hiRes && w->surface.hiRes->unit == u ? w->surface.hiRes.get() : nullptr;
    for (int y = area.top; y < area.bottom; ++y) {
        // Finds the surface row behind a screen row: at unit 2 with the window's origin at 5,
        // screen row 21 reads surface row 10 - 5 = 5, while the sharp text, kept in pixels, is
        // read at row 21 - 10 = 11.
        const int uy = y / u - o.y;
        const uint32_t* from = w->surface.scanline(uy);
        const uint8_t* here =
            sharp ? sharp->here.data() + size_t(uy) * size_t(w->surface.width) : nullptr;
        const uint32_t* stamp =
            sharp ? sharp->stamp.data() + size_t(uy) * size_t(w->surface.width) : nullptr;
        const uint32_t* fine = sharp ? sharp->pixels.scanline(y - o.y * u) : nullptr;
        uint32_t* to = screen.scanline(y);
        int first = -1, last = -1;
        for (int x = area.left; x < area.right; ++x) {
            const int ux = x / u - o.x;
            uint32_t v = from[ux];
            // The stamp holds the colour the text left in this unit. If something was drawn over
            // it since, the colours differ and the surface's own value is shown instead of stale
            // text.
            if (here && here[ux] && stamp[ux] == v) v = fine[x - o.x * u];
            if (to[x] == v) continue;
            to[x] = v;
            if (first < 0) first = x;
            last = x;
        }
        // last is the final changed pixel and the box excludes its right edge, hence the + 1.
        if (first >= 0) gfx::Widen(changed, RECT{first, y, last + 1, y + 1});
    }
    return changed;
}

void AddScreenDamage(const RECT& screen) {
    RECT whole{0, 0, ce::Device().screenWidth, ce::Device().screenHeight};
    // Damage is one box, so two small changes in opposite corners make the whole area between them
    // count as damaged.
    TheTree().damage = RectUnion(TheTree().damage, RectIntersect(screen, whole));
}

void AddWindowDamage(const Window* w, const RECT& client) {
    if (!ReallyVisible(w)) return;
    POINT o = ScreenOrigin(w);
    const int64_t u = w->unit;
    RECT r{ClampFar((int64_t(client.left) + o.x) * u), ClampFar((int64_t(client.top) + o.y) * u),
           ClampFar((int64_t(client.right) + o.x) * u),
           ClampFar((int64_t(client.bottom) + o.y) * u)};
    // Clipping to the visible part keeps a child's drawing beyond its parent's edge from damaging
    // the screen there.
    AddScreenDamage(RectIntersect(r, VisibleScreenRect(w)));
}

// Reading empties the box, so a caller has to act on the result or the change is lost.
RECT TakeScreenDamage() {
    RECT r = TheTree().damage;
    TheTree().damage = RECT{0, 0, 0, 0};
    return r;
}

namespace {

LONG ClampPosition(int v) {
    return std::clamp<LONG>(v, kMinPosition, kMaxPosition);
}
LONG ClampSize(int v) {
    return std::clamp<LONG>(v, 0, kMaxSize);
}
// A point given by a program, moved: the result stays within what a LONG holds.
LONG Saturate(int64_t v) {
    return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Sizes a window's surface; false when it would be larger than a window's surface may be,
// or there is no memory for it (the surface is then as it was).
bool SizeSurface(Window* w, LONG width, LONG height) {
    // The product is taken in 64 bits, since two large sides could overflow a LONG and slip under
    // the limit.
    if (int64_t(width) * height > kMaxSurfacePixels) return false;
    try {
        gfx::Surface fresh(width, height, false);  // made aside: a failure leaves the old one
        w->surface = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A visible child that goes away, is hidden or moves uncovers part of its parent, which
// then paints that part again (the parent's own surface there holds what it painted
// before the child covered it). A child that moves to `covers` still covers that part,
// which is left out.
void ExposeInParent(Window* w, const RECT* covers = nullptr) {
    // Works from the current rectangle and visibility, so callers run it before they move, hide or
    // destroy the window. A parent that is being destroyed is not asked to paint.
    if (!w->parent || w->parent->destroying || !ReallyVisible(w)) return;
    std::vector<RECT> uncovered;
    RectSubtract(w->rect, covers ? *covers : RECT{0, 0, 0, 0}, uncovered);
    // The pieces are already in the parent's client coordinates, as w->rect is. A child moving
    // from 10..50 to 20..60 uncovers only 10..20.
    for (const RECT& piece : uncovered) InvalidateRect(w->parent->handle, &piece, TRUE);
}

void SendDestroy(Window* w) {
    HWND h = w->handle;
    // Set before the message goes out, so that a DestroyWindow call from the handler returns at
    // once instead of starting over.
    w->destroying = true;
    SendMessageW(h, WM_DESTROY, 0, 0);
    w = FindWindowRecord(h);
    if (!w) return;
    // Handles are copied because a child's handler may destroy its siblings and change the list
    // during the walk; those already gone are skipped.
    std::vector<HWND> kids;  // top to bottom: the order they were made in
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        kids.push_back((*it)->handle);
    for (HWND k : kids)
        if (Window* c = FindWindowRecord(k)) SendDestroy(c);
}

// The second pass, after the WM_DESTROY messages. Children go first, since their records point to
// this one.
void DestroyTree(Window* w) {
    std::vector<HWND> kids;  // top to bottom: the order they were made in
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        kids.push_back((*it)->handle);
    for (HWND k : kids)
        if (Window* c = FindWindowRecord(k)) DestroyTree(c);
    HWND h = w->handle;
    ForgetWindowInput(h);
    ForgetWindowTimers(h);
    ForgetWindowMessages(h);
    // Has to run while the record exists: it keeps the count of windows waiting for paint correct.
    ForgetUpdate(w);
    // Must come before the erase, which frees w: finding the sibling list reads its parent.
    Unlink(w);
    TheTree().windows.erase(h);
}

}  // namespace

}  // namespace ce::user

using namespace ce::user;

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parentHandle, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    auto cls = FindWindowClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    if (parentHandle) {
        parent = FindWindowRecord(parentHandle);
        if (!parent) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    if ((style & WS_CHILD) && !parent) return nullptr;
    // The owner is not kept in the record; the program still sees the handle it passed in
    // hwndParent of the CREATESTRUCT.
    if (!(style & WS_CHILD)) parent = nullptr;  // an owned top-level window

    // A top-level window takes the unit of the module that makes it, a child its parent's.
    const int unit = parent ? parent->unit : ce::kernel::ModuleUnit(instance);
    // Turns units of the screen's scale into the module's units: at scale 2 this is 1 for a module
    // of unit 2 and 2 for one of unit 1.
    const int s = ce::ScaleUnit() / unit;
    const int screenW = ce::Device().screenWidth / unit, screenH = ce::Device().screenHeight / unit;
    if (!parent) {
        // Default top-level windows cover the screen below the title bar, as on the device.
        if (x == CW_USEDEFAULT) {
            x = 0;
            y = ce::kNavBarUnits * s;
        }
        // Limited before the default size is worked out, so that an extreme position cannot
        // overflow the subtraction. At x = 40 on a screen 240 units wide, the default width is
        // 200.
        x = ClampPosition(x);
        y = ClampPosition(y);
        if (width == CW_USEDEFAULT) width = screenW - x;
        if (height == CW_USEDEFAULT) height = screenH - y;
    } else {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }
    x = ClampPosition(x);
    y = ClampPosition(y);
    width = ClampSize(width);
    height = ClampSize(height);
    // A program's window taller than the screen's room scrolls, beside a bar of the system.
    const bool scrolled =
        !parent && MakesScrolledWindow(instance, style, exStyle, unit, y, height, width);

    Tree& tree = TheTree();
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    // Done before a handle is taken or anything is linked, so a failure leaves the tree untouched.
    // The width may already be narrowed for the scroll bar.
    if (!SizeSurface(w, width, height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    w->handle = reinterpret_cast<HWND>(tree.nextHandle);
    tree.nextHandle += 4;
    w->windowClass = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->parent = parent;
    w->style = style;
    w->exStyle = exStyle;
    w->unit = unit;
    // For a child the menu argument carries the control's id, as Win32 defines it.
    w->id = parent ? int(reinterpret_cast<uintptr_t>(menu)) : 0;
    if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
    w->rect = RECT{x, y, x + width, y + height};
    w->extraBytes.assign(size_t(cls->windowExtra), 0);
    InvalidateWhole(w, true);
    HWND handle = w->handle;
    // The record must be findable before WM_CREATE, because the handler uses the handle, for
    // instance to make children.
    tree.windows.emplace(handle, std::move(owned));
    auto& siblings = parent ? parent->children : tree.topLevels;
    if (parent) {
        // A new child goes to the bottom of its siblings: the first made stays on top.
        siblings.insert(siblings.begin(), w);
    } else if (!(exStyle & WS_EX_TOPMOST)) {
        // Below the topmost windows.
        auto it = siblings.end();
        while (it != siblings.begin() && ((*(it - 1))->exStyle & WS_EX_TOPMOST)) --it;
        // With A, B and a topmost T listed bottom to top, a new ordinary window goes between B and
        // T.
        siblings.insert(it, w);
    } else {
        siblings.push_back(w);
    }

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parentHandle;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Makes the view before the program runs: if its WM_CREATE handler makes a soft-key bar,
    // KeepAboveSoftKeys then finds the view and does not narrow the window again.
    if (scrolled) BeginScrolledWindow(handle);
    LRESULT created = SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // The handler may have destroyed its own window, in which case creation fails with null.
    w = FindWindowRecord(handle);
    if (!w) return nullptr;
    // A handler refuses the window by returning -1; the full DestroyWindow also clears the
    // children it may have made and the scroll view.
    if (created == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (w->Visible()) AddWindowDamage(w, RECT{0, 0, w->Width(), w->Height()});
    if (scrolled) AttachScrollView(handle);
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* w = FindWindowRecord(handle);
    // A window already on its way out reports success, so nested calls from WM_DESTROY handlers
    // are harmless.
    if (!w || w->destroying) return w ? TRUE : FALSE;
    // Damage and exposure come first, while the rectangle and visible bit still describe what is
    // on the screen.
    if (ReallyVisible(w)) AddScreenDamage(VisibleScreenRect(w));
    ExposeInParent(w);
    SendDestroy(w);
    DetachScrollView(handle);
    // A WM_DESTROY handler ran since the last lookup, so the old pointer is not used again.
    w = FindWindowRecord(handle);
    if (w) DestroyTree(w);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int cmd) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    bool was = w->Visible();
    // Any command other than SW_HIDE shows the window; the result is whether it was visible
    // before.
    bool show = cmd != SW_HIDE;
    if (was == show) return was;
    if (!show) {
        // The bit is cleared only after these two calls: both depend on the window still counting
        // as visible.
        if (ReallyVisible(w)) AddScreenDamage(VisibleScreenRect(w));
        ExposeInParent(w);
        w->style &= ~DWORD(WS_VISIBLE);
        SendMessageW(handle, WM_SHOWWINDOW, FALSE, 0);
    } else {
        w->style |= WS_VISIBLE;
        SendMessageW(handle, WM_SHOWWINDOW, TRUE, 0);
        if ((w = FindWindowRecord(handle))) {
            AddWindowDamage(w, RECT{0, 0, w->Width(), w->Height()});
        }
    }
    return was;
}

BOOL WINAPI UpdateWindow(HWND handle) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    // Sends WM_PAINT straight to the procedure without waiting for the message loop, and only if
    // this window has something to paint; children are not included.
    if (!RectEmpty(w->update) && ReallyVisible(w)) {
        MSG m{handle, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        DispatchMessageW(&m);
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    x = ClampPosition(x);
    y = ClampPosition(y);
    width = ClampSize(width);
    height = ClampSize(height);
    bool resized = width != w->Width() || height != w->Height();
    bool moved = x != w->rect.left || y != w->rect.top;
    // A window that stays where it is, at its size, is left alone (nothing to repaint).
    if (!resized && !moved) return TRUE;
    // The surface is replaced before anything else changes, so that running out of memory leaves
    // the window's place and size as they were.
    if (resized && !SizeSurface(w, width, height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The old place is damaged here and the new one after the rectangle is set, so both are shown
    // afresh.
    if (ReallyVisible(w)) AddScreenDamage(VisibleScreenRect(w));
    const RECT target{x, y, x + width, y + height};
    ExposeInParent(w, &target);
    w->rect = target;
    if (resized) {
        // The new surface holds nothing yet, so the whole window is painted again.
        InvalidateWhole(w, true);
    } else if (repaint) {
        // For a mere move the surface still holds the right picture, so painting again is up to
        // the caller.
        InvalidateWhole(w, true);
    }
    AddWindowDamage(w, RECT{0, 0, width, height});
    // Each coordinate is cut to 16 bits: y = -40 travels as 65496, and a handler gets -40 back by
    // reading the word as a short.
    if (moved) SendMessageW(handle, WM_MOVE, 0, MAKELPARAM(x, y));
    if (resized) SendMessageW(handle, WM_SIZE, 0, MAKELPARAM(width, height));
    // Called after the program's handlers have run; it does nothing for a window without a scroll
    // view or one destroyed meanwhile.
    ScrolledWindowMoved(handle);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    Window* w = FindWindowRecord(handle);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->Width(), w->Height()};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    Window* w = FindWindowRecord(handle);
    if (!w || !rect) return FALSE;
    // The result is in the window's units, not pixels. With no frame around the client area, it is
    // the client rectangle moved to the window's origin.
    POINT o = ScreenOrigin(w);
    *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
    Window* w = FindWindowRecord(handle);
    if (!w || !point) return FALSE;
    POINT o = ScreenOrigin(w);
    // Added in 64 bits and limited, since a program may pass a point near the ends of the LONG
    // range.
    point->x = Saturate(int64_t(point->x) + o.x);
    point->y = Saturate(int64_t(point->y) + o.y);
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
    Window* w = FindWindowRecord(handle);
    if (!w || !point) return FALSE;
    POINT o = ScreenOrigin(w);
    point->x = Saturate(int64_t(point->x) - o.x);
    point->y = Saturate(int64_t(point->y) - o.y);
    return TRUE;
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    for (Window* w : TopLevelWindows()) {
        // A null class or title matches everything; given names are compared without regard to
        // case.
        if (className && !SameNameNoCase(w->windowClass->name, className)) continue;
        if (windowName && !SameNameNoCase(w->text, windowName)) continue;
        return w->handle;
    }
    return nullptr;
}

HWND WINAPI GetParent(HWND handle) {
    Window* w = FindWindowRecord(handle);
    // Null for an owned popup as well, since creation drops the owner.
    return w && w->parent ? w->parent->handle : nullptr;
}

BOOL WINAPI IsWindow(HWND handle) {
    return FindWindowRecord(handle) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
    Window* w = FindWindowRecord(handle);
    return w && ReallyVisible(w) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
    Window* w = FindWindowRecord(handle);
    if (!w) return FALSE;
    // The result follows Win32: it tells whether the window was disabled before, not whether the
    // call succeeded.
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable == !wasDisabled) return wasDisabled;
    if (enable)
        w->style &= ~DWORD(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard. The style bit is already set here, so handlers
    // see the new state.
    if (!enable && GetFocus() == handle) SetFocus(nullptr);
    SendMessageW(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if ((w = FindWindowRecord(handle))) InvalidateRect(handle, nullptr, TRUE);
    return wasDisabled;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
    Window* w = FindWindowRecord(dialog);
    if (!w) return nullptr;
    // Looks at direct children only, not at their descendants.
    for (Window* c : w->children)
        if (c->id == id) return c->handle;
    return nullptr;
}

HWND WINAPI GetWindow(HWND handle, UINT command) {
    Window* w = FindWindowRecord(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The lists are kept bottom to top; GetWindow walks them from the top.
    const std::vector<Window*>& siblings = SiblingsOf(w);
    // A window is always in its own sibling list, so the search succeeds and front and back exist.
    // For children made in the order A, B, C the list is C, B, A: GW_CHILD gives A, and
    // GW_HWNDNEXT of A steps back to B.
    auto at = std::find(siblings.begin(), siblings.end(), w);
    switch (command) {
        case GW_CHILD: return w->children.empty() ? nullptr : w->children.back()->handle;
        case GW_HWNDFIRST: return siblings.back()->handle;
        case GW_HWNDLAST: return siblings.front()->handle;
        case GW_HWNDNEXT: return at == siblings.begin() ? nullptr : (*(at - 1))->handle;
        case GW_HWNDPREV: return at + 1 == siblings.end() ? nullptr : (*(at + 1))->handle;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

int WINAPI GetClassNameW(HWND handle, LPWSTR buffer, int max) {
    Window* w = FindWindowRecord(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!buffer || max <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& name = w->windowClass->name;
    // Leaves room for the terminating zero: with max 5, Button becomes Butt and the result is 4.
    const size_t n = std::min(name.size(), size_t(max - 1));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

int WINAPI GetDlgCtrlID(HWND handle) {
    Window* w = FindWindowRecord(handle);
    return w && w->parent ? w->id : 0;
}

int WINAPI GetWindowTextW(HWND handle, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    // Emptied first, so that a bad handle leaves the caller an empty string and not old contents.
    buffer[0] = 0;
    if (!FindWindowRecord(handle)) return 0;
    // Asked by message, so a window class that keeps its text elsewhere can answer for itself.
    return int(SendMessageW(handle, WM_GETTEXT, WPARAM(max), reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND handle) {
    if (!FindWindowRecord(handle)) return 0;
    return int(SendMessageW(handle, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetWindowTextW(HWND handle, LPCWSTR text) {
    if (!FindWindowRecord(handle)) return FALSE;
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

LONG WINAPI GetWindowLongW(HWND handle, int index) {
    Window* w = FindWindowRecord(handle);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE: return LONG(w->style);
        case GWL_EXSTYLE: return LONG(w->exStyle);
        case GWL_ID: return w->id;
        case GWL_USERDATA: return w->userData;
    }
    // All four bytes must fit: with 8 extra bytes, indexes 0 to 4 pass. The bytes are copied one
    // by one because the index need not be aligned. A result of 0 may also be a stored value.
    if (index >= 0 && size_t(index) + 4 <= w->extraBytes.size()) {
        LONG v;
        std::copy_n(w->extraBytes.data() + index, 4, reinterpret_cast<uint8_t*>(&v));
        return v;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG WINAPI SetWindowLongW(HWND handle, int index, LONG value) {
    Window* w = FindWindowRecord(handle);
    if (!w) return 0;
    // Read before the change, since the previous value is the result.
    LONG old = GetWindowLongW(handle, index);
    switch (index) {
        case GWL_STYLE: {
            bool wasVisible = w->Visible();
            w->style = DWORD(value);
            if (wasVisible != w->Visible()) {
                if (w->Visible()) {
                    AddWindowDamage(w, RECT{0, 0, w->Width(), w->Height()});
                } else {
                    AddScreenDamage(VisibleScreenRect(w));
                    // The new style has already cleared the bit, but ExposeInParent skips hidden
                    // windows, so it is set for that one call and cleared again.
                    w->style |= WS_VISIBLE;
                    ExposeInParent(w);
                    w->style &= ~DWORD(WS_VISIBLE);
                }
            }
            return old;
        }
        case GWL_EXSTYLE: w->exStyle = DWORD(value); return old;
        case GWL_ID: w->id = value; return old;
        case GWL_USERDATA: w->userData = value; return old;
    }
    if (index >= 0 && size_t(index) + 4 <= w->extraBytes.size()) {
        std::copy_n(reinterpret_cast<const uint8_t*>(&value), 4, w->extraBytes.data() + index);
        return old;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int WINAPI GetSystemMetrics(int index) {
    // Sizes are given in the program's units: a screen 480 pixels wide is 240 for a program of
    // unit 2. Other indexes give 0.
    const int unit = ce::kernel::ProgramUnit();
    switch (index) {
        case SM_CXSCREEN: return ce::Device().screenWidth / unit;
        case SM_CYSCREEN: return ce::Device().screenHeight / unit;
    }
    return 0;
}
