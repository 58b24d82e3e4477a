/*
 * Paints a circle layer straight onto the canvas as two filled discs with the same centre.
 */
#include "layers/circles.h"

#include "kernels/raster.h"

namespace fogloom {

void drawCircle(Image* canvas, int cx, int cy, int s) {
    const PixelView view = imageView(canvas);
    fillCirclePixels(view, cx, cy, static_cast<float>(s), White);
    // Drawn after the white disc so the grey covers its middle and leaves a white rim.
    fillCirclePixels(view, cx, cy, static_cast<float>(s - 4), Grey);
}

}  // namespace fogloom
