// The port of the SDL window to Windows, whose one window system SDL serves by itself. SDL's Windows driver does all
// the program needs through the system's wide-character calls: the caption reaches SetWindowTextW as UTF-16, and typed
// characters arrive as UTF-16 WM_CHAR messages, whatever the ANSI code page. What the base
// class does holds otherwise: SDL makes windows fullscreen itself, and another program can't
// destroy a window of this one (DestroyWindow works only on the thread that made it). Another
// program's window (--window-id, and the Screen Saver settings' preview) is drawn in through a
// child window (windows_host_window.cpp); the desktop (--root) is not drawn on.
#include <SDL.h>

#include "platform/window/window_system.h"
#include "platform/window/windows_host_window.h"

namespace fogloom::platform {
namespace {

class WindowsSystem final : public WindowSystem {
public:
    std::unique_ptr<HostWindow> hostWindow(std::optional<std::uint32_t> id, std::string& error) override {
        return windowsHostWindow(id, error);
    }
};

}  // namespace

// SDL's Windows video needs nothing asked of it beforehand.
void prepareVideo() {}

// The desktop is always there: there is no display to look for.
bool displayReachable(const char*, std::string&) { return true; }

// SDL's own words say what went wrong with its Windows video.
std::string videoFailure(const char*) { return SDL_GetError(); }

std::unique_ptr<WindowSystem> windowSystemFor(const std::string&, const std::string&) {
    return std::make_unique<WindowsSystem>();
}

}  // namespace fogloom::platform
