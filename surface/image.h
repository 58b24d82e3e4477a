// Images: made in memory straight from the system, or in the depth of the open screen.
#pragma once

#include <cstdint>

#include "kernels/image.h"

namespace fogloom {

// An image of the given bytes per pixel (1, 2 or 4) filled with a pixel value; none with a
// size out of range or when memory runs out. Needs no screen.
Image* allocateImage(int width, int height, int bytesPerPixel, std::uint32_t fill);

// Releases an image; nothing for no image. Needs no screen.
void destroyImage(Image* image);

// Makes an image of the current screen depth filled with `colour` (NoColor: the mask
// colour of that depth). No image without an open screen or with a size out of range.
Image* createImage(int width, int height, std::uint32_t colour);

// How many images exist right now, and the most that existed at once since the last reset,
// for checking that turns release what they made.
int liveImageCount();
int peakImageCount();
void resetPeakImageCount();

}  // namespace fogloom
