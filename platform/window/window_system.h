// What one window system adds to the SDL window, or does its own way. The SDL window
// (sdl_platform.cpp) is the same everywhere; each window system it runs on has a file of its
// own (x11_window_system.cpp, wayland_window_system.cpp), and each target one port file that
// knows which systems it has and defines the functions at the end of this header
// (port_linux.cpp, port_windows.cpp, port_web.cpp: the browser's page is its one system). The
// base class is what holds on any system.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

union SDL_Event;
struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;
struct SDL_SysWMmsg;
struct SDL_Keysym;

namespace fogloom::platform {

// A window that another program owns and hands over to be drawn in (a screensaver
// framework's), or the root window. The program only draws in it: it never maps, moves,
// resizes, retitles or destroys it, and never asks for the keyboard.
class HostWindow {
public:
    // What the window system said about the window since the last look.
    struct News {
        bool resized = false;  // a new size: the screen is to be placed in it again
        bool exposed = false;  // the window shows what it held no longer: hand it all over again
        bool gone = false;     // the window is no more (its owner destroyed it)
    };
    virtual ~HostWindow() = default;
    virtual News look() = 0;
    // Whether the window is shown (mapped) as far as the last look saw: while it is not,
    // nothing is drawn in it.
    virtual bool shown() const { return true; }
    // Sleeps until the window system may have news of the window (true), wake() is called
    // (since the last wait ended: a call before it ends it at once), or `timeoutMs` passes
    // (-1: no limit). Where the system can't wake the thread with news, the window is looked
    // at every LookMs all the same.
    virtual bool waitForNews(int timeoutMs);
    // From any thread: ends a wait for news.
    virtual void wake();
    static constexpr int LookMs = 200;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Where the screen goes in the window, inside it: pixels are kept for that part alone,
    // however large the window, and everything around it is black. Afresh, black, until
    // shown.
    virtual void place(int left, int top, int width, int height) = 0;
    // The placed part's pixels, XRGB8888, pitch() pixels a row.
    virtual std::uint32_t* pixels() = 0;
    virtual int pitch() const = 0;
    // Hands a rectangle of the placed part (in its own coordinates) to the window.
    virtual void show(int x, int y, int width, int height) = 0;
    // Hands all of the window over again: the black around the placed part, and the part.
    virtual void showAll() = 0;
    // After the last show of a refresh.
    virtual void flush() = 0;

private:
    std::mutex wakeLock_;
    std::condition_variable woken_;
    bool wakeCame_ = false;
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
    // The window's thread sleeps here until SDL has an event for it (true, the event in
    // `event`), wake() is called (since the last wait ended: a call before it ends it at
    // once), or `timeoutMs` passes (-1: no limit). The event may be the one wake() sends
    // (see isWake). The base class waits in SDL, which sleeps on the window system's
    // connection where it has a window to be woken through.
    virtual bool waitEvent(SDL_Event& event, int timeoutMs);
    // From any thread: ends the window thread's wait.
    virtual void wake();
    // Once SDL's events run, before the first wait: what wake() sends is made ready.
    void prepareWaking();
    // Whether `event` is only the one that wake() sent.
    bool isWake(const SDL_Event& event) const;
    // Whether a fullscreen window has to be laid over the display by hand, there being no
    // window manager to ask for fullscreen.
    virtual bool fullscreenByHand() { return false; }
    // Where the primary display lies on the desktop and its size, as they are now. False
    // when they can't be had.
    virtual bool displayBounds(SDL_Rect& bounds);
    // Whether a message of the system's own says that the displays changed (a new size, a
    // display added or taken away).
    virtual bool displayChanged(const SDL_SysWMmsg&) { return false; }
    // Whether the pointer's place is known wherever it is. When not (Wayland tells a program
    // of the pointer only over its own windows), it is first known when it comes over one.
    virtual bool seesPointerEverywhere() { return true; }
    // A new window, before it is shown: black until the screen is first drawn in it.
    virtual void prepareWindow(SDL_Window*) {}
    // Whether the system shows the screen's text beside its pixels, to readers that can't
    // see them (a page's screen reader); showText() then gets it whenever it changes: the
    // code page 437 character of every cell, row by row, `columns` to a row.
    virtual bool showsText() { return false; }
    virtual void showText(const std::string& cells, int columns) {
        (void)cells;
        (void)columns;
    }
    // Puts the caption on a window; `title` is Windows-1252.
    virtual void setCaption(SDL_Window* window, const std::string& title);
    // Whether a closed window may stay until the next one has the keyboard, taking the keys
    // typed during a switch; when not, it goes at once, before the next one is made.
    virtual bool keepsClosedWindows() { return true; }
    // Whether the one window is kept across a switch of screens, cleared to black and sized
    // anew, instead of closed and another opened: where the compositor places every new
    // window as it likes (Wayland), so that the window stays where the user sees it.
    virtual bool keepsOneWindow() { return false; }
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
    // The program's window got the keyboard: the modifiers held now are read from the system,
    // where SDL may have missed a release (one let go while the window manager held the
    // keyboard for its own shortcut). Systems whose SDL reads them itself need nothing here.
    virtual void keyboardCame() {}
    // A key press, before it is judged: a modifier it is said to be typed with that was let go
    // where SDL could not see it (while the window manager held the keyboard), and whose release
    // will never come, is taken off it and off SDL's state. Systems whose SDL sees every
    // release need nothing here.
    virtual void mendModifiers(SDL_Keysym&) {}
    // Reads a message of the system's own for the keyboard. Systems whose keys reach a
    // window only when pressed while it has the keyboard need nothing here.
    virtual KeyMessage readKeyMessage(const SDL_SysWMmsg&) { return KeyMessage::Other; }
    // The window `id` of another program, or the root window when there is no id, to draw
    // in. None, with the reason in one line, when there is no such window or the system
    // has no way of drawing in one.
    virtual std::unique_ptr<HostWindow> hostWindow(std::optional<std::uint32_t> id, std::string& error);

private:
    std::uint32_t wakeEvent_ = 0;  // SDL's event type of wake()
};

// What each target's port file defines (see platform/core/platform.h for the whole list).

// Before SDL's video starts: what the window systems of the target ask of SDL then, such as
// the ways of theirs that SDL is not to take.
void prepareVideo();

// Before SDL starts, under the video driver `asked` (may be null: none was asked for): false,
// with the reason in one line, when there is plainly no display to reach. What the window
// system's libraries say of it on the way is the program's to say, not theirs.
bool displayReachable(const char* asked, std::string& error);

// Why SDL's video could not start under the video driver `asked` (may be null: none was
// asked for), in the program's words where it knows better than SDL.
std::string videoFailure(const char* asked);

// The window system behind SDL's video driver `driver` ("x11", "wayland", ...); the base
// class for a driver the build has nothing of its own for. `program` names the program in
// what the system says when it has to end it.
std::unique_ptr<WindowSystem> windowSystemFor(const std::string& driver, const std::string& program);

// Gives a window its icon, where the target's systems show window icons.
void giveIcon(SDL_Window* window, SDL_Surface* icon);
// Writes width x height XRGB8888 pixels (`pitch` pixels a row) into a window's surface at
// (x, y), in the surface's own format.
void convertPixels(const std::uint32_t* pixels, int pitch, SDL_Surface* surface, int x, int y, int width, int height);

// Whether an environment variable or a message from SDL says something.
inline bool isSet(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace fogloom::platform
