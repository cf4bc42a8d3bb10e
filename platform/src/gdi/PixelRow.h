// PixelRow - the inner loops over one row of 32-bit pixel words: fill, and the colour and
// monochrome conversions of a blit.
//
// Built at the project's optimisation level the compiler leaves loops of unknown length
// word by word. These loops take four words a step with the compiler's vector types (GCC
// and Clang both have them) and finish the row word by word, so a row costs a quarter of
// the steps. Quad is also what the raster operations use for their rows.
#pragma once

#include <cstdint>
#include <cstring>

namespace ce::gfx {

typedef uint32_t Quad __attribute__((vector_size(16)));

inline Quad QuadOf(uint32_t v) {
    return Quad{v, v, v, v};
}
inline Quad LoadQuad(const uint32_t* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}
inline void StoreQuad(uint32_t* p, Quad q) {
    std::memcpy(p, &q, sizeof q);
}

// row[0..n) = value.
inline void FillRow(uint32_t* row, int n, uint32_t value) {
    const Quad v = QuadOf(value);
    int i = 0;
    for (; i + 4 <= n; i += 4) StoreQuad(row + i, v);
    for (; i < n; ++i) row[i] = value;
}

// out[i] = in[i] != 0 ? one : zero (monochrome words to colour).
inline void MonoToColorRow(uint32_t* out, const uint32_t* in, int n, uint32_t one, uint32_t zero) {
    const Quad o = QuadOf(one), z = QuadOf(zero), none = QuadOf(0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const Quad set = Quad(LoadQuad(in + i) != none);  // all ones where the word is set
        StoreQuad(out + i, (set & o) | (~set & z));
    }
    for (; i < n; ++i) out[i] = in[i] ? one : zero;
}

// out[i] = in[i] == background ? 1 : 0 (colour words to monochrome).
inline void ColorToMonoRow(uint32_t* out, const uint32_t* in, int n, uint32_t background) {
    const Quad bk = QuadOf(background), one = QuadOf(1);
    int i = 0;
    for (; i + 4 <= n; i += 4) StoreQuad(out + i, Quad(LoadQuad(in + i) == bk) & one);
    for (; i < n; ++i) out[i] = in[i] == background ? 1u : 0u;
}

}  // namespace ce::gfx
