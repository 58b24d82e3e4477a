// The SDL window on X11: the caption as the window system reads it, a black background,
// the check for a window manager, the display's present size, keys held down since before the window had the keyboard,
// and the end of the program when the X server goes away or another client destroys its
// window.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <bitset>
#include <string>

#include "platform/core/codepage.h"
#include "platform/core/held_keys.h"
#include "platform/system/process.h"
#include "platform/window/linux_window_systems.h"
#include "platform/window/window_system.h"

namespace fogloom::platform {
namespace {

// The program's name, said before its last words. Xlib keeps one handler of each kind for the
// whole process, so the handlers find the name here.
std::string& programName() {
    static auto* name = new std::string;  // never freed: an ending may come while main returns
    return *name;
}

[[noreturn]] void endWith(const std::string& reason) { endAtOnce(programName() + ": " + reason + "; ending\n"); }

// The X server went away (killed, or the session ended): nothing can be shown any more.
// Xlib gives no way back from here, so end at once with a clear word, without running
// anything that the program's own thread might still be using.
int connectionLost(Display*) { endWith("the connection to the display was lost"); }

// The window system refused a request. The one way this happens to the program is another
// client destroying its window (the requests that follow name a window that is gone);
// Xlib's own handler would print its raw report and end the process.
int windowSystemError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        endWith("the window was destroyed by another program");
    endWith("the window system refused a request (error " + std::to_string(error->error_code) + ", request " +
            std::to_string(error->request_code) + ")");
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

// The primary display's place and size as the server has them now: the picture of the
// primary output (or, with none named primary, of the first output that shows one), or the
// whole screen where RandR has no outputs to tell of.
bool presentBounds(Display* display, SDL_Rect& bounds) {
    const ::Window root = DefaultRootWindow(display);
    int major = 0, minor = 0;
    if (XRRQueryVersion(display, &major, &minor) && (major > 1 || minor >= 3)) {
        if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
            const RROutput primary = XRRGetOutputPrimary(display, root);
            bool found = false;
            for (int pass = 0; pass < 2 && !found; ++pass) {
                for (int i = 0; i < resources->noutput && !found; ++i) {
                    if (pass == 0 && resources->outputs[i] != primary) continue;
                    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
                    if (output == nullptr) continue;
                    if (output->crtc != None) {
                        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                            if (crtc->width > 0 && crtc->height > 0) {
                                bounds = {crtc->x, crtc->y, static_cast<int>(crtc->width),
                                          static_cast<int>(crtc->height)};
                                found = true;
                            }
                            XRRFreeCrtcInfo(crtc);
                        }
                    }
                    XRRFreeOutputInfo(output);
                }
            }
            XRRFreeScreenResources(resources);
            if (found) return true;
        }
    }
    ::Window ignored = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, root, &ignored, &x, &y, &width, &height, &border, &depth)) return false;
    bounds = {0, 0, static_cast<int>(width), static_cast<int>(height)};
    return true;
}

class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(const std::string& program) { programName() = program; }
    ~X11WindowSystem() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    bool begin(std::string&) override {
        XSetIOErrorHandler(&connectionLost);
        XSetErrorHandler(&windowSystemError);
        // X events come through as well, so that a window destroyed by another client is seen.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // SDL keeps the display's size from its start; the server is asked on a connection
        // of the program's own instead.
        display_ = XOpenDisplay(nullptr);
        int errorBase = 0;
        if (display_ != nullptr && !XRRQueryExtension(display_, &randrEvents_, &errorBase)) randrEvents_ = -1;
        return true;
    }

    bool displayBounds(SDL_Rect& bounds) override {
        if (display_ != nullptr && presentBounds(display_, bounds)) return true;
        return WindowSystem::displayBounds(bounds);
    }

    bool displayChanged(const SDL_SysWMmsg& message) override {
        const int type = message.msg.x11.event.type;
        return randrEvents_ >= 0 && (type == randrEvents_ + RRScreenChangeNotify || type == randrEvents_ + RRNotify);
    }

    bool fullscreenByHand() override { return !windowManagerRuns(); }

    void prepareWindow(SDL_Window* window) override {
        const XWindow x = xWindowOf(window);
        if (x.display == nullptr) return;
        XSetWindowBackground(x.display, x.window, BlackPixel(x.display, DefaultScreen(x.display)));
        if (!watching_ && randrEvents_ >= 0) {
            // The server tells SDL's connection of every change of the screen and its
            // outputs; added to what SDL itself asked to hear of.
            watching_ = true;
            XRRSelectInput(x.display, DefaultRootWindow(x.display),
                           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        }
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

    // The server repeats a held key by pressing it again and again for whichever window has
    // the keyboard; SDL takes the first repeat of a key it never saw go down for a new press.
    // Right after a window of the program gets the keyboard the server tells which keys are
    // down at that point of the event stream (KeymapNotify follows every FocusIn).
    KeyMessage readKeyMessage(const SDL_SysWMmsg& message) override {
        const XEvent& event = message.msg.x11.event;
        switch (event.type) {
            case KeymapNotify: {
                std::bitset<HeldKeys::Keys> down;
                // Byte 0 stands for keycodes 0 to 7, which no key has.
                for (std::size_t code = 8; code < HeldKeys::Keys; ++code)
                    down[code] = (static_cast<unsigned char>(event.xkeymap.key_vector[code / 8]) >> (code % 8)) & 1;
                keys_.keyboardArrived(down);
                return KeyMessage::Other;
            }
            case KeyPress: return keys_.pressed(event.xkey.keycode) ? KeyMessage::Press : KeyMessage::HeldPress;
            case KeyRelease: keys_.released(event.xkey.keycode); return KeyMessage::Other;
            default: return KeyMessage::Other;
        }
    }

    std::unique_ptr<HostWindow> hostWindow(std::optional<std::uint32_t> id, std::string& error) override {
        return x11HostWindow(id, error);
    }

private:
    Display* display_ = nullptr;  // the program's own connection, for the display's size
    int randrEvents_ = -1;        // the first event number of RandR, -1 without it
    bool watching_ = false;
    HeldKeys keys_;
};

}  // namespace

std::unique_ptr<WindowSystem> x11WindowSystem(const std::string& program) {
    return std::make_unique<X11WindowSystem>(program);
}

}  // namespace fogloom::platform
