// The AVX-512BW level of the blend kernels: 16 pixels to a vector. Only the functions below
// are compiled for AVX-512F and AVX-512BW; they run only after blendKernels has seen that the
// processor has both and that the operating system saves the opmask and ZMM registers. This
// file includes nothing with inline code of its own beyond the kernels, so no AVX-512
// instruction can reach a function that other files share.
#include <cstdint>
#include <cstring>

#include "kernels/blend_kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define FOGLOOM_BUILD_AVX512BW 1
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif
#endif

#if defined(FOGLOOM_BUILD_AVX512BW)

#include "kernels/blend_templates.h"

namespace fogloom {
namespace {

struct Avx512BwOps {
    using V = __m512i;
    static constexpr int Width = 16;
    static V load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static void store(std::uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V splat(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
    // The bitwise operations through the compiler's vector operators: the intrinsics of some
    // compilers start from an undefined vector that -Wmaybe-uninitialized reports.
    static V bitAnd(V a, V b) { return a & b; }
    static V bitOr(V a, V b) { return a | b; }
    static V bitXor(V a, V b) { return a ^ b; }
    static V andNot(V a, V b) { return ~a & b; }
    static V equal(V a, V b) { return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1)); }
    static V avgUp(V a, V b) { return _mm512_avg_epu8(a, b); }
    // Bit by bit: k ? a : b.
    static V choose(V k, V a, V b) { return _mm512_ternarylogic_epi32(k, a, b, 0xCA); }
    static bool any(V v) { return _mm512_test_epi32_mask(v, v) != 0; }
    static V blendScaled(V t, V s, int f) {
        const __m512i zero = _mm512_setzero_si512();
        const __m512i keepWeight = _mm512_set1_epi16(static_cast<short>(256 - f));
        const __m512i takeWeight = _mm512_set1_epi16(static_cast<short>(f));
        // Unpacking and packing both work within each 128-bit quarter, so the pixels come
        // back in their places. Both products and their sum stay below 65536.
        const __m512i low =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(t, zero), keepWeight),
                                               _mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), takeWeight)),
                              8);
        const __m512i high =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(t, zero), keepWeight),
                                               _mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), takeWeight)),
                              8);
        return _mm512_packus_epi16(low, high);
    }
};

constexpr BlendKernels avx512BwKernels = blendKernelsOf<Avx512BwOps, 2>(KernelLevel::Avx512Bw);

}  // namespace
}  // namespace fogloom

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace fogloom {
const BlendKernels* avx512BwBlendKernels() { return &avx512BwKernels; }
}  // namespace fogloom

#else

namespace fogloom {
const BlendKernels* avx512BwBlendKernels() { return nullptr; }
}  // namespace fogloom

#endif
