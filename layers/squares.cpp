/*
 * Paints a square layer onto the canvas as a white box, then a grey box two pixels inside it,
 * leaving a white rim.
 */
#include "layers/squares.h"

#include "kernels/blit.h"

namespace fogloom {

void drawSquare(Image* canvas, int cx, int cy, int s) {
    const PixelView view = imageView(canvas);
    fillBoxPixels(view, cx - s, cy - s, cx + s, cy + s, White);
    fillBoxPixels(view, cx - s + 2, cy - s + 2, cx + s - 2, cy + s - 2, Grey);
}

}  // namespace fogloom
