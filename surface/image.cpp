#include "surface/image.h"

#include <atomic>

#include "platform/system/pages.h"
#include "surface/screen.h"

namespace fogloom {
namespace {

std::atomic<int> liveImages{0};
std::atomic<int> peakImages{0};

}  // namespace

// Blocks come from the system and go back to it whole: the work images are megabytes each and
// are made and released every turn, and a general-purpose heap would keep their released
// pages resident and let the process grow turn after turn.
Image* allocateImage(int width, int height, int bytesPerPixel, std::uint32_t fill) {
    const std::size_t bytes = imagePixelBytes(width, height, bytesPerPixel);
    if (bytes == 0) return nullptr;
    void* block = platform::takePages(imageBlockBytes(bytes));
    if (block == nullptr) return nullptr;
    Image* image = placeImage(block, width, height, bytesPerPixel, fill);
    const int live = liveImages.fetch_add(1, std::memory_order_relaxed) + 1;
    int peak = peakImages.load(std::memory_order_relaxed);
    while (live > peak && !peakImages.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return image;
}

void destroyImage(Image* image) {
    if (image == nullptr) return;
    platform::givePages(imageBlock(image), imageBlockBytes(imageCapacity(image)));
    liveImages.fetch_sub(1, std::memory_order_relaxed);
}

Image* createImage(int width, int height, std::uint32_t colour) {
    const int bytesPerPixel = currentBytesPerPixel();
    if (bytesPerPixel == 0) return nullptr;
    std::uint32_t fill = colour;
    if (colour == NoColor) fill = bytesPerPixel == 4 ? MaskColor : 0;
    return allocateImage(width, height, bytesPerPixel, fill);
}

int liveImageCount() { return liveImages.load(std::memory_order_relaxed); }
int peakImageCount() { return peakImages.load(std::memory_order_relaxed); }
void resetPeakImageCount() { peakImages.store(liveImages.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace fogloom
