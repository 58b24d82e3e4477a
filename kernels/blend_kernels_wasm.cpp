// The WebAssembly SIMD level of the blend kernels: 4 pixels at a time in 128-bit vectors,
// for the browser build (compiled with -msimd128). A module built with it runs only where
// the engine has SIMD, so there is nothing to detect at run time: the level is there
// whenever the build made it.
#include <cstdint>

#include "kernels/blend_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include "kernels/blend_templates.h"

namespace fogloom {
namespace {

struct WasmSimd128Ops {
    using V = v128_t;
    static constexpr int Width = 4;
    static V load(const std::uint32_t* p) { return wasm_v128_load(p); }
    static void store(std::uint32_t* p, V v) { wasm_v128_store(p, v); }
    static V splat(std::uint32_t x) { return wasm_i32x4_splat(static_cast<std::int32_t>(x)); }
    static V bitAnd(V a, V b) { return wasm_v128_and(a, b); }
    static V bitOr(V a, V b) { return wasm_v128_or(a, b); }
    static V bitXor(V a, V b) { return wasm_v128_xor(a, b); }
    // WebAssembly's andnot clears the bits of its second operand: a & ~b.
    static V andNot(V a, V b) { return wasm_v128_andnot(b, a); }
    static V equal(V a, V b) { return wasm_i32x4_eq(a, b); }
    // (a + b + 1) >> 1 in every byte: the rounding-up average.
    static V avgUp(V a, V b) { return wasm_u8x16_avgr(a, b); }
    static V choose(V k, V a, V b) { return wasm_v128_bitselect(a, b, k); }
    static bool any(V v) { return wasm_v128_any_true(v); }
    static V blendScaled(V t, V s, int f) {
        const V keepWeight = wasm_i16x8_splat(static_cast<std::int16_t>(256 - f));
        const V takeWeight = wasm_i16x8_splat(static_cast<std::int16_t>(f));
        // Both products and their sum stay below 65536, and the sum shifted down below 256:
        // 16-bit lanes hold them exactly, and the signed narrowing never saturates.
        const V low = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(t), keepWeight),
                                                    wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(s), takeWeight)),
                                     8);
        const V high = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(t), keepWeight),
                                                     wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(s), takeWeight)),
                                      8);
        return wasm_u8x16_narrow_i16x8(low, high);
    }
};

}  // namespace

const BlendKernels* wasmSimd128BlendKernels() {
    static constexpr BlendKernels kernels = blendKernelsOf<WasmSimd128Ops, 2>(KernelLevel::WasmSimd128);
    return &kernels;
}

}  // namespace fogloom

#else

namespace fogloom {
const BlendKernels* wasmSimd128BlendKernels() { return nullptr; }
}  // namespace fogloom

#endif
