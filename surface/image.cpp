#include "surface/image.h"

#include "surface/screen.h"

namespace fogloom {

Image* createImage(int width, int height, std::uint32_t colour) {
    const int bytesPerPixel = currentBytesPerPixel();
    if (bytesPerPixel == 0) return nullptr;
    std::uint32_t fill = colour;
    if (colour == NoColor) fill = bytesPerPixel == 4 ? MaskColor : 0;
    return allocateImage(width, height, bytesPerPixel, fill);
}

}  // namespace fogloom
