// The window systems of a Linux desktop: X11, and Wayland through SDL alone.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

bool filled(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

void prepareVideo() { prepareWaylandVideo(); }

// SDL tries every video driver in turn, and those it tries on the way print their own
// complaints; with no driver asked for, name the display that can't be reached first.
bool displayReachable(std::string& error) {
    const char* display = SDL_getenv("DISPLAY");
    const bool wayland = filled(SDL_getenv("WAYLAND_DISPLAY"));
    if (!filled(display) && !wayland) {
        error = "DISPLAY is not set, so there is no display to show it on";
        return false;
    }
    if (filled(display)) {
        if (Display* probe = XOpenDisplay(display)) {
            XCloseDisplay(probe);
        } else if (!wayland) {
            error = std::string("cannot connect to the display \"") + display + "\"";
            return false;
        }
    }
    return true;
}

std::string videoFailure(const char* asked) {
    const std::string driver = asked != nullptr ? asked : "";
    // SDL says only that the driver is "not available" when its display can't be reached.
    if (driver == "wayland") {
        const char* name = SDL_getenv("WAYLAND_DISPLAY");
        return std::string("cannot connect to the Wayland display \"") + (filled(name) ? name : "wayland-0") + "\"";
    }
    if (driver == "x11") {
        const char* name = SDL_getenv("DISPLAY");
        return std::string("cannot connect to the display \"") + (name != nullptr ? name : "") + "\"";
    }
    return SDL_GetError();
}

std::unique_ptr<WindowSystem> windowSystemFor(const std::string& driver) {
    if (driver == "x11") return x11WindowSystem();
    if (driver == "wayland") return waylandWindowSystem();
    return std::make_unique<WindowSystem>();
}

}  // namespace fogloom::platform
