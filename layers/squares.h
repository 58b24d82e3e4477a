// The squares kind: a white box 2s + 1 wide with a two-pixel rim around a grey core.
#pragma once

#include "kernels/image.h"

namespace fogloom {

// The draw step of a square layer, straight onto the canvas.
void drawSquare(Image* canvas, int cx, int cy, int s);

}  // namespace fogloom
