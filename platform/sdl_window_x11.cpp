// The X11 window system under the SDL platform: the display check, Xlib's error handlers,
// captions as X properties, black window backgrounds, and windows destroyed by others.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/sdl_window_system.h"

namespace fogloom::platform::window_system {
namespace {

bool filled(const char* text) { return text != nullptr && *text != '\0'; }

// The X server went away (killed, or the session ended): nothing can be shown any more.
// Xlib gives no way back from here, so end at once with a clear word, without running
// anything that the program's own thread might still be using.
int displayLost(Display*) {
    static constexpr char message[] = "fogloom: the connection to the display was lost; ending\n";
    endWith(message, sizeof message - 1);
}

// The window system refused a request. The one way this happens to the program is another
// client destroying its window (the requests that follow name a window that is gone);
// Xlib's own handler would print its raw report and end the process.
int windowSystemError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        static constexpr char message[] = "fogloom: the window was destroyed by another program; ending\n";
        endWith(message, sizeof message - 1);
    }
    char message[128];
    const int length = std::snprintf(message, sizeof message,
                                     "fogloom: the window system refused a request (error %d, request %d); ending\n",
                                     error->error_code, error->request_code);
    endWith(message, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof message) - 1)));
}

// The X window behind an SDL window, or 0 under another video driver.
struct XWindow {
    Display* display = nullptr;
    ::Window window = 0;
};

XWindow xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

// Puts the caption on the window as the window system reads it, whatever the process's
// locale: _NET_WM_NAME in UTF-8, and WM_NAME in Latin-1 for window managers that read only
// that (the characters Latin-1 lacks become their look-alikes).
void setCaptionOn(SDL_Window* window, const std::string& title) {
    const std::string utf8 = windows1252ToUtf8(title);
    SDL_SetWindowTitle(window, utf8.c_str());
    const XWindow x = xWindowOf(window);
    if (x.display == nullptr) return;
    const std::string latin1 = windows1252ToLatin1(title);
    const Atom utf8String = XInternAtom(x.display, "UTF8_STRING", False);
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(x.display, x.window, XInternAtom(x.display, name, False), utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME})
        XChangeProperty(x.display, x.window, name, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    XFlush(x.display);
}

// Whether a window manager looks after the screen (one that follows the freedesktop.org
// window manager hints announces itself on the root window).
bool windowManagerRuns() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return true;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data) == Success &&
                       type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return found;
}

}  // namespace

bool displayReachable(std::string& error) {
    const char* display = SDL_getenv("DISPLAY");
    if (!filled(display) && !filled(SDL_getenv("WAYLAND_DISPLAY"))) {
        error = "DISPLAY is not set, so there is no display to show it on";
        return false;
    }
    if (filled(display)) {
        if (Display* probe = XOpenDisplay(display)) {
            XCloseDisplay(probe);
        } else if (!filled(SDL_getenv("WAYLAND_DISPLAY"))) {
            error = std::string("cannot connect to the display \"") + display + "\"";
            return false;
        }
    }
    return true;
}

bool started(const std::string& driver, bool fullscreen) {
    if (driver != "x11") return false;
    XSetIOErrorHandler(&displayLost);
    XSetErrorHandler(&windowSystemError);
    // X events come through as well, so that a window destroyed by another client is seen.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return fullscreen && !windowManagerRuns();
}

void setCaption(SDL_Window* window, const std::string& title) { setCaptionOn(window, title); }

unsigned long prepareWindow(SDL_Window* window) {
    const XWindow x = xWindowOf(window);
    // Black until the screen is first shown in it, not whatever lay there before.
    if (x.display != nullptr)
        XSetWindowBackground(x.display, x.window, BlackPixel(x.display, DefaultScreen(x.display)));
    return x.window;
}

void setIcon(SDL_Window* window, SDL_Surface* icon) { SDL_SetWindowIcon(window, icon); }

void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height) {
    auto* target =
        static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, pixels, pitch * 4, surface->format->format, target,
                      surface->pitch);
}

bool keepsClosedWindows() { return true; }

void flushInput(SDL_Window* window) {
    // SDL reads only what the server has sent; XSync makes it send everything until now.
    const XWindow x = xWindowOf(window);
    if (x.display != nullptr) XSync(x.display, False);
}

unsigned long destroyedWindow(const SDL_Event& event) {
    if (event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify ? x.xdestroywindow.window : 0;
}

}  // namespace fogloom::platform::window_system
