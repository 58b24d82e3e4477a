// The SDL window on Wayland. SDL has no window surface of its own there: it gives one only as
// a texture that a GPU renderer puts on the screen (a software GL will do), so that is
// allowed here, where X11 keeps the plain surface. The compositor places the windows; the
// caption, the keys, the scale and fullscreen need nothing beyond SDL.
//
// SDL goes without libdecor here. With libdecor (SDL 2.26, libdecor 0.1), a frame can
// outlive the SDL window it was made for when a window is opened before the old one is
// destroyed, as every screen switch does; its next configure event then reaches SDL with
// the destroyed window and SDL crashes on it (a segfault on the window thread, seen under
// load). Without libdecor SDL asks the compositor to draw the title bar (xdg-decoration)
// where it offers to; the title is set all the same.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <string>
#include <thread>

#include "platform/system/process.h"
#include "platform/window/linux_window_systems.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// Watches the connection to the compositor from a thread of its own, reading nothing from it:
// once the compositor has closed its end, the program ends with one line. SDL notices the
// loss only where the window thread next asks it, and under load that thread can be held in
// SDL or the GL library, which wait there on a connection that is gone.
class ConnectionWatch {
public:
    ConnectionWatch(int connection, const std::string& program) {
        if (pipe(stop_) != 0) return;
        watcher_ =
            std::thread([this, connection, lastWords = program + ": the connection to the display was lost; ending\n"] {
                pollfd watched[2] = {{connection, POLLRDHUP, 0}, {stop_[0], POLLIN, 0}};
                while (true) {
                    if (poll(watched, 2, -1) < 0) continue;
                    if (watched[1].revents != 0 || (watched[0].revents & POLLNVAL) != 0) return;
                    if ((watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) endAtOnce(lastWords);
                }
            });
    }
    ~ConnectionWatch() {
        if (!watcher_.joinable()) return;
        [[maybe_unused]] const auto written = write(stop_[1], "x", 1);
        watcher_.join();
        close(stop_[0]);
        close(stop_[1]);
    }
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

private:
    int stop_[2] = {-1, -1};
    std::thread watcher_;
};

class WaylandWindowSystem final : public WindowSystem {
public:
    explicit WaylandWindowSystem(const std::string& program) : program_(program) {}

    bool begin(std::string&) override {
        // (SDL_FRAMEBUFFER_ACCELERATION set to 0 in the environment still wins: the window
        // then gets no surface, which is said when it opens.)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        sayWaylandWords(program_);
        return true;
    }

    bool seesPointerEverywhere() override { return false; }

    // Wayland lets no program place its window: a new window at each switch would land
    // wherever the compositor likes, a jump every turn.
    bool keepsOneWindow() override { return true; }

    void prepareWindow(SDL_Window* window) override {
        if (watch_) return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
        if (info.info.wl.display != nullptr)
            watch_ = std::make_unique<ConnectionWatch>(wl_display_get_fd(info.info.wl.display), program_);
    }

    bool displayLost(SDL_Window* window) override {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
        return info.info.wl.display != nullptr && wl_display_get_error(info.info.wl.display) != 0;
    }

private:
    std::string program_;
    std::unique_ptr<ConnectionWatch> watch_;
};

}  // namespace

void prepareWaylandVideo() {
    // Over the environment too: a crash is never the better choice.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0", SDL_HINT_OVERRIDE);
}

std::unique_ptr<WindowSystem> waylandWindowSystem(const std::string& program) {
    return std::make_unique<WaylandWindowSystem>(program);
}

}  // namespace fogloom::platform
