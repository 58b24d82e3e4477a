// Rectangle fills, copies and blits on surfaces: each takes the screen lock, turns its
// positions into pixels, runs the kernel (kernels/blit.h) and marks the screen rows it wrote.
#pragma once

#include <cstdint>

#include "kernels/blit.h"
#include "kernels/image.h"
#include "surface/screen.h"

namespace fogloom {

void fillBox(Surface target, float x1, float y1, float x2, float y2, std::uint32_t colour);
// Copies the rectangle between two corners (inclusive) of the source into `destination`,
// which takes its size. 0 on success, 1 when the rectangle leaves the source, no screen is
// open or the destination has no room (then nothing is written).
int copyOut(Surface source, float x1, float y1, float x2, float y2, Image* destination);
// Places `image` on the target at (x, y) by `mode`; alpha matters for Alpha only.
// 0 on success, 1 without a screen or when the image's depth is not the screen's.
int blit(Surface target, float x, float y, Image* image, BlitMode mode, int alpha);

}  // namespace fogloom
