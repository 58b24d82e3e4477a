// The blur's blends in one sweep: the Alpha blits of one image onto another at the nine
// offsets dx -2..0, dy -1..1, repeated, computed pixel by pixel instead of blit by blit.
#pragma once

#include "kernels/blend_kernels.h"
#include "kernels/image.h"
#include "kernels/pixels.h"

namespace fogloom {

inline constexpr int BlurBlendsPerPass = 9;

// Gives the target exactly the pixels of `passes` rounds of Alpha blits of the whole source
// onto it, each round at (dx, dy) for dx from -2 to 0 and, inside, dy from -1 to 1, one
// blitPixels call after another; the source is read as it is, never as the blends change the
// target. Alpha 63 on 32-bit pixels is fused: every target pixel goes through all of its
// blends while it sits in a register, and each source row is prepared once for the blends
// of the three target rows that take it. Any other alpha or depth runs the blits one after
// another. The views must not overlap. Returns the rows that the blits draw.
RowSpan blurPixels(const PixelView& target, const PixelView& source, int alpha, int passes);
// The same with the kernels of one instruction level.
RowSpan blurPixelsWith(const BlendKernels& kernels, const PixelView& target, const PixelView& source, int alpha,
                       int passes);

// A layer's copy and blur together: exactly what copyOutPixels of the whole image into
// `snapshot` followed by blurPixels(image, snapshot, 63, passes) gives, both to the image
// and to the snapshot, which ends with the image's size and its pixels from before the blur.
// On 32-bit pixels it is one sweep down the image: each row is read once, ahead of the rows
// being written, into a small ring of prepared rows that the blends read instead of the
// snapshot, and copied into the snapshot on the way. When the snapshot has no room for the
// image, nothing is copied and the image is blurred with the snapshot as it is, as a failed
// copy leaves it. Returns the rows that the blits draw.
RowSpan snapshotAndBlurPixels(const PixelView& image, Image* snapshot, int passes);
// The same with the kernels of one instruction level.
RowSpan snapshotAndBlurPixelsWith(const BlendKernels& kernels, const PixelView& image, Image* snapshot, int passes);

}  // namespace fogloom
