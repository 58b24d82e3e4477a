// PNG files of pictures: 8-bit RGB, every pixel optionally a block of N x N, with text chunks;
// and a reader for what was written. libpng's own messages never reach the terminal: a
// failure comes back as one reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/whole_file.h"
#include "kernels/pixels.h"

namespace fogloom::files {

inline constexpr int MinScale = 1;
inline constexpr int MaxScale = 8;

// One tEXt chunk: a keyword of 1 to 79 Latin-1 characters and its text.
struct TextChunk {
    std::string keyword;
    std::string text;
    bool operator==(const TextChunk&) const = default;
};

// Encodes 32-bit pixels (0x00RRGGBB, bytesPerPixel 4) as an 8-bit RGB PNG in which every
// pixel is a `scale` x `scale` block (1..8), with the text chunks before the pixels.
bool encodePng(const PixelView& pixels, int scale, std::span<const TextChunk> text, ByteSink& out, std::string& error);

// Encodes and writes one PNG file whole or not at all (see PendingFile).
bool writePngFile(const std::string& path, const PixelView& pixels, int scale, std::span<const TextChunk> text,
                  std::string& error);

// A decoded PNG: its pixels as 0x00RRGGBB, row after row, and its text chunks in file order.
struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<TextChunk> text;
    PixelView view() { return PixelView{reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, 4}; }
};

// Any PNG (grey, palette, 16-bit and alpha are turned into 8-bit RGB).
bool decodePng(std::span<const std::uint8_t> bytes, DecodedPng& png, std::string& error);
bool readPngFile(const std::string& path, DecodedPng& png, std::string& error);

}  // namespace fogloom::files
