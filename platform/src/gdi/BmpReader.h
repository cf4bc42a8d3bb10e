// BmpReader - a careful reader of BMP files into colour surfaces.
//
// Takes 1, 2, 4 and 8 bits a pixel with a palette, 16 and 32 bits with BI_RGB or bit-field
// masks, and 24 bits; bottom-up and top-down rows; information headers of 40, 52, 56, 108
// and 124 bytes. Compressed pictures (RLE, JPEG, PNG inside), OS/2 headers and 64-bit
// pixels are refused.
//
// Rules that hold for any input: nothing is read outside [data, data + size); the picture
// is allocated only after the header's size has been checked against the bytes actually
// present (so a few bytes cannot ask for gigabytes), and never beyond kMaxBmpPixels; a
// palette index beyond the palette gives black. On failure `out` is left empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdi/Surface.h"

namespace ce::gfx {

constexpr int64_t kMaxBmpPixels = int64_t(1) << 24;

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out);

}  // namespace ce::gfx
