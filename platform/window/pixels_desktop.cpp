// What SDL does by itself on the desktop's window systems (X11, Wayland, Windows): the
// window's icon, and the screen's pixels in the window surface's format, for the Linux and
// Windows ports. (The browser's page does both its own way, in port_web.cpp.)
#include <SDL.h>

#include <cstdint>

#include "platform/window/window_system.h"

namespace fogloom::platform {

void giveIcon(SDL_Window* window, SDL_Surface* icon) { SDL_SetWindowIcon(window, icon); }

void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height) {
    auto* target =
        static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, pixels, pitch * 4, surface->format->format, target,
                      surface->pitch);
}

}  // namespace fogloom::platform
