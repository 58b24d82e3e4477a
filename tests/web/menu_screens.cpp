// fogloom-menu-screens: writes the two menu screens exactly as the desktop window shows them,
// for the browser test to compare the page's canvas with.
//
//   fogloom-menu-screens FOLDER
//
// FOLDER/shape-menu.rgb and FOLDER/layer-menu.rgb: 272 x 480 pixels, row by row from the
// top, three bytes each (red, green, blue), as the window takes them from the screen.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/menus.h"
#include "platform/headless/headless.h"
#include "surface/keys.h"
#include "surface/presentation.h"
#include "surface/screen.h"

namespace {

constexpr int Width = 272, Height = 480;

bool writeScreen(const std::string& path) {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(Width) * Height);
    int first = 0, last = 0;
    fogloom::screenFeed().takeRows(frame.data(), Width, Height, true, first, last);
    std::vector<unsigned char> rgb;
    rgb.reserve(frame.size() * 3);
    for (const std::uint32_t p : frame) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fogloom-menu-screens FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    fogloom::platform::HeadlessPlatform platform({.realPauses = false, .realTone = false, .windowsOpen = true});
    fogloom::platform::install(platform);
    // Each menu is drawn whole before it reads the key waiting for it, and stays on the
    // screen after it.
    fogloom::setScreenMode(Width, Height, 8);
    fogloom::keyQueue().add('3');
    fogloom::runShapeMenu();
    if (!writeScreen(folder + "/shape-menu.rgb")) return 1;
    fogloom::keyQueue().add('1');
    fogloom::runLayerMenu();
    if (!writeScreen(folder + "/layer-menu.rgb")) return 1;
    fogloom::closeScreen();
    return 0;
}
