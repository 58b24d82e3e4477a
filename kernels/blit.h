// Rectangle fills, copies and blits over pixel views: no lock, no marks, whole-pixel
// arguments. The screen's operations (surface/blit.h) and the picture renderers stand on them.
#pragma once

#include <cstdint>

#include "kernels/image.h"
#include "kernels/pixels.h"

namespace fogloom {

enum class BlitMode { Transparent = 0, Opaque = 1, Alpha = 6 };

// Fills the box between two opposite corners (any order, both inclusive), clipped to the view.
RowSpan fillBoxPixels(const PixelView& target, int x1, int y1, int x2, int y2, std::uint32_t colour);
// Places the whole source with its top-left corner at (x, y), clipped to the target.
// Both views have the same bytes per pixel. Returns the rows drawn.
RowSpan blitPixels(const PixelView& target, int x, int y, const PixelView& source, BlitMode mode, int alpha);
// One row of the Alpha rule: each of blue, green and red becomes
// t + floor((s - t) * (alpha + 1) / 256), the top byte 0; mask-coloured sources leave t.
// Alpha 0..255 (values beyond are held at those ends); runs on the fastest instructions
// this processor has (kernels/blend_kernels.h), always with the same result.
void alphaRow(std::uint32_t* target, const std::uint32_t* source, int count, int alpha);
// The same, one pixel at a time in the plain arithmetic: the reference the fast rows match.
std::uint32_t alphaPixelReference(std::uint32_t target, std::uint32_t source, int alpha);

// Copies the rectangle between two corners (any order, both inclusive) of `source` into
// `destination`, which takes its size and the source's bytes per pixel. False, with nothing
// written, when the rectangle leaves the source or the destination has no room.
bool copyOutPixels(const PixelView& source, int x1, int y1, int x2, int y2, Image* destination);

}  // namespace fogloom
