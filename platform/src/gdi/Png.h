// Png - PNG files of surfaces, for screenshots and golden images.
//
// WritePng writes 8-bit RGB (a monochrome surface as black for 0 and white for 1); ReadPng
// reads any PNG libpng understands into a colour surface (alpha dropped, grey expanded).
// Both report failure as false and never throw; a failed read leaves `out` empty.
#pragma once

#include <string>

#include "gdi/Surface.h"

namespace ce::gfx {

bool WritePng(const Surface& image, const std::string& path);
bool ReadPng(const std::string& path, Surface& out);

}  // namespace ce::gfx
