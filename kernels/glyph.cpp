/*
 * Paints one 8 x 8 cell row by row, clipping the columns once and skipping rows outside the view.
 */
#include "kernels/glyph.h"

#include <algorithm>

namespace fogloom {

RowSpan drawGlyph(const PixelView& target, int x, int y, const Glyph& glyph, std::uint32_t foreground,
                  std::uint32_t background) {
    RowSpan written;
    // Wholly outside first, so that no far-off position can overflow below.
    if (target.empty() || x >= target.width || y >= target.height || x <= -CellSize || y <= -CellSize) {
        return written;
    }
    const int x1 = std::max(x, 0);
    const int x2 = std::min(x + CellSize - 1, target.width - 1);
    if (x1 > x2) return written;
    for (int gy = 0; gy < CellSize; ++gy) {
        const int py = y + gy;
        if (py < 0 || py >= target.height) continue;
        const unsigned bits = glyph[static_cast<std::size_t>(gy)];
        for (int px = x1; px <= x2; ++px) {
            // px - x stays in 0..7 because the columns are clipped to the cell; at px = x + 2 the
            // mask is 0x20, the third bit from the left.
            const bool set = (bits & (0x80u >> (px - x))) != 0;
            target.set(px, py, set ? foreground : background);
        }
        // Rows go top to bottom, so the first kept row starts the span and each later one extends
        // it.
        if (written.empty()) written.first = py;
        written.last = py;
    }
    return written;
}

}  // namespace fogloom
