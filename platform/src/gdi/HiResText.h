// HiResText - sharp text for a program in the emulation of the 96-dpi screen.
//
// Such a program draws into surfaces in its units (two pixels square at 480 x 640), and the
// screen shows each unit enlarged: its lines, fills, bitmaps and positions are doubled, as
// on the device. Its text is not: as the platform does for programs that are not aware of
// the high resolution, the font is scaled in height and drawn at the real resolution, in the
// same place. So a DrawTextW through a context of such a program draws the text twice: into
// the surface in units, as before (what the program reads back and copies), and with the
// font scaled by the unit into the surface's HiResText (gfx/Surface.h), whose real pixels
// the screen shows for every unit the text touched, while the surface keeps the word the
// text left there.
//
// The sharp text goes where the units go: a plain copy (BitBlt SRCCOPY) between two such
// surfaces carries it with the units, any other raster operation drops it where it writes,
// and a window's paint drops it in the part being painted again.
#pragma once

#include "gdi/HandleTable.h"
#include "gdi/Surface.h"
#include "windows.h"

namespace ce::gdi {

// Whether DrawTextW through dc draws sharp text as well.
bool DrawsHiResText(const DcObject& dc);
// Before DrawTextW draws into area (surface coordinates, clipped): readies the sharp copy.
void BeginHiResText(const DcObject& dc, const RECT& area);
// After it drew: the same text at the real resolution, then area is marked as text.
void EndHiResText(const DcObject& dc, const RECT& area, LPCWSTR text, int count, const RECT& rect,
                  UINT format);
// BitBlt into dst's rectangle d (surface coordinates) from src (d moved by sdx, sdy): the
// sharp text travels with a plain copy and is dropped under anything else. True when the
// destination's sharp text changed (the screen is then to compose all of d).
bool CarryHiResText(const DcObject& dst, const DcObject* src, const RECT& d, long sdx, long sdy,
                    bool plainCopy);
// Drops the sharp text of area (a window's part about to be painted again).
void ForgetHiResText(gfx::Surface& surface, const RECT& area);

}  // namespace ce::gdi
