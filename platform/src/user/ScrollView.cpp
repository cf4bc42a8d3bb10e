// ScrollView - see ScrollView.h.
#include "user/ScrollView.h"

#include <algorithm>
#include <map>

#include "kernel/Device.h"
#include "user/Window.h"

namespace ce::user {
namespace {

// Keeps one view for each scrolled window and shows its scroll bar as a separate popup window.
// Window creation, the soft-key bar, focus changes and moves come in through the functions at the
// end, and the bar's own messages through BarProc; taps, drags and focus all end in ScrollTo,
// which limits the offset and moves the window. A program window's positions are in its own units,
// while the bar and the end of the room are in screen pixels, so MetricsOf brings both together
// before anything is compared. The view has to exist before a bar can be tied to it.
constexpr WCHAR kBarClass[] = u"CeScrollBar";
constexpr int kBarWidth = 11;  // units of the screen's scale
constexpr int kLine = 13;      // units of the window
constexpr COLORREF kTrack = RGB(224, 224, 224);
constexpr COLORREF kFace = RGB(200, 200, 200);
constexpr COLORREF kEdge = RGB(128, 128, 128);
constexpr COLORREF kArrow = RGB(0, 0, 0);

struct View {
    HWND bar = nullptr;
    int roomBottom = 0;  // the screen row (pixels) where the window's room ends
    int home = 0;        // the window's top when not scrolled (its units)
    int offset = 0;      // how far it is scrolled up (its units)
    bool dragging = false;
    int dragFrom = 0;    // the stylus's y in the bar where the drag began
    int dragOffset = 0;  // the offset then
};

std::map<HWND, View>& Views() {
    static std::map<HWND, View> views;
    return views;
}

// MoveWindow ends by calling ScrolledWindowMoved, which would take a scroll step for a move by the
// program and reset home and offset. While this is set, that call returns at once.
bool g_moving = false;  // the scrolling's own MoveWindow, not the program's

struct Metrics {
    int unit = 1;
    int content = 0;  // the window's height, pixels
    int room = 0;     // what shows of it below its home, pixels
    int most = 0;     // the largest offset, the window's units
};

Metrics MetricsOf(const Window& w, const View& v) {
    Metrics m;
    m.unit = w.unit;
    m.content = w.Height() * w.unit;
    m.room = std::max(0, v.roomBottom - v.home * w.unit);
    // Rounded up to whole units so that the last pixels can be reached: 600 pixels of content in a
    // room of 427 at unit 2 give (173 + 1) / 2 = 87 units. Content shorter than the room gives 0.
    m.most = std::max(0, (m.content - m.room + w.unit - 1) / w.unit);
    return m;
}

// Null for a bar that no view names, as while the bar is still being created; callers pass the
// result to FindWindowRecord, which takes null.
HWND OwnerOfBar(HWND bar) {
    for (auto& [window, view] : Views())
        if (view.bar == bar) return window;
    return nullptr;
}

void ScrollTo(HWND window, int offset) {
    auto it = Views().find(window);
    Window* w = FindWindowRecord(window);
    if (it == Views().end() || !w) return;
    View& v = it->second;
    const Metrics m = MetricsOf(*w, v);
    offset = std::clamp(offset, 0, m.most);
    if (offset == v.offset) return;
    v.offset = offset;
    g_moving = true;
    // Only the position changes and repaint is FALSE, so the window keeps its surface and the
    // program need not paint again.
    MoveWindow(window, w->rect.left, v.home - offset, w->Width(), w->Height(), FALSE);
    g_moving = false;
    if (v.bar) InvalidateRect(v.bar, nullptr, FALSE);
}

// The thumb's place in the bar's client area: between the two arrows, as long as the room
// is of the content.
RECT ThumbRect(const RECT& bar, const Metrics& m, int offset) {
    // The arrows are squares as wide as the bar, so its width also gives their height.
    const int arrow = bar.right;
    const int track = std::max(0, int(bar.bottom) - 2 * arrow);
    int length = m.content > 0 ? int(long(track) * m.room / m.content) : track;
    // Long content would shrink the thumb too far to hit, hence the lower bound; it is itself held
    // to track, since clamp needs its bounds in order. A bar of 22 by 428 has a track of 384, and
    // a room of 428 in content of 600 gives a length of 273.
    length = std::clamp(length, std::min(track, arrow / 2 + 4), track);
    const int travel = track - length;
    // Offset 0 puts the thumb against the upper arrow, the largest offset against the lower one.
    // With 111 pixels of travel, offset 43 of 86 lands at 55.
    const int at = m.most > 0 ? int(long(travel) * offset / m.most) : 0;
    return RECT{0, arrow + at, bar.right, arrow + at + length};
}

void Fill(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// A raised box: its face inside a one-pixel edge.
void Box(HDC dc, const RECT& rc) {
    Fill(dc, rc, kEdge);
    Fill(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, kFace);
}

// A small solid triangle in rc, pointing up or down.
void Arrow(HDC dc, const RECT& rc, bool up) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int rows = std::max(1, w / 3);
    const int cx = rc.left + w / 2, top = rc.top + (h - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        const int half = up ? i : rows - 1 - i;
        // Each row is 2 * half + 1 pixels wide, so the tip is a single pixel and the triangle
        // stays symmetric about its middle column.
        Fill(dc, RECT{cx - half - 1, top + i, cx + half, top + i + 1}, kArrow);
    }
}

void PaintBar(HWND bar, HDC dc) {
    RECT all;
    GetClientRect(bar, &all);
    Fill(dc, all, kTrack);
    const int arrow = all.right;
    const RECT up{0, 0, arrow, arrow}, down{0, all.bottom - arrow, arrow, all.bottom};
    Box(dc, up);
    Box(dc, down);
    Arrow(dc, up, true);
    Arrow(dc, down, false);
    // The track and arrows are already drawn, so a bar without an owner still paints; it merely
    // shows no thumb.
    HWND window = OwnerOfBar(bar);
    Window* w = FindWindowRecord(window);
    if (!w) return;
    const View& v = Views()[window];
    Box(dc, ThumbRect(all, MetricsOf(*w, v), v.offset));
}

LRESULT OnBarDown(HWND bar, int y) {
    HWND window = OwnerOfBar(bar);
    Window* w = FindWindowRecord(window);
    if (!w) return 0;
    View& v = Views()[window];
    const Metrics m = MetricsOf(*w, v);
    RECT all;
    GetClientRect(bar, &all);
    const RECT thumb = ThumbRect(all, m, v.offset);
    // A page keeps one line of the old view visible. A room of 428 pixels with unit and scale both
    // 2 gives 214 - 13 = 201 units; the lower bound of 1 keeps a tap effective in a tiny room.
    const int page = std::max(1, m.room / w->unit - kLine * ce::ScaleUnit() / w->unit);
    const int line = std::max(1, kLine * ce::ScaleUnit() / w->unit);
    if (y < all.right) {
        ScrollTo(window, v.offset - line);
    } else if (y >= all.bottom - all.right) {
        ScrollTo(window, v.offset + line);
    } else if (y < thumb.top) {
        ScrollTo(window, v.offset - page);
    } else if (y >= thumb.bottom) {
        ScrollTo(window, v.offset + page);
    } else {
        // Remembers where the drag began, for OnBarMove to measure from, and takes the capture so
        // that moves outside the narrow bar still arrive.
        v.dragging = true;
        v.dragFrom = y;
        v.dragOffset = v.offset;
        SetCapture(bar);
    }
    return 0;
}

LRESULT OnBarMove(HWND bar, int y) {
    HWND window = OwnerOfBar(bar);
    Window* w = FindWindowRecord(window);
    if (!w) return 0;
    View& v = Views()[window];
    if (!v.dragging) return 0;
    const Metrics m = MetricsOf(*w, v);
    RECT all;
    GetClientRect(bar, &all);
    const RECT thumb = ThumbRect(all, m, v.offset);
    const int travel = int(all.bottom) - 2 * int(all.right) - int(thumb.bottom - thumb.top);
    // Measured from the start of the drag, not from the last move, so rounding does not add up. 20
    // pixels along a travel of 111 with a largest offset of 86 scroll by 15 units. A thumb that
    // fills the track has no travel and would divide by zero.
    if (travel > 0) ScrollTo(window, v.dragOffset + int(long(y - v.dragFrom) * m.most / travel));
    return 0;
}

LRESULT OnBarUp(HWND bar) {
    if (HWND window = OwnerOfBar(bar)) Views()[window].dragging = false;
    if (GetCapture() == bar) ReleaseCapture();
    return 0;
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(bar, &ps);
            PaintBar(bar, dc);
            EndPaint(bar, &ps);
            return 0;
        }
        // PaintBar fills the whole client area itself, so erasing first would only flicker.
        case WM_ERASEBKGND: return 1;
        // The cast to short keeps the sign: under capture the stylus can be above the bar, where y
        // is negative.
        case WM_LBUTTONDOWN: return OnBarDown(bar, short(HIWORD(lParam)));
        case WM_MOUSEMOVE: return OnBarMove(bar, short(HIWORD(lParam)));
        case WM_LBUTTONUP: return OnBarUp(bar);
        default: return DefWindowProcW(bar, message, wParam, lParam);
    }
}

// The bar's place on the screen: the strip at the window's right, from its home down to
// the soft-key bar (pixels).
RECT BarRect(const Window& w, const View& v) {
    const int right = int(w.rect.right) * w.unit + kBarWidth * ce::ScaleUnit();
    return RECT{right - kBarWidth * ce::ScaleUnit(), v.home * w.unit, right, v.roomBottom};
}

bool IsProgramWindow(HINSTANCE instance, DWORD style, DWORD exStyle) {
    return instance && !(style & WS_CHILD) && !(exStyle & WS_EX_TOPMOST);
}

int BarUnits(int unit) {
    // Rounded up, so that the units taken from the window cover at least the bar's pixels.
    return (kBarWidth * ce::ScaleUnit() + unit - 1) / unit;
}

// The view of a scrolled window, made (with its room down to the screen's bottom) when it
// has none.
View& ViewOf(const Window& w) {
    auto it = Views().find(w.handle);
    if (it != Views().end()) return it->second;
    View& v = Views()[w.handle];
    v.roomBottom = ce::Device().screenHeight;
    v.home = int(w.rect.top);
    return v;
}

// Shows the scrolled window's bar, or moves it to where the window's room now is.
void ShowBar(HWND window) {
    Window* w = FindWindowRecord(window);
    if (!w) return;
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BarProc;
        wc.lpszClassName = kBarClass;
        registered = RegisterClassW(&wc) != 0;
    }
    const RECT r = BarRect(*w, ViewOf(*w));
    HWND bar = ViewOf(*w).bar;
    if (bar && IsWindow(bar)) {
        MoveWindow(bar, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        InvalidateRect(bar, nullptr, FALSE);
        return;
    }
    // The null instance makes IsProgramWindow refuse the bar, so creating it cannot lead to a
    // scroll bar for the bar.
    bar = CreateWindowExW(0, kBarClass, u"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    // Looked up afresh, so that no reference to the view is held across the window's creation.
    auto it = Views().find(window);
    if (it != Views().end()) it->second.bar = bar;
}

}  // namespace

bool MakesScrolledWindow(HINSTANCE instance, DWORD style, DWORD exStyle, int unit, int y,
                         int height, int& width) {
    if (!IsProgramWindow(instance, style, exStyle)) return false;
    if ((y + height) * unit <= ce::Device().screenHeight) return false;
    const int bar = BarUnits(unit);
    // A window no wider than the bar would have no width left, so it stays unscrolled and its
    // width is untouched.
    if (width <= bar) return false;
    width -= bar;
    return true;
}

void BeginScrolledWindow(HWND window) {
    if (Window* w = FindWindowRecord(window)) ViewOf(*w);
}

void AttachScrollView(HWND window) {
    ShowBar(window);
}

void KeepAboveSoftKeys(HWND owner, int barTop) {
    Window* w = FindWindowRecord(owner);
    if (!w || w->parent || !IsProgramWindow(w->instance, w->style, w->exStyle)) return;
    // A window that already has a view was narrowed when it was made; only its room changes then,
    // and narrowing it again would waste a second strip.
    if (!Views().count(owner)) {
        if (int(w->rect.bottom) * w->unit <= barTop) return;
        const int bar = BarUnits(w->unit);
        if (w->Width() <= bar) return;
        g_moving = true;
        MoveWindow(owner, w->rect.left, w->rect.top, w->Width() - bar, w->Height(), FALSE);
        g_moving = false;
        // The narrowing sent WM_SIZE to the program, which may have destroyed the window.
        if (!(w = FindWindowRecord(owner))) return;
    }
    ViewOf(*w).roomBottom = barTop;
    ShowBar(owner);
}

void DetachScrollView(HWND window) {
    auto it = Views().find(window);
    if (it == Views().end()) return;
    HWND bar = it->second.bar;
    // Erased before the bar is destroyed, so that messages the bar gets on its way out find no
    // owner.
    Views().erase(it);
    if (bar && IsWindow(bar)) DestroyWindow(bar);
}

void ScrolledWindowMoved(HWND window) {
    if (g_moving) return;
    auto it = Views().find(window);
    Window* w = FindWindowRecord(window);
    if (it == Views().end() || !w) return;
    View& v = it->second;
    // Wherever the program has put the window becomes its unscrolled position; the end of its room
    // stays the same.
    v.home = int(w->rect.top);
    v.offset = 0;
    if (v.bar) {
        const RECT r = BarRect(*w, v);
        MoveWindow(v.bar, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        InvalidateRect(v.bar, nullptr, FALSE);
    }
}

void ScrollIntoView(HWND focused) {
    Window* c = FindWindowRecord(focused);
    if (!c) return;
    // The control's top and bottom in its top-level window's client coordinates.
    int top = 0;
    const int height = c->Height();
    Window* w = c;
    while (w->parent) {
        // Adds up the control and its ancestors below the top-level window. The top-level's own
        // position is left out, so the sum does not depend on the current offset.
        top += int(w->rect.top);
        w = w->parent;
    }
    if (w == c) return;
    auto it = Views().find(w->handle);
    if (it == Views().end()) return;
    const View& v = it->second;
    const int room = MetricsOf(*w, v).room / w->unit;
    int offset = v.offset;
    if (top + height > offset + room) offset = top + height - room;
    // Tested last so that a control taller than the room shows its top. With a room of 214, a
    // control at 250 of height 20 needs offset 270 - 214 = 56.
    if (top < offset) offset = top;
    ScrollTo(w->handle, offset);
}

int ScrollOffsetOf(HWND window) {
    auto it = Views().find(window);
    return it == Views().end() ? 0 : it->second.offset;
}

}  // namespace ce::user
