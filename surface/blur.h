// The blur's blends on surfaces, under one hold of the screen lock.
#pragma once

#include "kernels/blur.h"
#include "kernels/image.h"
#include "surface/screen.h"

namespace fogloom {

// Those blits through `blit`, under one hold of the screen lock: 0 on success, 1 where
// blit would fail (no screen, no image, an image of the other depth). An image blurred
// onto itself goes blit by blit, each blit from the image as it is then.
int blurBlits(Surface target, Image* source, int alpha, int passes);

}  // namespace fogloom
