// The row kernels behind the Alpha blits and the blur, one set per instruction level, and the
// choice of the fastest set this processor runs. Each set computes exactly the same pixels;
// they differ only in how many pixels one instruction handles.
//
// The blur rows work on prepared source rows ("folded" rows): every pixel's blue, green and
// red turned into 255 minus their value, the top byte 0. In that form one Alpha blend with
// alpha 63, whose exact rule t + floor((s - t) / 4) is floor((3t + s) / 4), becomes two
// rounding-up byte averages: with u = 255 - t and v = 255 - s,
// 255 - result = ceil((3u + v) / 4) = avg(avg(u, v), u), where avg(a, b) = ceil((a + b) / 2).
// (When u + v is odd, 3u + v is odd too, so the inner rounding never moves the outer one.)
// The mask colour folds to FoldedMask and no other pixel does, so a folded row also tells
// where a blend must leave the target alone: at FoldedMask, which is also what a folded row
// holds beyond the source's edge.
#pragma once

#include <cstdint>

namespace fogloom {

enum class KernelLevel {
    Portable,     // plain C++, two pixels at a time in 64-bit words
    Sse2,         // 4 pixels at a time; every x86-64 processor has it
    Avx2,         // 8 pixels at a time, where the processor and the system have it
    Avx512Bw,     // 16 pixels at a time, where the processor and the system have it
    WasmSimd128,  // 4 pixels at a time, in the browser build (WebAssembly SIMD)
};

inline constexpr KernelLevel KernelLevels[] = {KernelLevel::Portable, KernelLevel::Sse2, KernelLevel::Avx2,
                                               KernelLevel::Avx512Bw, KernelLevel::WasmSimd128};

// The mask colour 0xFF00FF once folded, whatever its top byte was.
inline constexpr std::uint32_t FoldedMask = 0x0000FF00;
// How far beyond the last target column of a blur call the folded rows must be readable:
// the kernels finish a row with a whole block of pixels (up to 128) and throw away what
// lies beyond it, and a blend reaches two columns to the right.
inline constexpr int FoldedRowSlack = 128 + 2;

struct BlendKernels {
    KernelLevel level;
    // The Alpha rule over one row for alpha 0..255 (see alphaRow in kernels/blit.h).
    void (*alphaRow)(std::uint32_t* target, const std::uint32_t* source, int count, int alpha);
    // Folds `count` source pixels into `folded` and, when `copy` is not nullptr, copies them
    // there as they are. True when some source pixel is the mask colour.
    bool (*foldSourceRow)(const std::uint32_t* source, int count, std::uint32_t* folded, std::uint32_t* copy);
    // The blur's blends with alpha 63 on pixels [0, end) of `lines` (1 or 2) target rows
    // side by side, targets[0] and the row below it: `passes` times, for source columns
    // x + 2, x + 1, x (outer) and the rows below, level with and above each target row
    // (inner), one blend each. rows[i] is the folded source row above targets[0] plus i
    // (lines + 2 of them), readable up to column end + FoldedRowSlack and FoldedMask beyond
    // the source's width. On [0, cleanEnd)
    // every one of those source pixels takes part (no FoldedMask there), so no blend needs
    // the check; from cleanEnd on a blend leaves a pixel alone where its source is FoldedMask.
    void (*blurLines)(std::uint32_t* const targets[2], const std::uint32_t* const rows[4], int lines, int cleanEnd,
                      int end, int passes);
};

// The set for a level, or nullptr when this build, this processor or its operating system
// lacks the level.
const BlendKernels* blendKernels(KernelLevel level);
// Why blendKernels gives nullptr for a level ("" when it does not).
const char* kernelLevelMissing(KernelLevel level);
// A short name for a level: "portable", "sse2", "avx2", "avx512bw", "wasm_simd128".
const char* kernelLevelName(KernelLevel level);
// The fastest level available, settled once per process from the processor's features.
KernelLevel bestKernelLevel();
// The set of that level: what alphaRow, blitPixels and blurPixels use.
const BlendKernels& bestBlendKernels();

// Defined in the files that instantiate each level; nullptr where a level isn't built.
const BlendKernels* portableBlendKernels();
const BlendKernels* sse2BlendKernels();
const BlendKernels* avx2BlendKernels();
const BlendKernels* avx512BwBlendKernels();
const BlendKernels* wasmSimd128BlendKernels();

}  // namespace fogloom
