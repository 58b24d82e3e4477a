/*
 * Lays images out inside blocks the caller supplies and reads their packed header back. The
 * block's first 8 bytes hold the pixel capacity, the 4-byte header sits at byte 60, and the pixels
 * start at byte 64. The handle points at the header, so blockOf and headerOf move between block
 * and header by fixed offsets. placeImage writes the capacity before calling setImageSize, because
 * that call checks the new size against it.
 */
#include "kernels/image.h"

#include <cstring>

namespace fogloom {
namespace {

// Layout of a block: [capacity, 8 bytes][unused][header, 4 bytes][pixels...]. The header
// sits just before a 64-byte boundary so that the pixels start on one.
constexpr std::size_t PixelOffset = 64;
// 60: the header fills bytes 60..63, so the pixels that follow it start exactly at byte 64.
constexpr std::size_t HeaderOffset = PixelOffset - 4;

std::uint8_t* blockOf(const Image* image) {
    return reinterpret_cast<std::uint8_t*>(const_cast<Image*>(image)) - HeaderOffset;
}
std::uint8_t* headerOf(const Image* image) { return reinterpret_cast<std::uint8_t*>(const_cast<Image*>(image)); }
// Index 0 is the width and depth word, index 1 the height; memcpy reads it whatever the handle's
// alignment.
std::uint16_t word(const Image* image, int index) {
    std::uint16_t w;
    std::memcpy(&w, headerOf(image) + 2 * index, 2);
    return w;
}

}  // namespace

std::size_t imagePixelBytes(int width, int height, int bytesPerPixel) {
    if (width < 1 || width > MaxImageWidth || height < 1 || height > MaxImageHeight) return 0;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return 0;
    return static_cast<std::size_t>(width) * height * bytesPerPixel;
}

// The first 64 bytes hold capacity and header, and the total is rounded up to whole 64-byte lines:
// 100 pixel bytes give (64 + 100 + 63) / 64 * 64 = 192.
std::size_t imageBlockBytes(std::size_t pixelBytes) { return (PixelOffset + pixelBytes + 63) / 64 * 64; }

Image* placeImage(void* block, int width, int height, int bytesPerPixel, std::uint32_t fill) {
    const std::size_t bytes = imagePixelBytes(width, height, bytesPerPixel);
    if (bytes == 0 || block == nullptr) return nullptr;
    auto* start = static_cast<std::uint8_t*>(block);
    // The capacity goes in first, because setImageSize compares the requested size against it.
    std::memcpy(start, &bytes, sizeof bytes);
    auto* image = reinterpret_cast<Image*>(start + HeaderOffset);
    setImageSize(image, width, height, bytesPerPixel);
    const PixelView view = imageView(image);
    for (int y = 0; y < height; ++y) view.setRun(y, 0, width - 1, fill);
    return image;
}

void* imageBlock(Image* image) { return blockOf(image); }

// Width 320 at 4 bytes per pixel is stored as (320 << 3) | 4 = 2564; 2564 >> 3 gives 320 back and
// 2564 & 7 gives 4.
int imageWidth(const Image* image) { return word(image, 0) >> 3; }
int imageHeight(const Image* image) { return word(image, 1); }
int imageBytesPerPixel(const Image* image) { return word(image, 0) & 7; }

std::size_t imageCapacity(const Image* image) {
    std::size_t bytes;
    std::memcpy(&bytes, blockOf(image), sizeof bytes);
    return bytes;
}

bool setImageSize(Image* image, int width, int height, int bytesPerPixel) {
    if (width < 1 || width > MaxImageWidth || height < 1 || height > MaxImageHeight) return false;
    if (bytesPerPixel < 1 || bytesPerPixel > 4) return false;
    if (static_cast<std::size_t>(width) * height * bytesPerPixel > imageCapacity(image)) return false;
    // The widest width, 8191, shifts to 65528, so width and depth together fit the 16-bit word.
    const auto w0 = static_cast<std::uint16_t>((width << 3) | bytesPerPixel);
    const auto w1 = static_cast<std::uint16_t>(height);
    std::memcpy(headerOf(image), &w0, 2);
    std::memcpy(headerOf(image) + 2, &w1, 2);
    return true;
}

PixelView imageView(Image* image) {
    if (image == nullptr) return {};
    // The rows start right after the 4-byte header.
    return PixelView{headerOf(image) + 4, imageWidth(image), imageHeight(image), imageBytesPerPixel(image)};
}

const std::uint8_t* imageHeader(const Image* image) { return headerOf(image); }

}  // namespace fogloom
