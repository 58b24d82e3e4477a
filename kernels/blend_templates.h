// The row kernels of kernels/blend_kernels.h written once over a vector type. Each file that
// builds one instruction level includes this header after it has chosen its instructions,
// and supplies an Ops struct with these static members:
//
//   V, Width                       the vector type and how many 32-bit pixels it holds
//   load(p), store(p, v)           unaligned loads and stores of Width pixels
//   splat(x)                       x in every pixel
//   bitAnd, bitOr, bitXor          bitwise operations
//   andNot(a, b)                   ~a & b
//   equal(a, b)                    all ones in pixels where a == b, else 0
//   avgUp(a, b)                    ceil((a + b) / 2) in every byte
//   choose(k, a, b)                a where k is all ones, b where k is 0
//   any(v)                         whether some bit is set
//   blendScaled(t, s, f)           (t * (256 - f) + s * f) >> 8 in every byte, f in 1..256
//
// Everything here lives in an unnamed namespace: each including file gets its own copy,
// compiled for its own instructions, and none of them leaks to another file.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/blend_kernels.h"

namespace fogloom {
namespace {

// One pixel at a time in a 32-bit word; also finishes the rows the vector levels leave over.
struct ScalarOps {
    using V = std::uint32_t;
    static constexpr int Width = 1;
    static V load(const std::uint32_t* p) { return *p; }
    static void store(std::uint32_t* p, V v) { *p = v; }
    static V splat(std::uint32_t x) { return x; }
    static V bitAnd(V a, V b) { return a & b; }
    static V bitOr(V a, V b) { return a | b; }
    static V bitXor(V a, V b) { return a ^ b; }
    static V andNot(V a, V b) { return ~a & b; }
    static V equal(V a, V b) { return a == b ? ~V{0} : V{0}; }
    // a + b = (a | b) + (a & b), so ceil((a + b) / 2) = (a | b) - floor((a ^ b) / 2), byte by byte.
    static V avgUp(V a, V b) { return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu); }
    static V choose(V k, V a, V b) { return (k & a) | (~k & b); }
    static bool any(V v) { return v != 0; }
    static V blendScaled(V t, V s, int f) {
        const auto keepWeight = static_cast<std::uint32_t>(256 - f), takeWeight = static_cast<std::uint32_t>(f);
        V out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t tc = (t >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
            out |= ((tc * keepWeight + sc * takeWeight) >> 8) << shift;
        }
        return out;
    }
};

// Two pixels at a time in a 64-bit word, for machines without vector instructions here.
struct PairOps {
    using V = std::uint64_t;
    static constexpr int Width = 2;
    static constexpr V LowHalf = 0xFFFFFFFFu;
    static V load(const std::uint32_t* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(std::uint32_t* p, V v) { std::memcpy(p, &v, sizeof v); }
    static V splat(std::uint32_t x) { return (V{x} << 32) | x; }
    static V bitAnd(V a, V b) { return a & b; }
    static V bitOr(V a, V b) { return a | b; }
    static V bitXor(V a, V b) { return a ^ b; }
    static V andNot(V a, V b) { return ~a & b; }
    static V equal(V a, V b) {
        const V d = a ^ b;
        return ((d & LowHalf) == 0 ? LowHalf : 0) | ((d >> 32) == 0 ? LowHalf << 32 : 0);
    }
    static V avgUp(V a, V b) { return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7F7F7F7F7Fu); }
    static V choose(V k, V a, V b) { return (k & a) | (~k & b); }
    static bool any(V v) { return v != 0; }
    static V blendScaled(V t, V s, int f) {
        const auto keepWeight = static_cast<V>(256 - f), takeWeight = static_cast<V>(f);
        V out = 0;
        for (int shift = 0; shift < 64; shift += 8) {
            const V tc = (t >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
            out |= ((tc * keepWeight + sc * takeWeight) >> 8) << shift;
        }
        return out;
    }
};

constexpr std::uint32_t ColourBits = 0x00FFFFFF;

// One Alpha blend with alpha 63 on folded values (see kernels/blend_kernels.h).
template <class Ops>
inline typename Ops::V blendQuarterFolded(typename Ops::V u, typename Ops::V n) {
    return Ops::avgUp(Ops::avgUp(u, n), u);
}

template <class Ops>
void alphaRowKernel(std::uint32_t* target, const std::uint32_t* source, int count, int alpha) {
    using V = typename Ops::V;
    const V colour = Ops::splat(ColourBits);
    int i = 0;
    if (alpha == 63) {
        const V foldedMask = Ops::splat(FoldedMask);
        for (; i + Ops::Width <= count; i += Ops::Width) {
            const V t = Ops::load(target + i);
            const V v = Ops::andNot(Ops::load(source + i), colour);
            const V blended = Ops::bitXor(blendQuarterFolded<Ops>(Ops::andNot(t, colour), v), colour);
            Ops::store(target + i, Ops::choose(Ops::equal(v, foldedMask), t, blended));
        }
    } else {
        const V mask = Ops::splat(0x00FF00FF);
        const int factor = alpha + 1;
        for (; i + Ops::Width <= count; i += Ops::Width) {
            const V t = Ops::load(target + i);
            const V s = Ops::load(source + i);
            const V blended = Ops::bitAnd(Ops::blendScaled(t, s, factor), colour);
            Ops::store(target + i, Ops::choose(Ops::equal(Ops::bitAnd(s, colour), mask), t, blended));
        }
    }
    if constexpr (Ops::Width > 1) alphaRowKernel<ScalarOps>(target + i, source + i, count - i, alpha);
}

template <class Ops, bool Copy>
bool foldSourceRowOf(const std::uint32_t* source, int count, std::uint32_t* folded, std::uint32_t* copy) {
    using V = typename Ops::V;
    const V colour = Ops::splat(ColourBits);
    const V foldedMask = Ops::splat(FoldedMask);
    V found = Ops::splat(0);
    int i = 0;
    for (; i + Ops::Width <= count; i += Ops::Width) {
        const V s = Ops::load(source + i);
        const V v = Ops::andNot(s, colour);
        Ops::store(folded + i, v);
        if constexpr (Copy) Ops::store(copy + i, s);
        found = Ops::bitOr(found, Ops::equal(v, foldedMask));
    }
    bool anyMask = Ops::any(found);
    for (; i < count; ++i) {
        if constexpr (Copy) copy[i] = source[i];
        folded[i] = ~source[i] & ColourBits;
        anyMask = anyMask || folded[i] == FoldedMask;
    }
    return anyMask;
}

template <class Ops>
bool foldSourceRowKernel(const std::uint32_t* source, int count, std::uint32_t* folded, std::uint32_t* copy) {
    return copy != nullptr ? foldSourceRowOf<Ops, true>(source, count, folded, copy)
                           : foldSourceRowOf<Ops, false>(source, count, folded, copy);
}

// The blur's blocks. A block blends Lines target rows (1 or 2) at once, Blocks runs of
// Ops::Width pixels side by side in each: every pixel's 18 blends form one chain of
// dependent steps, and only many independent chains at once keep the processor's vector
// units busy. out[l] points at the block's first pixel in line l; rows[i] + x is the folded
// source row above line 0 plus i at the block's first column. The nine source pixels of a
// target pixel, in blend order: source column x + 2, x + 1, x (outer), and for each the row
// below, level with and above the target row (inner): the blits at dx -2..0, dy -1..1.
// Passes is the number of rounds when known when compiling, 0 when `passes` says it.

// A block all of whose blends happen: no source pixel of it is the mask colour or beyond an
// edge.
template <class Ops, int Lines, int Blocks, int Passes>
[[gnu::always_inline]] inline void blurCleanBlock(std::uint32_t* const out[], const std::uint32_t* const rows[], int x,
                                                  int passes) {
    using V = typename Ops::V;
    constexpr int W = Ops::Width;
    const V colour = Ops::splat(ColourBits);
    V u[Lines][Blocks];
    // Every blend here happens, so the top byte ends as 0: fold it to 0 at once.
#pragma GCC unroll 2
    for (int l = 0; l < Lines; ++l)
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b) u[l][b] = Ops::andNot(Ops::load(out[l] + b * W), colour);
    const int rounds = Passes > 0 ? Passes : passes;
#pragma GCC unroll 2
    for (int pass = 0; pass < rounds; ++pass) {
        // The source pixels are read again in every pass, straight into the blends: kept
        // from the first pass they would outnumber the registers, and the chains' values
        // would go out to memory and back instead.
        const std::uint32_t* from[Lines + 2];
#pragma GCC unroll 4
        for (int i = 0; i < Lines + 2; ++i) {
            from[i] = rows[i];
            __asm__("" : "+r"(from[i]));
        }
#pragma GCC unroll 9
        for (int j = 0; j < 9; ++j) {
            const int column = x + 2 - j / 3;
            const int below = 2 - j % 3;
#pragma GCC unroll 2
            for (int l = 0; l < Lines; ++l)
#pragma GCC unroll 8
                for (int b = 0; b < Blocks; ++b)
                    u[l][b] = blendQuarterFolded<Ops>(u[l][b], Ops::load(from[l + below] + column + b * W));
        }
    }
#pragma GCC unroll 2
    for (int l = 0; l < Lines; ++l)
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b) Ops::store(out[l] + b * W, Ops::bitXor(u[l][b], colour));
}

// One run of Ops::Width pixels a line where a blend may have to leave a pixel alone.
template <class Ops, int Lines>
[[gnu::always_inline]] inline void blurKeepingBlock(std::uint32_t* const out[], const std::uint32_t* const rows[],
                                                    int x, int passes) {
    using V = typename Ops::V;
    const V colour = Ops::splat(ColourBits);
    const V foldedMask = Ops::splat(FoldedMask);
    V u[Lines];
#pragma GCC unroll 2
    for (int l = 0; l < Lines; ++l) {
        V keptByAll = Ops::splat(~std::uint32_t{0});
#pragma GCC unroll 9
        for (int j = 0; j < 9; ++j)
            keptByAll = Ops::bitAnd(keptByAll, Ops::equal(Ops::load(rows[l + 2 - j % 3] + x + 2 - j / 3), foldedMask));
        // A pixel that some blend reaches ends with a top byte of 0, one that none reaches
        // keeps its own; the blends themselves keep a top byte of 0 at 0.
        u[l] = Ops::bitAnd(Ops::bitXor(Ops::load(out[l]), colour), Ops::bitOr(keptByAll, colour));
    }
    for (int pass = 0; pass < passes; ++pass) {
#pragma GCC unroll 9
        for (int j = 0; j < 9; ++j) {
#pragma GCC unroll 2
            for (int l = 0; l < Lines; ++l) {
                const V n = Ops::load(rows[l + 2 - j % 3] + x + 2 - j / 3);
                u[l] = Ops::choose(Ops::equal(n, foldedMask), u[l], blendQuarterFolded<Ops>(u[l], n));
            }
        }
    }
#pragma GCC unroll 2
    for (int l = 0; l < Lines; ++l) Ops::store(out[l], Ops::bitXor(u[l], colour));
}

// A block over the last `count` pixels of a stretch, fewer than it holds: it works on copies
// of those target pixels, so that no target pixel beyond them is read or written. The source
// rows are readable that far (FoldedRowSlack), and what the block computes there is thrown
// away.
template <class Ops, int Lines, int Blocks, bool Clean>
[[gnu::always_inline]] inline void blurShortBlock(std::uint32_t* const targets[], const std::uint32_t* const rows[],
                                                  int x, int count, int passes) {
    constexpr int Pixels = Blocks * Ops::Width;
    std::uint32_t spare[Lines][Pixels] = {};
    std::uint32_t* out[Lines];
    for (int l = 0; l < Lines; ++l) {
        std::memcpy(spare[l], targets[l] + x, static_cast<std::size_t>(count) * 4);
        out[l] = spare[l];
    }
    if constexpr (Clean)
        blurCleanBlock<Ops, Lines, Blocks, 0>(out, rows, x, passes);
    else
        blurKeepingBlock<Ops, Lines>(out, rows, x, passes);
    for (int l = 0; l < Lines; ++l) std::memcpy(targets[l] + x, spare[l], static_cast<std::size_t>(count) * 4);
}

template <class Ops, int Lines, int Blocks, int Passes>
[[gnu::always_inline]] inline void blurCleanStretch(std::uint32_t* const targets[], const std::uint32_t* const rows[],
                                                    int cleanEnd, int passes) {
    constexpr int Pixels = Blocks * Ops::Width;
    int x = 0;
    for (; x + Pixels <= cleanEnd; x += Pixels) {
        std::uint32_t* out[Lines];
        for (int l = 0; l < Lines; ++l) out[l] = targets[l] + x;
        blurCleanBlock<Ops, Lines, Blocks, Passes>(out, rows, x, passes);
    }
    if (x < cleanEnd) blurShortBlock<Ops, Lines, Blocks, true>(targets, rows, x, cleanEnd - x, passes);
}

template <class Ops, int Lines, int Blocks>
void blurLinesOf(std::uint32_t* const targets[], const std::uint32_t* const rows[], int cleanEnd, int end, int passes) {
    if (passes == 2)
        blurCleanStretch<Ops, Lines, Blocks, 2>(targets, rows, cleanEnd, passes);
    else
        blurCleanStretch<Ops, Lines, Blocks, 0>(targets, rows, cleanEnd, passes);
    int x = cleanEnd;
    for (; x + Ops::Width <= end; x += Ops::Width) {
        std::uint32_t* out[Lines];
        for (int l = 0; l < Lines; ++l) out[l] = targets[l] + x;
        blurKeepingBlock<Ops, Lines>(out, rows, x, passes);
    }
    if (x < end) blurShortBlock<Ops, Lines, 1, false>(targets, rows, x, end - x, passes);
}

// Blocks: how many runs of pixels a line's clean blocks blend side by side at this level
// (with two lines at once, twice as many chains).
template <class Ops, int Blocks>
void blurLinesKernel(std::uint32_t* const targets[2], const std::uint32_t* const rows[4], int lines, int cleanEnd,
                     int end, int passes) {
    if (passes <= 0 || end <= 0) return;
    if (lines == 2)
        blurLinesOf<Ops, 2, Blocks>(targets, rows, cleanEnd, end, passes);
    else
        blurLinesOf<Ops, 1, 2 * Blocks>(targets, rows, cleanEnd, end, passes);
}

template <class Ops, int Blocks>
constexpr BlendKernels blendKernelsOf(KernelLevel level) {
    static_assert(2 * Blocks * Ops::Width + 2 <= FoldedRowSlack, "a block reaches beyond the folded rows");
    return BlendKernels{level, alphaRowKernel<Ops>, foldSourceRowKernel<Ops>, blurLinesKernel<Ops, Blocks>};
}

}  // namespace
}  // namespace fogloom
