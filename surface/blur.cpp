/*
 * Runs the blur's blends on a surface, either as a run of plain blits or through one access and
 * the blur kernel.
 */
#include "surface/blur.h"

#include "surface/blit.h"

namespace fogloom {

int blurBlits(Surface target, Image* source, int alpha, int passes) {
    // Zero or negative passes do nothing and report success, even with no screen open.
    if (passes <= 0) return 0;
    // Each pass makes nine Alpha blits, at dx -2 to 0 and dy -1 to 1, so 2 passes make 18; their
    // results are ORed, so any failed blit gives 1.
    if (source != nullptr && target.image() == source) {
        int result = 0;
        for (int pass = 0; pass < passes; ++pass)
            for (int dx = -2; dx <= 0; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    result |=
                        blit(target, static_cast<float>(dx), static_cast<float>(dy), source, BlitMode::Alpha, alpha);
        return result;
    }
    SurfaceAccess access(target);
    if (!access.screenOpen() || source == nullptr) return 1;
    if (imageBytesPerPixel(source) != access.screenBytesPerPixel()) return 1;
    if (!access.ok() || access.view().bytesPerPixel != access.screenBytesPerPixel()) return 1;
    access.finish(blurPixels(access.view(), imageView(source), alpha, passes));
    return 0;
}

}  // namespace fogloom
