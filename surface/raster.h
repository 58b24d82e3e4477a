// Lines, filled circles and flood fill on surfaces: each takes the screen lock, turns its
// positions into pixels (non-finite ones draw nothing), runs the kernel (kernels/raster.h)
// and marks the screen rows it wrote.
#pragma once

#include <cstdint>

#include "kernels/raster.h"
#include "surface/screen.h"

namespace fogloom {

void drawLine(Surface target, float x1, float y1, float x2, float y2, std::uint32_t colour);
void fillCircle(Surface target, float cx, float cy, float radius, std::uint32_t colour);
void floodFill(Surface target, float sx, float sy, std::uint32_t fillColour, std::uint32_t borderColour);

}  // namespace fogloom
