// fogloom-icon: writes the program's icon at one size as an RGB PNG, for the icon theme
// folders of an installed copy. Used by the build; not installed.
//
//   fogloom-icon SIZE FILE.png
//
// The file appears whole or not at all: the PNG goes to a temporary file beside it, which
// takes the final name only once every byte is written.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layers/icon.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "fogloom-icon: %s\n", message.c_str());
    return 1;
}

bool writePng(const std::string& path, int size, const std::vector<std::uint32_t>& pixels, std::string& error) {
    std::vector<png_byte> rgb;
    rgb.reserve(pixels.size() * 3);
    for (const std::uint32_t p : pixels) {
        rgb.push_back(static_cast<png_byte>(p >> 16));
        rgb.push_back(static_cast<png_byte>(p >> 8));
        rgb.push_back(static_cast<png_byte>(p));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;

    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    // A write that fails inside libpng is only "Write Error" to it; the stream knows why.
    std::string reason = ok ? "" : std::ferror(file) != 0 && errno != 0 ? std::strerror(errno) : image.message;
    if (ok && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok) {
        error = "cannot write " + temporary + ": " + reason;
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: fogloom-icon SIZE FILE.png");
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || size < 1 || size > fogloom::MaxIconSize)
        return fail("SIZE must be a whole number from 1 to " + std::to_string(fogloom::MaxIconSize) + ", not '" +
                    argv[1] + "'");
    const std::vector<std::uint32_t> pixels = fogloom::drawIcon(static_cast<int>(size));
    std::string error;
    if (!writePng(argv[2], static_cast<int>(size), pixels, error)) return fail(error);
    return 0;
}
