/*
 * Selects the table of blend kernels the program runs: a portable one, or one built for SSE2,
 * AVX2, AVX-512BW or WebAssembly SIMD. kernelLevelMissing is the single test of whether a level
 * can run. It first asks whether this build made that level's table, then, for AVX2 and AVX-512BW,
 * consults the cpuid and xgetbv result that levelSupport reads once. blendKernels hands out a
 * table only when that reason is empty. detectBestLevel walks the levels from widest down to SSE2
 * and falls back to Portable, and bestKernelLevel and bestBlendKernels keep that choice in
 * function statics from the first call on.
 */
#include "kernels/blend_kernels.h"

#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#include "kernels/blend_templates.h"

namespace fogloom {
namespace {

#if defined(__SSE2__)
// Each V holds four 32-bit pixels, loaded and stored without any alignment requirement.
struct Sse2Ops {
    using V = __m128i;
    static constexpr int Width = 4;
    static V load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V splat(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    static V bitAnd(V a, V b) { return _mm_and_si128(a, b); }
    static V bitOr(V a, V b) { return _mm_or_si128(a, b); }
    static V bitXor(V a, V b) { return _mm_xor_si128(a, b); }
    static V andNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    // Per byte, (a + b + 1) >> 1, the average rounded up: 3 and 4 give 4.
    static V avgUp(V a, V b) { return _mm_avg_epu8(a, b); }
    // Bitwise select: where k's bits are set the result takes a, elsewhere b, so k should be a
    // whole-lane mask such as equal returns.
    static V choose(V k, V a, V b) { return _mm_or_si128(_mm_and_si128(k, a), _mm_andnot_si128(k, b)); }
    // True when any byte's top bit is set, which for an equal mask means at least one lane
    // matched.
    static bool any(V v) { return _mm_movemask_epi8(v) != 0; }
    // Mixes t and s per byte as (t*(256-f) + s*f) >> 8, which keeps within 16 bits for f from 0 to
    // 256. For t=200, s=100, f=64: 38400 + 6400 = 44800, giving 175.
    static V blendScaled(V t, V s, int f) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i keepWeight = _mm_set1_epi16(static_cast<short>(256 - f));
        const __m128i takeWeight = _mm_set1_epi16(static_cast<short>(f));
        // Both products and their sum stay below 65536: 16-bit lanes hold them exactly.
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), keepWeight),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), takeWeight)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), keepWeight),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), takeWeight)),
                                            8);
        // Every 16-bit result is at most 255, so the saturating pack loses nothing.
        return _mm_packus_epi16(low, high);
    }
};
#endif

// What this processor and its operating system let the program run, read once from cpuid
// and from the register state the system saves on a thread switch (xgetbv): a processor
// with AVX-512 under a system that does not save the opmask and ZMM registers must not run
// those instructions. An empty reason means the level can run.
struct LevelSupport {
    // These stay when the processor can't be queried, so both wide x86 levels then report a reason
    // and are refused.
    const char* avx2Missing = "this build does not make x86 kernels";
    const char* avx512BwMissing = "this build does not make x86 kernels";
};

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

// May run only when cpuid reports OSXSAVE, which readLevelSupport checks first.
std::uint64_t savedRegisterState() {
    std::uint32_t low = 0, high = 0;
    // XCR0, through the instruction itself: its intrinsic would need a target option.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

LevelSupport readLevelSupport() {
    LevelSupport support;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 7 holds the AVX2 and AVX-512 flags, so a processor whose highest leaf is below 7 can't
    // report them.
    if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d)) {
        support.avx2Missing = support.avx512BwMissing = "the processor does not report its extended features";
        return support;
    }
    const bool osSavesRegisters = (c & bit_OSXSAVE) != 0;
    const bool avx = (c & bit_AVX) != 0;
    __cpuid_count(7, 0, a, b, c, d);
    const bool avx2 = avx && (b & bit_AVX2) != 0;
    const bool avx512Bw = (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0;
    // Without OSXSAVE, xgetbv itself may not run, so the state counts as nothing saved and both
    // levels are refused.
    const std::uint64_t state = osSavesRegisters ? savedRegisterState() : 0;
    constexpr std::uint64_t XmmYmm = 0x6;      // the SSE and AVX registers
    constexpr std::uint64_t OpmaskZmm = 0xE0;  // the opmask registers, the upper ZMM halves, ZMM16..31
    auto saved = [&](std::uint64_t parts) { return (state & parts) == parts; };
    if (!avx2)
        support.avx2Missing = "the processor has no AVX2";
    else if (!saved(XmmYmm))
        support.avx2Missing = "the operating system does not save the AVX registers";
    else
        support.avx2Missing = "";
    if (!avx512Bw)
        support.avx512BwMissing = "the processor has no AVX-512BW";
    else if (!saved(XmmYmm | OpmaskZmm))
        support.avx512BwMissing = "the operating system does not save the AVX-512 opmask and ZMM registers";
    else
        support.avx512BwMissing = "";
    return support;
}
#else
LevelSupport readLevelSupport() { return {}; }
#endif

const LevelSupport& levelSupport() {
    // Read on first use; a function-local static is initialized once, even with several threads.
    static const LevelSupport support = readLevelSupport();
    return support;
}

// The one place that decides which level runs.
KernelLevel detectBestLevel() {
    // A level counts only if blendKernels hands back a table, meaning the build made it and this
    // machine can run it.
    for (const KernelLevel level :
         {KernelLevel::WasmSimd128, KernelLevel::Avx512Bw, KernelLevel::Avx2, KernelLevel::Sse2})
        if (blendKernels(level) != nullptr) return level;
    return KernelLevel::Portable;
}

}  // namespace

const BlendKernels* portableBlendKernels() {
    static constexpr BlendKernels kernels = blendKernelsOf<PairOps, 2>(KernelLevel::Portable);
    return &kernels;
}

const BlendKernels* sse2BlendKernels() {
#if defined(__SSE2__)
    static constexpr BlendKernels kernels = blendKernelsOf<Sse2Ops, 2>(KernelLevel::Sse2);
    return &kernels;
#else
    return nullptr;
#endif
}

// An empty string means the level can run; otherwise the text says why not. A value outside the
// enumeration gives "no such level".
const char* kernelLevelMissing(KernelLevel level) {
    switch (level) {
        case KernelLevel::Portable: return "";
        case KernelLevel::Sse2:
            return sse2BlendKernels() != nullptr ? "" : "this build is not for a processor with SSE2";
        case KernelLevel::Avx2:
            if (avx2BlendKernels() == nullptr) return "this build does not make AVX2 kernels";
            return levelSupport().avx2Missing;
        case KernelLevel::Avx512Bw:
            if (avx512BwBlendKernels() == nullptr) return "this build does not make AVX-512BW kernels";
            return levelSupport().avx512BwMissing;
        case KernelLevel::WasmSimd128:
            return wasmSimd128BlendKernels() != nullptr ? "" : "this build is not for WebAssembly with SIMD";
    }
    return "no such level";
}

const char* kernelLevelName(KernelLevel level) {
    switch (level) {
        case KernelLevel::Portable: return "portable";
        case KernelLevel::Sse2: return "sse2";
        case KernelLevel::Avx2: return "avx2";
        case KernelLevel::Avx512Bw: return "avx512bw";
        case KernelLevel::WasmSimd128: return "wasm_simd128";
    }
    return "unknown";
}

const BlendKernels* blendKernels(KernelLevel level) {
    // Only a level with no reason against it gets a table, so AVX kernels that the build made but
    // this processor can't run are never returned.
    if (kernelLevelMissing(level)[0] != '\0') return nullptr;
    switch (level) {
        case KernelLevel::Portable: return portableBlendKernels();
        case KernelLevel::Sse2: return sse2BlendKernels();
        case KernelLevel::Avx2: return avx2BlendKernels();
        case KernelLevel::Avx512Bw: return avx512BwBlendKernels();
        case KernelLevel::WasmSimd128: return wasmSimd128BlendKernels();
    }
    return nullptr;
}

KernelLevel bestKernelLevel() {
    static const KernelLevel level = detectBestLevel();
    return level;
}

const BlendKernels& bestBlendKernels() {
    // The dereference holds: bestKernelLevel returns either a level for which blendKernels gave a
    // table, or Portable, whose table always exists.
    static const BlendKernels& kernels = *blendKernels(bestKernelLevel());
    return kernels;
}

}  // namespace fogloom
