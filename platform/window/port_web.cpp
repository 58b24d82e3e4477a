// The port of the SDL window to the browser (emscripten): the page is its one window system. Every window
// is the page's one canvas, and the page does what a window manager would (web/page.js): it
// scales the canvas to the browser window and centres it on black, starts the sound at the
// first key, gives the program its arguments from the address, offers the finished pictures
// and shows that the program has ended.
#include <SDL.h>
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

class PageWindowSystem final : public WindowSystem {
public:
    // The windows share the one canvas: a window that goes takes the canvas's size and its key
    // handlers with it, so a closed window goes at once, before the next one is made.
    bool keepsClosedWindows() override { return false; }
};

}  // namespace

void prepareVideo() {}

// The page is there as long as the program runs.
bool displayReachable(const char*, std::string&) { return true; }

std::string videoFailure(const char*) { return SDL_GetError(); }

std::unique_ptr<WindowSystem> windowSystemFor(const std::string&, const std::string&) {
    return std::make_unique<PageWindowSystem>();
}

// The window's icon is the page's: its favicon, drawn from the icon's pixels (XRGB8888) on the
// browser's thread, where the page is.
void giveIcon(SDL_Window*, SDL_Surface* icon) {
    if (icon->format->BytesPerPixel != 4) return;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
    // clang-format off
    // (No comma outside brackets in the script: the macro would take it for its own. $0 to $3
    // are the arguments.)
    MAIN_THREAD_EM_ASM({
        const width = $1;
        const height = $2;
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext("2d");
        const picture = context.createImageData(width, height);
        for (let y = 0; y < height; ++y)
            for (let x = 0; x < width; ++x) {
                const p = HEAPU32[($0 >> 2) + y * ($3 >> 2) + x];
                const i = (y * width + x) * 4;
                picture.data[i] = p >>> 16 & 255;
                picture.data[i + 1] = p >>> 8 & 255;
                picture.data[i + 2] = p & 255;
                picture.data[i + 3] = 255;
            }
        context.putImageData(picture, 0, 0);
        let link = document.querySelector("link[rel~=icon]");
        if (!link) {
            link = document.createElement("link");
            link.rel = "icon";
            document.head.appendChild(link);
        }
        link.type = "image/png";
        link.href = canvas.toDataURL("image/png");
    }, icon->pixels, icon->w, icon->h, icon->pitch);
    // clang-format on
#pragma clang diagnostic pop
}

// SDL's surface for the canvas holds 32-bit pixels with red and blue the other way round from
// the screen's (BGR888). The channels are moved by the surface's own masks here rather than
// through SDL_ConvertPixels, which would bring all of SDL's blitters into the page.
void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height) {
    const SDL_PixelFormat& format = *surface->format;
    if (format.BytesPerPixel != 4) return;
    const auto shift = [](std::uint32_t mask) {
        int s = 0;
        while (s < 32 && ((mask >> s) & 1) == 0) ++s;
        return s;
    };
    const int red = shift(format.Rmask), green = shift(format.Gmask), blue = shift(format.Bmask);
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(row) * pitch;
        auto* to =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + (y + row) * surface->pitch) +
            x;
        for (int i = 0; i < width; ++i) {
            const std::uint32_t p = from[i];
            to[i] = ((p >> 16 & 0xFF) << red) | ((p >> 8 & 0xFF) << green) | ((p & 0xFF) << blue) | format.Amask;
        }
    }
}

}  // namespace fogloom::platform
