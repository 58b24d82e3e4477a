// The port of the SDL window to Windows, whose one window system SDL serves by itself. SDL's Windows driver does all
// the program needs through the system's wide-character calls: the caption reaches SetWindowTextW as UTF-16, and typed
// characters arrive as UTF-16 WM_CHAR messages, whatever the ANSI code page. What the base
// class does holds as it is: SDL makes windows fullscreen itself, and another program can't
// destroy a window of this one (DestroyWindow works only on the thread that made it). Drawing
// in another program's window or on the desktop (--window-id, --root) is not offered here:
// the base class says so, and the program ends with status 2.
#include <SDL.h>

#include "platform/window/window_system.h"

namespace fogloom::platform {

// SDL's Windows video needs nothing asked of it beforehand.
void prepareVideo() {}

// The desktop is always there: there is no display to look for.
bool displayReachable(const char*, std::string&) { return true; }

// SDL's own words say what went wrong with its Windows video.
std::string videoFailure(const char*) { return SDL_GetError(); }

std::unique_ptr<WindowSystem> windowSystemFor(const std::string&, const std::string&) {
    return std::make_unique<WindowSystem>();
}

}  // namespace fogloom::platform
