// ChangedArea - which part of a damaged area really changed since the last present.
//
// A repaint often draws the same pixels again (a reload that found nothing new, a clock
// tick within the same minute). The window backend compares the newly composed image with
// the one it last showed and sends only the smallest rectangle that holds every pixel that
// differs; an empty rectangle means there is nothing to show. Rectangles are half-open.
#pragma once

#include <cstddef>

#include "gdi/Surface.h"
#include "windef.h"

namespace ce::display {

// The bounding rectangle of the pixels inside damage (clipped to both images) where shown
// and image differ; empty (all zero) when none does. shown and image have the same size.
RECT ChangedArea(const gfx::Surface& shown, const gfx::Surface& image, const RECT& damage);

}  // namespace ce::display
