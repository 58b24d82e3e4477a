// What a saved picture is made from, carried in its PNG's text chunks so that the picture can
// be made again exactly: its kind, its layer count, the generator's state at its start and the
// version of the program that made it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/png_file.h"

namespace fogloom::files {

struct PictureInfo {
    std::string kind;  // "circles", "rotated-squares", ...
    int layers = 0;
    std::uint32_t state = 0;  // the generator's whole state before the picture's first value
    std::string version;      // the program's version, "1.0.0"
    bool operator==(const PictureInfo&) const = default;
};

// The chunks "Kind", "Layers", "State" (decimal) and "Version", in that order.
std::vector<TextChunk> pictureTextChunks(const PictureInfo& info);
// The picture's description from a PNG's text chunks; nothing when one is missing or malformed.
std::optional<PictureInfo> pictureInfoFromText(std::span<const TextChunk> text);

}  // namespace fogloom::files
