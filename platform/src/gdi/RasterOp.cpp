// RasterOp - one row loop per truth table, chosen from a table at run time.
#include "gdi/RasterOp.h"

#include <array>
#include <cstddef>
#include <utility>

#include "gdi/PixelRow.h"

namespace ce::gdi {

namespace {

template <int T, int Bit>
constexpr bool B = (T >> Bit) & 1;

// The truth table as a tree of selections: first over D, then S, then P. With T fixed the
// compiler folds the constant branches, so SRCCOPY becomes a copy and SRCAND an and. W is
// one word or a Quad of four.
template <int T, typename W>
inline W Eval(W p, W s, W d) {
    const W none = d ^ d;
    auto leaf = [&](bool whenClear, bool whenSet) -> W {
        if (whenClear && whenSet) return ~none;
        if (whenClear) return ~d;
        if (whenSet) return d;
        return none;
    };
    const W t0 = leaf(B<T, 0>, B<T, 1>);  // P=0 S=0
    const W t1 = leaf(B<T, 2>, B<T, 3>);  // P=0 S=1
    const W t2 = leaf(B<T, 4>, B<T, 5>);  // P=1 S=0
    const W t3 = leaf(B<T, 6>, B<T, 7>);  // P=1 S=1
    const W u0 = (s & t1) | (~s & t0);
    const W u1 = (s & t3) | (~s & t2);
    return (p & u1) | (~p & u0);
}

// One Quad of the result at dst + i.
template <int T>
inline void Step(uint32_t* dst, const uint32_t* src, gfx::Quad p, gfx::Quad m, int i) {
    constexpr bool usesSource = RopUsesSource(uint8_t(T));
    if constexpr (T == 0xCC) {
        gfx::StoreQuad(dst + i, gfx::LoadQuad(src + i) & m);
    } else if constexpr (usesSource) {
        gfx::StoreQuad(dst + i, Eval<T>(p, gfx::LoadQuad(src + i), gfx::LoadQuad(dst + i)) & m);
    } else {
        gfx::StoreQuad(dst + i, Eval<T>(p, gfx::QuadOf(0), gfx::LoadQuad(dst + i)) & m);
    }
}

// Eight words a step, then four, then the rest one by one: the loop's own counting and
// branching costs as much as a step's work, so two steps share it. src never overlaps dst:
// a blit within one surface hands over a copy of its source row.
template <int T>
inline void Row(uint32_t* dst, const uint32_t* src, uint32_t pattern, int n, uint32_t mask) {
    constexpr bool usesSource = RopUsesSource(uint8_t(T));
    const gfx::Quad m = gfx::QuadOf(mask), p = gfx::QuadOf(pattern);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Step<T>(dst, src, p, m, i);
        Step<T>(dst, src, p, m, i + 4);
    }
    if (i + 4 <= n) {
        Step<T>(dst, src, p, m, i);
        i += 4;
    }
    for (; i < n; ++i) {
        if constexpr (T == 0xCC)
            dst[i] = src[i] & mask;
        else if constexpr (usesSource)
            dst[i] = Eval<T>(pattern, src[i], dst[i]) & mask;
        else
            dst[i] = Eval<T>(pattern, 0u, dst[i]) & mask;
    }
}

// A small image's blit is mostly rows of a few words: one call for all of them keeps the
// per-row work to the loop itself, and rows that lie end to end in both images (a whole
// image onto a whole image of its width) are one long row.
template <int T>
void Rect(uint32_t* dst, size_t dstStride, const uint32_t* src, size_t srcStride, uint32_t pattern,
          int w, int h, uint32_t mask) {
    if (h > 1 && RowsEndToEnd(w, dstStride, src ? srcStride : size_t(w))) {
        Row<T>(dst, src, pattern, w * h, mask);
        return;
    }
    for (int y = 0; y < h; ++y, dst += dstStride) {
        Row<T>(dst, src, pattern, w, mask);
        if (src) src += srcStride;
    }
}

template <std::size_t... I>
constexpr std::array<RopRowFn, 256> MakeRows(std::index_sequence<I...>) {
    return {&Row<int(I)>...};
}
template <std::size_t... I>
constexpr std::array<RopRectFn, 256> MakeRects(std::index_sequence<I...>) {
    return {&Rect<int(I)>...};
}

constexpr std::array<RopRowFn, 256> kRows = MakeRows(std::make_index_sequence<256>());
constexpr std::array<RopRectFn, 256> kRects = MakeRects(std::make_index_sequence<256>());

}  // namespace

RopRowFn RopRow(uint8_t t) {
    return kRows[t];
}

RopRectFn RopRect(uint8_t t) {
    return kRects[t];
}

}  // namespace ce::gdi
