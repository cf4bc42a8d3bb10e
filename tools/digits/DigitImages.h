// DigitImages - draws the clock's eleven images (Digit0..Digit9 and the separator
// DigitDel, a colon) with FreeType, white figures with a thin dark grey outline on black.
//
// Black (0, 0, 0) is the key colour the item leaves transparent, so no pixel of a figure
// or its outline is black: each pixel is exactly white, the outline grey or black. Sizes:
// digits 20 x 33 and the separator 11 x 33 for 240- and 320-wide screens; twice that for
// 480-wide screens. Every digit has the same size, and the figures share one baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb::digits {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel (R, G, B)
};

constexpr uint8_t kOutline = 64;  // the outline's grey level

struct DigitSet {
    bool ok = false;
    std::string error;
    Image images[11];  // 0..9 the digits, 10 the separator
};

// scale 1: the 240/320 set; 2: the 480 set. fontPath: a TrueType file.
DigitSet DrawDigits(const std::string& fontPath, int scale);

// A 24-bit uncompressed BMP file (bottom-up rows, padded to 4 bytes).
std::vector<uint8_t> EncodeBmp24(const Image& image);

// The bold (or else regular) DejaVu Sans file, through fontconfig; empty when none.
std::string FindDigitFont();

}  // namespace kb::digits
