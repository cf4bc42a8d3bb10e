// GdiInternal - what the rest of the layer (windows, the screen, the shell) needs of GDI
// beyond the public calls.
#pragma once

#include "gdi/Surface.h"
#include "wingdi.h"

namespace ce::gdi {

// A device context that draws into a window's surface. Coordinates are the window's client
// coordinates; origin is where client (0, 0) lies in the surface, and drawing is clipped to
// clip (surface coordinates). unit is the window's (user/Window.h): it chooses the system
// font the context starts with. Released with ReleaseWindowDC (not DeleteDC).
HDC CreateWindowDC(gfx::Surface* target, POINT origin, RECT clip, int unit = 1);
// written, when given, receives the part of the window's surface (its coordinates) that the
// context may have changed: what its copies changed, or all of its clip.
void ReleaseWindowDC(HDC dc, RECT* written = nullptr);

// The surface of a bitmap handle, or null.
gfx::Surface* SurfaceOfBitmap(HBITMAP bitmap);
// A new colour bitmap from pixels (SHLoadDIBitmap's result).
HBITMAP CreateBitmapFromSurface(gfx::Surface&& pixels);

// Live GDI objects made by programs (bitmaps, brushes, pens, fonts, memory and window DCs);
// stock objects are not counted.
int LiveObjectCount();

}  // namespace ce::gdi
