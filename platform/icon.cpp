#include "platform/icon.h"

#include <algorithm>
#include <array>

namespace fogloom::platform {
namespace {

constexpr int D = IconDesignSize;
using Design = std::array<std::uint32_t, D * D>;

// One square of the design: centred on (cx, cy), reaching `s` units each way, with a rim two
// units wide.
void drawSquare(Design& design, int cx, int cy, int s, std::uint32_t rim, std::uint32_t inside) {
    for (int y = cy - s; y <= cy + s; ++y)
        for (int x = cx - s; x <= cx + s; ++x) {
            if (x < 0 || y < 0 || x >= D || y >= D) continue;
            const bool edge = x < cx - s + 2 || x > cx + s - 2 || y < cy - s + 2 || y > cy + s - 2;
            design[static_cast<std::size_t>(y * D + x)] = edge ? rim : inside;
        }
}

Design drawDesign() {
    Design design{};  // black
    drawSquare(design, 11, 20, 8, 0x5A5A5A, 0x2E2E2E);
    drawSquare(design, 20, 11, 9, 0xFFFFFF, 0x7F7F7F);
    return design;
}

// How much of design unit `u` the output pixel `p` covers, measured so that a whole unit is
// `size` and a whole pixel is 32: pixel p spans [32p, 32p + 32), unit u spans [size·u, size·u + size).
int overlap(int p, int u, int size) {
    const int from = std::max(p * D, u * size);
    const int to = std::min((p + 1) * D, (u + 1) * size);
    return std::max(0, to - from);
}

}  // namespace

std::vector<std::uint32_t> drawIcon(int size) {
    if (size < 1 || size > 4096) return {};
    static const Design design = drawDesign();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    // The weights of one pixel add up to 32 · 32, whatever the size.
    constexpr std::uint64_t Area = D * D;
    for (int py = 0; py < size; ++py) {
        // The design units this row of pixels touches.
        const int v0 = py * D / size;
        const int v1 = std::min(D - 1, ((py + 1) * D - 1) / size);
        for (int px = 0; px < size; ++px) {
            const int u0 = px * D / size;
            const int u1 = std::min(D - 1, ((px + 1) * D - 1) / size);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int v = v0; v <= v1; ++v) {
                const int wy = overlap(py, v, size);
                for (int u = u0; u <= u1; ++u) {
                    const std::uint64_t w = static_cast<std::uint64_t>(wy) * overlap(px, u, size);
                    const std::uint32_t c = design[static_cast<std::size_t>(v * D + u)];
                    sum[0] += w * ((c >> 16) & 0xFF);
                    sum[1] += w * ((c >> 8) & 0xFF);
                    sum[2] += w * (c & 0xFF);
                }
            }
            std::uint32_t out = 0;
            for (const std::uint64_t s : sum) out = (out << 8) | static_cast<std::uint32_t>((s + Area / 2) / Area);
            pixels[static_cast<std::size_t>(py) * size + px] = out;
        }
    }
    return pixels;
}

}  // namespace fogloom::platform
