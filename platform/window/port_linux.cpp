// The port of the SDL window to a Linux desktop: X11, and Wayland through SDL alone.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "platform/window/linux_window_systems.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {

void prepareVideo() { prepareWaylandVideo(); }

// SDL tries every video driver in turn, and those it tries on the way print their own
// complaints; with no driver asked for, name the display that can't be reached first.
bool displayReachable(std::string& error) {
    const char* display = SDL_getenv("DISPLAY");
    const bool wayland = isSet(SDL_getenv("WAYLAND_DISPLAY"));
    if (!isSet(display) && !wayland) {
        error = "DISPLAY is not set, so there is no display to show it on";
        return false;
    }
    if (isSet(display)) {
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
        return std::string("cannot connect to the Wayland display \"") + (isSet(name) ? name : "wayland-0") + "\"";
    }
    if (driver == "x11") {
        const char* name = SDL_getenv("DISPLAY");
        return std::string("cannot connect to the display \"") + (name != nullptr ? name : "") + "\"";
    }
    return SDL_GetError();
}

std::unique_ptr<WindowSystem> windowSystemFor(const std::string& driver, const std::string& program) {
    if (driver == "x11") return x11WindowSystem(program);
    if (driver == "wayland") return waylandWindowSystem(program);
    return std::make_unique<WindowSystem>();
}

}  // namespace fogloom::platform
