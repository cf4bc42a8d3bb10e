// Surface - plain pixel storage behind every bitmap and every window.
//
// Colour surfaces hold 0x00RRGGBB words (the screen format, 32 bits a pixel); monochrome
// surfaces hold 0 or 1 in each word, so the raster operations work on whole words alike.
// Drawing lives in the painter functions of gdi/, not here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace ce::gfx {

struct HiResText;

struct Surface {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::vector<uint32_t> pixels;  // row-major, width * height
    // The text drawn at the screen's real resolution on the surface of a program in the
    // 96-dpi emulation (gdi/HiResText.h); null until such text is drawn.
    std::unique_ptr<HiResText> hiRes;

    Surface() = default;
    Surface(int w, int h, bool mono) { Resize(w, h, mono); }
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;
    ~Surface();
    void Resize(int w, int h, bool mono) {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        monochrome = mono;
        pixels.assign(size_t(width) * size_t(height), 0u);
        hiRes.reset();
    }
    uint32_t* scanline(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* scanline(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The sharp text of a surface in units of `unit` pixels: for each of its pixels (a unit)
// whether text was drawn there (`here`), the surface's word just after (`stamp`), and the
// unit's unit x unit pixels at the real resolution (`pixels`, unit times the surface's
// size). The screen shows a unit's real pixels only while the surface still holds its
// stamp: whatever drew over the text since shows as it is, enlarged.
struct HiResText {
    int unit = 1;
    std::vector<uint8_t> here;
    std::vector<uint32_t> stamp;
    Surface pixels;
};

inline Surface::Surface(const Surface& other)
    : width(other.width),
      height(other.height),
      monochrome(other.monochrome),
      pixels(other.pixels),
      hiRes(other.hiRes ? std::make_unique<HiResText>(*other.hiRes) : nullptr) {}

inline Surface& Surface::operator=(const Surface& other) {
    if (this != &other) *this = Surface(other);
    return *this;
}

inline Surface::~Surface() = default;

// COLORREF (0x00BBGGRR) <-> surface word (0x00RRGGBB).
inline uint32_t PixelFromColorref(uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t ColorrefFromPixel(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

}  // namespace ce::gfx
