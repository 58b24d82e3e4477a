// What holds for the SDL window on any window system, where a system has nothing of its own.
#include "platform/window/window_system.h"

#include <SDL.h>

#include "platform/core/codepage.h"

namespace fogloom::platform {

bool WindowSystem::begin(std::string&) { return true; }

bool WindowSystem::displayBounds(SDL_Rect& bounds) { return SDL_GetDisplayBounds(0, &bounds) == 0; }

std::unique_ptr<HostWindow> WindowSystem::hostWindow(std::optional<std::uint32_t> id, std::string& error) {
    error = std::string(id ? "drawing in another program's window" : "drawing on the root window") +
            " is not available here";
    return nullptr;
}

void WindowSystem::setCaption(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, windows1252ToUtf8(title).c_str());
}

}  // namespace fogloom::platform
