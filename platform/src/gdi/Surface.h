// Surface - plain pixel storage behind every bitmap and every window.
//
// Colour surfaces hold 0x00RRGGBB words (the screen format, 32 bits a pixel); monochrome
// surfaces hold 0 or 1 in each word, so the raster operations work on whole words alike.
// Drawing lives in the painter functions of gdi/, not here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ce::gfx {

struct Surface {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::vector<uint32_t> pixels;  // row-major, width * height

    Surface() = default;
    Surface(int w, int h, bool mono) { Resize(w, h, mono); }
    void Resize(int w, int h, bool mono) {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        monochrome = mono;
        pixels.assign(size_t(width) * size_t(height), 0u);
    }
    uint32_t* scanline(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* scanline(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// COLORREF (0x00BBGGRR) <-> surface word (0x00RRGGBB).
inline uint32_t PixelFromColorref(uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t ColorrefFromPixel(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

}  // namespace ce::gfx
