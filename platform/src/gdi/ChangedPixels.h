// ChangedPixels - copies that write only the pixels that differ, and say where they were.
//
// A repaint often draws the same pixels again (a reload that found nothing new, a clock
// tick within the same minute). The screen's composition copies each window's pixels with
// these calls, so that an unchanged repaint writes nothing and the window backend is sent
// only the smallest rectangle that holds every pixel that changed; an empty rectangle means
// there is nothing to show. Rectangles are half-open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdi/Surface.h"
#include "windef.h"

namespace ce::gfx {

// Widens changed to hold r (either may be empty: all zero or inverted).
void Widen(RECT& changed, const RECT& r);

// Copies the n words of from over the n words of to, writing only the span from the first
// to the last that differ; widens changed by that span, as columns x.. of row y.
void CopyChangedRow(uint32_t* to, const uint32_t* from, int n, int x, int y, RECT& changed);

// Sets the n words of to to value where they differ, as CopyChangedRow does.
void FillChangedRow(uint32_t* to, uint32_t value, int n, int x, int y, RECT& changed);

// Copies area of from (from's coordinates) into to at area moved by (dx, dy), both clipped
// to their surfaces; returns the bounding box, in to's coordinates, of the pixels that
// differed before the copy.
RECT CopyChanged(Surface& to, const Surface& from, const RECT& area, int dx, int dy);

}  // namespace ce::gfx
