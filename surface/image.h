// Images made in the depth of the open screen.
#pragma once

#include <cstdint>

#include "kernels/image.h"

namespace fogloom {

// Makes an image of the current screen depth filled with `colour` (NoColor: the mask
// colour of that depth). No image without an open screen or with a size out of range.
Image* createImage(int width, int height, std::uint32_t colour);

}  // namespace fogloom
