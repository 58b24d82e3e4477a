/*
 * Builds the rectangle fill, copy-out and blit on surfaces; each turns its float positions into
 * pixels with toPixel, opens a SurfaceAccess on the surface, runs the kernel on its view and hands
 * the kernel's result to finish. copyOut and blit return 1 for any refusal, and fillBox returns
 * nothing and just stops.
 */
#include "surface/blit.h"

#include <algorithm>
#include <vector>

#include "kernels/coords.h"

namespace fogloom {

void fillBox(Surface target, float x1, float y1, float x2, float y2, std::uint32_t colour) {
    int ix1, iy1, ix2, iy2;
    // Any corner that toPixel rejects, or an access that is not ok, leaves the surface untouched
    // with no report.
    if (!toPixel(x1, ix1) || !toPixel(y1, iy1) || !toPixel(x2, ix2) || !toPixel(y2, iy2)) return;
    SurfaceAccess access(target);
    if (!access.ok()) return;
    access.finish(fillBoxPixels(access.view(), ix1, iy1, ix2, iy2, colour));
}

int copyOut(Surface source, float x1, float y1, float x2, float y2, Image* destination) {
    int ix1, iy1, ix2, iy2;
    if (!toPixel(x1, ix1) || !toPixel(y1, iy1) || !toPixel(x2, ix2) || !toPixel(y2, iy2)) return 1;
    SurfaceAccess access(source);
    if (!access.screenOpen() || !access.ok()) return 1;
    // Images of another depth than the screen's can't be copied in this mode.
    if (access.view().bytesPerPixel != access.screenBytesPerPixel()) return 1;
    return copyOutPixels(access.view(), ix1, iy1, ix2, iy2, destination) ? 0 : 1;
}

int blit(Surface target, float x, float y, Image* image, BlitMode mode, int alpha) {
    int ix, iy;
    SurfaceAccess access(target);
    if (!access.screenOpen() || image == nullptr) return 1;
    if (imageBytesPerPixel(image) != access.screenBytesPerPixel()) return 1;
    if (!access.ok() || access.view().bytesPerPixel != access.screenBytesPerPixel()) return 1;
    // Positions are converted only after the screen and depth checks; a rejected position is one
    // more refusal, returning 1.
    if (!toPixel(x, ix) || !toPixel(y, iy)) return 1;
    if (target.image() == image) {
        // Placing an image on itself would read pixels it has already changed; work from a copy.
        const PixelView view = imageView(image);
        // The copy is the image's whole buffer, taken before the kernel writes, so every source
        // pixel is read as it was before the blit.
        std::vector<std::uint8_t> copy(view.data, view.data + view.rowBytes() * view.height);
        const PixelView from{copy.data(), view.width, view.height, view.bytesPerPixel};
        access.finish(blitPixels(access.view(), ix, iy, from, mode, alpha));
        return 0;
    }
    access.finish(blitPixels(access.view(), ix, iy, imageView(image), mode, alpha));
    return 0;
}

}  // namespace fogloom
