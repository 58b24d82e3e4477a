// Off-screen images: one block of memory, a 4-byte header followed by the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/pixels.h"

namespace fogloom {

// The handle is the address of the header: two little-endian 16-bit words, the first
// holding bytes per pixel in bits 0-2 and the width in bits 3-15, the second the height.
// The pixels follow at once. The block also remembers, out of sight before the header,
// how many pixel bytes it has room for, so that no copy into it can overrun it.
struct Image;

inline constexpr int MaxImageWidth = 8191;
inline constexpr int MaxImageHeight = 65535;

// Where an image's memory comes from is the caller's matter (see surface/image.h): these lay
// an image out in a block it was given, and find the block again.

// The pixel bytes of a width x height image of the given bytes per pixel (1, 2 or 4); 0 with
// a size out of range.
std::size_t imagePixelBytes(int width, int height, int bytesPerPixel);
// The bytes of a block that holds an image of `pixelBytes` bytes of pixels.
std::size_t imageBlockBytes(std::size_t pixelBytes);
// Lays out such an image in `block` (imageBlockBytes of its pixel bytes, 64-byte aligned),
// filled with a pixel value; none, and the block untouched, with a size out of range.
Image* placeImage(void* block, int width, int height, int bytesPerPixel, std::uint32_t fill);
// The block an image was laid out in (imageBlockBytes(imageCapacity(image)) bytes).
void* imageBlock(Image* image);

int imageWidth(const Image* image);
int imageHeight(const Image* image);
int imageBytesPerPixel(const Image* image);
// Room for pixels, in bytes, fixed when the image was made.
std::size_t imageCapacity(const Image* image);
// Rewrites the header; false (and nothing changed) when the pixels would not fit.
bool setImageSize(Image* image, int width, int height, int bytesPerPixel);
PixelView imageView(Image* image);
const std::uint8_t* imageHeader(const Image* image);

}  // namespace fogloom
