// The SDL window on Wayland. SDL has no window surface of its own there: it gives one only as
// a texture that a GPU renderer puts on the screen (a software GL will do), so that is
// allowed here, where X11 keeps the plain surface. The compositor places the windows; the
// caption, the keys, the scale and fullscreen need nothing beyond SDL.
#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client-core.h>

#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

class WaylandWindowSystem final : public WindowSystem {
public:
    bool begin(std::string&) override {
        // (SDL_FRAMEBUFFER_ACCELERATION set to 0 in the environment still wins: the window
        // then gets no surface, which is said when it opens.)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        return true;
    }

    bool displayLost(SDL_Window* window) override {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
        return info.info.wl.display != nullptr && wl_display_get_error(info.info.wl.display) != 0;
    }
};

}  // namespace

std::unique_ptr<WindowSystem> waylandWindowSystem() { return std::make_unique<WaylandWindowSystem>(); }

}  // namespace fogloom::platform
