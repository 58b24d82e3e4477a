/*
 * Clipped drawing on PixelView surfaces: box fills, blits in three modes, copying a rectangle out
 * into an Image, and a per-pixel reference for the Alpha rule. The fill and the blit clip against
 * the target's edges and return the RowSpan of rows they touched, which is empty when nothing is
 * drawn. Alpha rows go to the fastest BlendKernels set, so every level produces the pixels that
 * alphaPixelReference gives.
 */
#include "kernels/blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernels/blend_kernels.h"
#include "kernels/coords.h"

namespace fogloom {

// Corners may come in either order and are swapped, then clipped; for example, x1 = -5 and x2 = 3
// on a width of 10 fill columns 0..3.
RowSpan fillBoxPixels(const PixelView& target, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    if (target.empty()) return {};
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= target.width || y1 >= target.height) return {};
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, target.width - 1);
    y2 = std::min(y2, target.height - 1);
    for (int y = y1; y <= y2; ++y) target.setRun(y, x1, x2, colour);
    return {y1, y2};
}

std::uint32_t alphaPixelReference(std::uint32_t target, std::uint32_t source, int alpha) {
    if (isMaskPixel(source)) return target;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int t = static_cast<int>((target >> shift) & 0xFF);
        const int s = static_cast<int>((source >> shift) & 0xFF);
        // Per channel this gives t + floor((s - t)(alpha + 1) / 256), and the top byte ends as 0.
        // With alpha 63, t = 0 and s = 255 gives 63, while t = 255 and s = 0 gives step -64, so
        // 191.
        const int scaled = (s - t) * (alpha + 1);
        // floor division by 256, rounding towards minus infinity
        const int step = scaled >= 0 ? scaled / 256 : -((-scaled + 255) / 256);
        out |= static_cast<std::uint32_t>(t + step) << shift;
    }
    return out;
}

void alphaRow(std::uint32_t* target, const std::uint32_t* source, int count, int alpha) {
    // The rule only gives pixels for alpha 0..255; hold other values at those ends.
    bestBlendKernels().alphaRow(target, source, count, std::clamp(alpha, 0, 255));
}

namespace {

// A mask pixel leaves the target unchanged; any other pixel is copied with its top byte cleared.
void transparentRow32(std::uint32_t* target, const std::uint32_t* source, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t s = source[i];
        target[i] = isMaskPixel(s) ? target[i] : (s & 0xFFFFFF);
    }
}

// Index 0 (or pixel value 0 on 16-bit surfaces) is the mask colour there.
template <typename Pixel>
void transparentRowSmall(Pixel* target, const Pixel* source, int count) {
    for (int i = 0; i < count; ++i)
        if (source[i] != 0) target[i] = source[i];
}

}  // namespace

// Alpha 0 or below draws nothing, while alpha 255 or above, or a surface that is not 32-bit, falls
// back to Transparent.
RowSpan blitPixels(const PixelView& target, int x, int y, const PixelView& source, BlitMode mode, int alpha) {
    if (target.empty() || source.empty() || target.bytesPerPixel != source.bytesPerPixel) return {};
    if (mode == BlitMode::Alpha) {
        if (alpha <= 0) return {};
        if (alpha >= 255 || target.bytesPerPixel != 4) mode = BlitMode::Transparent;
    }
    // Clip once: target columns [left, right), rows [top, bottom).
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    // The sums are done in long long so that x + source.width cannot overflow. Example: x = -3,
    // source width 10, target width 5 gives left 0, right 5, and reading starts at source column
    // 3.
    const long long right = std::min<long long>(static_cast<long long>(x) + source.width, target.width);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + source.height, target.height);
    if (left >= right || top >= bottom) return {};
    const int count = static_cast<int>(right - left);
    const int bpp = target.bytesPerPixel;
    const BlendKernels& kernels = bestBlendKernels();
    for (long long ty = top; ty < bottom; ++ty) {
        std::uint8_t* out = target.row(static_cast<int>(ty)) + left * bpp;
        const std::uint8_t* in = source.row(static_cast<int>(ty - y)) + (left - x) * bpp;
        switch (mode) {
            // memmove keeps the row correct even when the source and target bytes overlap.
            case BlitMode::Opaque: std::memmove(out, in, static_cast<std::size_t>(count) * bpp); break;
            case BlitMode::Transparent:
                if (bpp == 4)
                    transparentRow32(reinterpret_cast<std::uint32_t*>(out), reinterpret_cast<const std::uint32_t*>(in),
                                     count);
                else if (bpp == 2)
                    transparentRowSmall(reinterpret_cast<std::uint16_t*>(out),
                                        reinterpret_cast<const std::uint16_t*>(in), count);
                else
                    transparentRowSmall(out, in, count);
                break;
            // Only 32-bit surfaces with alpha 1..254 reach this case, so the clamp in alphaRow is
            // not needed here.
            case BlitMode::Alpha:
                kernels.alphaRow(reinterpret_cast<std::uint32_t*>(out), reinterpret_cast<const std::uint32_t*>(in),
                                 count, alpha);
                break;
        }
    }
    // Both ends of the returned row span are inclusive.
    return {static_cast<int>(top), static_cast<int>(bottom - 1)};
}

// Unlike the fill, the rectangle must lie wholly inside the source, or the function returns false.
// Corners are inclusive, so x1 = 2 and x2 = 5 copy 4 columns.
bool copyOutPixels(const PixelView& source, int x1, int y1, int x2, int y2, Image* destination) {
    if (source.empty() || destination == nullptr) return false;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 < 0 || y1 < 0 || x2 >= source.width || y2 >= source.height) return false;
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    const int bpp = source.bytesPerPixel;
    if (!setImageSize(destination, w, h, bpp)) return false;
    const PixelView to = imageView(destination);
    for (int j = 0; j < h; ++j)
        std::memmove(to.row(j), source.row(y1 + j) + static_cast<std::size_t>(x1) * bpp, to.rowBytes());
    return true;
}

}  // namespace fogloom
