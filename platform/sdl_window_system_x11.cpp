// The SDL window on X11: the caption as the window system reads it, a black background,
// the check for a window manager, and the end of the program when the X server goes away or
// another client destroys its window.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/window_system.h"

namespace fogloom::platform {
namespace {

// The X server went away (killed, or the session ended): nothing can be shown any more.
// Xlib gives no way back from here, so end at once with a clear word, without running
// anything that the program's own thread might still be using.
int displayLost(Display*) {
    static constexpr char message[] = "fogloom: the connection to the display was lost; ending\n";
    endAtOnce(message, sizeof message - 1);
}

// The window system refused a request. The one way this happens to the program is another
// client destroying its window (the requests that follow name a window that is gone);
// Xlib's own handler would print its raw report and end the process.
int windowSystemError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        static constexpr char message[] = "fogloom: the window was destroyed by another program; ending\n";
        endAtOnce(message, sizeof message - 1);
    }
    char message[128];
    const int length = std::snprintf(message, sizeof message,
                                     "fogloom: the window system refused a request (error %d, request %d); ending\n",
                                     error->error_code, error->request_code);
    endAtOnce(message, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof message) - 1)));
}

// The X window behind an SDL window.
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

class X11WindowSystem final : public WindowSystem {
public:
    bool begin(std::string&) override {
        XSetIOErrorHandler(&displayLost);
        XSetErrorHandler(&windowSystemError);
        // X events come through as well, so that a window destroyed by another client is seen.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        return true;
    }

    bool fullscreenByHand() override { return !windowManagerRuns(); }

    void prepareWindow(SDL_Window* window) override {
        const XWindow x = xWindowOf(window);
        if (x.display != nullptr)
            XSetWindowBackground(x.display, x.window, BlackPixel(x.display, DefaultScreen(x.display)));
    }

    // The caption as the window system reads it, whatever the process's locale:
    // _NET_WM_NAME in UTF-8, and WM_NAME in Latin-1 for window managers that read only that
    // (the characters Latin-1 lacks become their look-alikes).
    void setCaption(SDL_Window* window, const std::string& title) override {
        WindowSystem::setCaption(window, title);
        const XWindow x = xWindowOf(window);
        if (x.display == nullptr) return;
        const std::string utf8 = windows1252ToUtf8(title);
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

    void readDelivered(SDL_Window* window) override {
        const XWindow x = xWindowOf(window);
        if (x.display != nullptr) XSync(x.display, False);
    }

    bool destroyedElsewhere(const SDL_SysWMmsg& message, SDL_Window* window) override {
        const XEvent& event = message.msg.x11.event;
        return event.type == DestroyNotify && event.xdestroywindow.window == xWindowOf(window).window;
    }
};

}  // namespace

std::unique_ptr<WindowSystem> x11WindowSystem() { return std::make_unique<X11WindowSystem>(); }

}  // namespace fogloom::platform
