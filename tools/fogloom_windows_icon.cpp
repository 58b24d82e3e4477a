// fogloom-windows-icon: writes the program's icon as a Windows .ico file with the sizes
// Explorer, the taskbar and the Start menu ask for, for the resources of the .exe files.
// Used by the Windows build; not installed.
//
//   fogloom-windows-icon FILE.ico
//
// Every size is a 32-bit image (the DIB form every Windows reads), opaque, with an empty
// AND mask. The file appears whole or not at all.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/whole_file.h"
#include "layers/icon.h"

namespace {

constexpr int Sizes[] = {16, 24, 32, 48, 64, 256};

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One image of the icon: a BITMAPINFOHEADER (its height counts the AND mask too), the
// pixels bottom row first as blue, green, red, alpha, then the AND mask, rows padded to
// four bytes.
std::vector<std::uint8_t> iconImage(int size) {
    const std::vector<std::uint32_t> pixels = fogloom::drawIcon(size);
    const auto maskRow = static_cast<std::size_t>((size + 31) / 32 * 4);
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // no compression
    put32(out, static_cast<std::uint32_t>(size * size * 4 + maskRow * size));
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, colours used and important
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) put32(out, pixels[static_cast<std::size_t>(y * size + x)] | 0xFF000000u);
    out.insert(out.end(), maskRow * size, 0);
    return out;
}

std::vector<std::uint8_t> iconFile() {
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : Sizes) images.push_back(iconImage(size));
    std::vector<std::uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = Sizes[i];
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("fogloom-windows-icon: usage: fogloom-windows-icon FILE.ico\n", stderr);
        return 1;
    }
    const std::vector<std::uint8_t> bytes = iconFile();
    fogloom::files::PendingFile file(argv[1]);
    std::string error;
    if (!file.write(bytes.data(), bytes.size()) || !file.finish() || !fogloom::files::commitFile(file, error)) {
        std::fprintf(stderr, "fogloom-windows-icon: %s\n", error.empty() ? file.error().c_str() : error.c_str());
        return 1;
    }
    return 0;
}
