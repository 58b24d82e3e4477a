// What one window system adds to the SDL window, or does its own way. The SDL window
// (sdl_platform.cpp) is the same everywhere; each window system it runs on has a file of its
// own (sdl_window_system_x11.cpp, sdl_window_system_wayland.cpp), and the build takes the
// files of its target, with the one that knows which systems the target has
// (sdl_window_systems_linux.cpp on Linux; in the browser build the page is the one system,
// sdl_window_systems_web.cpp). The base class is what holds on any system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;
struct SDL_SysWMmsg;

namespace fogloom::platform {

// A window that another program owns and hands over to be drawn in (a screensaver
// framework's), or the root window. The program only draws in it: it never maps, moves,
// resizes, retitles or destroys it, and never asks for the keyboard.
class HostWindow {
public:
    // What the window system said about the window since the last look.
    struct News {
        bool resized = false;  // a new size: pixels() is new, black, and the window shows none of it yet
        bool exposed = false;  // the window shows what it held no longer: hand it all over again
        bool gone = false;     // the window is no more (its owner destroyed it)
    };
    virtual ~HostWindow() = default;
    virtual News look() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The pixels the window is given, XRGB8888, pitch() pixels a row.
    virtual std::uint32_t* pixels() = 0;
    virtual int pitch() const = 0;
    // Hands a rectangle of pixels() to the window; `flush` after the last of a refresh.
    virtual void show(int x, int y, int width, int height) = 0;
    virtual void flush() = 0;
};

class WindowSystem {
public:
    // What a message of the system's own is to the keyboard. The key events that SDL makes
    // of a message come after it.
    enum class KeyMessage {
        Other,
        Press,      // a key went down while a window of the program had the keyboard
        HeldPress,  // a key down since before that, repeating: it counts once released and pressed again
    };

    virtual ~WindowSystem() = default;
    // Right after SDL's video has started under this system: what the system needs set up.
    // False, with the reason, when the program's window can't be shown under it.
    virtual bool begin(std::string& error);
    // Whether a fullscreen window has to be laid over the display by hand, there being no
    // window manager to ask for fullscreen.
    virtual bool fullscreenByHand() { return false; }
    // Where the primary display lies on the desktop and its size, as they are now. False
    // when they can't be had.
    virtual bool displayBounds(SDL_Rect& bounds);
    // Whether a message of the system's own says that the displays changed (a new size, a
    // display added or taken away).
    virtual bool displayChanged(const SDL_SysWMmsg&) { return false; }
    // A new window, before it is shown: black until the screen is first drawn in it.
    virtual void prepareWindow(SDL_Window*) {}
    // Puts the caption on a window; `title` is Windows-1252.
    virtual void setCaption(SDL_Window* window, const std::string& title);
    // Whether a closed window may stay until the next one has the keyboard, taking the keys
    // typed during a switch; when not, it goes at once, before the next one is made.
    virtual bool keepsClosedWindows() { return true; }
    // Makes SDL read every event the system has delivered to the program's windows until
    // now, before one of them goes (SDL drops the events of a window it no longer knows).
    virtual void readDelivered(SDL_Window*) {}
    // Whether the connection to the display is gone, when SDL says no more than that the
    // program should quit (a system that ends the program itself on a lost display needs
    // nothing here).
    virtual bool displayLost(SDL_Window*) { return false; }
    // Whether a message of the system's own says that `window` was destroyed by another
    // program.
    virtual bool destroyedElsewhere(const SDL_SysWMmsg&, SDL_Window*) { return false; }
    // Reads a message of the system's own for the keyboard. Systems whose keys reach a
    // window only when pressed while it has the keyboard need nothing here.
    virtual KeyMessage readKeyMessage(const SDL_SysWMmsg&) { return KeyMessage::Other; }
    // The window `id` of another program, or the root window when there is no id, to draw
    // in. None, with the reason in one line, when there is no such window or the system
    // has no way of drawing in one.
    virtual std::unique_ptr<HostWindow> hostWindow(std::optional<std::uint32_t> id, std::string& error);
};

// Before SDL's video starts: what the window systems of the target ask of SDL then, such as
// the ways of theirs that SDL is not to take.
void prepareVideo();

// Before SDL starts, with no video driver asked for: false, with the reason, when there is
// plainly no display to reach.
bool displayReachable(std::string& error);

// Why SDL's video could not start under the video driver `asked` (may be null: none was
// asked for), in the program's words where it knows better than SDL.
std::string videoFailure(const char* asked);

// The window system behind SDL's video driver `driver` ("x11", "wayland", ...); the base
// class for a driver the build has nothing of its own for.
std::unique_ptr<WindowSystem> windowSystemFor(const std::string& driver);

// Gives a window its icon, where the target's systems show window icons.
void giveIcon(SDL_Window* window, SDL_Surface* icon);
// Writes width x height XRGB8888 pixels (`pitch` pixels a row) into a window's surface at
// (x, y), in the surface's own format.
void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height);

// The systems, each from its own file; a build has those of its target.
std::unique_ptr<WindowSystem> x11WindowSystem();
std::unique_ptr<WindowSystem> waylandWindowSystem();
// What the Wayland system asks of SDL before its video starts.
void prepareWaylandVideo();
std::unique_ptr<HostWindow> x11HostWindow(std::optional<std::uint32_t> id, std::string& error);

// Ends the process at once with `line` as its last words on stderr, running nothing more:
// for a window system that can't go on, from whatever thread notices it.
[[noreturn]] void endAtOnce(const char* line, std::size_t length);
// Before the window thread ends the process for a failure of its own: should another thread
// be ending it already (endAtOnce), waits for that instead, so that one line is said.
void claimEnding();
// Where those last words go while descriptor 2 is kept quiet (-1: descriptor 2 again).
void sendLastWordsTo(int descriptor);

}  // namespace fogloom::platform
