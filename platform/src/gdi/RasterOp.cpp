// RasterOp - one row loop per truth table, chosen from a table at run time.
#include "gdi/RasterOp.h"

#include <array>
#include <cstddef>
#include <utility>

namespace ce::gdi {

namespace {

template <int T, int Bit>
constexpr bool B = (T >> Bit) & 1;

// The truth table as a tree of selections: first over D, then S, then P. With T fixed the
// compiler folds the constant branches, so SRCCOPY becomes a copy and SRCAND an and.
template <int T>
inline uint32_t Eval(uint32_t p, uint32_t s, uint32_t d) {
    auto leaf = [d](bool whenClear, bool whenSet) -> uint32_t {
        return (whenClear ? ~d : 0u) | (whenSet ? d : 0u);
    };
    const uint32_t t0 = leaf(B<T, 0>, B<T, 1>);  // P=0 S=0
    const uint32_t t1 = leaf(B<T, 2>, B<T, 3>);  // P=0 S=1
    const uint32_t t2 = leaf(B<T, 4>, B<T, 5>);  // P=1 S=0
    const uint32_t t3 = leaf(B<T, 6>, B<T, 7>);  // P=1 S=1
    const uint32_t u0 = (s & t1) | (~s & t0);
    const uint32_t u1 = (s & t3) | (~s & t2);
    return (p & u1) | (~p & u0);
}

template <int T>
void Row(uint32_t* dst, const uint32_t* src, uint32_t pattern, int n, uint32_t mask) {
    constexpr bool usesSource = ((T >> 2) ^ T) & 0x33;
    if constexpr (T == 0xCC) {
        for (int i = 0; i < n; ++i) dst[i] = src[i] & mask;
    } else if constexpr (usesSource) {
        for (int i = 0; i < n; ++i) dst[i] = Eval<T>(pattern, src[i], dst[i]) & mask;
    } else {
        for (int i = 0; i < n; ++i) dst[i] = Eval<T>(pattern, 0, dst[i]) & mask;
    }
}

template <std::size_t... I>
constexpr std::array<RopRowFn, 256> MakeTable(std::index_sequence<I...>) {
    return {&Row<int(I)>...};
}

constexpr std::array<RopRowFn, 256> kRows = MakeTable(std::make_index_sequence<256>());

}  // namespace

RopRowFn RopRow(uint8_t t) { return kRows[t]; }

}  // namespace ce::gdi
