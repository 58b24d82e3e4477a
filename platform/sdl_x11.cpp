// The SDL window under X11: Xlib reached directly where SDL gives no way, for the caption in
// every encoding window managers read, a black background, the failures of the connection,
// and the destruction of the window by another client.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/sdl_window_system.h"

namespace fogloom::platform::windowsystem {
namespace {

bool filled(const char* text) { return text != nullptr && *text != '\0'; }

// The X server went away (killed, or the session ended): nothing can be shown any more.
// Xlib gives no way back from here, so end at once with a clear word, without running
// anything that the program's own thread might still be using.
int displayLost(Display*) {
    static constexpr char message[] = "fogloom: the connection to the display was lost; ending\n";
    endNow(message, sizeof message - 1);
}

// The window system refused a request. The one way this happens to the program is another
// client destroying its window (the requests that follow name a window that is gone);
// Xlib's own handler would print its raw report and end the process.
int windowSystemError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        static constexpr char message[] = "fogloom: the window was destroyed by another program; ending\n";
        endNow(message, sizeof message - 1);
    }
    char message[128];
    const int length = std::snprintf(message, sizeof message,
                                     "fogloom: the window system refused a request (error %d, request %d); ending\n",
                                     error->error_code, error->request_code);
    endNow(message, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof message) - 1)));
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

// Whether a window manager looks after the screen (one that follows the freedesktop.org
// window manager hints announces itself on the root window).
bool managerRuns() {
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

std::string displayProblem() {
    const char* display = SDL_getenv("DISPLAY");
    const bool wayland = filled(SDL_getenv("WAYLAND_DISPLAY"));
    if (!filled(display) && !wayland) return "DISPLAY is not set, so there is no display to show it on";
    if (filled(display)) {
        if (Display* probe = XOpenDisplay(display)) {
            XCloseDisplay(probe);
        } else if (!wayland) {
            return std::string("cannot connect to the display \"") + display + "\"";
        }
    }
    return "";
}

void watch(const std::string& driver) {
    if (driver != "x11") return;
    XSetIOErrorHandler(&displayLost);
    XSetErrorHandler(&windowSystemError);
    // X events come through as well, so that a window destroyed by another client is seen.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool windowManagerRuns(const std::string& driver) { return driver != "x11" || managerRuns(); }

unsigned long nativeWindow(SDL_Window* window) { return xWindowOf(window).window; }

void blackBackground(SDL_Window* window) {
    const XWindow x = xWindowOf(window);
    if (x.display != nullptr)
        XSetWindowBackground(x.display, x.window, BlackPixel(x.display, DefaultScreen(x.display)));
}

// Puts the caption on the window as the window system reads it, whatever the process's
// locale: _NET_WM_NAME in UTF-8, and WM_NAME in Latin-1 for window managers that read only
// that (the characters Latin-1 lacks become their look-alikes).
void setCaption(SDL_Window* window, const std::string& title) {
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

void flushInput(SDL_Window* window) {
    const XWindow x = xWindowOf(window);
    if (x.display != nullptr) XSync(x.display, False);
}

unsigned long destroyedWindow(const SDL_Event& event) {
    if (event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify ? x.xdestroywindow.window : 0;
}

}  // namespace fogloom::platform::windowsystem
