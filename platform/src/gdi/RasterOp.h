// RasterOp - the ternary raster operations of BitBlt and PatBlt.
//
// A raster operation's high word holds in its low byte the truth table of a function of
// pattern, source and destination: the result bit for (P, S, D) is bit (P*4 + S*2 + D) of
// that byte, which is why P = 0xF0, S = 0xCC and D = 0xAA name themselves. EvalRop applies
// the table bit by bit to whole words; RopRow does the same over a row with the table fixed
// at compile time, one specialised loop for each of the 256 codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce::gdi {

// The truth-table byte of a raster operation code (e.g. SRCCOPY -> 0xCC).
inline uint8_t RopIndex(uint32_t rop) {
    return uint8_t((rop >> 16) & 0xFF);
}

constexpr bool RopUsesSource(uint8_t t) {
    return ((t >> 2) ^ t) & 0x33;
}
constexpr bool RopUsesPattern(uint8_t t) {
    return ((t >> 4) ^ t) & 0x0F;
}
constexpr bool RopUsesDest(uint8_t t) {
    return ((t >> 1) ^ t) & 0x55;
}

// The reference evaluation of truth table t over pattern, source and destination words.
constexpr uint32_t EvalRop(uint8_t t, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((t >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// Replaces dst[0..n) with the operation's result, masked with `mask` (1 for monochrome
// words, 0xFFFFFF for colour). src may be null when the operation does not read it.
using RopRowFn = void (*)(uint32_t* dst, const uint32_t* src, uint32_t pattern, int n,
                          uint32_t mask);
RopRowFn RopRow(uint8_t t);

// True when rows of w words lie end to end in both images (each image exactly w words
// wide, so the blit covers whole rows): h such rows are then one row of w * h words.
inline bool RowsEndToEnd(int w, size_t dstStride, size_t srcStride) {
    return dstStride == size_t(w) && srcStride == size_t(w);
}

// The same over h rows of w words; row y of dst starts y * dstStride words after dst, and
// of src y * srcStride after src. src never overlaps dst.
using RopRectFn = void (*)(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride,
                           uint32_t pattern, int w, int h, uint32_t mask);
RopRectFn RopRect(uint8_t t);

}  // namespace ce::gdi
