// UpdateRegion - update regions: invalidating, validating and taking them for a paint.
#include "user/UpdateRegion.h"

#include <algorithm>

#include "user/Rect.h"

namespace ce::user {
namespace {

RECT ClientRect(const Window* w) {
    return RECT{0, 0, w->Width(), w->Height()};
}

// True (and a grown to their union) when two rectangles side by side make one rectangle.
bool TryJoin(RECT& a, const RECT& b) {
    if (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left)) {
        a.left = std::min(a.left, b.left);
        a.right = std::max(a.right, b.right);
        return true;
    }
    if (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) {
        a.top = std::min(a.top, b.top);
        a.bottom = std::max(a.bottom, b.bottom);
        return true;
    }
    return false;
}

// Adds r, which overlaps no part, joining it with the parts it completes to one rectangle,
// so that a region painted in strips stays short.
void AddDisjoint(std::vector<RECT>& parts, RECT r) {
    for (size_t i = 0; i < parts.size();) {
        if (TryJoin(r, parts[i])) {
            parts.erase(parts.begin() + long(i));
            i = 0;
        } else {
            ++i;
        }
    }
    parts.push_back(r);
}

// How many windows have a non-empty update region: while none has, a look for a window to
// paint (every turn of the message loop makes one) need not walk the tree.
int g_windowsToPaint = 0;

// Every write of a window's bounding box goes through here, which keeps the count.
void SetUpdateBox(Window* w, const RECT& box) {
    g_windowsToPaint += int(!RectEmpty(box)) - int(!RectEmpty(w->update));
    w->update = box;
}

// Brings the bounding box and the erase flag in line with the parts.
void Settle(Window* w) {
    auto& parts = w->updateParts;
    RECT box{0, 0, 0, 0};
    for (const RECT& p : parts) box = RectUnion(box, p);
    if (parts.size() > kMaxUpdateParts) parts.assign(1, box);
    SetUpdateBox(w, box);
    if (parts.empty()) w->eraseBackground = false;
}

void Clear(Window* w) {
    w->updateParts.clear();
    SetUpdateBox(w, RECT{0, 0, 0, 0});
    w->eraseBackground = false;
}

void InvalidateOne(Window* w, const RECT* rect, BOOL erase) {
    RECT r = rect ? RectIntersect(*rect, ClientRect(w)) : ClientRect(w);
    if (RectEmpty(r)) return;
    auto& parts = w->updateParts;
    // The parts that r covers go; what is left of r beside the other parts is added.
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&](const RECT& p) { return RectContains(r, p); }),
                parts.end());
    if (parts.empty()) {
        parts.push_back(r);
    } else {
        std::vector<RECT> pieces{r}, next;
        for (const RECT& p : parts) {
            next.clear();
            for (const RECT& piece : pieces) RectSubtract(piece, p, next);
            pieces.swap(next);
            if (pieces.empty()) break;
        }
        for (const RECT& piece : pieces) AddDisjoint(parts, piece);
    }
    Settle(w);
    if (erase) w->eraseBackground = true;
}

void InvalidateAll(const std::vector<Window*>& list) {
    for (Window* w : list) {
        InvalidateOne(w, nullptr, TRUE);
        InvalidateAll(w->children);
    }
}

// The order of the tree for WM_PAINT: parents before children, bottom to top.
Window* FirstNeedingPaint(const std::vector<Window*>& list) {
    for (Window* w : list) {
        if (!w->Visible()) continue;
        if (!RectEmpty(w->update)) return w;
        if (Window* c = FirstNeedingPaint(w->children)) return c;
    }
    return nullptr;
}

}  // namespace

void InvalidateWhole(Window* w, bool erase) {
    w->updateParts.clear();
    RECT client = ClientRect(w);
    if (!RectEmpty(client)) w->updateParts.push_back(client);
    Settle(w);
    if (erase && !w->updateParts.empty()) w->eraseBackground = true;
}

TakenUpdate TakeUpdate(Window* w) {
    TakenUpdate taken;
    taken.rect = w->update;
    taken.erase = w->eraseBackground;
    if (w->updateParts.size() > 1) {
        std::vector<RECT> next;
        taken.outside.push_back(w->update);
        for (const RECT& p : w->updateParts) {
            next.clear();
            for (const RECT& piece : taken.outside) RectSubtract(piece, p, next);
            taken.outside.swap(next);
        }
    }
    Clear(w);
    return taken;
}

void ValidateIfUnchanged(Window* w, const RECT& before) {
    if (!RectEmpty(w->update) && RectEqual(w->update, before)) Clear(w);
}

Window* WindowNeedingPaint() {
    return g_windowsToPaint > 0 ? FirstNeedingPaint(TopLevelWindows()) : nullptr;
}

void ForgetUpdate(Window* w) {
    Clear(w);
}

}  // namespace ce::user

using namespace ce::user;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        InvalidateAll(TopLevelWindows());
        return TRUE;
    }
    Window* w = FindWindowRecord(hwnd);
    if (!w) return FALSE;
    InvalidateOne(w, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = FindWindowRecord(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        Clear(w);
        return TRUE;
    }
    if (RectEmpty(RectIntersect(*rect, w->update))) return TRUE;
    std::vector<RECT> pieces, rest;
    for (const RECT& p : w->updateParts) {
        pieces.clear();
        RectSubtract(p, *rect, pieces);
        for (const RECT& piece : pieces) AddDisjoint(rest, piece);
    }
    w->updateParts.swap(rest);
    Settle(w);
    return TRUE;
}
