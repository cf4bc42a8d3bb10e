// Window - the record behind every HWND, and the window tree of the process.
//
// The tree is what user/ and display/ share: windows with their rectangles (relative to the
// parent's client area; screen coordinates for top-level windows), their own client
// surface, their update region and their place among their siblings. Windows have no
// non-client area: the client rectangle is the window rectangle moved to (0, 0).
//
// Key rules:
// - Every window draws into its own surface, so a window never draws over its children or
//   siblings; the screen composes the surfaces in z-order (display/Screen).
// - Siblings are kept bottom to top: the last child is the topmost. A new child goes to the
//   bottom (the first child made stays on top), a new top-level window on top.
// - A handle stays unique for the life of the process; IsWindow is false once destroyed.
// - Code that calls a window procedure looks the window up again afterwards: the procedure
//   may have destroyed it.
// - A window lives in units: its rectangle, surface, messages and every call that gives or
//   takes its coordinates use them. A unit is one screen pixel, except for the windows of a
//   program that runs in the emulation of the 96-dpi screen (Module.h), where each unit is
//   `unit` pixels square and the screen shows the window's surface enlarged. Children
//   share their parent's unit; the system's own windows are always in pixels.
// - Geometry is bounded, as the platform bounds it: a window's position (relative to its
//   parent) lies within -32768..32767 and its size within 0..32767 (larger values given to
//   CreateWindowExW and MoveWindow are taken at the bound), and its surface holds at most
//   kMaxSurfacePixels (a larger window is refused: ERROR_NOT_ENOUGH_MEMORY). Screen
//   origins, screen rectangles and stylus points are computed in 64 bits and kept within
//   +-kFarCoordinate, so no sum or product of them with a size or a unit overflows;
//   ClientToScreen and ScreenToClient saturate at the ends of a LONG.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Surface.h"
#include "user/Rect.h"
#include "windows.h"

namespace ce::user {

struct WindowClass;

// Per-control state of the standard controls (edit, button).
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    Window* parent = nullptr;
    std::vector<Window*> children;  // bottom to top
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;  // a child's control id (the hMenu argument)
    std::u16string text;
    RECT rect{};  // parent client coordinates (screen for top-level windows)
    LONG userData = 0;
    std::vector<uint8_t> extraBytes;
    gfx::Surface surface;  // the client area
    // Written only by UpdateRegion.cpp: the invalid part of the client area as
    // non-overlapping rectangles in client coordinates, their bounding box (empty when
    // valid) and whether the background is to be erased first.
    std::vector<RECT> updateParts;
    RECT update{};
    bool eraseBackground = false;
    // Written only by Paint.cpp: between BeginPaint and EndPaint, the parts of rcPaint that
    // lie outside the update region and their pixels as they were at BeginPaint (none when
    // the region is one rectangle), put back at EndPaint.
    struct KeptPixels {
        std::vector<RECT> parts;
        std::vector<uint32_t> pixels;  // the parts' rows, one part after the other
        int surfaceWidth = 0, surfaceHeight = 0;
    } keptPixels;
    bool destroying = false;
    HFONT font = nullptr;  // WM_SETFONT of the standard controls
    int unit = 1;          // screen pixels per unit, each way
    std::unique_ptr<ControlState> control;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
};

constexpr LONG kMinPosition = -32768, kMaxPosition = 32767;  // a window's left and top
constexpr LONG kMaxSize = 32767;                             // its width and height
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 24;      // 64 MiB of pixels
// Farther than any window can lie from the screen, in pixels or units.
constexpr LONG kFarCoordinate = LONG(1) << 28;

inline LONG ClampFar(int64_t v) {
    return LONG(std::clamp<int64_t>(v, -kFarCoordinate, kFarCoordinate));
}

// Screen pixels to a window's units, rounding towards minus infinity; a point beyond
// kFarCoordinate is taken at it.
inline LONG ToUnits(LONG pixels, int unit) {
    const int64_t p = ClampFar(pixels);
    return LONG(p < 0 ? (p - unit + 1) / unit : p / unit);
}

// The window of a handle, or null for a destroyed or unknown handle.
Window* FindWindowRecord(HWND handle);
// Top-level windows, bottom to top.
const std::vector<Window*>& TopLevelWindows();
int LiveWindowCount();

// True when the window and all its ancestors are visible.
bool ReallyVisible(const Window* window);
// The screen position of the window's client (0, 0), in the window's units.
POINT ScreenOrigin(const Window* window);
// The screen pixel where a client point of the window lies.
POINT ScreenPixelOf(const Window* window, POINT client);
// The part of the screen where the window can show, clipped by its ancestors, in pixels.
RECT VisibleScreenRect(const Window* window);
// The topmost visible window under a screen pixel, or null; client, when given, receives
// the point in that window's client units.
Window* WindowAtScreenPoint(POINT pixel, POINT* client = nullptr);
// Copies the window's own surface onto the screen image over area (screen pixels within
// VisibleScreenRect), each unit as unit x unit pixels, writing only the pixels that differ;
// returns the bounding box of those.
RECT CopyToScreen(const Window* window, const RECT& area, gfx::Surface& screen);
// Damage: the screen area that must be recomposed, in screen pixels; AddWindowDamage takes
// client units.
void AddScreenDamage(const RECT& screen);
void AddWindowDamage(const Window* window, const RECT& client);
RECT TakeScreenDamage();

}  // namespace ce::user
