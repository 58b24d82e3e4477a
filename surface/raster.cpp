/*
 * Each call turns its float positions into pixels before taking the screen lock, then draws
 * through a SurfaceAccess that holds the lock until the call returns. A target whose view is empty
 * draws nothing. finish marks rows only when the target is the screen.
 */
#include "surface/raster.h"

#include "kernels/coords.h"

namespace fogloom {

void drawLine(Surface target, float x1, float y1, float x2, float y2, std::uint32_t colour) {
    int ix1, iy1, ix2, iy2;
    if (!toPixel(x1, ix1) || !toPixel(y1, iy1) || !toPixel(x2, ix2) || !toPixel(y2, iy2)) return;
    SurfaceAccess access(target);
    if (!access.ok()) return;
    access.finish(drawLinePixels(access.view(), ix1, iy1, ix2, iy2, colour));
}

void fillCircle(Surface target, float cx, float cy, float radius, std::uint32_t colour) {
    int icx, icy;
    if (!toPixel(cx, icx) || !toPixel(cy, icy)) return;
    SurfaceAccess access(target);
    if (!access.ok()) return;
    // The radius goes to the kernel as a float, unconverted.
    access.finish(fillCirclePixels(access.view(), icx, icy, radius, colour));
}

void floodFill(Surface target, float sx, float sy, std::uint32_t fillColour, std::uint32_t borderColour) {
    int isx, isy;
    if (!toPixel(sx, isx) || !toPixel(sy, isy)) return;
    SurfaceAccess access(target);
    if (!access.ok()) return;
    access.finish(floodFillPixels(access.view(), isx, isy, fillColour, borderColour));
}

}  // namespace fogloom
